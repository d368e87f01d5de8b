#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"
#include "products/LocationPrices.h"
#include "products/PriceGridSources.h"
#include "products/dmConceptsU.h"
#include "products/tests/ProductTables.h"
#include "platform/db/Session.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QDate Day0(2026, 3, 1);
QDate Day(int n)
{
    return Day0.addDays(n);
}

// One row of PriceRaiseDiscount.DBF; levels without a text are empty.
struct TRaiseRow {
    int Object;
    bool Group;
    int Day;
    std::array<const char *, 8> Levels{};
    const char *PriceFlag = "";
    const char *ValueFlag = "00";
    bool Rounded = false;
    bool Reseted = false;
    const char *Memo = "";
    int Business = 2;
    int Concept = 2;
};

// A bistro (station 1: concept 2, business unit 2) with concepts in use. Each product sits in its
// own group, so every case below reads one product and one group.
class LocationPricesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QFile ini(Dir.filePath("Sales.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SALES]\r\nPevraneID=1-2\r\nDefaultConceptId=1\r\n[CONCEPTS]\r\nShop=1\r\nBistro=2\r\nTerrace=3\r\n"
                  "[Business Units]\r\nShop=1\r\nBistro=2\r\n[POS1]\r\nConcept=2\r\nBusinessUnit=2\r\n");
        ini.close();
        Data.StationID = 1;
        ASSERT_TRUE(Data.GetIniData(Dir.path()));
        Data.DataPath = Dir.path() + u'/';
        SetDravikData(&Data);
        MakeProductTable(Dir.path(), {
            {10, "Espresso", {"2.50", "2.60"}, "101"},
            {11, "Latte", {"3.50"}, "102"},
            {12, "Tea", {"2.00"}, "103"},
            {13, "Juice", {"2.49"}, "104"},
            {14, "Water", {"1.80"}, "105"},
            {15, "Cake", {"4.00", "4.10", "4.20"}, "106"},
            {16, "Soup", {"5.00", "5.10", "5.20"}, "107"},
            {17, "Bread", {"1.00"}, "108"},
            {18, "Salad", {"8.00"}, "109"},
        });
        CreateProductsList(Dir.path(), TProductStation());
        ASSERT_NE(ProductsList(), nullptr);
        FreeDmConcepts();
    }

    void TearDown() override
    {
        FreeDmConcepts();
        DestroyProductsList();
        SetDravikData(nullptr);
    }

    struct TConceptRow { int PLU, Concept; const char *Level1; const char *Level8 = "0"; };
    void MakeConceptPrices(std::initializer_list<TConceptRow> rows)
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("ConceptPrices.DBF");
        DefineConceptPricesTable(table.FieldDefs(), table.IndexDefs());
        table.CreateTable();
        table.Open();
        for (const TConceptRow &row : rows) {
            table.Append();
            table.FieldByName("CONCEPTID").SetAsInteger(row.Concept);
            table.FieldByName("PLU").SetAsInteger(row.PLU);
            table.FieldByName("PRICE1").SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(row.Level1)).Raw());
            table.FieldByName("PRICE8").SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(row.Level8)).Raw());
            table.Post();
        }
    }

    void MakeRaises(std::initializer_list<TRaiseRow> rows)
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("PriceRaiseDiscount.DBF");
        DefinePriceRaiseDiscountTable(table.FieldDefs(), table.IndexDefs());
        table.CreateTable();
        table.Open();
        int id = 0;
        for (const TRaiseRow &row : rows) {
            table.Append();
            table.FieldByName("ID").SetAsInteger(++id);
            table.FieldByName("OBJECTID").SetAsInteger(row.Object);
            table.FieldByName("BUSINESSID").SetAsInteger(row.Business);
            table.FieldByName("CONCEPTID").SetAsInteger(row.Concept);
            for (int level = 0; level < 8; ++level)
                if (row.Levels[size_t(level)])
                    table.FieldByName(QStringLiteral("PRICE%1").arg(level + 1)).SetAsFloat(QString::fromLatin1(row.Levels[size_t(level)]).toDouble());
            table.FieldByName("VALIDFROM").SetAsDate(Day(row.Day));
            table.FieldByName("ISGROUP").SetAsBoolean(row.Group);
            table.FieldByName("ROUNDED").SetAsBoolean(row.Rounded);
            table.FieldByName("RESETED").SetAsBoolean(row.Reseted);
            table.FieldByName("PRICEFLAG").SetAsString(row.PriceFlag);
            table.FieldByName("VALTYPFLAG").SetAsString(row.ValueFlag);
            table.FieldByName("GROUPPRICE").SetAsString(row.Memo);
            table.Post();
        }
    }

    static QString Price(int plu, int level, int day, int conceptId = 2, int business = 2)
    {
        const std::optional<Money> price = LocationPriceProvider()->GetPrice(plu, level, Day(day), conceptId, business);
        return price ? price->ToPlainString() : QStringLiteral("null");
    }

    QTemporaryDir Dir;
    TDravikData Data;
};

TEST_F(LocationPricesTest, PricesFollowTheRecordsOfTheirDays)
{
    MakeConceptPrices({{10, 2, "3.00", "0"}, {11, 2, "0"}, {12, 2, "2.20"}, {15, 2, "4.40"}, {17, 3, "1.10"}});
    TestSupport::LogCapture log;
    MakeRaises({
        {10, false, 10, {"2.00"}, "01"},                                   // the product's own price
        {101, true, 12, {"10"}, "01", "00"},                               // a later group discount
        {12, false, 5, {"1.90"}, "01"},                                    // same day: product wins
        {103, true, 5, {"10"}, "01", "00"},
        {104, true, 3, {"10"}, "01", "00", true},                          // rounded: 2.241 to 2.25
        {14, false, 15, {"1.50"}, "01"},
        {14, false, 20, {}, "00", "00", false, true},                      // a reset
        {105, true, 25, {"-10"}, "01", "00"},                              // a raise after it
        {106, true, 2, {"0", "0", "0"}, "", "", false, false,              // the older form
         R"({"GroupPrice1":0},{"GroupPrice2":0},{"GroupPrice3":1.5})"},
        {107, true, 2, {"0"}, "", "", false, false,                        // damaged older form
         R"({"GroupPrice1":2.0},{oops,{"GroupPrice3":"x"})"},
        {108, true, 2, {"150"}, "01", "00"},                               // over 100 % off
        {109, true, 2, {"7.33"}, "01", "01", true},                        // a rounded amount
        {18, false, 2, {"9.00"}, "01", "00", false, false, "", 1},         // another business unit
    });
    const struct {
        int PLU, Level, Day;
        const char *Expected;
    } cases[] = {
        {10, 1, 9, "3"},          // before any record: the concept price
        {10, 2, 11, "2.6"},       // a level without records: the product's own price
        {10, 1, 11, "2"},
        {10, 1, 12, "2.7"},       // the group's later record: 3.00 less 10 %
        {11, 1, 1, "3.5"},        // a concept price of 0 is none
        {12, 1, 5, "1.9"},
        {13, 1, 3, "2.25"},
        {14, 1, 15, "1.5"},
        {14, 1, 19, "1.5"},
        {14, 1, 20, "1.8"},       // reset: the concept (here the own) price again
        {14, 1, 25, "1.98"},
        {15, 3, 2, "1.5"},
        {15, 1, 2, "4.4"},        // older form: no group price for level 1
        {16, 1, 2, "2"},          // the readable items of a damaged memo still count
        {16, 3, 2, "5.2"},
        {17, 1, 2, "0"},          // never a negative price
        {18, 1, 2, "7.35"},
        {99, 1, 2, "null"},       // not in the product list
    };
    for (const auto &c : cases)
        EXPECT_EQ(Price(c.PLU, c.Level, c.Day), c.Expected) << c.PLU << " level " << c.Level << " day " << c.Day;
    EXPECT_EQ(Price(17, 1, 2, 3), "1.1");    // concept 3 has no records: its concept price
    EXPECT_EQ(Price(10, 1, 11, 0), "2.5");   // no concept: the product's price
    EXPECT_TRUE(log.Text().contains("GROUPPRICE.String")) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains("150 %")) << log.Text().toStdString();
}

TEST_F(LocationPricesTest, RecordsComputeEffectivePercentagesAndShownValues)
{
    MakeConceptPrices({{13, 2, "2.49"}, {10, 2, "3.00"}});
    MakeRaises({{104, true, 3, {"10"}, "01", "00", true}, {10, false, 3, {"2.70"}, "01"}});
    TLocationPricesSearchProperties search;
    search.SetConceptId(2);
    search.BusinessUnitId = 2;
    search.Day = int(DateToDayNumber(Day(3)));
    search.PriceLevel = 1;
    TLocationConceptBunitDatePrices *group = LocationGroupList().FindPrices(104, search, false);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->IsGroup);
    Money effective;
    EXPECT_EQ(group->NewPriceFromPercent(Money::FromInt(10), Money::Parse(u"2.49"), &effective).ToPlainString(), "2.25");
    EXPECT_EQ(effective.ToPlainString(), "9.6386");
    EXPECT_EQ(group->DiscountPercent(1)->ToPlainString(), "10");
    EXPECT_FALSE(group->GroupPrice(1));

    TLocationConceptBunitDatePrices *product = LocationProductList().FindPrices(10, search, false);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->DiscountPercent(1)->ToPlainString(), "10");
    product->SetPercent(1, Money::FromInt(20));
    EXPECT_EQ(product->Value(1)->ToPlainString(), "2.4");
    product->SetRounded(true);
    product->SetPrice(1, Money::Parse(u"2.43"));
    EXPECT_EQ(product->Value(1)->ToPlainString(), "2.45");
}

TEST_F(LocationPricesTest, SavedRecordsAndConceptPricesReadBack)
{
    MakeConceptPrices({{10, 2, "3.00"}});
    MakeRaises({{10, false, 1, {"2.00"}, "01"}});
    TLocationPricesSearchProperties search;
    search.SetConceptId(2);
    search.BusinessUnitId = 2;
    search.Day = int(DateToDayNumber(Day(4)));
    TLocationConceptBunitDatePrices *made = LocationGroupList().FindPrices(101, search, true);
    ASSERT_NE(made, nullptr);
    made->SetPercent(1, Money::FromInt(50));
    DmConcepts()->SaveLocationConceptBunitDatePrices(*made);
    EXPECT_EQ(made->RecordId, 2);   // after the table's highest ID
    made->SetGroupPrice(2, Money::Parse(u"1.25"));
    DmConcepts()->SaveLocationConceptBunitDatePrices(*made);
    EXPECT_EQ(made->RecordId, 2);

    TConceptPriceProduct &product = ConceptPriceProductList().Ensure(11);
    product.EnsureConcept(2).SetPrice(1, Money::Parse(u"3.95"));
    DmConcepts()->SaveConceptPrice(*product.FindConcept(2), 1);

    FreeDmConcepts();   // everything read anew
    EXPECT_EQ(Price(10, 1, 3), "2");
    EXPECT_EQ(Price(10, 1, 4), "1.5");
    EXPECT_EQ(Price(10, 2, 4), "1.25");
    EXPECT_EQ(Price(11, 1, 4), "3.95");
}

// One price for several concepts is one change: a row another program holds leaves every row as
// it was; without it both are written.
TEST_F(LocationPricesTest, ConceptPricesOfOneCellAreWrittenTogether)
{
    MakeConceptPrices({{10, 2, "3.00"}, {10, 3, "3.50"}});
    TConceptPriceProduct &product = ConceptPriceProductList().Ensure(10);
    product.EnsureConcept(2).SetPrice(1, Money::Parse(u"4.00"));
    product.EnsureConcept(3).SetPrice(1, Money::Parse(u"4.50"));
    const QList<const TConceptPrice *> prices{product.FindConcept(2), product.FindConcept(3)};
    const auto stored = [this] {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("ConceptPrices.DBF");
        table.SetReadOnly(true);
        table.Open();
        QStringList rows;
        for (table.First(); !table.Eof(); table.Next())
            rows << table.FieldByName("CONCEPTID").AsString() + "=" + Money::FromRaw(table.FieldByName("PRICE1").AsCurrencyRaw()).ToString(2);
        return rows;
    };
    const int wait = TSession::Default().LockWaitMs();
    TSession::Default().SetLockWaitMs(50);
    {
        TestSupport::TTillRecordLock till(Dir.filePath("ConceptPrices.DBF"), 2);
        ASSERT_TRUE(till.Held);
        EXPECT_ANY_THROW(DmConcepts()->SaveConceptPrices(prices, 1));
    }
    TSession::Default().SetLockWaitMs(wait);
    EXPECT_EQ(stored(), (QStringList{"2=3.00", "3=3.50"}));
    DmConcepts()->SaveConceptPrices(prices, 1);
    EXPECT_EQ(stored(), (QStringList{"2=4.00", "3=4.50"}));
}

TEST_F(LocationPricesTest, AnotherProgramsChangeFiresTheCallbackOnce)
{
    MakeConceptPrices({{10, 2, "3.00"}});
    MakeRaises({{10, false, 1, {"2.00"}, "01"}});
    EXPECT_EQ(Price(10, 1, 2), "2");
    int calls = 0;
    TDmConcepts *module = DmConcepts();
    module->SetCallBackProc([&calls] { ++calls; });
    module->WatchTimer().setInterval(5);

    // The program's own save is no outside change.
    TLocationPricesSearchProperties search;
    search.SetConceptId(2);
    search.BusinessUnitId = 2;
    search.Day = int(DateToDayNumber(Day(2)));
    TLocationConceptBunitDatePrices *record = LocationProductList().FindPrices(10, search, true);
    record->SetPrice(1, Money::Parse(u"2.10"));
    module->SaveLocationConceptBunitDatePrices(*record);
    module->CheckTablesChanged();
    EXPECT_EQ(calls, 0);

    const QString file = Dir.filePath("PriceRaiseDiscount.DBF");
    QProcess touch;
    touch.start("touch", {"-m", "-d", "+5 seconds", file});
    ASSERT_TRUE(touch.waitForFinished());
    ASSERT_EQ(touch.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&calls] { return calls > 0; }, 5000));
    module->CheckTablesChanged();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(LocationProductList().Loaded);   // the caches went
    EXPECT_EQ(Price(10, 1, 2), "2.1");

    module->SetWatchTablesChanges(false);
    EXPECT_FALSE(module->WatchTimer().isActive());
}

TEST_F(LocationPricesTest, ExportedFunctionsUseTheStation)
{
    MakeConceptPrices({{10, 2, "3.00"}});
    MakeRaises({{10, false, 1, {"2.00"}, "01"}});
    EXPECT_EQ(ExtGetLocationPrice(10, 1, 0, 0, double(DateToDayNumber(Day(2))) + 0.75).value<Money>().ToPlainString(), "2");
    EXPECT_EQ(ExtGetConceptPrice(10, 1, 0).value<Money>().ToPlainString(), "3");
    EXPECT_FALSE(ExtGetConceptPrice(99, 1, 2).isValid());
    EXPECT_FALSE(ExtGetLocationPrice(99, 1, 2, 2, 0).isValid());
}

TEST_F(LocationPricesTest, ConceptPriceCellsCombineTheSelectedConcepts)
{
    MakeConceptPrices({{10, 2, "3.00"}, {10, 3, "3.20"}, {11, 2, "3.00"}, {11, 3, "3.00"}, {12, 2, "0"}, {13, 2, "0", "9.99"}});
    TProductDataSource source;
    source.SetSelectedConcepts({3, 2});
    const TProductInfo &espresso = *ProductsList()->SeekProduct(10);
    const TProductInfo &latte = *ProductsList()->SeekProduct(11);
    const TProductInfo &tea = *ProductsList()->SeekProduct(12);
    int kind = 0;
    EXPECT_FALSE(source.ConceptPrice(espresso, 1, kind).isValid());
    EXPECT_EQ(kind, pcsConceptsDiffer);
    EXPECT_EQ(source.ConceptPrice(latte, 1, kind).value<Money>().ToPlainString(), "3");
    EXPECT_EQ(kind, pcsConceptPrice);
    EXPECT_EQ(source.ConceptPrice(tea, 1, kind).value<Money>().ToPlainString(), "2");
    EXPECT_EQ(kind, pcsOwnPrice);
    EXPECT_FALSE(source.GetObjectValue(ProductsList()->SeekProduct(12), CONCEPT_PRICE_DIFFERS_ITEM).toBool());
    EXPECT_TRUE(source.GetObjectValue(ProductsList()->SeekProduct(13), CONCEPT_PRICE_DIFFERS_ITEM).toBool());   // level 8 only

    // A typed price goes to every selected concept.
    source.SetObjectValue(ProductsList()->SeekProduct(12), CONCEPT_PRICE_ITEM, QStringLiteral("2.35"));
    FreeDmConcepts();
    EXPECT_EQ(LocationPriceProvider()->GetConceptPrice(12, 1, 2)->ToPlainString(), "2.35");
    EXPECT_EQ(LocationPriceProvider()->GetConceptPrice(12, 1, 3)->ToPlainString(), "2.35");
}

TEST_F(LocationPricesTest, LocationCellsOverTwoBusinessUnits)
{
    MakeConceptPrices({{10, 2, "3.00"}, {11, 2, "3.60"}});
    MakeRaises({{10, false, 1, {"2.00"}, "01"}, {10, false, 1, {"2.10"}, "01", "00", false, false, "", 1},
                {11, false, 1, {"3.00"}, "01"}});
    TProductRaiseDiscountSource source;
    source.AddBusinessUnit(2, 2, Day(3));
    source.AddBusinessUnit(1, 2, Day(3));
    source.AddBusinessUnit(2, 2, Day(3));   // already shown
    ASSERT_EQ(source.Properties().size(), 2u);
    const TProductInfo &espresso = *ProductsList()->SeekProduct(10);
    const TProductInfo &water = *ProductsList()->SeekProduct(14);
    int style = 0;
    EXPECT_EQ(source.CellValue(espresso, 10 + lptNewPrice, &style).toString(), "<...>");
    EXPECT_EQ(style, pcsProductRecordBefore);
    EXPECT_EQ(source.CellValue(espresso, 10 + lptDefaultPrice).value<Money>().ToPlainString(), "3");
    // No record: the concept (own) price in both price columns, no percentage.
    EXPECT_EQ(source.CellValue(water, 10 + lptDefaultPrice).value<Money>().ToPlainString(), "1.8");
    EXPECT_EQ(source.CellValue(water, 10 + lptNewPrice).value<Money>().ToPlainString(), "1.8");
    EXPECT_FALSE(source.CellValue(water, 10 + lptPercent).isValid());
    // The bistro's record alone.
    EXPECT_EQ(source.CellValue(*ProductsList()->SeekProduct(11), 10 + lptPercent).value<Money>().ToPlainString(), "16.6667");

    // A group percentage typed for both business units, then its new price cleared.
    source.WriteGroupCell(101, 10 + lptPercent, QStringLiteral("10"));
    source.WriteGroupCell(101, 20 + lptNewPrice, QStringLiteral("2.80"));
    FreeDmConcepts();
    EXPECT_EQ(source.GroupCellValue(101, 10 + lptPercent).value<Money>().ToPlainString(), "10");
    EXPECT_EQ(source.GroupCellValue(101, 20 + lptNewPrice).value<Money>().ToPlainString(), "2.8");
    EXPECT_EQ(source.CellValue(espresso, 10 + lptNewPrice, &style).value<Money>().ToPlainString(), "2.7");
    EXPECT_EQ(style, pcsGroupRecord);
    source.WriteGroupCell(101, 20 + lptNewPrice, QVariant());
    FreeDmConcepts();
    EXPECT_FALSE(source.GroupCellValue(101, 20 + lptNewPrice).isValid());
    int records = 0;
    for (const int unit : {1, 2}) {
        TLocationPricesSearchProperties search;
        search.SetConceptId(2);
        search.BusinessUnitId = unit;
        search.Day = int(DateToDayNumber(Day(3)));
        records += LocationGroupList().FindPrices(101, search, false) != nullptr;
    }
    EXPECT_EQ(records, 2);
}

TEST_F(LocationPricesTest, AFailedSaveIsReportedAndPutBack)
{
    MakeRaises({{10, false, 1, {"2.00"}, "01"}});
    TProductRaiseDiscountSource source;
    source.AddBusinessUnit(2, 2, Day(3));
    // A price the table's number field can not hold.
    const QStringList boxes = BoxesShownBy([&] { source.WriteProductCell(*ProductsList()->SeekProduct(10), 10 + lptNewPrice, 1e15); });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Can not save record. Reason: ")) << boxes[0].toStdString();
    EXPECT_EQ(Price(10, 1, 3), "2");
    FreeDmConcepts();
    EXPECT_EQ(Price(10, 1, 3), "2");
}

// The groups shown are those that sell and have a product among the rows; their location cells
// come from the product source's business units.
TEST_F(LocationPricesTest, GroupRowsFollowTheProductsShown)
{
    MakeRaises({{101, true, 1, {"15"}, "01", "00"}});
    TGroupsList groups;
    for (const auto &[id, sells] : {std::pair{101, true}, std::pair{102, false}, std::pair{150, true}}) {
        auto group = std::make_unique<TGroupData>();
        group->SetID(id);
        group->SaleProduct = sells;
        groups.Add(std::move(group));
    }
    TProductRaiseDiscountSource products;
    products.AddBusinessUnit(2, 2, Day(3));
    TGroupRaiseDiscountDataSource source(products, &groups);
    source.RenewGroups();
    ASSERT_EQ(source.RecordCount(), 1);   // 102 does not sell, 150 has no products
    TqObject *coffee = source.GetObject(0);
    EXPECT_EQ(coffee->ID(), 101);
    EXPECT_EQ(source.GetObjectValue(coffee, 10 + lptPercent).value<Money>().ToPlainString(), "15");
    EXPECT_FALSE(source.GetObjectValue(coffee, 10 + lptNewPrice).isValid());
    EXPECT_TRUE(products.IsDetailOfMaster(coffee, ProductsList()->SeekProduct(10)));
    EXPECT_FALSE(products.IsDetailOfMaster(coffee, ProductsList()->SeekProduct(11)));
}

} // namespace
