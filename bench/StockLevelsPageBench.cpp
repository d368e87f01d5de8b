#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"
#include "purchasing/stock/StockLevels.h"
#include "purchasing/stock/StockLevelsForm.h"
#include "purchasing/stock/StockList.h"
#include "tools/demo/DemoSideTables.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

constexpr int ProductCount = 50'000;
constexpr int LevelCount = 4;

// 50,000 stock products, all under level control, with limits on four levels; made once.
struct TStockLevelsData {
    TStockLevelsData()
    {
        const QString folder = Dir.path();
        WriteDemoProductsAtScale(folder, ProductCount, 0);
        CreateProductsList(folder, TProductStation());
        ProductsList();   // loaded
        TTable control;
        control.SetDatabaseName(folder);
        control.SetTableName(QStringLiteral("rtStockItem.DBF"));
        if (control.Exists())
            QFile::remove(QDir(folder).filePath(QStringLiteral("rtStockItem.DBF")));
        control.FieldDefs().Add(QStringLiteral("PLU"), ftInteger);
        control.FieldDefs().Add(QStringLiteral("TEMPCONTR"), ftBoolean);
        control.IndexDefs().Add(QStringLiteral("PLU"), QStringLiteral("PLU"));
        control.CreateTable();
        control.Open();
        CreateMissingLevelTables(folder);
        TLevelNameList levels(folder);
        for (int level = 1; level <= LevelCount; ++level)
            levels.CreateLevel(QStringLiteral("Level %1").arg(level));
        TTable limits;
        limits.SetDatabaseName(folder);
        limits.SetTableName(QStringLiteral("rtStockLimits.DBF"));
        limits.Open();
        for (int i = 0; i < ProductsList()->Count(); ++i) {
            TProductInfo *product = ProductsList()->Items(i);
            product->StockProduct = true;
            control.Append();
            control.FieldByName(QStringLiteral("PLU")).SetAsInteger(product->PLU());
            control.FieldByName(QStringLiteral("TEMPCONTR")).SetAsBoolean(true);
            control.Post();
            for (int level = 1; level <= LevelCount; ++level) {
                limits.Append();
                limits.FieldByName(QStringLiteral("PLU")).SetAsInteger(product->PLU());
                limits.FieldByName(QStringLiteral("LEVEL_ID")).SetAsInteger(level);
                limits.FieldByName(QStringLiteral("MIN_QTY")).SetAsInteger(level * 2);
                limits.FieldByName(QStringLiteral("MAX_QTY")).SetAsInteger(level * 10);
                limits.Post();
            }
        }
        Data.DataPath = Data.StockPath = Data.RetailPath = folder + u'/';
        SetDravikData(&Data);
    }
    QTemporaryDir Dir;
    TDravikData Data;
};

TStockLevelsData &StockLevelsData()
{
    static TStockLevelsData data;
    return data;
}

} // namespace

// Opening the stock levels page: products and limits read, the grid with its bands built and the
// first screen painted.
static void BM_StockLevelsPageOpen(benchmark::State &state)
{
    StockLevelsData();
    int rows = 0;
    for (auto _ : state) {
        TStockLevelsForm page;
        page.resize(1280, 760);
        benchmark::DoNotOptimize(page.grab());
        rows = page.Grid()->TreeView()->model()->rowCount();
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * ProductCount);
}
BENCHMARK(BM_StockLevelsPageOpen)->Unit(benchmark::kMillisecond);

// One name-mask refilter of the open page, alternating between two masks.
static void BM_StockLevelsNameRefilter(benchmark::State &state)
{
    StockLevelsData();
    TStockLevelsForm page;
    page.resize(1280, 760);
    bool odd = false;
    int rows = 0;
    for (auto _ : state) {
        page.NameEdit()->setText((odd = !odd) ? QStringLiteral("*1*") : QStringLiteral("Product *7?"));
        page.RefreshGrid();
        rows = page.Grid()->TreeView()->model()->rowCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_StockLevelsNameRefilter)->Unit(benchmark::kMillisecond);
