/*
 * Drives the accounts page, the account dialog and the selection dialog on a small set of tables,
 * and checks the widgets as well as the stored rows. SetUp writes the groups, accounts and
 * stations before the data is loaded, and the page tests then open the page through OpenPage. A
 * modal dialog is answered by a callback handed to AnswerNextModal before the call that opens it.
 * Message boxes are gathered in Boxes and answered with BoxAnswer, so a test can count them and
 * read their text.
 */
#include "core/FormWithFrameFilters.h"
#include "core/FrameCheckTree.h"
#include "core/RecalcList.h"
#include "core/tests/AccountsFixture.h"
#include "foundation/KeyGen.h"
#include "foundation/ValidityEx.h"
#include "foundation/qroTreeListEx.h"
#include "testing/ModalAnswer.h"
#include "till-config/AccDefDlg.h"
#include "till-config/AccSelectDlg.h"
#include "till-config/AccView.h"
#include "till-config/tests/OldOrNew.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

using namespace AccountsTesting;
using TestSupport::AnswerNextModal;

namespace AccountsPageTests {

// Groups 1 Revenue (prefix "70") at the top, 2 Shop ("70 1") below it with its defaults and the
// stations 1 and 2, 5 Misc ("4.1"). Accounts 10 "70 1000" Sales shop (Shop, station 1), 11
// Purchases and 13 Bank without a group (11 on stations 2 and 3), 12 "70 1999" Old (Shop, deleted).
class AccountsPage : public AccountsInstallation {
protected:
    // The rows and stations are written before Start, so that it finds the complete set. Several
    // tests rely on the exact values given here, such as Shop's 21 and 55 percent and its linked
    // accounts 11 and 13.
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        TAccountRecord shop = Group(2, "70 1", "Shop", 1);
        shop.DebCred = 1;
        shop.VatPercent = Money::FromInt(21);
        shop.BuyPercent = Money::FromInt(55);
        shop.BuyAccount = 11;
        shop.CorrSaleAccount = 13;
        TAccountRecord sales = Account(10, "70 1000", "Sales shop", 2);
        sales.VatPercent = Money::FromInt(21);
        sales.BuyAccount = 11;
        AppendRows(Data, {Group(1, "70", "Revenue", 0), shop, Group(5, "4.1", "Misc", 0), sales,
                          Account(11, "600000", "Purchases", 0), Account(12, "70 1999", "Old", 2, true),
                          Account(13, "550000", "Bank", 0)});
        // Character i of the string, counted from 1, is station i: "110" means stations 1 and 2,
        // "011" stations 2 and 3. Account 13 gets no string.
        SetStations(2, "110");
        SetStations(10, "100");
        SetStations(11, "011");
        Start();
        // New numbers follow the fixture's.
        KeyGenerator()->GenerateKey(KG_ACCOUNT);
        // With 20 taken, the first new record gets 21 and the next 22, clear of the fixture's
        // highest number 13. Tests that add records look for these numbers.
        KeyGenerator()->AcceptKey(20);
    }
    // The page goes first, while the data it shows still exists.
    void TearDown() override
    {
        Page.reset();
        AccountsInstallation::TearDown();
    }
    // The reference stays good until TearDown or another OpenPage, which replaces the page.
    TAccViewForm &OpenPage()
    {
        Page = std::make_unique<TAccViewForm>();
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    // The IDs of the grid's rows, in row order.
    QList<int> Shown() const
    {
        QList<int> ids;
        TAccountsDataSource &grid = Page->DataSource();
        for (int r = 0; r < grid.rowCount(); ++r)
            ids << grid.GetObject(grid.RecordOfRow(r))->ID();
        // Sorting by ID makes the expected lists independent of the order in which the grid shows
        // its rows.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The account is turned into its record and then into its row, because row numbers depend on
    // sorting and filter. The account has to be among the rows shown.
    QString Cell(int id, int column) const
    {
        TAccountsDataSource &grid = Page->DataSource();
        const int row = grid.RowOfRecord(grid.GetRecordIndex(Accounts().FindAccount(id)));
        return grid.data(grid.index(row, column)).toString();
    }
    // The cast is unchecked, so this may be used only where the modal window is the account
    // dialog.
    static TAccDefDlg &Dialog(QWidget *shown) { return *static_cast<TAccDefDlg *>(shown); }

    std::unique_ptr<TAccViewForm> Page;
};

} // namespace AccountsPageTests

using namespace AccountsPageTests;

TEST_F(AccountsPage, FiltersByGroupStationAndDeleted)
{
    TAccViewForm &page = OpenPage();
    // The tester stays attached for the whole test and aborts it when a filter change leaves the
    // model's signals and row counts inconsistent.
    QAbstractItemModelTester tester(&page.DataSource(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(Shown(), (QList<int>{10, 11, 13}));
    EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.GroupsPanel()), -1);

    struct TCase { int Group; bool Deleted; QList<int> Shown; };
    // Group -1 means no group filter and 0 the accounts without a group. A group brings in its
    // sub-groups: 1 shows 10 and 12, which lie in Shop below it.
    const TCase cases[] = {
        {2, false, {10}}, {2, true, {10, 12}}, {1, true, {10, 12}}, {0, false, {11, 13}}, {-1, true, {10, 11, 12, 13}}, {5, false, {}},
    };
    for (const TCase &c : cases) {
        page.ShowDeletedBox()->setChecked(c.Deleted);
        page.ChooseGroup(c.Group);
        EXPECT_EQ(Shown(), c.Shown) << c.Group << " " << c.Deleted;
        EXPECT_EQ(page.ChosenGroup(), c.Group);
        // Group 0 counts as a choice, and showing deleted accounts is enough by itself, as in the
        // case {-1, true}. All the cases therefore expect image 0; the unmarked panel was checked
        // before the loop.
        EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.GroupsPanel()), c.Group >= 0 || c.Deleted ? 0 : -1);
    }

    // Station 1 unticked: Sales shop (station 1 only) goes; the choice holds for every page.
    page.ShowDeletedBox()->setChecked(false);
    page.ChooseGroup(-1);
    // Bit 0 is station 1. The bits are set directly and not by ticking the tree, so the change is
    // announced by hand on the next line.
    page.PosFrame()->GetBits().SetBit(0, false);
    page.PosFrame()->TreeList()->TreeListPropertiesEx().OnCheckDataChanged();
    // Account 11 stays through stations 2 and 3.
    EXPECT_EQ(Shown(), (QList<int>{11, 13}));
    EXPECT_TRUE(GlobalPosFilter()->Active);
    EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.PosPanel()), 0);

    // Formatted cells: percentages of 0 show nothing, linked accounts their number and name.
    page.PosFrame()->Reset(true);
    page.PosFrame()->TreeList()->TreeListPropertiesEx().OnCheckDataChanged();
    // SetUp gave account 10 a VAT of 21 percent and buy account 11, which appear in columns 7 and
    // 9; column 6 is a percentage left at 0.
    EXPECT_EQ(Cell(10, 7), "21.00");
    EXPECT_EQ(Cell(10, 6), "");
    EXPECT_EQ(Cell(10, 9), "600000 Purchases");
    EXPECT_EQ(Cell(10, 3), "Shop");
}

TEST_F(AccountsPage, CommandsFollowTheFocusAndNavigate)
{
    TAccViewForm &page = OpenPage();
    EXPECT_TRUE(page.CommandEnable(CMD_ADD));
    EXPECT_TRUE(page.CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));   // nothing focused, no group
    EXPECT_FALSE(page.CommandEnable(CMD_PRINT));
    EXPECT_TRUE(page.CommandEnable(CMD_QUIT));
    EXPECT_TRUE(page.CommandEnable(CMD_FIRST));
    // Nothing is focused after opening, so moving to the last row also gives the page its first
    // focused account.
    page.ExecuteCommand(CMD_LAST);
    ASSERT_NE(page.FocusedAccount(), nullptr);
    const int last = page.FocusedAccount()->ID();
    page.ExecuteCommand(CMD_FIRST);
    // Three accounts are shown, so the first and the last row must be different ones.
    EXPECT_NE(page.FocusedAccount()->ID(), last);
    EXPECT_FALSE(page.CommandEnable(CMD_PRIOR));
    EXPECT_TRUE(page.CommandEnable(CMD_ERASE));

    // The menus: a group can be changed once chosen; one still holding an active account is not
    // offered for deletion.
    page.ChooseGroup(2);
    auto menu = page.CommandMenu(mmChange);
    // The first entry of these menus is the one for the group. Shop still holds the active account
    // 10, which blocks its deletion below.
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    menu = page.CommandMenu(mmDelete);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    page.ChooseGroup(1);
    EXPECT_TRUE(page.CommandMenu(mmDelete)->actions()[0]->isEnabled());   // its sub-group does not count
}

TEST_F(AccountsPage, NewAccountTakesItsGroupsDefaultsAndPrefix)
{
    TAccViewForm &page = OpenPage();
    page.ChooseGroup(2);
    // The callback has to be set before AddAccount, which runs the dialog and returns only after
    // it has closed.
    AnswerNextModal([](QWidget *shown) {
        TAccDefDlg &dialog = Dialog(shown);
        EXPECT_EQ(dialog.windowTitle(), "Account ");
        EXPECT_EQ(dialog.NumberEdit()->text(), "70 1");
        EXPECT_EQ(dialog.GroupEdit()->text(), "Revenue - Shop");
        // Credit comes from Shop's DebCred of 1, just as the number starts with Shop's prefix "70
        // 1".
        EXPECT_EQ(dialog.TypeBox()->currentText(), "Credit");
        dialog.NumberEdit()->setText("71 1500");   // outside the group's prefix: refused
        dialog.TryAccept();
        // A refused number leaves the dialog open, so the same callback can correct it and accept
        // again.
        EXPECT_TRUE(dialog.isVisible());
        dialog.NumberEdit()->setText("70 1500");
        dialog.DescriptionEdit()->setText("Sales online");
        dialog.TryAccept();
    });
    page.AddAccount();
    const TAccountRecord row = Row(21);
    EXPECT_EQ(row.Number, "70 1500");
    EXPECT_EQ(row.Parent, 2);
    EXPECT_EQ(row.DebCred, 1);
    EXPECT_EQ(row.VatPercent, Money::FromInt(21));
    EXPECT_EQ(row.BuyPercent, Money::FromInt(55));
    EXPECT_EQ(row.BuyAccount, 11);
    EXPECT_EQ(row.CorrSaleAccount, 13);
    EXPECT_FALSE(row.Group);
    // The group's stations, and the grid shows and focuses the new account.
    const TQBits &stations = Validities().AccountValidity().GetRecordBits(21);
    // Shop's stations are "110", so bits 0 and 1 are set and bit 2 is clear.
    EXPECT_TRUE(stations.GetBit(0) && stations.GetBit(1) && !stations.GetBit(2));
    ASSERT_NE(page.FocusedAccount(), nullptr);
    EXPECT_EQ(page.FocusedAccount()->ID(), 21);
    // Group 2 is still chosen: 12 belongs to it too but is deleted, so only 10 and the new 21
    // show.
    EXPECT_EQ(Shown(), (QList<int>{10, 21}));
}

TEST_F(AccountsPage, NewAccountAtTheTopHasNoLinksAndEveryStation)
{
    TAccViewForm &page = OpenPage();
    page.ChooseGroup(-1);
    AnswerNextModal([](QWidget *shown) {
        TAccDefDlg &dialog = Dialog(shown);
        EXPECT_EQ(dialog.NumberEdit()->text(), "");
        EXPECT_EQ(dialog.GroupEdit()->text(), "COMMON");
        dialog.NumberEdit()->setText("440000");
        dialog.DescriptionEdit()->setText("Vouchers");
        dialog.TryAccept();
    });
    page.AddAccount();
    const TAccountRecord row = Row(21);
    EXPECT_EQ(row.Parent, 0);
    // One sum covers the five links; as account numbers are not negative, it is 0 only when each
    // link is 0.
    EXPECT_EQ(row.BuyAccount + row.CorrBuyAccount + row.CorrVatAccount + row.CorrSaleAccount + row.TegCorrAccount, 0);
    const TQBits &stations = Validities().AccountValidity().GetRecordBits(21);
    EXPECT_TRUE(stations.GetBit(0) && stations.GetBit(1) && stations.GetBit(2));

    // A group needs a description; its captions say so.
    AnswerNextModal([](QWidget *shown) {
        TAccDefDlg &dialog = Dialog(shown);
        EXPECT_EQ(dialog.windowTitle(), "Account group");
        EXPECT_EQ(dialog.NumberLabel()->text(), "Number prefix :");
        dialog.NumberEdit()->setText("44");
        // A number alone is not enough: the dialog stays open until the description is filled in.
        dialog.TryAccept();
        EXPECT_TRUE(dialog.isVisible());
        dialog.DescriptionEdit()->setText("Vouchers");
        dialog.TryAccept();
    });
    page.AddGroup();
    // The account above took 21, so the group gets 22.
    EXPECT_TRUE(Row(22).Group);
    ASSERT_NE(Accounts().FindGroup(22), nullptr);
    EXPECT_EQ(Accounts().FindGroup(22)->ParentID(), ACCOUNTS_ROOT_GROUP);
}

TEST_F(AccountsPage, PrefixIsTextNotAPattern)
{
    TAccDefDlg dialog;
    dialog.PrepareNew(5, false);
    EXPECT_EQ(dialog.NumberEdit()->text(), "4.1");
    // The dot of the prefix is escaped. Unescaped it would match any character, and "4x17" would
    // pass; "41" fails because the dot itself is missing.
    EXPECT_EQ(dialog.NumberPattern(), "4\\.1.*");
    struct TCase { const char *Number; bool Fits; };
    for (const TCase &c : {TCase{"4.17", true}, TCase{"4x17", false}, TCase{"41", false}}) {
        dialog.NumberEdit()->setText(c.Number);
        EXPECT_EQ(dialog.NumberEdit()->hasAcceptableInput(), c.Fits) << c.Number;
    }
    // A number already typed keeps its freedom when the group changes.
    dialog.Record().Number = "123";
    // "123" does not begin with Shop's prefix "70 1", so a pattern made from that prefix would
    // reject the number already there.
    dialog.SetParentNode(2);
    EXPECT_EQ(dialog.NumberPattern(), ".*");
    EXPECT_EQ(dialog.Record().Parent, 2);
}

TEST_F(AccountsPage, ChangingADeletedAccountRestoresIt)
{
    TAccViewForm &page = OpenPage();
    // Account 12 is deleted and has no row to focus until deleted accounts are shown.
    page.ShowDeletedBox()->setChecked(true);
    page.FocusAccount(Accounts().FindAccount(12));
    // Deleted accounts are drawn in this grey. After the change the model gives no colour, so the
    // row falls back to the view's default.
    EXPECT_EQ(page.DataSource().data(page.Grid()->currentIndex(), Qt::ForegroundRole).value<QColor>(), QColor(0xAC, 0xA8, 0x99));
    AnswerNextModal([](QWidget *shown) {
        TAccDefDlg &dialog = Dialog(shown);
        EXPECT_EQ(dialog.NumberEdit()->text(), "70 1999");
        dialog.DescriptionEdit()->setText("Old sales");
        dialog.TryAccept();
    });
    page.ChangeAccount();
    // Only the description was edited; saving is what takes the deleted mark away, in the table
    // here and in the loaded list below.
    EXPECT_FALSE(Row(12).Deleted);
    EXPECT_EQ(Row(12).Text, "Old sales");
    EXPECT_FALSE(Accounts().FindAccount(12)->Deleted);
    EXPECT_FALSE(page.DataSource().data(page.Grid()->currentIndex(), Qt::ForegroundRole).isValid());
    EXPECT_EQ(page.FocusedAccount()->ID(), 12);
}

TEST_F(AccountsPage, RecalcEntriesTheGridLeavesOutAreKept)
{
    Module->HCDaily = true;
    Module->VATS = {Money::FromInt(6), Money::FromInt(21), Money(), Money::FromInt(-1), Money::FromInt(-1)};
    TRecalcList stored;
    stored.SetAccount(3, 13);   // a code without a rate: the grid does not show it
    stored.SetAccount(2, 11);
    {
        // The list is written straight into the row, and the table is closed at the end of this
        // block, before the page opens.
        auto table = DbTest::OpenTable(Data, "ACC_NR.DBF");
        ASSERT_TRUE(table->Locate("N_NR", {10}));
        table->Edit();
        table->FieldByName("M_REMARKS").SetAsRawBytes(stored.GetAsString());
        table->Post();
    }
    TAccViewForm &page = OpenPage();
    page.FocusAccount(Accounts().FindAccount(10));
    // The dialog is accepted untouched, so the stored bytes must come back the same, the entry for
    // code 3 included.
    AnswerNextModal([](QWidget *shown) { Dialog(shown).TryAccept(); });
    page.ChangeAccount();
    EXPECT_EQ(Row(10).Remarks.toHex(), stored.GetAsString().toHex());
}

TEST_F(AccountsPage, LockedAccountIsNotChanged)
{
    TAccViewForm &page = OpenPage();
    auto other = DbTest::OpenTable(Data, "ACC_NR.DBF");
    ASSERT_TRUE(other->Locate("N_NR", {10}));
    other->Edit();   // another user holds it
    page.FocusAccount(Accounts().FindAccount(10));
    TAccDefDlg dialog(&page);
    // No modal answer is prepared: the refusal must come before the dialog is run, with one
    // message about the lock.
    EXPECT_FALSE(dialog.Change(10));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("locked")) << qPrintable(Boxes[0]);
    other->Cancel();
    // The lock is released first, so this failure comes from the missing row alone, and the count
    // of messages stays at 1.
    EXPECT_FALSE(dialog.Change(77));   // no such row: no message
    EXPECT_EQ(Boxes.size(), 1);
}

TEST_F(AccountsPage, FailedSaveIsReportedAndGivesItsNumberBack)
{
    TAccDefDlg dialog;
    dialog.PrepareNew(0, false);
    dialog.NumberEdit()->setText("999");
    dialog.DescriptionEdit()->setText(QString::fromUtf8("Ωmega"));   // not in the table's code page
    // SaveNew answers 0 on failure and the new account's number on success, as the second attempt
    // shows.
    EXPECT_EQ(dialog.SaveNew(), 0);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not save record. Reason: ")) << qPrintable(Boxes[0]);
    // 21 is the number the failed save had drawn. Neither table may keep a trace of it, or the
    // next account would meet leftovers under its own number.
    EXPECT_FALSE(RowExists(21));
    EXPECT_FALSE(DbTest::OpenTable(Data, "ACCVALID.DBF")->Locate("ID", {21}));   // nor its stations
    // The number was given back: the next account takes it.
    dialog.PrepareNew(0, false);
    dialog.NumberEdit()->setText("999");
    dialog.DescriptionEdit()->setText("Omega");
    EXPECT_EQ(dialog.SaveNew(), 21);
}

// An account's save ended at every single write in turn leaves, at the next open, its row and its
// stations both as they were or both as the save left them.
TEST_F(AccountsPage, AKilledSaveLeavesTheOldAccountOrTheNew)
{
    QTemporaryDir work;
    // The station validity is shared by the whole program. Its mode and default are kept so that
    // it can be pointed at each run's folder and then back at Data with the same settings.
    const int mode = Validities().AccountValidity().Mode();
    const bool all = Validities().AccountValidity().DefaultValue();
    const auto runs = KillHarness::AtEveryWrite(Data, work.path(), [&](const QString &folder) {
        Validities().AccountValidity().Setup(mode, folder, all);
        {
            // The dialog works on this table through a plain pointer. Declared after it, the
            // dialog is destroyed first, and both are gone before the validity is set back.
            auto table = DbTest::OpenTable(folder, "ACC_NR.DBF");
            TAccDefDlg dialog(nullptr, table.get(), folder);
            // This step and the save below throw on failure, so a run does not end as if it had
            // saved.
            if (!dialog.PrepareChange(10))
                throw Exception("the account could not be edited");
            dialog.DescriptionEdit()->setText("Sales shop and bar");
            // The save has to change both tables: the new text goes into the account's row, and
            // ticking every station alters its "100".
            dialog.Stations()->Reset(true);
            if (!dialog.SaveChange())
                throw Exception("the account was not saved");
        }
        Validities().AccountValidity().Setup(mode, Data, all);
    });
    ExpectOldOrNew(Data, runs, {"ACC_NR.DBF", "ACCVALID.DBF"});
}

TEST_F(AccountsPage, ErasingMarksAccountsAndRemovesEmptyGroups)
{
    TAccViewForm &page = OpenPage();
    page.FocusAccount(Accounts().FindAccount(10));
    // The answer must be set before Delete asks. No leaves the row unmarked; the second call,
    // answered with Yes, marks it.
    BoxAnswer = MessageBoxes::NoButton;
    page.Delete();   // only "Account" can be erased: asked at once
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_FALSE(Row(10).Deleted);
    BoxAnswer = MessageBoxes::YesButton;
    page.Delete();
    EXPECT_TRUE(Row(10).Deleted);
    EXPECT_EQ(Shown(), (QList<int>{11, 13}));

    // Shop now holds only deleted accounts: it may go.
    page.ChooseGroup(2);
    EXPECT_TRUE(page.CommandMenu(mmDelete)->actions()[0]->isEnabled());
    page.DeleteGroup();
    // A group's row is really removed, while account 10 above was only marked as deleted.
    EXPECT_FALSE(RowExists(2));
    EXPECT_EQ(Accounts().FindGroup(2), nullptr);
    // Account 10 was in Shop; with the group gone it counts as having none.
    EXPECT_EQ(Accounts().FindAccount(10)->GroupName(), "COMMON");
}

TEST_F(AccountsPage, SelectionDialogPicksAccountsOrGroups)
{
    TAccSelectDlg select(nullptr, Data);
    // The name is the path from the top group down. Account 10 is not a group and 77 does not
    // exist, so both give an empty name.
    EXPECT_EQ(select.GetGroupName(2), "Revenue - Shop");
    EXPECT_EQ(select.GetGroupName(0), "COMMON");
    EXPECT_EQ(select.GetGroupName(10), "");
    EXPECT_EQ(select.GetGroupName(77), "");
    // A deleted account has an item in the tree but a hidden one, so ItemOf still finds it.
    EXPECT_TRUE(select.ItemOf(12)->isHidden());
    EXPECT_EQ(select.ItemOf(10)->parent(), select.ItemOf(2));
    EXPECT_EQ(select.ItemOf(11)->parent(), select.ItemOf(0));
    EXPECT_EQ(select.ItemOf(1)->parent(), nullptr);   // beside "COMMON"

    // Account mode: a group is not an answer.
    select.Prepare(false, 10);
    EXPECT_EQ(select.Tree()->currentItem(), select.ItemOf(10));
    select.Tree()->setCurrentItem(select.ItemOf(2));
    select.TryAccept();
    // No answer is -1 and not 0, because 0 is a valid choice in group mode.
    EXPECT_EQ(select.Chosen(), -1);
    // Group mode: no accounts, and "COMMON" is 0.
    select.Prepare(true, 2);
    EXPECT_TRUE(select.ItemOf(10)->isHidden());
    select.Tree()->setCurrentItem(select.ItemOf(0));
    select.TryAccept();
    EXPECT_EQ(select.Chosen(), 0);

    AnswerNextModal([](QWidget *shown) { static_cast<QDialog *>(shown)->reject(); });
    // Cancelling gives -1 even though group 2 was passed in as the current one.
    EXPECT_EQ(select.SelectGroup(2), -1);
    EXPECT_FALSE(select.ItemOf(10)->isHidden());   // accounts shown again
    EXPECT_TRUE(select.ItemOf(12)->isHidden());    // but not the deleted one
}
