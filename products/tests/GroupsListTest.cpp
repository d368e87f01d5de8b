#include "core/Accounts.h"
#include "core/MessageBoxes.h"
#include "core/tests/AccountsFixture.h"
#include "platform/db/Table.h"
#include "products/GroupsLoader.h"
#include "products/GroupsList.h"
#include "testing/LogCapture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

struct TGroupRow { const char *Key, *Parent, *Name; const char *BColor = ""; const char *BU = ""; };

class GroupsListTest : public ::testing::Test {
protected:
    // A groups table in the new format (C_PARENT, C_DISPLAY) or the old one (C_NAME1..3).
    void MakeGroups(bool oldFormat, std::initializer_list<TGroupRow> rows)
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("GROUPS.DBF");
        auto &defs = table.FieldDefs();
        defs.Add("C_GR", ftString, 10);
        if (oldFormat) {
            defs.Add("C_NAME1", ftString, 30);
            defs.Add("C_NAME2", ftString, 30);
            defs.Add("C_NAME3", ftString, 30);
        } else {
            defs.Add("C_PARENT", ftString, 10);
            defs.Add("C_DISPLAY", ftString, 30);
            defs.Add("BU", ftString, 20);
            defs.Add("N_PRICE1", ftFloat, 0);
        }
        defs.Add("N_VAT", ftInteger);
        defs.Add("BCOLOR", ftString, 8);
        defs.Add("N_UPMARK", ftFloat);
        defs.Add("L_DELETED", ftBoolean);
        table.CreateTable();
        table.Open();
        for (const TGroupRow &row : rows) {
            table.Append();
            table.FieldByName("C_GR").SetAsString(row.Key);
            const QString key = row.Key;
            if (oldFormat) {
                const char *column = key.size() <= 2 ? "C_NAME1" : key.size() <= 4 ? "C_NAME2" : "C_NAME3";
                table.FieldByName(column).SetAsString(row.Name);
            } else {
                table.FieldByName("C_PARENT").SetAsString(row.Parent);
                table.FieldByName("C_DISPLAY").SetAsString(row.Name);
                table.FieldByName("BU").SetAsString(row.BU);
                table.FieldByName("N_PRICE1").SetAsFloat(2.5);
            }
            table.FieldByName("N_VAT").SetAsInteger(2);
            table.FieldByName("BCOLOR").SetAsString(row.BColor);
            table.FieldByName("N_UPMARK").SetAsFloat(1.23456);
            table.Post();
        }
        table.Close();
    }
    TTable &OpenGroups()
    {
        Groups.SetDatabaseName(Dir.path());
        Groups.SetTableName("GROUPS.DBF");
        return Groups;
    }
    TGroupsList *Load()
    {
        CreateGroupList(Dir.path());
        return GroupsList();
    }
    void TearDown() override { DestroyGroupList(); }

    QTemporaryDir Dir;
    TTable Groups;
};

TEST_F(GroupsListTest, NewFormatLoadsInBackgroundWithRootAndValues)
{
    MakeGroups(false, {{"1", "0", "Food", "FF0000", "3"}, {"2", "1", "Bread", "zz"}, {"3", "2", "Rolls"},
                       {"4", "abc", "Loose"}});
    TGroupsList *list = Load();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Loaded());
    EXPECT_FALSE(list->OldFormat);
    EXPECT_TRUE(list->BUnitUsed);
    EXPECT_TRUE(list->PricesUsed);
    ASSERT_EQ(list->Count(), 5);
    TGroupData *root = list->SeekGroup(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "GROUPS");
    EXPECT_EQ(root->ParentID(), -1);
    TGroupData *food = list->SeekGroup(1);
    ASSERT_NE(food, nullptr);
    EXPECT_EQ(food->BColor, QColor(0, 0, 0xFF));   // a Windows colour value: 00BBGGRR
    EXPECT_EQ(food->binBU(), 3);
    EXPECT_EQ(food->n_Vat, 2);
    EXPECT_EQ(food->n_Upmark, Money::Parse(u"1.2346"));
    EXPECT_EQ(food->Prices[0], Money::Parse(u"2.5"));
    EXPECT_EQ(list->SeekGroup(2)->BColor, QColor(0xFF, 0xFF, 0xFF));   // unreadable colour: white
    EXPECT_EQ(list->SeekGroup(3)->BColor, QColor(0xFF, 0xFF, 0xFF));   // empty colour: white
    EXPECT_EQ(list->SeekGroup(4)->ParentID(), 0);                      // parent not a number: top level
}

// Rows that cannot join the list are named in the program log.
TEST_F(GroupsListTest, SkippedRowsAreLogged)
{
    MakeGroups(false, {{"1", "0", "Food"}, {"1", "0", "Second food"}, {"x", "0", "No number"}, {"2", "0", "Drinks"}});
    TestSupport::LogCapture log;
    TGroupsList *list = Load();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->SeekGroup(1)->Name(), "Food");
    EXPECT_TRUE(log.Text().contains("Group record 2 of GROUPS.DBF skipped: the key \"1\" is already used")) << qPrintable(log.Text());
    EXPECT_TRUE(log.Text().contains("Group record 3 of GROUPS.DBF skipped: the key \"x\" reads as 0, the root's")) << qPrintable(log.Text());
}

// A system colour keeps all its bits while the group is not recoloured.
TEST_F(GroupsListTest, StoredColourValuesAreWrittenBackWhole)
{
    MakeGroups(false, {{"1", "0", "Food", "8000000F"}, {"2", "0", "Drinks", "8000000F"}});
    TGroupsList *list = Load();
    TGroupData *drinks = list->SeekGroup(2);
    drinks->BColor = QColor(0x10, 0x20, 0x30);
    TTable &groups = OpenGroups();
    groups.Open();
    for (int id : {1, 2}) {
        ASSERT_TRUE(groups.Locate("C_GR", {QString::number(id)}));
        groups.Edit();
        list->SeekGroup(id)->SaveToDataSet(groups, *list);
        groups.Post();
    }
    ASSERT_TRUE(groups.Locate("C_GR", {"1"}));
    EXPECT_EQ(groups.FieldByName("BCOLOR").AsString(), "8000000F");
    ASSERT_TRUE(groups.Locate("C_GR", {"2"}));
    EXPECT_EQ(groups.FieldByName("BCOLOR").AsString(), "00302010");
}

TEST_F(GroupsListTest, OldFormatTakesParentAndNameFromTheKey)
{
    MakeGroups(true, {{"01", "", "Drinks"}, {"0102", "", "Beer"}, {"010203", "", "Lager"}});
    TGroupsList *list = Load();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->OldFormat);
    EXPECT_EQ(list->SeekGroup(1)->ParentID(), 0);
    EXPECT_EQ(list->SeekGroup(102)->ParentID(), 1);
    EXPECT_EQ(list->SeekGroup(10203)->ParentID(), 102);
    EXPECT_EQ(list->SeekGroup(10203)->KeyStr, "010203");
    EXPECT_EQ(list->FullPath(10203, " • "), "Drinks • Beer • Lager");
}

TEST_F(GroupsListTest, TreeWalks)
{
    MakeGroups(false, {{"1", "0", "A"}, {"2", "1", "B"}, {"3", "2", "C"}, {"4", "0", "D"},
                       {"5", "6", "Loop1"}, {"6", "5", "Loop2"}});
    TGroupsList *list = Load();
    ASSERT_NE(list, nullptr);
    for (int id : {1, 2, 3, 4, 5, 6}) {
        EXPECT_TRUE(list->Descent(id, id)) << id;
        EXPECT_FALSE(list->Descent(id, 0)) << id;
    }
    EXPECT_TRUE(list->Descent(3, 1));
    EXPECT_FALSE(list->Descent(1, 3));
    EXPECT_FALSE(list->Descent(99, 99));
    EXPECT_FALSE(list->Descent(5, 4));   // ends on the cycle
    EXPECT_EQ(list->FullPath(1, "/"), "A");
    EXPECT_EQ(list->FullPath(3, "/"), "A/B/C");
    EXPECT_EQ(list->FullPath(99, "/"), "");
    EXPECT_EQ(list->FullPath(5, "/"), "Loop2/Loop1");
    QList<TGroupData *> chain;
    ASSERT_TRUE(list->GetGroupList(3, chain));
    ASSERT_EQ(chain.size(), 3);
    EXPECT_EQ(chain.first()->ID(), 3);
    EXPECT_FALSE(list->GetGroupList(99, chain));
    EXPECT_EQ(list->GetBranch(list->SeekGroup(1), chain), 3);
    EXPECT_EQ(list->GetBranch(list->SeekGroup(0), chain), 5);   // the loop never reaches the root
    EXPECT_EQ(list->GetBranch(list->SeekGroup(5), chain), 2);
    EXPECT_EQ(list->GetBranch(nullptr, chain), 0);
}

TEST_F(GroupsListTest, MissingTableGivesAnEmptyLoadedList)
{
    QStringList boxes;
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    TGroupsList *list = Load();   // no GROUPS.DBF: released, empty
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Loaded());
    EXPECT_EQ(list->Count(), 0);
    DestroyGroupList();           // the loader has ended; its queued message is pending
    QCoreApplication::processEvents();
    MessageBoxes::SetHook({});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Groups could not be loaded")) << boxes[0].toStdString();
}

TEST_F(GroupsListTest, GroupNameFromTheTableEndsOnACycle)
{
    MakeGroups(false, {{"1", "0", "Food"}, {"2", "1", "Bread"}, {"3", "2", "Rolls"}, {"5", "6", "Loop1"}, {"6", "5", "Loop2"}});
    TTable &groups = OpenGroups();
    EXPECT_EQ(GetGroupName(groups, 3), "Food \u2022 Bread \u2022 Rolls");
    EXPECT_EQ(GetGroupName(groups, 5), "Loop2 \u2022 Loop1");
    EXPECT_EQ(GetGroupName(groups, 99), "");
    EXPECT_FALSE(groups.Active());   // closed as it was found
    groups.Open();
    groups.Last();
    EXPECT_EQ(GetGroupName(groups, 1), "Food");
    EXPECT_TRUE(groups.Active());
    EXPECT_EQ(groups.FieldByName("C_GR").AsString().trimmed(), "6");   // the row it was on
    EXPECT_EQ(IncludeForwardSlash("Food"), "Food / ");
    EXPECT_EQ(IncludeForwardSlash(""), "");
}

TEST_F(GroupsListTest, OldFormatGroupNameAndTreeFromTheTable)
{
    MakeGroups(true, {{"01", "", "Drinks"}, {"0102", "", "Beer"}, {"010203", "", "Lager"}, {"02", "", "Food"}});
    TTable &groups = OpenGroups();
    EXPECT_EQ(GetGroupName(groups, 10203), "Drinks \u2022 Beer \u2022 Lager");
    QTreeWidget tree;
    int calls = 0, step = 1;
    GroupsToTree(&tree, groups, [&calls](void *value, TTable &, QTreeWidgetItem *) { calls += *static_cast<int *>(value); }, &step);
    EXPECT_EQ(calls, 4);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), "GROUPS");
    EXPECT_EQ(GroupOfNode(root), nullptr);
    ASSERT_EQ(root->childCount(), 2);
    QTreeWidgetItem *lager = GetGroupNode(&tree, 10203);
    ASSERT_NE(lager, nullptr);
    EXPECT_EQ(lager->parent(), GetGroupNode(&tree, 102));
    EXPECT_EQ(GroupOfNode(lager)->ParentID(), 102);
    EXPECT_EQ(GetLongGroupName(lager), "Drinks \u2022 Beer \u2022 Lager");
    EXPECT_EQ(GetLongGroupName(root), "");
    EXPECT_EQ(GetParentNode(&tree, 0), root);
    EXPECT_EQ(GetParentNode(&tree, 77), root);
    ClearGroupsTree(&tree);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

TEST_F(GroupsListTest, TreeFromTableAndGroupFilterOfANode)
{
    // Group 4's parent comes later in the table: it hangs under the root.
    MakeGroups(false, {{"1", "0", "Food"}, {"4", "2", "Early"}, {"2", "1", "Bread"}, {"3", "2", "Rolls"}, {"9", "x", "Odd"}});
    QTreeWidget tree;
    GroupsToTree(&tree, OpenGroups());
    QTreeWidgetItem *root = tree.topLevelItem(0);
    EXPECT_EQ(GetGroupNode(&tree, 4)->parent(), root);
    EXPECT_EQ(GetGroupNode(&tree, 9)->parent(), root);
    QTreeWidgetItem *food = GetGroupNode(&tree, 1);
    struct Case { QTreeWidgetItem *Node; const char *Group; bool BUnits; bool Expected; };
    const Case cases[] = {
        {food, "3", false, true},   {food, "4", false, false}, {food, "0", false, true},
        {food, "abc", true, true},  {root, "4", false, true},  {root, "4", true, true},
        {root, "77", true, false},  {nullptr, "77", true, true}, {GetGroupNode(&tree, 3), "2", false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GroupInSelectedElNode(c.Node, c.Group, c.BUnits), c.Expected) << c.Group << " " << c.BUnits;
}

TEST_F(GroupsListTest, GroupSaveAssignValuesAndFilter)
{
    MakeGroups(false, {{"1", "0", "Food", "0080FF", "3"}, {"2", "1", "Bread", "", "4"}});
    TGroupsList *list = Load();
    TGroupData *food = list->SeekGroup(1);
    food->n_Upmark = Money::Parse(u"1.5");
    food->Prices[7] = Money::Parse(u"9.99");
    TTable &groups = OpenGroups();
    groups.Open();
    groups.First();
    groups.Edit();
    food->SaveToDataSet(groups, *list);
    groups.Post();
    TGroupData reread;
    groups.First();
    reread.LoadFromDataSet(groups, *list);
    EXPECT_EQ(groups.FieldByName("BCOLOR").AsString().trimmed(), "000080FF");   // kept as the tills read it
    groups.Close();
    EXPECT_EQ(reread.KeyStr, "1");
    EXPECT_EQ(reread.Name(), "Food");
    EXPECT_EQ(reread.BColor, QColor(0xFF, 0x80, 0));
    EXPECT_EQ(reread.n_Upmark, Money::Parse(u"1.5"));
    EXPECT_EQ(reread.binBU(), 3);

    TGroupData copy;
    copy.SetID(8);
    copy.SetName("Copy");
    copy.Assign(*food);
    EXPECT_EQ(copy.ID(), 8);
    EXPECT_EQ(copy.Name(), "Copy");
    EXPECT_EQ(copy.Prices[7], Money::Parse(u"9.99"));
    EXPECT_EQ(copy.binBU(), 3);
    EXPECT_EQ(copy.GetValue(1).toInt(), 8);
    EXPECT_EQ(copy.GetValue(6).value<Money>(), Money::Parse(u"1.5"));
    EXPECT_FALSE(copy.GetValue(7).isValid());
    EXPECT_EQ(list->SeekGroup(0)->GetValue(2).toString(), "GROUPS");
    EXPECT_FALSE(list->SeekGroup(0)->GetValue(1).isValid());

    TGroupFilter filter;
    EXPECT_TRUE(filter.Active());
    filter.BUActive = true;
    filter.BUMask = 1;
    EXPECT_TRUE(filter.Accept(list->SeekGroup(0)));
    EXPECT_TRUE(filter.Accept(food));                    // units 3 share unit 1
    EXPECT_FALSE(filter.Accept(list->SeekGroup(2)));     // units 4 do not
    filter.BUActive = false;
    list->SeekGroup(2)->l_Deleted = true;
    EXPECT_FALSE(filter.Accept(list->SeekGroup(2)));
    filter.ShowDeleted = true;
    EXPECT_TRUE(filter.Accept(list->SeekGroup(2)));
    EXPECT_FALSE(filter.Active());

    // A group added to the list joins the picker's tree only when the active filter takes it.
    TGroupDataSource source(list);
    TGroupFilter onlyUnit1;
    onlyUnit1.BUActive = true;
    onlyUnit1.BUMask = 1;
    source.SetFilter(&onlyUnit1);
    const int shown = source.RecordCount();
    for (const char *bu : {"1", "4"}) {
        auto group = std::make_unique<TGroupData>();
        group->SetID(bu[0] == '1' ? 50 : 51);
        group->SetBU(QString::fromLatin1(bu));
        list->Add(std::move(group));
    }
    EXPECT_EQ(source.RecordCount(), shown + 1);
}

TEST(GroupsLoaderHelpersTest, GridPictureGuidAndTag)
{
    QTableView grid;
    QStandardItemModel model(2, 3);
    grid.setModel(&model);
    grid.resize(400, 200);
    grid.setColumnWidth(0, 50);
    grid.setColumnWidth(1, 100);
    grid.setColumnWidth(2, 50);
    const int width = grid.viewport()->width();
    NormalizeGrid(&grid);
    EXPECT_NEAR(grid.columnWidth(0) + grid.columnWidth(1) + grid.columnWidth(2), width, 3);
    EXPECT_NEAR(grid.columnWidth(1), 2 * grid.columnWidth(0), 2);
    const int before = grid.columnWidth(1);
    NormalizeGrid(&grid);   // already filling: about unchanged
    EXPECT_NEAR(grid.columnWidth(1), before, 2);

    QTemporaryDir dir;
    TTable table;
    table.SetDatabaseName(dir.path());
    table.SetTableName("PICS.DBF");
    table.SetTableLevel(7);
    table.FieldDefs().Add("PIC", ftBlob);
    table.FieldDefs().Add("GUID", ftString, 40);
    table.CreateTable();
    table.Open();
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    const QUuid uuid = QUuid::createUuid();
    for (const QByteArray &bytes : {bmp, QByteArray("BM12345")}) {
        table.Append();
        table.Fields(0).SetAsBytes(bytes);
        table.Fields(1).SetAsString(uuid.toString());
        table.Post();
    }
    table.First();
    QPixmap picture;
    GetDBPicture(&table.Fields(0), picture);
    EXPECT_EQ(picture.size(), QSize(4, 3));
    EXPECT_EQ(StrToGuid(&table.Fields(1)), uuid);
    table.Next();
    GetDBPicture(&table.Fields(0), picture);   // too short: cleared
    EXPECT_TRUE(picture.isNull());
    GetDBPicture(nullptr, picture);
    EXPECT_TRUE(picture.isNull());
    EXPECT_TRUE(StrToGuid(nullptr).isNull());
    table.Close();

    QWidget parent;
    auto *box = new QWidget(&parent);
    auto *inner = new QTableView(box);
    inner->setProperty("tag", 7);
    auto *other = new QWidget(&parent);
    other->setProperty("tag", 7);
    EXPECT_EQ(FindControlByTag<QTableView>(&parent, 7), inner);
    EXPECT_EQ(FindControlByTag<QTableView>(&parent, 8), nullptr);
    EXPECT_EQ(FindControlByTag<QWidget>(&parent, 7), inner);   // depth first
}

TEST(GroupBusinessUnitsTest, TextReadAsA64BitNumber)
{
    struct { const char *Text; qint64 Expected; } cases[] = {
        {"", 0}, {"  12", 12}, {"+7", 7}, {"-3", -3}, {"$1F", 31}, {"x10", 16}, {"0x10", 16}, {"0X1f", 31},
        {"12abc", 12}, {"abc", 0}, {"$FFFFFFFFFFFFFFFF", -1}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775807", INT64_MAX},
    };
    for (const auto &c : cases) {
        TGroupData group;
        group.SetBU(QString::fromLatin1(c.Text));
        EXPECT_EQ(group.binBU(), c.Expected) << c.Text;
        EXPECT_EQ(group.BU(), QString::fromLatin1(c.Text));
    }
}

TEST(PrinterMaskTest, DecimalOrPositionalText)
{
    EXPECT_EQ(GetBinaryPrintersMask(""), 0);
    EXPECT_EQ(GetBinaryPrintersMask("12"), 12);
    EXPECT_EQ(GetBinaryPrintersMask("X X"), 5);
    EXPECT_EQ(GetBinaryPrintersMask("   "), 0);
    EXPECT_EQ(GetBinaryPrintersMask(QString(40, QLatin1Char('X'))), -1);   // printers 1 to 32, beyond ignored
}

TEST(RoundMoneyTest, HalfAwayFromZeroWithoutOverflow)
{
    struct { double X; int Digits; double Expected; } cases[] = {
        {2.345, 2, 2.35}, {-2.345, 2, -2.35}, {1250, -2, 1300}, {2.344, 2, 2.34}, {0, 2, 0},
        {30000000.005, 2, 30000000.01}, {-21474836.475, 2, -21474836.48},
        {1e300, 2, 1e300}, {-1e300, 4, -1e300}, {1e20, 0, 1e20},   // nothing left to round, no overflow
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(RoundMoney(c.X, c.Digits), c.Expected) << c.X << " " << c.Digits;
}

} // namespace

TEST(GroupLedgerAccounts, ShownByTheirFullNames)
{
    QTemporaryDir dir;
    AccountsTesting::CreateAccNr(dir.path());
    AccountsTesting::AppendRows(dir.path(), {AccountsTesting::Account(10, "700000", "Sales shop", 0),
                                             AccountsTesting::Account(27, "451000", "VAT payable", 0)});
    TDravikData data;
    data.DataPath = dir.path() + u'/';
    SetDravikData(&data);
    FreeAccounts();   // read anew over this data folder
    TGroupData group;
    group.SetID(4);
    group.n_SaleAccount = 10;
    group.n_VatAccount = 27;
    EXPECT_EQ(group.GetValue(3).toString(), "700000-Sales shop");
    EXPECT_EQ(group.GetValue(4).toString(), "451000-VAT payable");
    group.n_VatAccount = 99;
    EXPECT_EQ(group.GetValue(4).toString(), "");
    FreeAccounts();
    SetDravikData(nullptr);
}
