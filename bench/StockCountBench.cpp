#include "core/DravikData.h"
#include "menus/StockRest.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"
#include "purchasing/stock/StockCount.h"
#include "purchasing/stock/StockCountDialogs.h"
#include "tools/demo/DemoSideTables.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

constexpr int ProductCount = 50'000;
constexpr int Location = 1;

void CreateTable(const QString &folder, const QString &name, const std::vector<std::pair<const char *, TFieldType>> &fields)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    for (const auto &[field, type] : fields)
        table.FieldDefs().Add(QString::fromLatin1(field), type, type == ftString ? 64 : 0);
    table.CreateTable();
}

// 50,000 products, each with a stock rest row at one location; an empty count header table.
struct TStockCountData {
    TStockCountData()
    {
        const QString folder = Dir.path() + u'/';
        WriteDemoProductsAtScale(folder, ProductCount, 0);
        CreateProductsList(folder, TProductStation());
        ProductsList();   // loaded
        CreateTable(folder, TStockRest::TableName(),
                    {{"StockID", ftInteger}, {"ItemID", ftInteger}, {"Value", ftInteger}, {"TECHSTOCK", ftInteger}, {"Difference", ftInteger}});
        TTable rest;
        rest.SetDatabaseName(folder);
        rest.SetTableName(TStockRest::TableName());
        rest.Open();
        for (int i = 0; i < ProductsList()->Count(); ++i) {
            rest.Append();
            rest.Fields(0).SetAsInteger(Location);
            rest.Fields(1).SetAsInteger(ProductsList()->Items(i)->PLU());
            rest.Fields(2).SetAsInteger(i % 40);
            rest.Fields(3).SetAsInteger(i % 40);
            rest.Fields(4).SetAsInteger(i % 7 == 0 ? -1 : 0);
            rest.Post();
        }
        rest.Close();
        CreateTable(folder, StockCount::HeaderTableName(),
                    {{"ID", ftInteger}, {"NAME", ftString}, {"STOCKID", ftInteger}, {"CKDATE", ftDate}, {"STATE", ftInteger}});
        Data.DataPath = Data.StockPath = Data.RetailPath = folder;
        SetDravikData(&Data);
        Folders = {folder, folder, folder};
    }
    QTemporaryDir Dir;
    TDravikData Data;
    StockCount::TFolders Folders;
};

TStockCountData &CountData()
{
    static TStockCountData data;
    return data;
}

} // namespace

// A new count of the location filled from its stock rest: costs read, header row and detail table written.
static void BM_StockCountCreate(benchmark::State &state)
{
    TStockCountData &data = CountData();
    for (auto _ : state) {
        const int id = StockCount::CreateCount(data.Folders, Location, QStringLiteral("bench"), StockCount::TFill::StockRest);
        state.PauseTiming();
        QFile::remove(QDir(data.Folders.Stock).filePath(StockCount::DetailTableName(id)));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ProductCount);
}
BENCHMARK(BM_StockCountCreate)->Unit(benchmark::kMillisecond)->Iterations(5);

// That count opened in the entry dialog: lines loaded and valued, the grid's first screen painted.
static void BM_StockCountEntryOpen(benchmark::State &state)
{
    TStockCountData &data = CountData();
    static const int id = StockCount::CreateCount(data.Folders, Location, QStringLiteral("open"), StockCount::TFill::StockRest);
    int rows = 0;
    for (auto _ : state) {
        TStockChecking dialog(nullptr, data.Folders);
        dialog.AskOnClose = false;
        dialog.LoadData(id);
        dialog.resize(1280, 760);
        benchmark::DoNotOptimize(dialog.grab());
        rows = dialog.Grid()->TreeView()->model()->rowCount();
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * ProductCount);
}
BENCHMARK(BM_StockCountEntryOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
