/*
 * Drives the user group page through its commands, grid and filters, and checks both what it shows
 * and what reaches the tables. The fixture writes four groups and a user to disk before the page
 * opens and reads them. A test then picks a group with Focus, sends a command or a double click,
 * and compares the page with Stored, which loads the group table afresh and so does not lean on
 * the page's memory. Dialogs block their caller, so an answer has to be queued before the command
 * that opens one.
 */
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/NavBarStream.h"
#include "core/tests/AccountsFixture.h"
#include "foundation/KeyGen.h"
#include "foundation/ValidityEx.h"
#include "platform/ui/NavBar.h"
#include "testing/LogCapture.h"
#include "testing/ModalAnswer.h"
#include "till-config/PersonnelGroupDlg.h"
#include "till-config/UserGroupsView.h"
#include "till-config/UserInfo.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace UserGroupsViewTests {

// Both link indexes, 0 and 1, lie below ItemCount=2, so the links resolve; the preview test
// expects exactly this one group with two links.
const QByteArray GroupBar = "[Layout]\r\nItemCount=2\r\nGroupCount=1\r\n"
                            "[Item0]\r\nCaption=Products\r\nTag=11\r\n[Item1]\r\nCaption=Groups\r\nTag=17\r\n"
                            "[Group0]\r\nCaption=Product data\r\nTag=3\r\nLinkCount=2\r\nLink0ItemIndex=0\r\nLink1ItemIndex=1\r\n";
// A link to an item the stream does not hold.
const QByteArray DamagedBar = "[Layout]\r\nItemCount=1\r\nGroupCount=1\r\n[Item0]\r\nCaption=Products\r\nTag=11\r\n"
                              "[Group0]\r\nCaption=Product data\r\nLinkCount=2\r\nLink0ItemIndex=0\r\nLink1ItemIndex=7\r\n";

// Rejects every modal dialog that opens while it lives, counting them: a path that must not
// open the dialog shows here instead of blocking the test.
class RejectModals {
public:
    RejectModals()
    {
        // A modal dialog runs its own event loop, so the timer still ticks while the call that
        // opened the dialog waits. The visibility check keeps a dialog that is already hidden from
        // being counted again.
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
                ++Seen;
                dialog->reject();
            }
        });
        FTimer.start(5);
    }
    int Seen = 0;

private:
    // The callback captures this; as a member the timer dies with the object, so no tick can reach
    // a counter that is gone.
    QTimer FTimer;
};

// Groups 1 "Boss" (level 20), 2 "Chefs" (level 50, valid on station 3 only), 3 "Floor" (level 5,
// erased) and 4 "Broken" (level 10, a damaged bar); user 1 Anna of "Boss".
class UserGroupsPage : public AccountsTesting::AccountsInstallation {
protected:
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        CreateValidityTable("USRGRPVALID.DBF");
        // The mask has one character per station from the left: "001" is off for stations 1 and 2
        // and on for 3.
        AppendValidityRow("USRGRPVALID.DBF", 2, "001");
        CreateUserTables(Data);
        const auto save = [this](int id, const char *name, int level, const QByteArray &bar, bool deleted) {
            TPersonnelGroup group{id, name, bar, {}, false, deleted};
            group.GroupLevel = level;
            TPersonnelGroupList::Save(Data, group);
        };
        save(1, "Boss", 20, GroupBar, false);
        save(2, "Chefs", 50, GroupBar, false);
        save(3, "Floor", 5, GroupBar, true);
        save(4, "Broken", 10, DamagedBar, false);
        TUserInfoList::Save(Data, {1, "Anna", "pw", "", 1, false});
        Start();
        AttachUsersToDataModule(*Module);
        KeyGenerator()->GenerateKey(KG_USER_GROUP);   // new groups follow the fixture's
        // With 4 as the last key accepted, the next group added gets ID 5, the number the add test
        // looks up.
        KeyGenerator()->AcceptKey(4);
    }
    void TearDown() override
    {
        // The page goes first, while the directory and the data module it was opened on still
        // exist.
        Page.reset();
        Module->SetUserDirectory(nullptr);
        AccountsInstallation::TearDown();
    }
    // Keeps the new page in Page and returns a reference to it. A second call destroys the former
    // page, so a reference from the first must not be used after it.
    TUserGroupsView &Open()
    {
        Page = std::make_unique<TUserGroupsView>();
        Page->SetFormName("TUserGroupsView");
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    // Goes through the data source's rows, so a group that is filtered out is absent here although
    // Groups() still holds it.
    QList<int> ShownIDs() const
    {
        QList<int> ids;
        for (int row = 0; row < Page->DataSource().rowCount(); ++row)
            ids << Page->DataSource().Group(Page->DataSource().RecordOfRow(row))->ID;
        std::sort(ids.begin(), ids.end());   // the grid sorts by name
        return ids;
    }
    void Focus(int id) { Page->FocusGroup(Page->Groups().Find(id)); }
    // An id without a row gives a default-built group, not a failure, so a check on the name is
    // what proves that the row exists.
    TPersonnelGroup Stored(int id) const
    {
        TPersonnelGroupList list;
        list.Load(Data);
        const TPersonnelGroup *group = list.DBFindKey(id);
        return group ? *group : TPersonnelGroup();
    }
    std::unique_ptr<TUserGroupsView> Page;
};

TEST_F(UserGroupsPage, HigherLevelGroupIsShownButNotChangedOnAnyPath)
{
    Module->SetBatchUser(1);   // Anna, of the level-20 group
    TUserGroupsView &page = Open();
    EXPECT_EQ(ShownIDs(), (QList<int>{1, 2, 4}));
    Focus(2);   // level 50
    ASSERT_EQ(page.FocusedGroup()->ID, 2);
    EXPECT_FALSE(page.CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));
    EXPECT_TRUE(page.CommandEnable(CMD_ADD));
    {
        // The commands are sent although CommandEnable refused them: each has to refuse by itself,
        // and the double click is a third way to the same dialog.
        RejectModals modals;
        page.ExecuteCommand(CMD_CHANGE);
        page.ExecuteCommand(CMD_ERASE);
        emit page.Grid()->doubleClicked(page.Grid()->currentIndex());
        EXPECT_EQ(modals.Seen, 0);
    }
    EXPECT_TRUE(Boxes.isEmpty());   // no deletion was asked
    EXPECT_FALSE(Stored(2).Deleted);

    // Level 10 is below the log-on group's 20, where group 2 with level 50 was above it.
    Focus(4);   // level 10: his to manage
    EXPECT_TRUE(page.CommandEnable(CMD_CHANGE));
    EXPECT_TRUE(page.CommandEnable(CMD_ERASE));
}

TEST_F(UserGroupsPage, SupervisorChangesAnyGroupAndTheRowIsSavedWithItsStreams)
{
    TUserGroupsView &page = Open();   // no log-on group: the supervisor
    Focus(2);
    ASSERT_TRUE(page.CommandEnable(CMD_CHANGE));
    // The cast is unchecked, so this relies on the group dialog being the next modal to open.
    TestSupport::AnswerNextModal([](QWidget *shown) {
        auto *dialog = static_cast<TPersonnelGroupDlg *>(shown);
        dialog->NameEdit->setText("Kitchen chefs");
        dialog->OkButtonClick();
    });
    emit page.Grid()->doubleClicked(page.Grid()->currentIndex());
    const TPersonnelGroup stored = Stored(2);
    EXPECT_EQ(stored.Name, "Kitchen chefs");
    EXPECT_EQ(stored.GroupLevel, 50);
    EXPECT_EQ(stored.NavBarStream, page.Groups().Find(2)->NavBarStream);
    ASSERT_TRUE(NavBarStream::IsLayout(stored.NavBarStream));
    // The row comes from the grid's current index, so this also shows that the renamed group kept
    // the focus.
    EXPECT_EQ(page.DataSource().index(page.Grid()->currentIndex().row(), 1).data().toString(), "Kitchen chefs");
    EXPECT_GT(page.Preview()->Links().size(), 0);   // the preview came back

    // Cancel leaves group and row as they were.
    TestSupport::AnswerNextModal([](QWidget *shown) {
        static_cast<TPersonnelGroupDlg *>(shown)->NameEdit->setText("Nobody");
        static_cast<QDialog *>(shown)->reject();
    });
    page.ExecuteCommand(CMD_CHANGE);
    EXPECT_EQ(page.Groups().Find(2)->Name, "Kitchen chefs");
    EXPECT_EQ(Stored(2).Name, "Kitchen chefs");
}

TEST_F(UserGroupsPage, AddSavesAndFocusesTheNewGroupCancelDropsIt)
{
    TUserGroupsView &page = Open();
    TestSupport::AnswerNextModal([](QWidget *shown) { static_cast<QDialog *>(shown)->reject(); });
    page.ExecuteCommand(CMD_ADD);
    // The page's list counts the erased group 3 too, hence four groups against three shown rows.
    EXPECT_EQ(page.Groups().Count(), 4u);
    EXPECT_EQ(ShownIDs().size(), 3);

    TestSupport::AnswerNextModal([](QWidget *shown) {
        auto *dialog = static_cast<TPersonnelGroupDlg *>(shown);
        dialog->NameEdit->setText("Bar staff");
        dialog->OkButtonClick();
    });
    page.ExecuteCommand(CMD_ADD);
    ASSERT_EQ(page.Groups().Count(), 5u);
    ASSERT_NE(page.FocusedGroup(), nullptr);
    EXPECT_EQ(page.FocusedGroup()->Name, "Bar staff");
    // The cancelled add used up no key: 4 was the last one accepted, so this group is 5.
    EXPECT_EQ(page.FocusedGroup()->ID, 5);
    EXPECT_EQ(Stored(5).Name, "Bar staff");
}

TEST_F(UserGroupsPage, ErasedGroupsShowOnlyWithShowDeletedAndCannotBeErasedAgain)
{
    TUserGroupsView &page = Open();
    Focus(4);
    BoxAnswer = MessageBoxes::NoButton;
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_FALSE(Stored(4).Deleted);

    BoxAnswer = MessageBoxes::YesButton;
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_TRUE(Stored(4).Deleted);   // marked, never removed
    EXPECT_EQ(ShownIDs(), (QList<int>{1, 2}));

    page.ShowDeletedBox()->setChecked(true);
    EXPECT_EQ(ShownIDs(), (QList<int>{1, 2, 3, 4}));
    Focus(3);
    // An erased group can still be edited; only a second erase is refused.
    EXPECT_TRUE(page.CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));

    // The station filter: group 2 serves station 3 only.
    TPosFilterItem &global = *GlobalPosFilter();
    // The filter is set outside the page, so the page is opened again to apply it. Bit 0 is
    // station 1, which group 2's "001" excludes; group 1 has no validity row and stays.
    global.PosMask().Reset(0);
    global.PosMask().SetBit(0, true);
    global.NoPosSelected = false;
    global.Active = true;
    page.OpenView();
    EXPECT_FALSE(ShownIDs().contains(2));
    EXPECT_TRUE(ShownIDs().contains(1));
}

TEST_F(UserGroupsPage, PreviewFollowsTheFocusedGroupAndSurvivesADamagedBar)
{
    TUserGroupsView &page = Open();
    Focus(1);
    ASSERT_EQ(page.Preview()->GroupCount(), 1);
    EXPECT_EQ(page.Preview()->Group(0)->text(0), "Product data");
    EXPECT_EQ(page.Preview()->Links().size(), 2);

    TestSupport::LogCapture log;
    // The bar of group 4 links to item 7 of a single item: the preview stays empty and the log
    // names the group.
    Focus(4);
    EXPECT_EQ(page.Preview()->topLevelItemCount(), 0);
    EXPECT_TRUE(log.Text().contains("Broken")) << qPrintable(log.Text());

    Focus(1);
    EXPECT_EQ(page.Preview()->Links().size(), 2);
    // Without a current row there is no focused group, so the preview empties and both commands
    // that need a group are off.
    page.Grid()->selectionModel()->clearCurrentIndex();
    EXPECT_EQ(page.FocusedGroup(), nullptr);
    EXPECT_EQ(page.Preview()->topLevelItemCount(), 0);
    EXPECT_FALSE(page.CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));
}

} // namespace UserGroupsViewTests
