#include "core/MessageBoxes.h"
#include "foundation/DayNumber.h"
#include "platform/db/Table.h"
#include "products/ListLoader.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "testing/LogCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

namespace {

class ProductSideTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeProductBaseLists();
        for (int plu : {1, 2, 3, 4})
            AddProduct(plu, plu == 4 ? BIT_OPTSUBSCRIPT : 0);
        Products.CreateIndex();
        Products.SetLoaded(true);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        FreeProductBaseLists();
    }
    void AddProduct(int plu, int options)
    {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        product->ProdOptions = options;
        Products.Add(std::move(product));
    }
    TProductInfo &Product(int plu) { return *Products.SeekProduct(plu); }

    void MakeSuppliers()
    {
        MakeTable(Dir.path(), "Vendors.DB", {{"ID", ftInteger}, {"Vendor Name", ftString, 30}},
                  {{1, "Brouwerij Vos"}, {2, "Bakkerij Lind"}, {3, "Zuivel Dal"}});
    }
    void MakeItemSupply(const std::vector<QVariantList> &rows)
    {
        // ID, PLU, VENDOR_ID, -, ARTICUL, PACKAGE_ID, PACK_QTY, PRICE, PREFFERED, ... NETPRICE, L_DELETED
        auto fields = PositionalFields(31, {{0, {"ID", ftInteger}}, {1, {"PLU", ftInteger}}, {2, {"VENDOR_ID", ftInteger}},
                                            {4, {"ARTICUL", ftString, 20}}, {5, {"PACKAGE_ID", ftInteger}},
                                            {6, {"PACK_QTY", ftInteger}}, {7, {"PRICE", ftCurrency}},
                                            {8, {"PREFFERED", ftBoolean}}, {30, {"NETPRICE", ftCurrency}}});
        fields.push_back({"L_DELETED", ftBoolean});
        std::vector<QVariantList> full;
        for (const QVariantList &row : rows) {
            // id, plu, vendor, article, package, qty, price, preferred, net price, deleted
            QVariantList values(32);
            values[0] = row[0], values[1] = row[1], values[2] = row[2], values[4] = row[3], values[5] = row[4];
            values[6] = row[5], values[7] = row[6], values[8] = row[7], values[30] = row[8], values[31] = row[9];
            full.push_back(values);
        }
        MakeTable(Dir.path(), "rtItemSupply.DBF", fields, full);
    }
    std::unique_ptr<TItemSupplyLoader> SupplyLoader()
    {
        auto loader = std::make_unique<TItemSupplyLoader>();
        loader->SetFolder(Dir.path());
        loader->StockPath = Dir.path();
        return loader;
    }

    QTemporaryDir Dir;
    TProductsList Products;
    QStringList Boxes;
};

TEST_F(ProductSideTablesTest, ItemSupplyPicksThePreferredConditionAndMarksAlternatives)
{
    MakeSuppliers();
    MakeItemSupply({
        // product 1: another supplier before the preferred row, a second package of the preferred
        // supplier after it, and a deleted row that counts for nothing
        {1, 1, 2, "B-1", 0, 1, Cash("3.00"), false, Cash("0"), false},
        {2, 1, 1, "V-1", 7, 6, Cash("12.00"), true, Cash("10.80"), false},
        {3, 1, 1, "V-1b", 8, 12, Cash("22.00"), false, Cash("0"), false},
        {4, 1, 3, "Z-1", 0, 1, Cash("1.00"), true, Cash("0"), true},
        // product 2: no package quantity, an unknown supplier
        {5, 2, 99, "X-2", 0, 0, Cash("4.50"), true, Cash("4.00"), false},
        // product 3: two preferred rows, the later one stays
        {6, 3, 1, "V-3", 0, 2, Cash("5.00"), true, Cash("0"), false},
        {7, 3, 2, "B-3", 0, 4, Cash("6.00"), true, Cash("0"), false},
        {8, 555, 1, "gone", 0, 1, Cash("1.00"), true, Cash("0"), false},   // no such product
    });
    auto loader = SupplyLoader();
    loader->LoadData({}, &Products);
    ASSERT_TRUE(loader->Loaded());

    const TStockInfo *one = Product(1).StockInfo.get();
    ASSERT_NE(one, nullptr);
    ASSERT_NE(one->Vendor, nullptr);
    EXPECT_EQ(one->Vendor->ID, 1);
    EXPECT_EQ(one->PackID, 7);
    EXPECT_EQ(one->Article, "V-1");
    EXPECT_EQ(one->Price, Money::Parse(u"2.00"));
    EXPECT_EQ(one->NetPrice, Money::Parse(u"1.80"));
    EXPECT_EQ(one->GetCost(), Money::Parse(u"1.80"));
    EXPECT_TRUE(one->AltSuplier);
    EXPECT_TRUE(one->AltPack);
    ASSERT_EQ(one->Suppliers.size(), 2u);
    EXPECT_EQ(one->Suppliers[0]->ID, 2);
    EXPECT_EQ(one->GetSupplier(3), nullptr);

    const TStockInfo *two = Product(2).StockInfo.get();
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->Vendor, nullptr);
    EXPECT_EQ(two->Price, Money::Parse(u"4.50"));   // quantity 0 counts as 1
    EXPECT_TRUE(two->Suppliers.empty());

    const TStockInfo *three = Product(3).StockInfo.get();
    EXPECT_EQ(three->Vendor->ID, 2);
    EXPECT_EQ(three->Price, Money::Parse(u"1.50"));
    EXPECT_EQ(three->GetCost(), Money::Parse(u"1.50"));
    EXPECT_EQ(Product(4).StockInfo, nullptr);
}

TEST_F(ProductSideTablesTest, ItemSupplyMapsSuppliersOfTheBusinessUnit)
{
    MakeSuppliers();
    MakeItemSupply({{1, 1, 2, "B-1", 0, 1, Cash("3.00"), true, Cash("0"), false}});
    auto loader = SupplyLoader();
    QList<std::pair<int, int>> asked;
    loader->MapVendor = [&asked](int unit, int vendor) {
        asked.append({unit, vendor});
        return vendor == 2 ? 3 : vendor;
    };
    loader->LoadData({}, &Products);
    EXPECT_EQ(Product(1).StockInfo->Vendor->ID, 3);
    EXPECT_EQ(asked, (QList<std::pair<int, int>>{{0, 2}}));   // no station: business unit 0
}

TEST_F(ProductSideTablesTest, SingleProductUpdatesOnlyAfterTheFullLoad)
{
    // The updates read the shared product list: products 1 and 2, of which 2 is a ticket product.
    std::vector<QVariantList> productRows;
    for (int plu : {1, 2}) {
        QVariantList row(ProductTableMinFields);
        row[PR_PLU] = plu;
        row[PR_EX_OPTIONS] = plu == 2 ? BIT_OPTSUBSCRIPT : 0;
        productRows.push_back(row);
    }
    MakeTable(Dir.path(), "PRODUCT.DBF", PositionalFields(ProductTableMinFields, {}), productRows);
    CreateProductsList(Dir.path());
    MakeSuppliers();
    MakeItemSupply({{1, 1, 1, "V-1", 0, 1, Cash("2.00"), true, Cash("0"), false},
                    {2, 1, 2, "B-1", 4, 1, Cash("2.50"), false, Cash("0"), false},
                    {3, 1, 3, "Z-1", 0, 1, Cash("2.20"), false, Cash("0"), false},
                    {4, 2, 2, "B-2", 0, 1, Cash("1.00"), true, Cash("0"), false}});
    MakeTable(Dir.path(), "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}},
              {{1, 3, "pack"}, {1, 0, "first"}, {1, 0, "second"}});
    MakeTable(Dir.path(), "entresource.DBF", {{"ID", ftInteger}, {"DESCRIPT", ftString, 20}}, {{5, "Pool"}});
    MakeTable(Dir.path(), "entdetail.DBF", {{"PLU", ftInteger}, {"RESOURCE", ftInteger}, {"TIMELIMIT", ftInteger}},
              {{1, 5, 60}});
    TItemSupplyLoader *supply = ItemSupplyLoader();
    supply->SetFolder(Dir.path());
    supply->StockPath = Dir.path();
    BarcodesLoader()->SetFolder(Dir.path());
    EntranceResourceLoader()->SetFolder(Dir.path());
    TProductInfo *product = ProductsList()->SeekProduct(1);
    ASSERT_NE(product, nullptr);

    UpdateItemSuply(1, 9);   // not loaded yet: nothing
    UpdateBarcodes(1);
    EXPECT_EQ(product->StockInfo, nullptr);

    supply->LoadData();
    BarcodesLoader()->LoadData();
    EntranceResourceLoader()->LoadData();
    EXPECT_TRUE(product->EntranceResourceList.empty());   // not a ticket product
    EXPECT_EQ(product->StockInfo->Barcode, "second");
    EXPECT_EQ(product->StockInfo->PackID, 0);

    UpdateItemSuply(1, 9);
    EXPECT_EQ(product->StockInfo->PackID, 9);
    EXPECT_TRUE(product->StockInfo->AltSuplier);
    TTable table;
    table.SetDatabaseName(Dir.path());
    table.SetTableName("rtItemSupply.DBF");
    table.Open();
    QList<int> packages;
    for (table.First(); !table.Eof(); table.Next())
        packages << table.Fields(IS_PACKAGE).AsInteger();
    table.Close();
    EXPECT_EQ(packages, (QList<int>{9, 4, 9, 0}));   // the rows of product 1 without package

    UpdateBarcodes(1);
    EXPECT_EQ(product->StockInfo->Barcode, "first");   // the first single-item row
    UpdateEntranceResource(1);                         // the single update does not ask for a ticket
    ASSERT_EQ(product->EntranceResourceList.size(), 1u);
    EXPECT_EQ(product->EntranceResourceList[0]->Name, "Pool");
    EXPECT_EQ(product->EntranceResourceList[0]->TimeLimit, 60);
    UpdateEntranceResource(1);
    EXPECT_EQ(product->EntranceResourceList.size(), 1u);

    // The single entrance update leaves the subscription fields as they were.
    MakeTable(Dir.path(), "entrance.DBF", {{"PLU", ftInteger}, {"ID", ftInteger}, {"SUBSCOUNT", ftInteger}}, {{1, 7, 10}});
    EntranceLoader()->SetFolder(Dir.path());
    EntranceLoader()->LoadData();
    ASSERT_NE(product->Entrance, nullptr);
    EXPECT_EQ(product->Entrance->Subscount, 10);
    product->Entrance->Subscount = 3;
    product->Entrance->ID = 0;
    UpdateEntrance(1);
    EXPECT_EQ(product->Entrance->ID, 7);
    EXPECT_EQ(product->Entrance->Subscount, 3);

    // All five in the background, as at start; the stock table is missing and stays unloaded.
    FreeSideTableLoaders();
    for (TSideTableLoader *loader : std::initializer_list<TSideTableLoader *>{
             ItemSupplyLoader(), BarcodesLoader(), StockInfoLoader(), EntranceLoader(), EntranceResourceLoader()})
        loader->SetFolder(Dir.path());
    ItemSupplyLoader()->StockPath = Dir.path();
    StartSideTableLoaders(ProductsList());
    for (TSideTableLoader *loader : std::initializer_list<TSideTableLoader *>{
             ItemSupplyLoader(), BarcodesLoader(), StockInfoLoader(), EntranceLoader(), EntranceResourceLoader()}) {
        loader->WaitLoaded();
        EXPECT_EQ(loader->Loaded(), loader != StockInfoLoader()) << loader->TableName().toStdString();
    }
    EXPECT_EQ(ProductsList()->SeekProduct(2)->EntranceResourceList.size(), 0u);   // no link of product 2
    EXPECT_EQ(ProductsList()->SeekProduct(2)->StockInfo->Vendor->ID, 2);
    EXPECT_TRUE(Boxes.isEmpty());

    FreeSideTableLoaders();
    DestroyProductsList();
}

TEST_F(ProductSideTablesTest, BarcodesTakeTheSingleItemCodeLastRowWins)
{
    MakeTable(Dir.path(), "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}},
              {{1, 0, "5412345000013"}, {1, 5, "5412345000099"}, {2, 0, "A"}, {2, 0, "B"}, {77, 0, "none"}});
    TBarcodesLoader loader;
    loader.SetFolder(Dir.path());
    loader.LoadData({}, &Products);
    EXPECT_EQ(Product(1).StockInfo->Barcode, "5412345000013");
    EXPECT_EQ(Product(2).StockInfo->Barcode, "B");
    EXPECT_EQ(Product(3).StockInfo, nullptr);
}

TEST_F(ProductSideTablesTest, StockFiguresByPositionTechnicalStockOnlyFrom45Fields)
{
    for (int fieldCount : {45, 44}) {
        const QString name = QStringLiteral("rtStockItem.DBF");
        QFile::remove(Dir.filePath(name));
        auto fields = PositionalFields(fieldCount, {{0, {"PLU", ftInteger}}, {43, {"N_COST", ftCurrency}}});
        QVariantList row(fieldCount);
        row[SI_PLU] = 1, row[SI_MINLEVEL] = 2, row[SI_MAXLEVEL] = 20, row[SI_WARLEVEL] = 4, row[SI_ORDLEVEL] = 5;
        row[SI_QTY] = 9, row[SI_ORDER] = 3, row[SI_RESERV] = 1, row[SI_COST] = Cash("1.2345");
        if (fieldCount > SI_TECHSTOC)
            row[SI_TECHSTOC] = 11;
        MakeTable(Dir.path(), name, fields, {row});
        Product(1).TechStock = -1;
        TStockInfoLoader loader;
        loader.SetFolder(Dir.path());
        loader.LoadData({}, &Products);
        const TProductInfo &p = Product(1);
        EXPECT_EQ(p.MinLevel, 2);
        EXPECT_EQ(p.MaxLevel, 20);
        EXPECT_EQ(p.WarnLevel, 4);
        EXPECT_EQ(p.OrdLevel, 5);
        EXPECT_EQ(p.Rest, 9);
        EXPECT_EQ(p.Order, 3);
        EXPECT_EQ(p.Reserv, 1);
        EXPECT_EQ(p.Cost, Money::Parse(u"1.2345"));
        EXPECT_EQ(p.TechStock, fieldCount == 45 ? 11 : -1) << fieldCount;
        EXPECT_EQ(p.GetBalance(), 11);

        // The batch form copies the same figures, except the technical stock.
        Product(1).Rest = 0;
        ASSERT_TRUE(loader.BeginUpdate());
        loader.Update(&Product(1));
        loader.Update(&Product(2));   // not in the table: unchanged
        loader.EndUpdate();
        EXPECT_EQ(Product(1).Rest, 9);
        EXPECT_EQ(Product(2).Rest, 0);
    }
}

TEST_F(ProductSideTablesTest, EntranceDefinitionsWithUnreadableTimesAsZero)
{
    MakeTable(Dir.path(), "entrance.DBF",
              {{"PLU", ftInteger}, {"ID", ftInteger}, {"USEFROMDAY", ftBoolean}, {"FROMDATE", ftDate},
               {"FROMTIME", ftString, 8}, {"UNTILTIME", ftString, 8}, {"VALIDVALUE", ftInteger},
               {"TICKETTYPE", ftString, 10}, {"RESETUNIT", ftInteger}, {"SUBSCOUNT", ftInteger}},
              {{4, 40, true, QDate(2026, 12, 24), "late", "17:30", 3, "DAY", 2, 10}, {999, 1}});
    TEntranceLoader loader;
    loader.SetFolder(Dir.path());
    loader.LoadData({}, &Products);
    const TEntrance *entrance = Product(4).Entrance.get();
    ASSERT_NE(entrance, nullptr);
    EXPECT_EQ(entrance->ID, 40);
    EXPECT_TRUE(entrance->UseFromDay);
    EXPECT_EQ(entrance->FromDate, double(DateToDayNumber(QDate(2026, 12, 24))));
    EXPECT_EQ(entrance->FromTime, 0);
    EXPECT_DOUBLE_EQ(entrance->UntilTime, 17.5 / 24);
    EXPECT_EQ(entrance->ForValue, 3);
    EXPECT_EQ(entrance->EntranceType, "DAY");
    EXPECT_EQ(entrance->ResetUnit, 2);
    EXPECT_EQ(entrance->Subscount, 10);
    EXPECT_EQ(Product(1).Entrance, nullptr);
}

TEST_F(ProductSideTablesTest, EntranceResourcesOnlyForTicketProductsUnknownResourceStaysEmpty)
{
    MakeTable(Dir.path(), "entresource.DBF",
              {{"ID", ftInteger}, {"DESCRIPT", ftString, 20}, {"TIMECONTR", ftBoolean}, {"PRICE", ftCurrency},
               {"FORVALUE", ftInteger}},
              {{5, "Pool", true, Cash("4.50"), 2}, {6, "Sauna", false, Cash("8.00"), 1}});
    MakeTable(Dir.path(), "entdetail.DBF",
              {{"PLU", ftInteger}, {"RESOURCE", ftInteger}, {"ENTRANCE", ftInteger}, {"TIMELIMIT", ftInteger},
               {"LIMITTYPE", ftInteger}},
              {{4, 5, 1, 90, 2}, {4, 42, 1, 0, 0}, {1, 6, 1, 30, 1}});
    TEntranceResourceLoader loader;
    loader.SetFolder(Dir.path());
    loader.LoadData({}, &Products);
    const auto &list = Product(4).EntranceResourceList;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->ID, 5);
    EXPECT_EQ(list[0]->Name, "Pool");
    EXPECT_TRUE(list[0]->TimeControl);
    EXPECT_EQ(list[0]->Price, Money::Parse(u"4.50"));
    EXPECT_EQ(list[0]->TimeLimit, 90);
    EXPECT_EQ(list[0]->LimitType, 2);
    EXPECT_EQ(list[1]->ID, 0);   // resource 42 is unknown: an empty entry
    EXPECT_EQ(list[1]->Entrance, 0);
    EXPECT_TRUE(Product(1).EntranceResourceList.empty());   // not a ticket product

    loader.LoadData({}, &Products);   // a second full pass makes the lists anew
    EXPECT_EQ(Product(4).EntranceResourceList.size(), 2u);

    TTable resources;
    resources.SetDatabaseName(Dir.path());
    resources.SetTableName("entresource.DBF");
    EXPECT_EQ(loader.GetEntranceResource(6, resources)->Name, "Sauna");
    EXPECT_EQ(loader.GetEntranceResource(7, resources), nullptr);
}

TEST_F(ProductSideTablesTest, ProgressReportsAtMostAHundredSteps)
{
    struct Case { int Records; int Max; int Steps; };
    for (const Case c : {Case{100, 100, 100}, Case{250, 100, 83}, Case{7, 7, 7}}) {
        std::vector<QVariantList> rows;
        for (int i = 0; i < c.Records; ++i)
            rows.push_back({1, 0, QStringLiteral("%1").arg(i)});
        QFile::remove(Dir.filePath("rtBarcode.DBF"));
        MakeTable(Dir.path(), "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}}, rows);
        TBarcodesLoader loader;
        loader.SetFolder(Dir.path());
        QList<std::pair<int, int>> calls;
        loader.LoadData([&calls](int max, int value) { calls.append({max, value}); }, &Products);
        ASSERT_FALSE(calls.isEmpty());
        EXPECT_EQ(calls.first(), std::make_pair(c.Max, 0)) << c.Records;
        EXPECT_EQ(calls.size() - 1, c.Steps) << c.Records;
        EXPECT_EQ(calls.last(), std::make_pair(0, c.Steps)) << c.Records;
    }
}

TEST_F(ProductSideTablesTest, BackgroundLoadWaitsForTheProductsAndAttachesOnTheMainThread)
{
    MakeTable(Dir.path(), "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}},
              {{1, 0, "111"}, {3, 0, "333"}});
    Products.SetLoaded(false);   // the products are still loading
    TBarcodesLoader waited, queued;
    waited.SetFolder(Dir.path());
    queued.SetFolder(Dir.path());
    waited.StartLoad(&Products);
    queued.StartLoad(&Products);
    EXPECT_FALSE(waited.Loaded());
    Products.SetLoaded(true);
    waited.LoadData();     // a page that needs the data waits for the running pass
    EXPECT_TRUE(waited.Loaded());
    EXPECT_EQ(Product(3).StockInfo->Barcode, "333");
    // Without a waiting reader the rows arrive through the event loop.
    Product(3).StockInfo->Barcode.clear();
    EXPECT_TRUE(QTest::qWaitFor([&queued] { return queued.Loaded(); }, 5000));
    EXPECT_EQ(Product(3).StockInfo->Barcode, "333");
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(ProductSideTablesTest, AWaitedBackgroundPassReportsItsProgress)
{
    std::vector<QVariantList> rows;
    for (int i = 0; i < 250; ++i)
        rows.push_back({1 + i % 3, 0, QStringLiteral("%1").arg(i)});
    MakeTable(Dir.path(), "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}}, rows);
    // The pass reads the table, then waits for the products: it can not end before the waiter
    // heard its first report, which lets the products finish.
    Products.SetLoaded(false);
    TBarcodesLoader loader;
    loader.SetFolder(Dir.path());
    loader.StartLoad(&Products);
    QList<std::pair<int, int>> calls;
    loader.LoadData([this, &calls](int max, int value) {
        calls.append({max, value});
        Products.SetLoaded(true);
    }, &Products);
    EXPECT_TRUE(loader.Loaded());
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first(), std::make_pair(100, 0));   // the maximum first, then positions
    for (qsizetype i = 1; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].first, 0);
    EXPECT_EQ(Product(2).StockInfo->Barcode, "247");   // the last row of the product
}

// A missing or unreadable table leaves the loader unloaded (its waiters released), so the next
// reader tries again; an unreadable one is logged and, in an interactive run only, shown.
TEST_F(ProductSideTablesTest, MissingOrUnreadableTableLeavesTheLoaderUnloadedForTheNextTry)
{
    TestSupport::LogCapture log;
    TStockInfoLoader missing;
    missing.SetFolder(Dir.path());
    missing.StartLoad(&Products);
    missing.WaitLoaded();
    EXPECT_FALSE(missing.Loaded());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Boxes.isEmpty());

    QFile broken(Dir.filePath("rtStockItem.DBF"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a table");
    broken.close();
    TStockInfoLoader background, direct;
    background.SetFolder(Dir.path());
    direct.SetFolder(Dir.path());
    background.StartLoad(&Products);
    background.WaitLoaded();
    EXPECT_FALSE(background.Loaded());
    direct.LoadData({}, &Products);
    EXPECT_FALSE(direct.Loaded());
    QCoreApplication::processEvents();
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(log.Text().contains("Stock figures could not be loaded")) << log.Text().toStdString();
    EXPECT_EQ(Product(1).Rest, 0);

    // A batch run has nobody to answer a box: the log only.
    MessageBoxes::SetBatchRun(true);
    direct.LoadData({}, &Products);
    background.StartLoad(&Products);
    background.WaitLoaded();
    QCoreApplication::processEvents();
    MessageBoxes::SetBatchRun(false);
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_EQ(log.Text().count("Stock figures could not be loaded"), 4);

    // Once the table is there, the next try loads it.
    ASSERT_TRUE(QFile::remove(Dir.filePath("rtStockItem.DBF")));
    auto fields = PositionalFields(44, {{0, {"PLU", ftInteger}}, {39, {"N_QTY", ftInteger}}});
    QVariantList row(44);
    row[0] = 1;
    row[39] = 12;
    MakeTable(Dir.path(), "rtStockItem.DBF", fields, {row});
    missing.LoadData({}, &Products);
    EXPECT_TRUE(missing.Loaded());
    EXPECT_EQ(Product(1).Rest, 12);
}

// A reader waiting for a list wakes when the loader ends, not at its next look.
TEST(ListLoaderWait, AWaiterWakesWhenTheLoaderEnds)
{
    std::atomic<bool> loaded{false}, woken{false};
    std::atomic<int> looks{0};
    std::thread waiter([&] {
        WaitForLoaded([&] { ++looks; return loaded.load(); }, nullptr, 600'000);
        woken = true;
    });
    // The second look is taken under the lock the loader's notice needs: the notice can not pass
    // the waiter by.
    ASSERT_TRUE(QTest::qWaitFor([&looks] { return looks >= 2; }, 10000));
    TListLoader loader(QStringLiteral("Test list"), [](TSession &, const std::atomic<bool> &) {}, [&loaded] { loaded = true; });
    loader.start();
    EXPECT_TRUE(QTest::qWaitFor([&woken] { return woken.load(); }, 10000));
    loader.wait();
    NotifyLoadedChanged();   // releases the waiter should the loader's notice have gone astray
    waiter.join();
}

} // namespace
