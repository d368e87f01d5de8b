#include "foundation/Money.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "core/DataFilters.h"
#include "core/PosList.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "products/GroupsList.h"
#include "products/ProductFilter.h"
#include "products/LocationProductReader.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "tools/demo/DemoProducts.h"
#include "tools/demo/DemoSideTables.h"

#include <QCoreApplication>
#include <QEventLoop>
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
        // Every product with supplier conditions (a fifth with a second supplier), a barcode and
        // stock figures; 500 admission products with their resources.
        WriteDemoProductsAtScale(path, count, 500);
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

// The same products read by a location: a location price for every third product, and every
// tenth product made with the two products after it.
static void BM_LocationProductsRead(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString &folder = ProductFolder(count);
    static QString written;
    if (written != folder) {
        TTable prices;
        prices.SetDatabaseName(folder);
        prices.SetTableName(QStringLiteral("PRODUCTPRICE.DBF"));
        DefineProductPriceFields(prices.FieldDefs());
        prices.CreateTable();
        prices.Open();
        for (int plu = 3; plu <= count; plu += 3) {
            prices.Append();
            prices.Fields(PRP_PLU).SetAsInteger(plu);
            prices.Fields(PRP_CONCEPTID).SetAsInteger(2);
            prices.Fields(PRP_PRICE1).SetAsCurrencyRaw(Money::FromInt(2).Raw());
            prices.Post();
        }
        TTable ingredients;
        ingredients.SetDatabaseName(folder);
        ingredients.SetTableName(QStringLiteral("rtIngredients.DBF"));
        DefineIngredientFields(ingredients.FieldDefs());
        ingredients.CreateTable();
        ingredients.Open();
        for (int plu = 10; plu + 2 <= count; plu += 10)
            for (int ingredient : {plu + 1, plu + 2}) {
                ingredients.Append();
                ingredients.Fields(1).SetAsInteger(plu);
                ingredients.Fields(2).SetAsInteger(ingredient);
                ingredients.Post();
            }
        written = folder;
    }
    TProductStation station;
    station.UseConcepts = true;
    station.ConceptID = 2;
    station.UnitConcepts = {2};
    station.MaxConceptId = 2;
    station.RetailPath = folder;
    for (auto _ : state) {
        TProductsList list;
        TLocationProductReader reader(folder, TSession::Default(), station);
        reader.Execute(list);
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(BM_LocationProductsRead)->Arg(50000)->Unit(benchmark::kMillisecond);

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

// From the start of the product loader to the loaded flags of the product list and of all five
// side tables, in the background, the main thread turning its event loop as the program does:
// asleep until an event comes (the loaders' queued calls), so that it takes no core from them.
static void BM_ProductsWithSideTablesLoaded(benchmark::State &state)
{
    const QString &folder = ProductFolder(int(state.range(0)));
    for (auto _ : state) {
        // The shared loaders on the bench's folder (the program takes its data module's folders).
        TSideTableLoader *loaders[] = {ItemSupplyLoader(), BarcodesLoader(), StockInfoLoader(), EntranceLoader(),
                                       EntranceResourceLoader()};
        for (TSideTableLoader *loader : loaders)
            loader->SetFolder(folder);
        ItemSupplyLoader()->StockPath = folder;
        CreateProductsList(folder);
        TProductsList *products = LoadingProductsList();
        StartSideTableLoaders(products);
        auto loaded = [&] {
            for (TSideTableLoader *loader : loaders)
                if (!loader->Loaded())
                    return false;
            return products->Loaded();
        };
        while (!loaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        if (!products->SeekProduct(1)->StockInfo || products->SeekProduct(1)->Entrance == nullptr)
            state.SkipWithError("side tables not attached");
        FreeSideTableLoaders();
        DestroyProductsList();
        FreeProductBaseLists();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProductsWithSideTablesLoaded)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pass of a product page's filter over the whole list: a group with the groups below it, two
// of four stations chosen (each product valid at one station, looked up in its validity table)
// and a name mask: about one product in twenty passes.
static void BM_ProductFilterPass(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString &folder = ProductFolder(count);
    static QString written;
    if (written != folder) {
        TTable validity;
        validity.SetDatabaseName(folder);
        validity.SetTableName(QStringLiteral("PRODVALID.DBF"));
        validity.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        validity.FieldDefs().Add(QStringLiteral("VALIDITY"), ftString, 10);
        validity.IndexDefs().Add(QStringLiteral("ID"), QStringLiteral("ID"));
        validity.CreateTable();
        validity.Open();
        for (int plu = 1; plu <= count; ++plu) {
            TQBits bits(4);
            bits.Reset(0);
            bits.SetBit(plu % 4, true);
            validity.Append();
            validity.Fields(0).SetAsInteger(plu);
            validity.Fields(1).SetAsString(bits.GetAsHexString());
            validity.Post();
        }
        // Groups 1 to 40, the products' groups: 2 to 20 below 1.
        TTable groups;
        groups.SetDatabaseName(folder);
        groups.SetTableName(QStringLiteral("GROUPS.DBF"));
        for (const char *field : {"C_GR", "C_PARENT", "C_DISPLAY"})
            groups.FieldDefs().Add(QString::fromLatin1(field), ftString, 20);
        groups.CreateTable();
        groups.Open();
        for (int group = 1; group <= 40; ++group) {
            groups.Append();
            groups.Fields(0).SetAsString(QString::number(group));
            groups.Fields(1).SetAsString(QString::number(group >= 2 && group <= 20 ? 1 : 0));
            groups.Fields(2).SetAsString(QStringLiteral("Group %1").arg(group));
            groups.Post();
        }
        written = folder;
    }
    CreateGroupList(folder);
    CreateProductsList(folder);
    const TProductsList *list = ProductsList();
    FreeValidities();
    Validities().DefaultBitsSize = 4;
    Validities().ProductValidity().Setup(3, folder);
    TPosList stations;
    stations.CreateBusiness(1, QStringLiteral("Shop"));
    stations.CreatePos({1, 2, 3, 4});
    for (int id = 1; id <= 4; ++id)
        stations.Find(id)->BusinessID = 1;
    TProductFilter filter(&stations);
    filter.GroupID = 1;
    filter.NameMask = QStringLiteral("product 1*");
    filter.PosFilterItem()->PosMask().SetBit(2, false);
    filter.PosFilterItem()->PosMask().SetBit(3, false);
    filter.PosFilterItem()->Active = true;
    filter.PosFilterItem()->NoPosSelected = false;
    std::vector<TProductInfo *> accepted;
    for (auto _ : state)
        benchmark::DoNotOptimize(list->SelectProducts(accepted, &filter.ObjectFilter()));
    state.counters["accepted"] = double(accepted.size());
    state.SetItemsProcessed(state.iterations() * list->Count());
    FreeValidities();
    DestroyProductsList();
    DestroyGroupList();
}
BENCHMARK(BM_ProductFilterPass)->Arg(50000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
