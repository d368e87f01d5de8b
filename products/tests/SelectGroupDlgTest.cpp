#include "products/GroupsLoader.h"
#include "products/SelectGroupDlg.h"
#include "products/tests/GroupsFixture.h"
#include "testing/ModalAnswer.h"

#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

using namespace GroupsTesting;

void SetBU(TTable &table, const char *units)
{
    table.FieldByName("BU").SetAsString(units);
}

// Shop (1) with Drinks (7) and its Wine (8), and Bakery (2); a deleted leaf (3); the bistro's
// groups (100, 101) of unit 2 only; a group of no unit (50) and one whose units do not read (60).
class SelectGroupDlgTest : public GroupsInstallation {
protected:
    void SetUp() override
    {
        GroupsInstallation::SetUp();
        CreateGroupsTable(Data, false,
                          {{"1", 0, "Shop", [](TTable &t) { SetBU(t, "1"); }},
                           {"7", 1, "Drinks", [](TTable &t) { SetBU(t, "1"); }},
                           {"8", 7, "Wine", [](TTable &t) {
                                SetBU(t, "1");
                                t.FieldByName("BCOLOR").SetAsString("000000FF");
                                t.FieldByName("FCOLOR").SetAsString("00FFFFFF");
                            }},
                           {"2", 1, "Bakery", [](TTable &t) { SetBU(t, "1"); }},
                           {"3", 1, "Old stock", [](TTable &t) {
                                SetBU(t, "1");
                                t.FieldByName("L_DELETED").SetAsBoolean(true);
                            }},
                           {"100", 0, "Bistro", [](TTable &t) { SetBU(t, "2"); }},
                           {"101", 100, "Lunch", [](TTable &t) { SetBU(t, "2"); }},
                           {"50", 0, "Everywhere", [](TTable &t) { SetBU(t, ""); }},
                           {"60", 0, "Unreadable", [](TTable &t) { SetBU(t, "shop"); }}});
    }
    QStringList Names(const TSelectGroupDlg &dialog) const
    {
        QStringList names;
        for (QTreeWidgetItemIterator it(dialog.Tree); *it; ++it)
            names << (*it)->text(0);
        return names;
    }
    void Focus(TSelectGroupDlg &dialog, int id)
    {
        QTreeWidgetItem *node = id == 0 ? dialog.Tree->topLevelItem(0) : GetGroupNode(dialog.Tree, id);
        ASSERT_NE(node, nullptr) << id;
        dialog.Tree->setCurrentItem(node);
    }
};

TEST_F(SelectGroupDlgTest, NormalModeChoosesLeafGroupsThatAreNotDeleted)
{
    TSelectGroupDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select Group");
    EXPECT_TRUE(dialog.BUInUse);
    EXPECT_FALSE(dialog.OKButton->isEnabled());
    struct Case { int Group; bool Chosen; };
    const Case cases[] = {{8, true}, {7, false}, {2, true}, {3, false}, {1, false}, {101, true}};
    for (const Case &c : cases) {
        Focus(dialog, c.Group);
        EXPECT_EQ(dialog.OKButton->isEnabled(), c.Chosen) << c.Group;
        EXPECT_EQ(dialog.Key(), c.Chosen ? QString::number(c.Group) : QString()) << c.Group;
        EXPECT_EQ(dialog.GetKey().isEmpty(), !c.Chosen) << c.Group;
    }
    // A group with subgroups: OK and a double click do nothing.
    Focus(dialog, 7);
    dialog.TryAccept();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.BColor, QColor(0xFF, 0xFF, 0xFF));
}

TEST_F(SelectGroupDlgTest, GivesTheKeyColoursAndFullName)
{
    TSelectGroupDlg dialog;
    EXPECT_EQ(dialog.GetGroupName(8), "Shop - Drinks - Wine");
    EXPECT_EQ(dialog.Key(), "8");
    EXPECT_EQ(dialog.BColor, QColor(0xFF, 0, 0));   // 000000FF: red in 00BBGGRR
    EXPECT_EQ(dialog.FColor, QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(dialog.GetGroupName(QStringLiteral("2")), "Shop - Bakery");
    EXPECT_EQ(dialog.GetGroupName(999), QString());
    EXPECT_EQ(dialog.GetGroupName(QStringLiteral("two")), QString());
    EXPECT_EQ(dialog.Key(), "2");

    // The record went since the dialog was made: no key.
    auto table = DbTest::OpenTable(Data, "GROUPS.DBF");
    ASSERT_TRUE(table->Locate("C_GR", {"2"}));
    table->Delete();
    EXPECT_EQ(dialog.GetKey(), QString());
}

TEST_F(SelectGroupDlgTest, CategoryModeChoosesAnyGroupAndTheRootClears)
{
    TSelectGroupDlg dialog;
    dialog.SetCategory(true);
    EXPECT_TRUE(dialog.OKButton->isEnabled());
    for (int group : {7, 3, 1}) {
        Focus(dialog, group);
        EXPECT_EQ(dialog.Key(), QString::number(group));
        EXPECT_TRUE(dialog.OKButton->isEnabled());
    }
    Focus(dialog, 0);
    EXPECT_EQ(dialog.Key(), QString());
    EXPECT_EQ(dialog.GroupName, QString());
    TestSupport::AnswerNextModal([](QWidget *shown) {
        auto *picker = static_cast<TSelectGroupDlg *>(shown);
        picker->Tree->setCurrentItem(picker->Tree->topLevelItem(0));
        picker->OKButton->click();
    });
    EXPECT_TRUE(dialog.Select(0));
    EXPECT_EQ(dialog.GetKey(), QString());
}

TEST_F(SelectGroupDlgTest, ListsOnlyTheGroupsOfTheUsersUnits)
{
    Settings.CurrentUserBU = 1;
    TSelectGroupDlg shop;
    EXPECT_EQ(Names(shop), QStringList({"GROUPS", "Shop", "Drinks", "Wine", "Bakery", "Old stock", "Everywhere", "Unreadable"}));
    Settings.CurrentUserBU = 2;
    TSelectGroupDlg bistro;
    EXPECT_EQ(Names(bistro), QStringList({"GROUPS", "Bistro", "Lunch", "Everywhere", "Unreadable"}));
}

// Select shows the dialog on the group asked for, or on the previous choice when there is none.
TEST_F(SelectGroupDlgTest, SelectShowsTheDialogOnTheGroup)
{
    TSelectGroupDlg dialog;
    QString shownOn;
    const auto answer = [&shownOn](bool ok) {
        TestSupport::AnswerNextModal([&shownOn, ok](QWidget *shown) {
            auto *picker = static_cast<TSelectGroupDlg *>(shown);
            shownOn = picker->Tree->currentItem()->text(0);
            (ok ? picker->OKButton : picker->CancelButton)->click();
        });
    };
    answer(true);
    EXPECT_TRUE(dialog.Select(101));
    EXPECT_EQ(shownOn, "Lunch");
    EXPECT_EQ(dialog.GetKey(), "101");
    answer(false);
    EXPECT_EQ(dialog.Select(QStringLiteral("12345")), int(QDialog::Rejected));
    EXPECT_EQ(shownOn, "Lunch");

    dialog.SetOnTop(true);
    EXPECT_TRUE(dialog.TopWindow());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

} // namespace
