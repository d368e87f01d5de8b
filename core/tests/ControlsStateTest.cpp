#include "core/ControlsState.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Two tabs: names in two line edits, a combo of checkable entries and a date box.
struct TTwoTabs {
    TTwoTabs()
    {
        auto *names = new QWidget;
        auto *namesLayout = new QVBoxLayout(names);
        namesLayout->addWidget(First = new QLineEdit(QStringLiteral("Ann")));
        namesLayout->addWidget(Last = new QLineEdit(QStringLiteral("Dam")));
        auto *more = new QWidget;
        auto *moreLayout = new QVBoxLayout(more);
        moreLayout->addWidget(Choice = new QComboBox);
        moreLayout->addWidget(Date = new QDateEdit(QDate(2024, 3, 4)));
        Date->setCalendarPopup(true);
        auto *model = new QStandardItemModel(Choice);
        for (const char *text : {"One", "Two"}) {
            auto *item = new QStandardItem(QString::fromLatin1(text));
            item->setCheckable(true);
            model->appendRow(item);
        }
        Choice->setModel(model);
        Tabs = new QTabWidget(&Root);
        Tabs->addTab(names, QStringLiteral("Names"));
        Tabs->addTab(more, QStringLiteral("More"));
        Root.show();
    }
    QWidget Root;
    QTabWidget *Tabs;
    QLineEdit *First, *Last;
    QComboBox *Choice;
    QDateEdit *Date;
};

} // namespace

// Looking is no change: every tab shown, a combo's list and a date box's calendar made by use.
TEST(ControlsState, ShowingTabsAndOpeningListsIsNoChange)
{
    TTwoTabs form;
    const QByteArray shown = ControlsState(form.Root);
    for (const int tab : {1, 0, 1}) {
        form.Tabs->setCurrentIndex(tab);
        EXPECT_EQ(ControlsState(form.Root), shown) << tab;
    }
    form.Choice->view();
    form.Date->calendarWidget();
    EXPECT_EQ(ControlsState(form.Root), shown);
}

// Every change counts, also two texts swapped between boxes and a tick in a combo's list.
TEST(ControlsState, EveryChangeCounts)
{
    const std::pair<const char *, std::function<void(TTwoTabs &)>> changes[] = {
        {"typed", [](TTwoTabs &f) { f.First->setText(QStringLiteral("Anna")); }},
        {"swapped", [](TTwoTabs &f) { f.First->setText(QStringLiteral("Dam")); f.Last->setText(QStringLiteral("Ann")); }},
        {"chosen", [](TTwoTabs &f) { f.Choice->setCurrentIndex(1); }},
        {"ticked", [](TTwoTabs &f) {
             auto *model = static_cast<QStandardItemModel *>(f.Choice->model());
             model->item(1)->setCheckState(Qt::Checked);
         }},
        {"dated", [](TTwoTabs &f) { f.Date->setDate(QDate(2024, 3, 5)); }},
    };
    for (const auto &[name, change] : changes) {
        TTwoTabs form;
        form.Tabs->setCurrentIndex(1);
        const QByteArray shown = ControlsState(form.Root);
        change(form);
        form.Tabs->setCurrentIndex(0);
        EXPECT_NE(ControlsState(form.Root), shown) << name;
    }
}
