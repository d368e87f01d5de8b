#include "bench/BenchTables.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "products/PurchasePrices.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderAdvice.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderInfoLoader.h"
#include "purchasing/orders/OrderItem.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "purchasing/stock/StockList.h"

#include <QHash>

#include <benchmark/benchmark.h>

namespace {

// 50,000 products, each with a stock row, a barcode, a tray and a crate of its own (100,000
// packages, as a shop has them) and the conditions of one or two of 20 suppliers in one of them;
// and the empty order tables.
class TOrderBenchData {
public:
    TOrderBenchData()
    {
        Folder = BenchFolder(QStringLiteral("orders"));
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
        CreateKeyGenTable(Folder);
        Fill("PRODUCT.DBF", {{"N_PLU", ftInteger}, {"C_RECEPT", ftString}, {"CATEGORY", ftInteger}, {"ARTICLE", ftString}}, "N_PLU",
             [](TTable &table, int plu) {
                 table.Append();
                 table.Fields(0).SetAsInteger(plu);
                 table.Fields(1).SetAsString(QStringLiteral("Product %1").arg(plu));
                 table.Fields(2).SetAsInteger(1 + plu % 4);
                 table.Fields(3).SetAsString(QStringLiteral("A-%1").arg(plu));
                 table.Post();
             });
        Fill("rtStockItem.DBF", {{"PLU", ftInteger}, {"N_QTY", ftInteger}, {"N_ORDERED", ftInteger}, {"N_CL_ORDER", ftInteger},
                                 {"MINLEVEL", ftInteger}, {"MAXLEVEL", ftInteger}, {"ORDLEVEL", ftInteger}, {"VAT", ftInteger}},
             "PLU", [](TTable &table, int plu) {
                 table.Append();
                 const int values[] = {plu, plu % 30, 0, 0, 6, 48, 12, 1 + plu % 2};
                 for (int i = 0; i < 8; ++i)
                     table.Fields(i).SetAsInteger(values[i]);
                 table.Post();
             });
        Fill("rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString}}, "N_PLU",
             [](TTable &table, int plu) {
                 table.Append();
                 table.Fields(0).SetAsInteger(plu);
                 table.Fields(2).SetAsString(QStringLiteral("54%1").arg(plu, 11, 10, QLatin1Char('0')));
                 table.Post();
             });
        int conditionID = 0;
        Fill("rtItemSupply.DBF",
             {{"ID", ftInteger}, {"PLU", ftInteger}, {"VENDOR_ID", ftInteger}, {"DESCRIPT", ftString}, {"ARTICUL", ftString},
              {"PACKAGE_ID", ftInteger}, {"PACK_QTY", ftInteger}, {"PRICE", ftCurrency}, {"PREFFERED", ftBoolean}},
             "PLU", [&conditionID](TTable &table, int plu) {
                 for (int second = 0; second < (plu % 3 == 0 ? 2 : 1); ++second) {
                     table.Append();
                     table.Fields(0).SetAsInteger(++conditionID);
                     table.Fields(1).SetAsInteger(plu);
                     table.Fields(2).SetAsInteger(1 + (plu + second) % 20);
                     table.Fields(4).SetAsString(QStringLiteral("S-%1-%2").arg(plu).arg(second));
                     table.Fields(5).SetAsInteger(2 * plu - 1 + second);
                     table.Fields(6).SetAsInteger(second ? 12 : 6);
                     table.Fields(7).SetAsCurrencyRaw(Money::FromInt(2 + plu % 40).Raw());
                     table.Fields(8).SetAsBoolean(second == 0);
                     table.Post();
                 }
             });
        Fill("CATEGORY.DBF", {{"ID", ftInteger}, {"DESCRIPT", ftString}}, "ID", nullptr);
        Fill("rtProdPack.DBF", {{"ID", ftInteger}, {"PACKAGEID", ftInteger}, {"LEVEL", ftInteger}, {"PLU", ftInteger},
                                {"NAME", ftString}, {"QTY", ftInteger}, {"ITEMS_QTY", ftInteger}, {"CONTAIN_ID", ftInteger},
                                {"WIDTH", ftFloat}, {"HEIGHT", ftFloat}, {"DEPTH", ftFloat}, {"WEIGHT", ftFloat}},
             nullptr, [](TTable &table, int plu) {
                 for (int crate = 0; crate < 2; ++crate) {
                     table.Append();
                     table.Fields(0).SetAsInteger(2 * plu - 1 + crate);
                     table.Fields(3).SetAsInteger(plu);
                     table.Fields(4).SetAsString(crate ? QStringLiteral("Crate") : QStringLiteral("Tray"));
                     table.Fields(5).SetAsInteger(1);
                     table.Fields(6).SetAsInteger(crate ? 12 : 6);
                     table.Post();
                 }
             });
        TTable vendors;
        vendors.SetDatabaseName(Folder);
        vendors.SetTableName(QStringLiteral("Vendors.DB"));
        vendors.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        vendors.FieldDefs().Add(QStringLiteral("Vendor Name"), ftString, 30);
        vendors.CreateTable();
        vendors.Open();
        for (int id = 1; id <= 20; ++id) {
            vendors.Append();
            vendors.Fields(0).SetAsInteger(id);
            vendors.Fields(1).SetAsString(QStringLiteral("Supplier %1").arg(id));
            vendors.Post();
        }
        vendors.Close();
        CreateOrderTables(Folder);
    }

    TOrderSetup Setup() const
    {
        TOrderSetup setup;
        setup.DataPath = setup.RetailPath = setup.StockPath = Folder;
        setup.StationID = 1;
        setup.OrderPrefix = QStringLiteral("B");
        setup.VatRate = [](int vatID) { return vatID == 1 ? Money::Parse(u"0.06") : Money::Parse(u"0.21"); };
        return setup;
    }

    static constexpr int Products = 50'000;
    QString Folder;

private:
    void Fill(const char *name, std::initializer_list<std::pair<const char *, TFieldType>> fields, const char *index,
              const std::function<void(TTable &, int)> &row)
    {
        TTable table;
        table.SetDatabaseName(Folder);
        table.SetTableName(QString::fromLatin1(name));
        for (const auto &[field, type] : fields)
            table.FieldDefs().Add(QString::fromLatin1(field), type, type == ftString ? 30 : 0);
        if (index)
            table.IndexDefs().Add(QString::fromLatin1(index), QString::fromLatin1(index));
        table.CreateTable();
        if (!row)
            return;
        table.Open();
        table.LockTable();
        for (int plu = 1; plu <= Products; ++plu)
            row(table, plu);
        table.UnlockTable();
    }
};

// An order of 2,000 lines spread over the 50,000 products, saved over its own rows and loaded
// again by another user of the tables.
TOrderBenchData &OrderBenchData()
{
    static TOrderBenchData data;
    return data;
}

void BM_OrderSaveAndLoad(benchmark::State &state)
{
    TOrderBenchData &data = OrderBenchData();
    TOrderData writer(data.Setup()), reader(data.Setup());
    writer.Order().SetUser(&SilentOrderUser());
    reader.Order().SetUser(&SilentOrderUser());
    TOrder &order = writer.Order();
    for (int i = 0; i < state.range(0); ++i) {
        TedOrderItem *line = nullptr;
        if (order.AddItem(1 + i * 25, 0, false, &line) && line)
            line->Qty = 1 + i % 5;
    }
    int id = order.SaveOrder(true, false, false, false);
    for (auto _ : state) {
        id = order.SaveOrder(true, false, false, false);
        benchmark::DoNotOptimize(reader.Order().LoadOrder(id));
    }
    if (reader.Order().Count() != order.Count())
        state.SkipWithError("the order did not load whole");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OrderSaveAndLoad)->Arg(2'000)->Unit(benchmark::kMillisecond);

// A year of a busy shop's orders over `products` products: for 50,000 products 5,000 orders (about
// 14 a day, every state) of 20 lines each, 100,000 lines, half of them for 1,000 products ordered
// every week; a bigger shop has as many more orders and lines as products.
QString YearOfOrdersFolder(int products = 50'000)
{
    static QHash<int, QString> folders;
    if (const auto found = folders.constFind(products); found != folders.cend())
        return *found;
    const QString path = BenchFolder(QStringLiteral("order-history-%1").arg(products));
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    CreateOrderTables(path);
    const QDate today = QDate::currentDate();
    TTable orders, lines;
    for (TTable *table : {&orders, &lines}) {
        table->SetDatabaseName(path);
        table->SetTableName(QString::fromLatin1(table == &orders ? "rtOrders.DBF" : "rtOrdDetls.DBF"));
        table->Open();
        table->LockTable();
    }
    const int orderCount = products / 10;
    int lineID = 0;
    for (int id = 1; id <= orderCount; ++id) {
        orders.Append();
        orders.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        orders.FieldByName(QStringLiteral("ORDERDATE")).SetAsDate(today.addDays(-1 - (qint64(id) * 364) / orderCount));
        orders.FieldByName(QStringLiteral("STATE")).SetAsInteger(id % 4);
        orders.Post();
        for (int i = 0; i < 20; ++i) {
            lines.Append();
            lines.FieldByName(QStringLiteral("ID")).SetAsInteger(++lineID);
            lines.FieldByName(QStringLiteral("ORDERID")).SetAsInteger(id);
            lines.FieldByName(QStringLiteral("PLU"))
                .SetAsInteger(lineID % 2 == 0 ? 1 + (lineID / 2) % 1'000 : 1 + int((qint64(lineID) * 7919) % products));
            lines.FieldByName(QStringLiteral("ITEMSQTY")).SetAsInteger(6 + lineID % 30);
            lines.FieldByName(QStringLiteral("SRCMENU")).SetAsInteger(lineID % 5 == 0 ? 2 : 0);
            lines.Post();
        }
    }
    orders.UnlockTable();
    lines.UnlockTable();
    folders.insert(products, path);
    return path;
}

// 52 weeks of history of that year loaded into the products, as the stock seek dialog waits for it
// (goal: under 500 ms for 50,000 products); the argument is the number of products.
void BM_OrderHistory52Weeks(benchmark::State &state)
{
    const int productCount = int(state.range(0));
    const QString folder = YearOfOrdersFolder(productCount);
    std::vector<std::unique_ptr<TProductInfo>> products;
    QHash<int, TProductInfo *> byPLU;
    for (int plu = 1; plu <= productCount; ++plu) {
        products.push_back(std::make_unique<TProductInfo>());
        products.back()->SetID(plu);
        byPLU.insert(plu, products.back().get());
    }
    int withHistory = 0;
    for (auto _ : state) {
        TOrderInfoLoader loader(folder, [&byPLU](int plu) { return byPLU.value(plu); });
        loader.LoadData(52);
        withHistory = 0;
        for (const auto &product : products)
            withHistory += product->History > 0;
    }
    if (withHistory == 0)
        state.SkipWithError("no product got a history");
    state.counters["products with history"] = withHistory;
}
BENCHMARK(BM_OrderHistory52Weeks)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// Answers every question of the advice with Yes; the stock-level log is not shown anyway.
class TBenchAdviceUser final : public IOrderAdviceUser {
public:
    bool AskClearLines(const QString &) override { return true; }
    TAnswer AskCreateCondition(const QString &) override { return YesToAll; }
    bool AskAddQuantity(const QString &) override { return true; }
    void Warn(const QString &) override {}
};

// The order wizard's advice from "Next" until the order holds its lines: over the 50,000 products
// of the order tables above, with 52 weeks of history of the year of orders, the menu advice of two
// weeks (600 products, as the menu order data gives them) and 2,000 stock limits of the bar, into
// an empty order (goal: under 2 s).
void BM_OrderWizardAdvice(benchmark::State &state)
{
    TOrderBenchData &data = OrderBenchData();
    static TProductsList products;
    static std::vector<std::unique_ptr<TSupplierInfo>> suppliers;
    static std::vector<std::unique_ptr<TProductInfo>> menuRecords;
    if (products.Count() == 0) {
        for (int id = 1; id <= 20; ++id) {
            suppliers.push_back(std::make_unique<TSupplierInfo>());
            suppliers.back()->ID = id;
        }
        for (int plu = 1; plu <= TOrderBenchData::Products; ++plu) {
            auto item = products.CreateItem();
            auto *product = static_cast<TProductInfo *>(item.get());
            product->SetID(plu);
            product->LongName = QStringLiteral("Product %1").arg(plu);
            product->Category = 1 + plu % 4;
            product->StockProduct = true;
            product->Rest = plu % 30;
            product->MaxLevel = 48;
            product->OrdLevel = 12;
            TStockInfo &info = product->EnsureStockInfo();
            info.AddSupplier(suppliers[size_t(plu % 20)].get());
            if (plu % 3 == 0)
                info.AddSupplier(suppliers[size_t((plu + 1) % 20)].get());
            info.Barcode = QStringLiteral("54%1").arg(plu, 11, 10, QLatin1Char('0'));
            products.Add(std::move(item));
        }
        TOrderInfoLoader history(YearOfOrdersFolder(), [](int plu) { return products.SeekProduct(plu); });
        history.LoadData(52);
        for (int i = 0; i < 600; ++i) {
            menuRecords.push_back(std::make_unique<TProductInfo>());
            menuRecords.back()->SetID(1 + (7 + i * 83) % TOrderBenchData::Products);
            menuRecords.back()->ToOrder = 10 + i % 40;
        }

        // The store (1) and the bar (2, of stock kind 5) with 2,000 limits of that kind, half of
        // them partly on hand in the bar.
        CreateStocksTable(data.Folder);
        TTable stocks;
        stocks.SetDatabaseName(data.Folder);
        stocks.SetTableName(QStringLiteral("Stocks.DB"));
        stocks.Open();
        for (const auto &[name, kind] : {std::pair{"Store", 0}, std::pair{"Bar", 5}}) {
            stocks.Append();
            stocks.FieldByName(QStringLiteral("Name")).SetAsString(QString::fromLatin1(name));
            stocks.FieldByName(QStringLiteral("StockType")).SetAsInteger(kind);
            stocks.Post();
        }
        stocks.Close();
        CreateMissingLevelTables(data.Folder);
        TTable limits, rest;
        limits.SetDatabaseName(data.Folder);
        limits.SetTableName(QStringLiteral("rtStockLimits.DBF"));
        limits.Open();
        rest.SetDatabaseName(data.Folder);
        rest.SetTableName(QStringLiteral("StocksRest.DB"));
        rest.FieldDefs().Add(QStringLiteral("StockID"), ftInteger);
        rest.FieldDefs().Add(QStringLiteral("ItemID"), ftInteger);
        rest.FieldDefs().Add(QStringLiteral("Value"), ftInteger);
        rest.CreateTable();
        rest.Open();
        for (int i = 0; i < 2'000; ++i) {
            const int plu = 1 + i * 25;
            limits.Append();
            limits.FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
            limits.FieldByName(QStringLiteral("LEVEL_ID")).SetAsInteger(5);
            limits.FieldByName(QStringLiteral("MAX_QTY")).SetAsInteger(24);
            limits.Post();
            if (i % 2 == 0) {
                rest.Append();
                rest.Fields(0).SetAsInteger(2);
                rest.Fields(1).SetAsInteger(plu);
                rest.Fields(2).SetAsInteger(i % 30);
                rest.Post();
            }
        }
    }
    TOrderData orderData(data.Setup());
    orderData.Order().SetUser(&SilentOrderUser());
    TBenchAdviceUser user;
    TOrderAdviceSettings settings;
    settings.OrderPackagePortion = 0.25;
    settings.DefaultTransSrc = 1;
    settings.DefaultTransDst = 2;
    TOrderAdvice advice(orderData, products, settings, user);
    advice.Controls.UseHistory = true;
    advice.Controls.UseStockLevels = true;
    advice.Controls.DeliveryDate = QDate::currentDate().addDays(1);
    const QList<TProductInfo *> menu = [] {
        QList<TProductInfo *> list;
        for (const auto &record : menuRecords)
            list << record.get();
        return list;
    }();
    int lines = 0, packages = 0;
    for (auto _ : state) {
        orderData.Order().Reset();
        advice.AddList(menu, QStringLiteral("M"), false, true);
        advice.Run();
        lines = orderData.Order().Count();
        packages = orderData.Order().OrderedItems();
    }
    if (lines == 0 || advice.StockLevelLog().size() > 0)
        state.SkipWithError("the advice did not fill the order as expected");
    state.counters["lines"] = lines;
    state.counters["packages"] = packages;
}
BENCHMARK(BM_OrderWizardAdvice)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
