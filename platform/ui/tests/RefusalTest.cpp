#include "platform/ui/Refusal.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Where the message line went: the index of the layout item holding it, and of the buttons.
int IndexOf(QLayout *layout, const QWidget *widget)
{
    for (int i = 0; i < layout->count(); ++i)
        if (layout->itemAt(i)->widget() == widget)
            return i;
    return -1;
}

} // namespace

TEST(Refusal, TheLineSaysWhyAboveTheButtonsAndTheFieldHasTheFocus)
{
    // The dialogs of the program end their layout with a button box or a row of buttons; some
    // use a form or a grid as their whole layout.
    struct Case {
        const char *Name;
        std::function<QLineEdit *(QDialog &)> Build;
    };
    const Case cases[] = {
        {"box with button box",
         [](QDialog &d) {
             auto *edit = new QLineEdit;
             auto *root = new QVBoxLayout(&d);
             root->addWidget(edit);
             root->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
             return edit;
         }},
        {"box with a row of buttons",
         [](QDialog &d) {
             auto *edit = new QLineEdit;
             auto *root = new QVBoxLayout(&d);
             root->addWidget(edit);
             auto *row = new QHBoxLayout;
             row->addWidget(new QPushButton(QStringLiteral("OK")));
             root->addLayout(row);
             return edit;
         }},
        {"form",
         [](QDialog &d) {
             auto *edit = new QLineEdit;
             auto *form = new QFormLayout(&d);
             form->addRow(QStringLiteral("Name :"), edit);
             return edit;
         }},
        {"grid",
         [](QDialog &d) {
             auto *edit = new QLineEdit;
             auto *grid = new QGridLayout(&d);
             grid->addWidget(new QLabel(QStringLiteral("Name :")), 0, 0);
             grid->addWidget(edit, 0, 1);
             return edit;
         }},
        {"no layout", [](QDialog &d) { return new QLineEdit(&d); }},
    };
    for (const Case &c : cases) {
        QDialog dialog;
        QLineEdit *edit = c.Build(dialog);
        EXPECT_EQ(RefusalText(edit), "") << c.Name;
        RefuseField(edit, QStringLiteral("Enter a name."), false);
        EXPECT_EQ(RefusalText(&dialog), "Enter a name.") << c.Name;
        EXPECT_EQ(dialog.focusWidget(), edit) << c.Name;
        auto *line = dialog.findChild<QLabel *>(QStringLiteral("RefusalLine"));
        ASSERT_NE(line, nullptr) << c.Name;
        EXPECT_EQ(line->parentWidget(), &dialog) << c.Name;
        // A second refusal says the new reason on the same line.
        RefuseField(edit, QStringLiteral("Enter a shorter name."), false);
        EXPECT_EQ(dialog.findChildren<QLabel *>(QStringLiteral("RefusalLine")).size(), 1) << c.Name;
        EXPECT_EQ(RefusalText(edit), "Enter a shorter name.") << c.Name;
        if (auto *box = qobject_cast<QBoxLayout *>(dialog.layout())) {
            EXPECT_EQ(IndexOf(box, line), 1) << c.Name;   // below the field, above the buttons
            EXPECT_EQ(box->count(), 3) << c.Name;
        }
    }
}

TEST(Refusal, TheFieldsTabPageComesForward)
{
    QDialog dialog;
    auto *tabs = new QTabWidget;
    auto *first = new QWidget;
    auto *second = new QWidget;
    auto *edit = new QLineEdit(second);
    tabs->addTab(first, QStringLiteral("General"));
    tabs->addTab(second, QStringLiteral("Address"));
    auto *root = new QVBoxLayout(&dialog);
    root->addWidget(tabs);
    root->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok));
    ASSERT_EQ(tabs->currentWidget(), first);
    RefuseField(edit, QStringLiteral("Enter the street."), false);
    EXPECT_EQ(tabs->currentWidget(), second);
    EXPECT_EQ(dialog.focusWidget(), edit);
    EXPECT_EQ(RefusalText(edit), "Enter the street.");
}

TEST(Refusal, AFieldIsNamedByItsCaption)
{
    QDialog dialog;
    auto *root = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    auto *name = new QLineEdit;
    auto *port = new QLineEdit;
    auto *buddy = new QLineEdit;
    auto *bare = new QLineEdit;
    form->addRow(QStringLiteral("Device &name :"), name);
    root->addLayout(form);
    auto *group = new QWidget;
    auto *inner = new QFormLayout(group);
    inner->addRow(QStringLiteral("Bits per second:"), port);
    root->addWidget(group);
    auto *label = new QLabel(QStringLiteral("&Parameters"));
    label->setBuddy(buddy);
    root->addWidget(label);
    root->addWidget(buddy);
    root->addWidget(bare);
    const struct { QWidget *Field; const char *Caption; } cases[] = {
        {name, "Device name"}, {port, "Bits per second"}, {buddy, "Parameters"}, {bare, ""}, {nullptr, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(FieldCaption(c.Field), c.Caption) << c.Caption;
}
