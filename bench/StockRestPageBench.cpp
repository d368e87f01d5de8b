#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/StockProducts.h"
#include "purchasing/stock/StockRestForm.h"
#include "tools/demo/DemoSideTables.h"

#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

namespace {

constexpr int ProductCount = 50'000;
constexpr int LocationCount = 20;

// 50,000 stock products on hand at each of 20 locations (four top locations with four below
// each): a StocksRest.DB of 1,000,000 rows with places and some differences; made once.
struct TStockRestData {
    TStockRestData()
    {
        const QString folder = Dir.path();
        WriteDemoProductsAtScale(folder, ProductCount, 0);
        CreateProductsList(folder, TProductStation());
        for (int i = 0; i < ProductsList()->Count(); ++i)
            ProductsList()->Items(i)->StockProduct = true;
        CreateStocksTable(folder);
        TTable stocks;
        stocks.SetDatabaseName(folder);
        stocks.SetTableName(QStringLiteral("Stocks.DB"));
        stocks.Open();
        for (int id = 1; id <= LocationCount; ++id) {
            stocks.Append();
            stocks.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Location %1").arg(id));
            stocks.FieldByName(QStringLiteral("Parent")).SetAsInteger(id <= 4 ? 0 : (id - 5) / 4 + 1);
            stocks.Post();
        }
        TTable rest;
        rest.SetDatabaseName(folder);
        rest.SetTableName(StockRestTableName());
        rest.FieldDefs().Add(QStringLiteral("StockID"), ftInteger);
        rest.FieldDefs().Add(QStringLiteral("ItemID"), ftInteger);
        rest.FieldDefs().Add(QStringLiteral("Value"), ftInteger);
        rest.FieldDefs().Add(QStringLiteral("TECHSTOCK"), ftInteger);
        rest.FieldDefs().Add(QStringLiteral("Location"), ftString, 20);
        rest.FieldDefs().Add(QStringLiteral("Difference"), ftInteger);
        rest.CreateTable();
        rest.Open();
        rest.LockTable();
        for (int id = 1; id <= LocationCount; ++id)
            for (int i = 0; i < ProductsList()->Count(); ++i) {
                const int plu = ProductsList()->Items(i)->PLU();
                rest.Append();
                rest.Fields(0).SetAsInteger(id);
                rest.Fields(1).SetAsInteger(plu);
                rest.Fields(2).SetAsInteger(1 + (plu + id) % 40);
                rest.Fields(3).SetAsInteger(0);
                rest.Fields(4).SetAsString(QStringLiteral("Row %1").arg(plu % 30));
                rest.Fields(5).SetAsInteger(plu % 11 == 0 ? -1 : 0);
                rest.Post();
            }
        rest.UnlockTable();
        Data.DataPath = Data.StockPath = Data.RetailPath = folder + u'/';
        SetDravikData(&Data);
    }
    QTemporaryDir Dir;
    TDravikData Data;
};

TStockRestData &StockRestData()
{
    static TStockRestData data;
    return data;
}

void SelectLocation(TStockRestForm &page, int id)
{
    for (QTreeWidgetItemIterator it(page.StocksTree()); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == id)
            page.StocksTree()->setCurrentItem(*it);
}

} // namespace

// Opening the stock rest page: the stock rest read into the products' states, the location tree
// filled, the totals filtered, the grid with its three bands built and the first screen painted.
static void BM_StockRestPageOpen(benchmark::State &state)
{
    StockRestData();
    int rows = 0;
    for (auto _ : state) {
        TStockRestForm page;
        page.resize(1280, 760);
        benchmark::DoNotOptimize(page.grab());
        rows = page.Grid()->TreeView()->model()->rowCount();
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * ProductCount * LocationCount);
}
BENCHMARK(BM_StockRestPageOpen)->Unit(benchmark::kMillisecond);

// One refilter of the open page: another top location chosen, whose sums take its own and its
// four sub-locations' states.
static void BM_StockRestLocationRefilter(benchmark::State &state)
{
    StockRestData();
    TStockRestForm page;
    page.resize(1280, 760);
    bool odd = false;
    int rows = 0;
    for (auto _ : state) {
        SelectLocation(page, (odd = !odd) ? 1 : 2);   // the tree's selection refilters at once
        rows = page.Grid()->TreeView()->model()->rowCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_StockRestLocationRefilter)->Unit(benchmark::kMillisecond);
