/*
 * Checks level names, product limits and stock quantities at the level of the list classes,
 * without a window. Tests put records into the fixture's tables, change them through
 * TStockLevelList or TLevelNameList, and then compare the raw limit records or a freshly loaded
 * list. That second look matters because the first object could answer from memory alone.
 */
#include "purchasing/tests/StockLevelsFixture.h"

namespace {

using StockLevelTesting::StockLevels;

// The next level follows the physically last record, whatever IDs lie before it.
TEST_F(StockLevels, NewLevelFollowsTheLastRecord)
{
    struct Case {
        std::vector<std::pair<int, const char *>> Levels;
        int Expected;
    };
    // With no records the first ID is 1; after 1, 2, 5 it is 6; after 7, 3 it is 4, although 7 is
    // the highest ID in the table.
    for (const Case &c : {Case{{}, 1}, Case{{{1, "Shop"}, {2, "Store"}, {5, "Van"}}, 6}, Case{{{7, "Shop"}, {3, "Store"}}, 4}}) {
        // Clears the records of the case before, which would otherwise decide the next ID.
        QDir(Stock).removeRecursively();
        QDir().mkpath(Stock);
        // The first case has no levels and never reaches AddLevels, so the tables are made here.
        CreateMissingLevelTables(Stock);
        for (const auto &level : c.Levels)
            AddLevels({level});
        TLevelNameList names(Stock);
        EXPECT_EQ(names.CreateLevel(QStringLiteral("New")), c.Expected);
        // A second object on the same folder shows that the name was written and not just
        // remembered.
        TLevelNameList reread(Stock);
        EXPECT_EQ(reread.GetLevelName(c.Expected), QStringLiteral("New"));
    }
}

// Missing level tables are made empty; level names are found without regard to case.
TEST_F(StockLevels, MissingTablesAreMadeAndNamesIgnoreCase)
{
    auto list = Open();
    EXPECT_TRUE(QFileInfo::exists(QDir(Stock).filePath("rtStockLevels.DBF")));
    EXPECT_TRUE(QFileInfo::exists(QDir(Stock).filePath("rtStockLimits.DBF")));
    const int id = list->LevelNameList().CreateLevel(QStringLiteral("SHOP"));
    ASSERT_NE(list->LevelNameList().GetLevel(QStringLiteral("shop")), nullptr);
    EXPECT_EQ(list->LevelNameList().GetLevel(QStringLiteral("shop"))->ID(), id);
    // Only case is ignored: a leading blank makes it a different name.
    EXPECT_EQ(list->LevelNameList().GetLevel(QStringLiteral(" shop")), nullptr);
}

// Only controlled products that exist and are not deleted load; limits of others are skipped and
// left in the table.
TEST_F(StockLevels, LoadsControlledProductsAndTheirLimits)
{
    AddLevels({{1, "Shop"}, {2, "Store"}});
    // The limits of 1003 (deleted) and 1004 (not under control) must not load, which leaves one
    // limit each for Cola and Milk. The count of four at the end shows that loading removed none
    // of them.
    AddLimits({{1001, 1, 2, 10}, {1003, 1, 4, 40}, {1004, 2, 1, 1}, {1002, 2, 0, 8}});
    auto list = Open();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Items(0)->ID(), 1001);
    EXPECT_EQ(list->Items(1)->ID(), 1002);
    const TProductLevel &milk = *list->Find(1002);
    // A stored 0 and a missing record look the same to the grid: both give an invalid value.
    EXPECT_FALSE(milk.GetValue(LevelMinIndex(2)).isValid()) << "a limit of 0 shows empty";
    EXPECT_EQ(milk.GetValue(LevelMaxIndex(2)).toInt(), 8);
    EXPECT_FALSE(milk.GetValue(LevelMaxIndex(1)).isValid()) << "a level the product lacks";
    EXPECT_EQ(list->Find(1001)->GetValue(slvName).toString(), QStringLiteral("Cola"));
    EXPECT_EQ(LimitsByDbfread().size(), 4);
}

// An edit through the grid values appends one record for a new pair and changes that same record
// afterwards; clearing a cell stores 0.
TEST_F(StockLevels, GridEditsKeepOneRecordPerPair)
{
    AddLevels({{1, "Shop"}});
    AddLimits({{1002, 1, 3, 30}});
    auto list = Open();
    TProductLevel &cola = *list->Find(1001);
    // Cola has no record for level 1 yet, so setting the maximum appends one with minimum 0,
    // behind Milk's existing record.
    cola.SetValue(LevelMaxIndex(1), 12);
    EXPECT_EQ(cola.GetLevel(1, false)->Min, 0);
    EXPECT_EQ(LimitsByDbfread(), (QStringList{"1002 1 3 30", "1001 1 0 12"}));
    // The grid may deliver text; "4" is stored as the number 4 in the record made above.
    cola.SetValue(LevelMinIndex(1), QStringLiteral("4"));
    // An invalid value clears the maximum to 0, but the record stays and keeps its minimum of 3.
    list->Find(1002)->SetValue(LevelMaxIndex(1), QVariant());
    EXPECT_EQ(LimitsByDbfread(), (QStringList{"1002 1 3 0", "1001 1 4 12"}));
    auto reread = Open();
    EXPECT_EQ(reread->Find(1001)->GetValue(LevelMinIndex(1)).toInt(), 4);
    EXPECT_EQ(reread->Find(1001)->GetValue(LevelMaxIndex(1)).toInt(), 12);
}

// Products come under control once, only stock products that exist and are not deleted; taking
// one off removes its limits and its control; a level goes with all its limits.
TEST_F(StockLevels, ProductsAndLevelsComeAndGo)
{
    AddLevels({{1, "Shop"}, {2, "Store"}});
    AddLimits({{1001, 1, 1, 5}, {1001, 2, 2, 6}, {1002, 2, 3, 7}});
    auto list = Open();
    // Asking for a product already under control returns the existing object instead of making a
    // second one.
    EXPECT_EQ(list->CreateProduct(1001), list->Find(1001));
    EXPECT_EQ(list->CreateProduct(1003), nullptr) << "deleted";
    EXPECT_EQ(list->CreateProduct(1004), nullptr) << "not a stock product";
    EXPECT_EQ(list->CreateProduct(9999), nullptr) << "no product";
    // Level 2 has a limit for each of the two products; both go, and only Cola's limit for level 1
    // remains.
    list->DeleteLevel(2);
    EXPECT_EQ(LimitsByDbfread(), (QStringList{"1001 1 1 5"}));
    EXPECT_EQ(list->LevelNameList().Count(), 1);
    list->DeleteProduct(list->Find(1001));
    EXPECT_TRUE(LimitsByDbfread().isEmpty());
    // The same list refused 1004 a moment ago, so the stock flag has to be looked up when
    // CreateProduct is called, not when the list was loaded.
    Products.SeekProduct(1004)->StockProduct = true;
    ASSERT_NE(list->CreateProduct(1004), nullptr);
    auto reread = Open();
    EXPECT_EQ(reread->Find(1001), nullptr);
    EXPECT_NE(reread->Find(1004), nullptr);
    // Milk lost its only limit with level 2 but stays under control; having limits is not a
    // condition for being listed.
    EXPECT_NE(reread->Find(1002), nullptr);
}

// The quantities of one location are summed per product.
TEST_F(StockLevels, UpdateRestSumsOneLocation)
{
    TTable rest;
    rest.SetDatabaseName(Stock);
    rest.SetTableName(QStringLiteral("StocksRest.DB"));
    rest.FieldDefs().Add(QStringLiteral("StockID"), ftInteger);
    rest.FieldDefs().Add(QStringLiteral("ItemID"), ftInteger);
    rest.FieldDefs().Add(QStringLiteral("Value"), ftFloat);
    rest.CreateTable();
    rest.Open();
    // For location 2 Cola adds up to 5 + 3 = 8; the 100 in location 1 must not count. Product 1009
    // is not in the list, and its quantity must not disturb the sums.
    for (auto [stock, item, value] : {std::tuple{2, 1001, 5.0}, {2, 1001, 3.0}, {1, 1001, 100.0}, {2, 1002, 7.0}, {2, 1009, 9.0}}) {
        rest.Append();
        rest.FieldByName("StockID").SetAsInteger(stock);
        rest.FieldByName("ItemID").SetAsInteger(item);
        rest.FieldByName("Value").SetAsFloat(value);
        rest.Post();
    }
    // The table is closed before the list reads it, so the test's own handle cannot get in the
    // way.
    rest.Close();
    auto list = Open();
    list->UpdateRest(2);
    EXPECT_EQ(list->Find(1001)->GetValue(slvQty).toInt(), 8);
    EXPECT_EQ(list->Find(1002)->GetValue(slvQty).toInt(), 7);
}

// A write that fails names the table and keeps what was stored before.
TEST_F(StockLevels, FailedWritesNameTheTableAndKeepTheRows)
{
    AddLevels({{1, "Shop"}});
    AddLimits({{1001, 1, 2, 10}});
    {
        // A row held by another program.
        auto list = Open();
        // A second handle with the row in edit mode plays the other program; its lock makes the
        // write fail.
        auto other = DbTest::OpenTable(Stock, QStringLiteral("rtStockLimits.DBF"));
        other->First();
        other->Edit();
        try {
            list->Find(1001)->SetValue(LevelMaxIndex(1), 20);
            ADD_FAILURE() << "no error";
        } catch (const EStockError &error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Can not "))) << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(QStringLiteral("rtStockLimits.DBF"))) << error.Message().toStdString();
        }
        other->Cancel();
        // Read after Cancel has released the row: the maximum is still 10, so the failed write
        // left nothing behind.
        EXPECT_EQ(LimitsByDbfread(), (QStringList{"1001 1 2 10"}));
    }
    // Spoil damages the folder, and Table is the file name that the error message must contain.
    struct Case {
        const char *Name;
        std::function<void()> Spoil;
        const char *Table;
    };
    const std::vector<Case> cases{
        {"damaged header", [&] {
             QFile file(QDir(Stock).filePath("rtStockLimits.DBF"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Ten bytes are less than the fixed part of a DBF header, so the file cannot be
             // opened as a table.
             file.resize(10);
         }, "rtStockLimits.DBF"},
        {"field of another kind", [&] {
             // The replacement is a readable table, but its ID holds text where a number is
             // expected, so the fault lies in the field type alone.
             QFile::remove(QDir(Stock).filePath("rtStockLevels.DBF"));
             TFieldDefs fields;
             fields.Add(QStringLiteral("ID"), ftString, 5);
             fields.Add(QStringLiteral("DESCRIPT"), ftString, 40);
             DbTest::CreateTable(Stock, QStringLiteral("rtStockLevels.DBF"), fields);
         }, "rtStockLevels.DBF"},
    };
    // The damage adds up: the limits file is still cut short when the second case runs. That case
    // must name the levels table, so it relies on Open meeting that table first.
    for (const Case &c : cases) {
        c.Spoil();
        try {
            Open();
            ADD_FAILURE() << c.Name;
        } catch (const EStockError &error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Can not "))) << c.Name;
            EXPECT_TRUE(error.Message().contains(QString::fromLatin1(c.Table))) << c.Name << error.Message().toStdString();
        }
    }
}

} // namespace
