#include "core/DravikData.h"
#include "products/LocationPrices.h"
#include "products/ProductsList.h"
#include "products/dmConceptsU.h"
#include "tools/demo/DemoConceptPrices.h"
#include "tools/demo/DemoSideTables.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int ProductCount = 50000;

// 50,000 products with the concept and location tables of the demo at scale, and a data module
// with concepts in use over them; made once.
struct TPriceFolder {
    TPriceFolder()
    {
        WriteDemoProductsAtScale(Dir.path(), ProductCount, 0);
        WriteDemoConceptPricesAtScale(Dir.path(), ProductCount, QDate::currentDate());
        Data.DataPath = Dir.path() + u'/';
        Data.DefaultConceptId = 1;
        SetDravikData(&Data);
        CreateProductsList(Dir.path(), TProductStation());
        ProductsList();   // loaded
    }
    QTemporaryDir Dir;
    TDravikData Data;
};

TPriceFolder &PriceFolder()
{
    static TPriceFolder folder;
    return folder;
}

Money SumOfPrices()
{
    TProductsList &list = *ProductsList();
    TLocationPriceProvider &provider = *LocationPriceProvider();
    const QDate today = QDate::currentDate();
    Money sum;
    for (int i = 0; i < list.Count(); ++i)
        sum = sum + provider.GetPrice(*list.Items(i), 1, today, 2, 2);
    return sum;
}

} // namespace

// The location price of every product at one level, concept, business unit and day, the two
// tables read first.
static void BM_LocationPricesCold(benchmark::State &state)
{
    PriceFolder();
    for (auto _ : state) {
        FreeDmConcepts();
        benchmark::DoNotOptimize(SumOfPrices());
    }
    state.SetItemsProcessed(state.iterations() * ProductCount);
}
BENCHMARK(BM_LocationPricesCold)->Unit(benchmark::kMillisecond);

// The same from the caches.
static void BM_LocationPricesCached(benchmark::State &state)
{
    PriceFolder();
    SumOfPrices();
    for (auto _ : state)
        benchmark::DoNotOptimize(SumOfPrices());
    state.SetItemsProcessed(state.iterations() * ProductCount);
}
BENCHMARK(BM_LocationPricesCached)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeDmConcepts();
    DestroyProductsList();
    SetDravikData(nullptr);
    return 0;
}
