#include "core/DravikData.h"
#include "foundation/classConceptList.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/LocationProductReader.h"
#include "products/tests/ProductTables.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Concepts 1 to 10; the location is a bistro (concept 2) whose business unit has only concept 2.
TProductStation Bistro(const QString &retailPath)
{
    TProductStation station;
    station.UseConcepts = true;
    station.ConceptID = 2;
    station.UnitConcepts = {2};
    station.MaxConceptId = 10;
    station.RetailPath = retailPath;
    return station;
}

// A concept text holds one byte per eight concepts: "02" is concept 2, "03" concepts 1 and 2.
class LocationReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        const std::array<const char *, 8> espresso = {"2.60", "2.70", "2.80", "2.90", "3.00", "3.10", "3.20", "3.30"};
        MakeProductTable(Dir.path(), {
            {10, "Espresso", espresso, "101", 0, "02"},
            {11, "Beef", {"9.00"}, "5", 0, "01"},              // shop only: not valid here
            {20, "Steak plate", {"24.50"}, "103", 0, "03"},    // uses beef
            {21, "Pepper sauce", {"1.50"}, "103", 0, ""},      // no concept: never valid; uses beef
            {22, "Burger", {"14.00"}, "102", 0, "02"},         // uses the sauce
            {30, "Stock", {"0.50"}, "103", 0, "FF"},           // its own ingredient
            {40, "Lamb", {"12.00"}, "5", 0, "04"},             // concept 3 only
            {41, "Lamb stew", {"19.00"}, "103", 0, "02"},      // uses lamb
        });
        MakeIngredients({{11, 20}, {11, 21}, {21, 22}, {30, 30}, {40, 41}, {41, 40}});
        MakePrices({{1, 10, 1, "9.99"}, {2, 10, 2, "2.50"}, {3, 20, 3, "30.00"}});
    }

    struct TLink { int Ingredient, Product; };
    void MakeIngredients(std::initializer_list<TLink> links)
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("rtIngredients.DBF");
        DefineIngredientFields(table.FieldDefs());
        table.CreateTable();
        table.Open();
        int id = 0;
        for (const TLink &link : links) {
            table.Append();
            table.FieldByName("ID").SetAsInteger(++id);
            table.FieldByName("PLU").SetAsInteger(link.Product);
            table.FieldByName("STOCK_PLU").SetAsInteger(link.Ingredient);
            table.Post();
        }
    }

    // Level 1 at the given price, level 2 at 0 (falls back to the product's own price), the others
    // one euro above level 1. `reordered`: the fields in another order, as other programs make
    // the table (the prices backwards, a field of their own among them).
    struct TPrice { int ID, PLU, Concept; const char *Level1; };
    void MakePrices(std::initializer_list<TPrice> rows, bool reordered = false)
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("PRODUCTPRICE.DBF");
        if (reordered) {
            TFieldDefs &defs = table.FieldDefs();
            defs.Add("conceptid", ftInteger);
            defs.Add("NOTE", ftString, 10);
            for (int level = 8; level >= 1; --level)
                defs.Add(QStringLiteral("price%1").arg(level), ftCurrency);
            defs.Add("PLU", ftInteger);
            defs.Add("ID", ftInteger);
        } else {
            DefineProductPriceFields(table.FieldDefs());
        }
        table.CreateTable();
        table.Open();
        for (const TPrice &row : rows) {
            table.Append();
            table.FieldByName("ID").SetAsInteger(row.ID);
            table.FieldByName("PLU").SetAsInteger(row.PLU);
            table.FieldByName("CONCEPTID").SetAsInteger(row.Concept);
            const Money level1 = Money::Parse(QString::fromLatin1(row.Level1));
            table.FieldByName("PRICE1").SetAsCurrencyRaw(level1.Raw());
            for (int level = 3; level <= 8; ++level)
                table.FieldByName(QStringLiteral("PRICE%1").arg(level)).SetAsCurrencyRaw((level1 + Money::FromInt(1)).Raw());
            table.Post();
        }
    }

    // Loads the products with the reader the factory picks for `station`.
    void Load(TProductsList &list, const TProductStation &station)
    {
        TSession session(QStringLiteral("LocationReaderTest"));
        std::unique_ptr<TProductReader> reader = TProductReaderFactory::Construct(Dir.path(), session, station);
        reader->Execute(list);
    }
    static QList<int> NotValid(TProductsList &list)
    {
        QList<int> numbers;
        for (int i = 0; i < list.Count(); ++i)
            if (dynamic_cast<TNotValidProduct *>(list.Items(i)))
                numbers << list.Items(i)->ID();
        return numbers;
    }

    QTemporaryDir Dir;
};

TEST_F(LocationReaderTest, LocationMarksNotValidProductsAndTheirPlates)
{
    TProductsList list;
    Load(list, Bistro(Dir.path()));
    ASSERT_EQ(list.Count(), 8);   // not-valid products are loaded in full too
    EXPECT_EQ(NotValid(list), (QList<int>{11, 21, 40}));
    EXPECT_EQ(list.SeekProduct(11)->Name(), "Beef");
    EXPECT_EQ(list.SeekProduct(11)->UnitPrice[0], Money::Parse(u"9.00"));

    // Each plate once: the steak directly, the burger through the sauce (itself not valid), the
    // stew through lamb; the stock's own link and the dropped lamb-from-stew link end the walks.
    ASSERT_NE(list.PlatesWithNotValidIngredients(), nullptr);
    QList<int> plates;
    for (const TProductInfo *plate : *list.PlatesWithNotValidIngredients())
        plates << plate->ID();
    EXPECT_EQ(plates, (QList<int>{20, 22, 41}));
}

TEST_F(LocationReaderTest, LocationPricesOfTheStationsConceptWithFallback)
{
    TProductsList list;
    Load(list, Bistro(Dir.path()));
    const TProductInfo *espresso = list.SeekProduct(10);
    ASSERT_NE(espresso, nullptr);
    EXPECT_EQ(espresso->UnitPrice[1], Money::Parse(u"2.70"));              // the table's own eight levels
    EXPECT_EQ(espresso->UnitPrice[7], Money::Parse(u"3.30"));
    EXPECT_EQ(espresso->ProductUnitPrice[0], Money::Parse(u"2.50"));      // the bistro's row, not the shop's
    EXPECT_EQ(espresso->GetProductPrice(1), Money::Parse(u"2.50"));
    EXPECT_EQ(espresso->GetProductPrice(2), Money::Parse(u"2.70"));       // location price 0: plain price
    EXPECT_EQ(espresso->GetProductPrice(8), Money::Parse(u"3.50"));
    EXPECT_EQ(espresso->GetProductPrice(9), Money::Parse(u"2.50"));       // any other level is level 1
    const TProductInfo *steak = list.SeekProduct(20);                      // a row for another concept only
    EXPECT_EQ(steak->ProductUnitPrice[0], Money());
    EXPECT_EQ(steak->GetProductPrice(1), Money::Parse(u"24.50"));
}

// The price table is read by field name, whatever order its fields have.
TEST_F(LocationReaderTest, LocationPricesAreReadByFieldName)
{
    MakePrices({{2, 10, 2, "2.50"}, {3, 10, 1, "9.99"}}, true);
    TProductsList list;
    Load(list, Bistro(Dir.path()));
    const TProductInfo *espresso = list.SeekProduct(10);
    ASSERT_NE(espresso, nullptr);
    EXPECT_EQ(espresso->ProductUnitPrice[0], Money::Parse(u"2.50"));
    EXPECT_EQ(espresso->ProductUnitPrice[1], Money());
    EXPECT_EQ(espresso->ProductUnitPrice[7], Money::Parse(u"3.50"));
}

TEST_F(LocationReaderTest, PlainStationLoadsEveryProductAsValid)
{
    TProductStation shopOffice;                 // concepts in use, but this station has none
    shopOffice.UseConcepts = true;
    shopOffice.MaxConceptId = 10;
    TProductStation unitWithoutConcepts = Bistro(Dir.path());   // still a location: its prices count
    unitWithoutConcepts.UnitConcepts.clear();
    QFile::remove(Dir.filePath("rtIngredients.DBF"));   // the plain reader never needs it
    struct Case { TProductStation Station; const char *Level1; };
    const Case cases[] = {{TProductStation(), "2.60"}, {shopOffice, "2.60"}, {unitWithoutConcepts, "2.50"}};
    for (const Case &c : cases) {
        TProductsList list;
        Load(list, c.Station);
        ASSERT_EQ(list.Count(), 8);
        EXPECT_TRUE(NotValid(list).isEmpty());
        EXPECT_EQ(list.PlatesWithNotValidIngredients(), nullptr);
        const TProductInfo *espresso = list.SeekProduct(10);
        EXPECT_EQ(espresso->GetProductPrice(1), Money::Parse(QString::fromLatin1(c.Level1)));
        EXPECT_EQ(espresso->UnitPrice[5], Money::Parse(u"3.10"));
    }
}

TEST_F(LocationReaderTest, MissingIngredientTableFailsTheLocationLoad)
{
    QFile::remove(Dir.filePath("rtIngredients.DBF"));
    TProductsList list;
    EXPECT_ANY_THROW(Load(list, Bistro(Dir.path())));
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(LocationReaderTest, BackgroundLoadOnALocation)
{
    CreateProductsList(Dir.path(), Bistro(Dir.path()));
    TProductsList *list = ProductsList();   // waits for the loaded flag
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->Loaded());
    EXPECT_EQ(NotValid(*list), (QList<int>{11, 21, 40}));
    ASSERT_NE(list->PlatesWithNotValidIngredients(), nullptr);
    EXPECT_EQ(list->PlatesWithNotValidIngredients()->size(), 3);
    EXPECT_EQ(list->SeekProduct(10)->GetProductPrice(1), Money::Parse(u"2.50"));

    // A location whose ingredient table is missing: marked loaded, empty, and the user is told.
    QFile::remove(Dir.filePath("rtIngredients.DBF"));
    const QStringList boxes = BoxesShownBy([this] {
        CreateProductsList(Dir.path(), Bistro(Dir.path()));
        TProductsList *failed = ProductsList();
        EXPECT_TRUE(failed->Loaded());
        EXPECT_EQ(failed->Count(), 0);
        DestroyProductsList();
    });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("rtIngredients", Qt::CaseInsensitive)) << boxes[0].toStdString();
}

TEST_F(LocationReaderTest, LoadingTheListAgainReadsItFromEmpty)
{
    CreateProductsList(Dir.path(), Bistro(Dir.path()));
    TProductsList *list = ProductsList();
    ASSERT_EQ(list->Count(), 8);
    LoadProducts(list, Bistro(Dir.path()));
    EXPECT_EQ(LoadingProductsList(), list);
    list = ProductsList();   // waits for the second pass rather than reading it half-way
    StopLoadProducts();
    EXPECT_TRUE(list->Loaded());
    EXPECT_EQ(list->Count(), 8);
    ASSERT_NE(list->PlatesWithNotValidIngredients(), nullptr);
    EXPECT_EQ(list->PlatesWithNotValidIngredients()->size(), 3);
    EXPECT_EQ(list->PlatesWithNotValidIngredients()->first(), list->SeekProduct(20));
    list->DeleteObject(list->SeekProduct(20));   // a freed plate leaves the plates list
    ASSERT_EQ(list->PlatesWithNotValidIngredients()->size(), 2);
    EXPECT_EQ(list->PlatesWithNotValidIngredients()->first(), list->SeekProduct(22));
    list->Clear();   // the plates point into the products and go with them
    EXPECT_EQ(list->PlatesWithNotValidIngredients(), nullptr);
    DestroyProductsList();
}

TEST(ProductConcepts, ValidityFromHexText)
{
    struct Case { const char *text; std::array<bool, 10> valid; };
    const Case cases[] = {
        {"", {}},                                                                 // no concept
        {"03", {true, true, false, false, false, false, false, false, true, true}},   // beyond the text: valid
        {"0402", {false, false, true, false, false, false, false, false, false, true}},
        {"FFFF", {true, true, true, true, true, true, true, true, true, true}},
    };
    TProductInfo product;
    for (const Case &c : cases) {
        product.SetConceptsValid(QString::fromLatin1(c.text), 10);
        ASSERT_EQ(product.ConceptsValid->Size(), 10);
        for (int id = 1; id <= 10; ++id)
            EXPECT_EQ(product.ConceptsValid->GetBit(id - 1), c.valid[size_t(id - 1)]) << c.text << " concept " << id;
    }
    product.SetShowInPlanner("01");
    EXPECT_EQ(product.ShowInPlanner->Size(), 50);
    EXPECT_TRUE(product.ShowInPlanner->GetBit(0));
    EXPECT_FALSE(product.ShowInPlanner->GetBit(1));
    EXPECT_TRUE(product.ShowInPlanner->GetBit(49));
}

TEST(IngredientGraph, CyclesAreRefusedAndWalksEnd)
{
    TIngredientDefList defs;
    TIngredientDef &a = defs.FindOrAdd(1), &b = defs.FindOrAdd(2), &c = defs.FindOrAdd(3);
    defs.AddOwner(a, b);   // b uses a
    defs.AddOwner(b, c);   // c uses b
    defs.AddOwner(c, a);   // a would use c: a cycle, refused
    defs.AddOwner(a, b);   // listed already
    defs.AddOwner(a, a);   // its own ingredient
    EXPECT_EQ(a.FOwners, (std::vector<TIngredientDef *>{&b, &a}));
    EXPECT_TRUE(c.FOwners.empty());
    EXPECT_TRUE(defs.HasOwner(a, c));
    EXPECT_FALSE(defs.HasOwner(c, a));
    EXPECT_EQ(defs.Count(), 3);
}

// The station as the running program sees it: concepts from Sales.ini, the station's concept
// and its business unit's concepts.
TEST(ProductStation, FromTheDataModule)
{
    QTemporaryDir dir;
    QFile ini(dir.filePath("Sales.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SALES]\r\nPevraneID=1-3\r\nDefaultConceptId=1\r\n[CONCEPTS]\r\nShop=1\r\nBistro=2\r\nCatering=7\r\n"
              "[Business Units]\r\nShop=1\r\nBistro=2\r\n[POS1]\r\nConcept=1\r\nBusinessUnit=1\r\n"
              "[POS2]\r\nConcept=2\r\nBusinessUnit=2\r\n[POS3]\r\nBusinessUnit=1\r\n");
    ini.close();
    for (const auto &[stationID, conceptID, unitConcepts] :
         {std::tuple{2, 2, QList<int>{2}}, std::tuple{3, 0, QList<int>{}}}) {
        TDravikData data;
        data.StationID = stationID;
        ASSERT_TRUE(data.GetIniData(dir.path()));
        SetDravikData(&data);
        const TProductStation station = TProductStation::Current();
        SetDravikData(nullptr);
        EXPECT_TRUE(station.UseConcepts);
        EXPECT_EQ(station.ConceptID, conceptID) << stationID;
        EXPECT_EQ(station.UnitConcepts, unitConcepts) << stationID;
        // A location keeps only its business unit's concepts.
        EXPECT_EQ(station.MaxConceptId, stationID == 2 ? 2 : 7) << stationID;
        EXPECT_EQ(station.RetailPath, data.DataPath);
    }
    ConceptList().Clear();
}

} // namespace
