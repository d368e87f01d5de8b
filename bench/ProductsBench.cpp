#include "foundation/Money.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/ProductsList.h"
#include "tools/demo/DemoProducts.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A product table of `count` products in a folder that lives as long as the process.
const QString &ProductFolder(int count)
{
    static std::unique_ptr<QTemporaryDir> dir;
    static int written = 0;
    static QString path;
    if (written != count) {
        dir = std::make_unique<QTemporaryDir>();
        path = dir->path();
        TTable table;
        table.SetDatabaseName(path);
        table.SetTableName(QStringLiteral("PRODUCT.DBF"));
        CreateDemoProductTable(table);
        table.Open();
        for (int plu = 1; plu <= count; ++plu)
            AppendDemoProduct(table, plu, 1 + plu % 40, QStringLiteral("Product %1").arg(plu),
                              Money::FromRaw(10000 + plu % 5000 * 100), 6);
        table.Close();
        written = count;
    }
    return path;
}

} // namespace

// Reading the product table into a list with its number index, as the loader thread does.
static void BM_ProductsRead(benchmark::State &state)
{
    const QString &folder = ProductFolder(int(state.range(0)));
    for (auto _ : state) {
        TProductsList list;
        TNormalProductReader reader(folder, TSession::Default());
        reader.Execute(list);
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(BM_ProductsRead)->Arg(50000)->Unit(benchmark::kMillisecond);

static void BM_ProductSeek(benchmark::State &state)
{
    const QString &folder = ProductFolder(50000);
    CreateProductsList(folder);
    TProductsList *list = ProductsList();
    int plu = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list->SeekProduct(plu));
        plu = (plu + 7919) % 50000 + 1;
    }
    DestroyProductsList();
}
BENCHMARK(BM_ProductSeek);

BENCHMARK_MAIN();
