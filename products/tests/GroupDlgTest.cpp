/*
 * Tests the group dialog and the store beneath it on DBF tables in the fixture's data folder. A
 * test writes its starting rows with Groups, which also returns the group list, loads a group into
 * TGroupDlg, sets the widgets directly and saves through TryAccept or the OK button. It then
 * compares the group in memory with the row read back, since a save has to change both or neither.
 * Message texts are looked up in Boxes. LoadGroup comes before a save, and Settings are put in
 * place before the dialog that depends on them is built.
 */
#include "core/AccountLookup.h"
#include "products/GroupDlg.h"
#include "products/GroupStore.h"
#include "products/tests/GroupsFixture.h"
#include "platform/db/Session.h"
#include "testing/KillHarness.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <map>

namespace {

using namespace GroupsTesting;

// The key a new group under `parent` gets, under the table lock as StoreGroup takes it.
QString KeyUnder(const QString &data, TGroupsList &list, int parent)
{
    // Computes the key without storing a group, so a test can ask for several parents in a row
    // against the same rows.
    TTable table;
    GroupStore::OpenGroups(table, data);
    return GroupStore::NewGroupKey(table, list, parent);
}

void Tick(QListWidget *list, const QString &text, bool ticked = true)
{
    // Exactly one item has to match: with none, items[0] would be out of range. A failed ASSERT
    // leaves only this function, so the calling test still runs on.
    const QList<QListWidgetItem *> items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    items[0]->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

class GroupDlgTest : public GroupsInstallation {
protected:
    // A new group under `parent`, with the parent's values, as the groups page makes it.
    std::unique_ptr<TGroupData> NewGroupUnder(int parent)
    {
        auto group = std::make_unique<TGroupData>();
        // For a parent the list does not know, the new group keeps its default values.
        if (TGroupData *values = GroupsList()->SeekGroup(parent))
            group->Assign(*values);
        // Set after Assign, so nothing copied from the parent can replace the link to it.
        group->SetParentID(parent);
        return group;
    }
};

TEST_F(GroupDlgTest, NewFormatKeysFollowTheHighestNumber)
{
    struct Case { std::vector<TGroupRow> Rows; const char *Expected; };
    // A new key is one above the highest number in use, but starts at 990001: 1 and 12 give
    // 990001, 990003 gives 990004, and 1000000 goes on with seven digits.
    const Case cases[] = {
        {{{"1", 0, "Shop"}, {"12", 1, "Bakery"}}, "990001"},
        // "99" sorts after "990003" as text, and "1000000" before it; the numbers decide.
        {{{"990003", 0, "Bar"}, {"99", 0, "Old"}}, "990004"},
        {{{"999999", 0, "Last six"}, {"1000000", 0, "First seven"}}, "1000001"},
    };
    for (const Case &c : cases) {
        // Drops the list of the round before, so its groups can not count towards this round's
        // highest number.
        DestroyGroupList();
        TGroupsList &list = Groups(false, c.Rows);
        EXPECT_EQ(KeyUnder(Data, list, 0), c.Expected);
    }
}

// StoreGroup puts the new key into the group itself, as text in KeyStr and as a number in ID. Once
// 990001 is stored it counts as taken, so the second group gets 990002.
TEST_F(GroupDlgTest, StoringNewGroupsGivesThemConsecutiveKeys)
{
    TGroupsList &list = Groups(false, {{"1", 0, "Shop"}});
    TTable table;
    GroupStore::OpenGroups(table, Data);
    for (const char *expected : {"990001", "990002"}) {
        auto group = NewGroupUnder(1);
        group->SetName(QStringLiteral("New %1").arg(expected));
        GroupStore::StoreGroup(table, *group, list);
        EXPECT_EQ(group->KeyStr, expected);
        EXPECT_EQ(group->ID(), QString::fromLatin1(expected).toInt());
        // The list takes ownership and `group` is null from here on, so the row is looked up by
        // the expected key.
        list.Add(std::move(group));
        EXPECT_EQ(Stored(expected, "C_PARENT").toString().trimmed(), "1");
    }
}

// An old-format key is the parent's key followed by two digits. Under 12 the list knows 01 and
// only the table knows 02, which leaves 1203.
TEST_F(GroupDlgTest, OldFormatKeysCarryTheParent)
{
    TGroupsList &list = Groups(true, {{"12", 0, "Shop"}, {"1201", 12, "Bakery"}, {"0101", 0, "Odd parent"}});
    // Another program's group that the list has not loaded counts as taken too.
    CreateGroupsTable(Data, true, {{"12", 0, "Shop"}, {"1201", 12, "Bakery"}, {"0101", 0, "Odd parent"}, {"1202", 12, "Theirs"}});
    EXPECT_EQ(KeyUnder(Data, list, 12), "1203");
    // Group 101 has the key "0101", and the new key is built on that text, leading zero included:
    // "0101" plus "01".
    EXPECT_EQ(KeyUnder(Data, list, 101), "010101");
    // Without a parent, "00" takes the place of the parent's key.
    EXPECT_EQ(KeyUnder(Data, list, 0), "0001");
}

TEST_F(GroupDlgTest, AFullOldFormatParentIsAnError)
{
    QByteArrayList keys;
    // Fills 1201 to 1298, padding the number to two digits, so 7 becomes 1207. With these 98 taken
    // the store has to give up, so 99 is not handed out.
    for (int number = 1; number <= 98; ++number)
        keys << QStringLiteral("12%1").arg(number, 2, 10, QLatin1Char('0')).toLatin1();
    CreateGroupsTable(Data, true, {{"12", 0, "Shop"}});
    {
        // The rows carry a key but no parent, so it is the key text that makes a number count as
        // taken. The inner block closes the table before the list is loaded.
        auto table = DbTest::OpenTable(Data, "GROUPS.DBF");
        for (const QByteArray &key : keys) {
            table->Append();
            table->FieldByName("C_GR").SetAsString(QString::fromLatin1(key));
            table->Post();
        }
    }
    CreateGroupList(Data);
    TGroupsList &list = *GroupsList();
    EXPECT_THROW(KeyUnder(Data, list, 12), EGroupStoreError);

    // The dialog says so and stays open; nothing is written.
    TGroupDlg dialog(nullptr, &list);
    auto group = NewGroupUnder(12);
    dialog.LoadGroup(*group, true);
    dialog.NameEdit->setText("Ninety-ninth");
    const int records = RecordCount();
    EXPECT_FALSE(dialog.TryAccept());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not add the group. Reason: Group 12 has no free subgroup number left")) << Boxes[0].toStdString();
    // A refused store leaves the group as unsaved as it was, with number 0 and no key text.
    EXPECT_EQ(group->ID(), 0);
    EXPECT_TRUE(group->KeyStr.isEmpty());
    EXPECT_EQ(RecordCount(), records);
}

TEST_F(GroupDlgTest, SavesANewGroupWithPricesAccountsUnitsAndDimensions)
{
    // The parent gets account 20 so that the new group can be seen to inherit it.
    TGroupsList &list = Groups(false, {{"1", 0, "Shop", [](TTable &t) { t.FieldByName("N_SALE_ACC").SetAsInteger(20); }}});
    TGroupDlg dialog(nullptr, &list);
    auto group = NewGroupUnder(1);
    dialog.LoadGroup(*group, true);
    EXPECT_EQ(dialog.SaleAccount->GetAccountID(), 20);   // the parent's values
    EXPECT_TRUE(dialog.Tabs->isTabVisible(dialog.Tabs->indexOf(dialog.PricesTab)));
    EXPECT_TRUE(dialog.Tabs->isTabVisible(dialog.Tabs->indexOf(dialog.BusinessUnitsTab)));
    EXPECT_FALSE(dialog.Tabs->isTabVisible(dialog.Tabs->indexOf(dialog.DimensionsTab)));   // the fashion box is hidden

    dialog.NameEdit->setText("Pastry");
    // The account boxes take account numbers while the row keeps account IDs: 700200 is stored as
    // 22 and 451000 as 27.
    dialog.SaleAccount->NumberEdit()->setEditText("700200");
    dialog.VatAccount->NumberEdit()->setEditText("451000");
    // Chosen before the prices are typed, as the grid uses the rate to convert between its two
    // price columns. Value 2 works out at 21 % here: 12.10 / 1.21 = 10.00.
    dialog.VatBox->setCurrentIndex(dialog.VatBox->findData(2));
    dialog.UnitsBox->setCurrentIndex(dialog.UnitsBox->findData(2));
    dialog.UpmarkEdit->setText("35.5 %");
    dialog.PriceGrid->item(0, 1)->setText("12.10");   // VAT included
    EXPECT_EQ(dialog.PriceGrid->item(0, 2)->text(), "10.00");
    // The conversion runs both ways. This row is typed without VAT, and both rows are saved with
    // VAT included, as 12.10.
    dialog.PriceGrid->item(1, 2)->setText("10.00");   // VAT excluded
    EXPECT_EQ(dialog.PriceGrid->item(1, 1)->text(), "12.10");
    Tick(dialog.PrintersList, "Bar");
    Tick(dialog.BusinessUnitsList, "Shop", false);
    Tick(dialog.BusinessUnitsList, "Garden", false);   // Bistro stays
    // Dimensions belong to fashion groups, so the box is ticked before one is picked.
    dialog.FashionBox->setChecked(true);
    Tick(dialog.DimensionsList, "Colour");
    EXPECT_EQ(dialog.DimensionsList->count(), 2);   // top-level dimensions only
    ASSERT_TRUE(dialog.TryAccept()) << Boxes.join('\n').toStdString();

    EXPECT_EQ(group->KeyStr, "990001");
    EXPECT_EQ(group->Name(), "Pastry");
    // Prices counts from 0 and the price fields from 1, so Prices[1] is the value of N_PRICE2.
    EXPECT_EQ(group->Prices[1], Money::Parse(u"12.10"));
    const QString key = group->KeyStr;
    EXPECT_EQ(Stored(key, "C_DISPLAY").toString().trimmed(), "Pastry");
    EXPECT_EQ(Stored(key, "C_PARENT").toString().trimmed(), "1");
    EXPECT_EQ(Stored(key, "N_SALE_ACC").toInt(), 22);
    EXPECT_EQ(Stored(key, "N_VAT_ACC").toInt(), 27);
    EXPECT_EQ(Stored(key, "N_VAT").toInt(), 2);
    EXPECT_EQ(Stored(key, "UNITS").toInt(), 2);
    EXPECT_DOUBLE_EQ(Stored(key, "N_UPMARK").toDouble(), 35.5);
    EXPECT_DOUBLE_EQ(Stored(key, "N_PRICE1").toDouble(), 12.10);
    EXPECT_DOUBLE_EQ(Stored(key, "N_PRICE2").toDouble(), 12.10);
    // Ticks are saved as a sum of bit values written as decimal text. 2 is the second bit alone:
    // Bar here, Bistro in the BU field below.
    EXPECT_EQ(Stored(key, "C_PRINT").toString().trimmed(), "2");
    EXPECT_EQ(Stored(key, "BU").toString().trimmed(), "2");
    EXPECT_TRUE(Stored(key, "L_FASHION").toBool());
    EXPECT_FALSE(Stored(key, "L_DELETED").toBool());
    EXPECT_EQ(LinkedDimensions(key), QList<int>{3});
}

// Every file of the data folder, by name.
std::map<QString, QByteArray> FilesIn(const QString &folder)
{
    std::map<QString, QByteArray> files;
    // Subfolders are left out. A file that can not be opened gets empty contents but keeps its
    // name in the map, so a file added or removed still shows in a comparison.
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        files[info.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return files;
}

// Opening a group and confirming it untouched writes nothing, values the dialog can not show
// included, and closes as cancelled; a real change writes only what changed, and the dimension
// links of a group that is no fashion group go with it.
TEST_F(GroupDlgTest, AnUntouchedGroupIsNotWritten)
{
    TGroupsList &list = Groups(false, {{"5", 0, "Cheese", [](TTable &t) {
        t.FieldByName("N_SALE_ACC").SetAsInteger(99);          // an account that is gone
        t.FieldByName("N_VAT").SetAsInteger(7);                // a rate that is gone
        // 5 is 4 + 1, and 4 is the bit of device 3.
        t.FieldByName("C_PRINT").SetAsString("5");             // device 3 is not set up
        t.FieldByName("BCOLOR").SetAsString("8000000F");       // a system colour
        t.FieldByName("FCOLOR").SetAsString("000080FF");
        // 13 is 8 + 4 + 1, and 8 is the bit of unit 4.
        t.FieldByName("BU").SetAsString("13");                 // unit 4 is not set up
        t.FieldByName("N_PRICE3").SetAsFloat(7.25);
        t.FieldByName("N_COURCE").SetAsInteger(3);
        // ExportBox shows this field reversed, so true here means an unticked box.
        t.FieldByName("NOT_EXPORT").SetAsBoolean(true);
        t.FieldByName("L_MESSAGE").SetAsBoolean(true);
        t.FieldByName("SALEPROD").SetAsBoolean(true);
        // Never filled in, as a group the tills' program made may have them.
        for (const char *blank : {"N_VAT_ACC", "N_UPMARK", "UNITS", "L_HIDDEN", "N_PRICE1"})
            t.FieldByName(blank).Clear();
    }}});
    // The group is no fashion group, so this link is a leftover: confirming untouched leaves it, a
    // real save removes it.
    LinkDimension("5", 1);
    const auto before = FilesIn(Data);
    const QByteArray record = RecordBytes("5");
    // The byte comparison further down needs a record to start from.
    ASSERT_FALSE(record.isEmpty());
    {
        TGroupDlg dialog(nullptr, &list);
        dialog.LoadGroup(*list.SeekGroup(5), false);
        EXPECT_TRUE(dialog.MessageBox->isChecked());
        EXPECT_FALSE(dialog.ExportBox->isChecked());
        dialog.OKButton->click();
        // OK with nothing to save ends like Cancel, so the caller sees that no change was made.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        // Whole files are compared, so a needless write to another table of the folder would show
        // as well.
        EXPECT_EQ(FilesIn(Data), before);
        EXPECT_EQ(LinkedDimensions("5"), QList<int>{1});
    }

    TGroupDlg dialog(nullptr, &list);
    dialog.LoadGroup(*list.SeekGroup(5), false);
    dialog.NameEdit->setText("Cheeses");
    dialog.OKButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Stored("5", "C_DISPLAY").toString().trimmed(), "Cheeses");
    QByteArray expected = record;
    // "Cheese " with its padding space is as long as "Cheeses", so the record keeps its length.
    // Any further difference would be a field the save should have left alone.
    expected.replace("Cheese ", "Cheeses");
    EXPECT_EQ(RecordBytes("5"), expected);
    // A blank field reads back as an invalid value. Writing 0 or false into it would make it
    // valid, so the save has to skip fields the user did not change.
    for (const char *blank : {"N_VAT_ACC", "N_UPMARK", "UNITS", "L_HIDDEN", "N_PRICE1"})
        EXPECT_FALSE(Stored("5", blank).isValid()) << blank;
    EXPECT_TRUE(LinkedDimensions("5").isEmpty());
}

TEST_F(GroupDlgTest, ChecksNameUnitsAndUpmarkInThatOrder)
{
    TGroupsList &list = Groups(false, {{"1", 0, "Shop", [](TTable &t) { t.FieldByName("BU").SetAsString("1"); }}});
    TGroupDlg dialog(nullptr, &list);
    TGroupData &shop = *list.SeekGroup(1);
    dialog.LoadGroup(shop, false);
    const QByteArray before = RecordBytes("1");

    // Name, units and upmark are all bad at once, so the order of the checks shows. They are put
    // right one by one, and after the name the dialog brings the tab of the next bad input to the
    // front.
    dialog.NameEdit->setText("  ");
    dialog.UpmarkEdit->setText("lots");
    Tick(dialog.BusinessUnitsList, "Shop", false);
    EXPECT_FALSE(dialog.TryAccept());
    dialog.NameEdit->setText("Shop");
    EXPECT_FALSE(dialog.TryAccept());
    EXPECT_EQ(dialog.Tabs->currentWidget(), dialog.BusinessUnitsTab);
    Tick(dialog.BusinessUnitsList, "Bistro");
    EXPECT_FALSE(dialog.TryAccept());
    EXPECT_EQ(dialog.Tabs->currentWidget(), dialog.AccountsTab);
    EXPECT_EQ(RecordBytes("1"), before);
    // The refused tries have not touched the group in memory either.
    EXPECT_EQ(shop.BU(), "1");
    // A comma is taken as the decimal sign and the percent sign is dropped, which gives 2.5.
    dialog.UpmarkEdit->setText("2,5%");
    ASSERT_TRUE(dialog.TryAccept());
    EXPECT_EQ(shop.n_Upmark, Money::Parse(u"2.5"));
    EXPECT_EQ(Stored("1", "BU").toString().trimmed(), "2");
}

TEST_F(GroupDlgTest, UnitsTheUserCanNotSeeKeepTheirState)
{
    // Set before the dialog is built, because its unit list is filled before a group is loaded.
    Settings.CurrentUserBU = 1;   // the shop only
    TGroupsList &list = Groups(false, {{"1", 0, "Bistro food", [](TTable &t) { t.FieldByName("BU").SetAsString("6"); }}});
    TGroupDlg dialog(nullptr, &list);
    EXPECT_EQ(dialog.BusinessUnitsList->count(), 1);   // Shop
    dialog.LoadGroup(*list.SeekGroup(1), false);
    // 6 is 4 + 2, and neither unit has an item in the list. The mask carries them along although
    // nothing is ticked.
    EXPECT_EQ(dialog.BusinessUnitMask(), 6);
    ASSERT_TRUE(dialog.TryAccept());
    EXPECT_EQ(Stored("1", "BU").toString().trimmed(), "6");
    dialog.LoadGroup(*list.SeekGroup(1), false);
    // Shop adds its bit 1 to the unseen 6, which gives 7.
    Tick(dialog.BusinessUnitsList, "Shop");
    ASSERT_TRUE(dialog.TryAccept());
    EXPECT_EQ(Stored("1", "BU").toString().trimmed(), "7");
}

TEST_F(GroupDlgTest, ConfirmingADeletedGroupRestoresIt)
{
    TGroupsList &list = Groups(false, {{"3", 0, "Old", [](TTable &t) { t.FieldByName("L_DELETED").SetAsBoolean(true); }}});
    TGroupDlg dialog(nullptr, &list);
    TGroupData &old = *list.SeekGroup(3);
    ASSERT_TRUE(old.l_Deleted);
    dialog.LoadGroup(old, false);
    // No input is edited, yet this does not count as untouched: the deletion mark alone gives the
    // save something to write.
    ASSERT_TRUE(dialog.TryAccept());
    EXPECT_FALSE(old.l_Deleted);
    EXPECT_FALSE(Stored("3", "L_DELETED").toBool());
}

TEST_F(GroupDlgTest, CoursesFollowTheRetailSettingAndTheGroup)
{
    TGroupsList &list = Groups(false, {{"1", 0, "Shop", [](TTable &t) { t.FieldByName("N_COURCE").SetAsInteger(2); }},
                                       {"2", 0, "No course", [](TTable &t) { t.FieldByName("N_COURCE").SetAsInteger(-1); }}});
    {
        TGroupDlg dialog(nullptr, &list);
        dialog.LoadGroup(*list.SeekGroup(2), false);
        // With -1 there is no course to choose, so the box is off and the save keeps -1 instead of
        // taking a value from the box.
        EXPECT_FALSE(dialog.CourceBox->isEnabled());
        ASSERT_TRUE(dialog.TryAccept());
        EXPECT_EQ(Stored("2", "N_COURCE").toInt(), -1);
    }
    // Switched on between the two dialogs; the next one is built with an empty, hidden course box.
    Settings.RetailEnv = 1;
    TGroupDlg dialog(nullptr, &list);
    EXPECT_EQ(dialog.CourceBox->count(), 0);
    // The dialog has not been shown, so isVisible would be false for its other widgets too;
    // isHidden tells that this one was hidden on purpose.
    EXPECT_TRUE(dialog.CourceBox->isHidden());
    dialog.LoadGroup(*list.SeekGroup(1), false);
    ASSERT_TRUE(dialog.TryAccept());
    // In a retail setting the save clears the course: the group had 2 and ends with 0 without any
    // edit.
    EXPECT_EQ(Stored("1", "N_COURCE").toInt(), 0);
}

TEST_F(GroupDlgTest, AFashionGroupKeepsOnlyTheTickedDimensions)
{
    TGroupsList &list = Groups(false, {{"7", 0, "Shoes", [](TTable &t) { t.FieldByName("L_FASHION").SetAsBoolean(true); }},
                                       {"8", 0, "Socks", [](TTable &t) { t.FieldByName("L_FASHION").SetAsBoolean(true); }}});
    // The order of these calls matters: Shoes gets records 1 and 3, Socks record 2. If removing a
    // link closed the gap, the Socks record would move.
    LinkDimension("7", 1);
    LinkDimension("8", 1);
    LinkDimension("7", 3);
    // A till holds the table through a plain handle: no record may move under it.
    QFile till(QDir(Data).filePath("GroupDim.dbf"));
    ASSERT_TRUE(till.open(QIODevice::ReadWrite));
    // Opens the table anew for the call, so it reads record 2 as the file holds it then.
    const auto socksRecord = [this] {
        auto table = DbTest::OpenTable(Data, "GroupDim.dbf");
        table->SetRecNo(2);
        return table->FieldByName("GroupID").AsString().trimmed() + "/" + table->FieldByName("Dimension").AsString();
    };
    TGroupDlg dialog(nullptr, &list);
    dialog.LoadGroup(*list.SeekGroup(7), false);
    EXPECT_TRUE(dialog.FashionBox->isChecked());
    Tick(dialog.DimensionsList, "Size", false);
    ASSERT_TRUE(dialog.TryAccept());
    EXPECT_EQ(LinkedDimensions("7"), QList<int>{3});
    EXPECT_EQ(LinkedDimensions("8"), QList<int>{1});
    // Loaded again to start from the links just saved, with only Colour left.
    dialog.LoadGroup(*list.SeekGroup(7), false);
    Tick(dialog.DimensionsList, "Colour", false);
    ASSERT_TRUE(dialog.TryAccept());
    EXPECT_TRUE(LinkedDimensions("7").isEmpty());
    // Only the Socks link is still live, but the file keeps three records: a removed link leaves
    // its record in place.
    EXPECT_EQ(DbTest::OpenTable(Data, "GroupDim.dbf")->RecordCount(), 3);
    EXPECT_EQ(socksRecord(), "8/1");
    till.close();

    // Products filed under a group keep its fashion choice off.
    AddProduct(1001, "8");
    dialog.LoadGroup(*list.SeekGroup(8), false);
    EXPECT_TRUE(dialog.ProductInGroup);
    EXPECT_FALSE(dialog.FashionBox->isEnabled());
}

// A record another program holds can not be written: the dialog says so, stays open and the group
// keeps its values.
TEST_F(GroupDlgTest, AFailedSaveLeavesTheGroupAsItWas)
{
    TGroupsList &list = Groups(false, {{"1", 0, "Shop"}});
    // A second handle plays the other program: Edit takes the record and holds it until Cancel.
    auto holder = DbTest::OpenTable(Data, "GROUPS.DBF");
    ASSERT_TRUE(holder->Locate("C_GR", {"1"}));
    holder->Edit();
    TGroupDlg dialog(nullptr, &list);
    TGroupData &shop = *list.SeekGroup(1);
    dialog.LoadGroup(shop, false);
    dialog.NameEdit->setText("Renamed");
    EXPECT_FALSE(dialog.TryAccept());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not save the group. Reason: ")) << Boxes[0].toStdString();
    // The group in memory takes the new name only once the row is written.
    EXPECT_EQ(shop.Name(), "Shop");
    holder->Cancel();
    // Nothing is typed or loaded again, so this also shows that the refused dialog kept the user's
    // input.
    EXPECT_TRUE(dialog.TryAccept());
    EXPECT_EQ(shop.Name(), "Renamed");
}

// A link another program holds refuses the whole save: the group's row and its links stay as
// they were, the dialog says why and stays open.
TEST_F(GroupDlgTest, AHeldLinkLeavesTheGroupAndItsLinksAsTheyWere)
{
    TGroupsList &list = Groups(false, {{"7", 0, "Shoes", [](TTable &t) { t.FieldByName("L_FASHION").SetAsBoolean(true); }}});
    LinkDimension("7", 1);
    // The session is shared, so its lock wait is cut to 50 ms to get the refusal quickly and put
    // back afterwards.
    const int wait = TSession::Default().LockWaitMs();
    TSession::Default().SetLockWaitMs(50);
    {
        // Record 1 is the link from group 7 to dimension 1, the one that unticking Size has to
        // remove.
        TestSupport::TTillRecordLock till(QDir(Data).filePath("GroupDim.dbf"), 1);
        ASSERT_TRUE(till.Held);
        TGroupDlg dialog(nullptr, &list);
        dialog.LoadGroup(*list.SeekGroup(7), false);
        // The name, a removed link and an added link change together, so a save that got partway
        // would show as "Boots" or as links other than 1.
        dialog.NameEdit->setText("Boots");
        Tick(dialog.DimensionsList, "Size", false);
        Tick(dialog.DimensionsList, "Colour");
        EXPECT_FALSE(dialog.TryAccept());
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith("Can not save the group. Reason: ")) << Boxes[0].toStdString();
    }
    TSession::Default().SetLockWaitMs(wait);
    // Read after the block has released the till's lock.
    EXPECT_EQ(Stored("7", "C_DISPLAY").toString().trimmed(), "Shoes");
    EXPECT_EQ(list.SeekGroup(7)->Name(), "Shoes");
    EXPECT_EQ(LinkedDimensions("7"), QList<int>{1});
}

// The group's row and its links are one change: a kill at any write leaves the old group with its
// old links or the new one with the new links.
TEST_F(GroupDlgTest, AKilledSaveLeavesTheOldGroupOrTheNew)
{
    TGroupsList &list = Groups(false, {{"7", 0, "Shoes", [](TTable &t) { t.FieldByName("L_FASHION").SetAsBoolean(true); }}});
    LinkDimension("7", 1);
    LinkDimension("7", 3);
    // The harness chooses the folder, so it is a parameter. `links` is handed over by pointer and
    // has to live until StoreGroup returns.
    const auto store = [&list](const QString &folder, TGroupData &work, const QList<int> &dimensions) {
        TTable groups;
        GroupStore::OpenGroups(groups, folder);
        const GroupStore::TGroupDimensions links{folder, true, dimensions};
        GroupStore::StoreGroup(groups, work, list, &links);
    };
    // Works on a copy, so the list's group 7 keeps its old values for the next run.
    const auto changed = [&](const QString &folder) {
        TGroupData work;
        work.Assign(*list.SeekGroup(7));
        // The number and the key make this a change of group 7. `added` sets neither, so its group
        // is stored as new and gets the key 990001.
        work.SetID(7);
        work.KeyStr = "7";
        work.SetName("Boots");
        store(folder, work, {3, 2});
    };
    const auto added = [&](const QString &folder) {
        TGroupData work;
        work.Assign(*list.SeekGroup(7));
        work.SetParentID(7);
        work.SetName("Sandals");
        store(folder, work, {1});
    };
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(Data, work.path(), {{"changed group", changed}, {"new group", added}},
                                                              {"GROUPS.DBF", "GROUPDIM.DBF"});
    // Going from dimensions 1 and 3 to 3 and 2, link 1 is removed, 3 stays and 2 is added. The new
    // group adds a link of its own and leaves those of group 7 alone.
    EXPECT_EQ(finished.value("changed group").value("GROUPDIM.DBF"), (QStringList{"7|3", "7|2"}));
    EXPECT_EQ(finished.value("new group").value("GROUPDIM.DBF"), (QStringList{"7|1", "7|3", "990001|1"}));
}

// Change shows the dialog modally: OK saves, Cancel leaves group and table alone.
TEST_F(GroupDlgTest, ChangeRunsModally)
{
    TGroupsList &list = Groups(false, {{"1", 0, "Shop"}});
    TGroupDlg dialog(nullptr, &list);
    TGroupData &shop = *list.SeekGroup(1);
    // The answer is set up first, because Change does not return until the dialog is closed.
    TestSupport::AnswerNextModal([](QWidget *shown) {
        auto *dlg = static_cast<TGroupDlg *>(shown);
        dlg->NameEdit->setText("Cancelled");
        dlg->CancelButton->click();
    });
    EXPECT_FALSE(dialog.Change(shop));
    EXPECT_EQ(shop.Name(), "Shop");
    // The same dialog serves again, and the name typed before Cancel must not come back.
    TestSupport::AnswerNextModal([](QWidget *shown) {
        auto *dlg = static_cast<TGroupDlg *>(shown);
        EXPECT_EQ(dlg->windowTitle(), "Group Information");
        dlg->NameEdit->setText("Corner shop");
        dlg->OKButton->click();
    });
    EXPECT_TRUE(dialog.Change(shop));
    EXPECT_EQ(shop.Name(), "Corner shop");
    EXPECT_EQ(Stored("1", "C_DISPLAY").toString().trimmed(), "Corner shop");
}

TEST_F(GroupDlgTest, ColorBoxOffersMoreColors)
{
    TGroupColorBox box;
    box.SetColor(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(box.Color(), QColor(0x12, 0x34, 0x56));
    box.AskColor = [](const QColor &) { return QColor(0xAB, 0xCD, 0xEF); };
    const int more = box.count() - 1;
    box.setCurrentIndex(more);
    // Qt sends activated only when the user picks an entry, not on setCurrentIndex, so the test
    // sends it. The last entry is the one that asks AskColor for a colour.
    emit box.activated(more);
    EXPECT_EQ(box.Color(), QColor(0xAB, 0xCD, 0xEF));
    // An invalid colour means no choice, and the box has to return to the colour it had.
    box.AskColor = [](const QColor &) { return QColor(); };   // the user cancels
    box.setCurrentIndex(box.count() - 1);
    emit box.activated(box.count() - 1);
    EXPECT_EQ(box.Color(), QColor(0xAB, 0xCD, 0xEF));
}

} // namespace
