#include "core/DravikData.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "products/ProductViewForm.h"
#include "products/ProductsDataSource.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "tools/demo/DemoSideTables.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// 50,000 products with supplier conditions, barcodes and stock figures, loaded with their side
// data, and the settings of a page that shows them: the demo's columns.
class TPageBenchData {
public:
    explicit TPageBenchData(int count)
    {
        const QString path = FDir.path();
        WriteDemoProductsAtScale(path, count, 0);
        FData.DataPath = FData.RetailPath = FData.StockPath = FData.EntrancePath = path;
        FData.ProductView = QStringLiteral("1,2,3,4,5,12,16,17,18,19,20,21,22,23,24,25,27,31,26");
        SetDravikData(&FData);
        CreateProductsList(path, TProductStation());
        ProductsList();
        for (TSideTableLoader *loader : {static_cast<TSideTableLoader *>(ItemSupplyLoader()), static_cast<TSideTableLoader *>(BarcodesLoader()),
                                         static_cast<TSideTableLoader *>(StockInfoLoader())})
            loader->LoadData();
    }
    ~TPageBenchData()
    {
        FreeSideTableLoaders();
        DestroyProductsList();
        FreeProductBaseLists();
        SetDravikData(nullptr);
    }

private:
    QTemporaryDir FDir;
    TDravikData FData;
};

TPageBenchData &PageBenchData()
{
    static TPageBenchData data(50'000);
    return data;
}

// The page as the main window makes and shows it, painted once.
std::unique_ptr<TProductViewForm> OpenedPage()
{
    auto page = std::make_unique<TProductViewForm>();
    page->SetFormName(QStringLiteral("TProductViewForm"));
    page->resize(1280, 760);
    page->AfterConstruction();
    page->OpenView();
    benchmark::DoNotOptimize(page->grab());
    return page;
}

} // namespace

// Opening the products page on the loaded products: its panels, its grid over every product with
// the filter applied, the first screen painted.
static void BM_ProductPageOpen(benchmark::State &state)
{
    PageBenchData();
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenedPage().get());
    state.SetItemsProcessed(state.iterations() * ProductsList()->Count());
}
BENCHMARK(BM_ProductPageOpen)->Unit(benchmark::kMillisecond);

// Refiltering the open page by a fragment of the name (about 1,100 of the products), and back to
// every product; each time the grid is painted.
static void BM_ProductPageRefilter(benchmark::State &state)
{
    PageBenchData();
    const auto page = OpenedPage();
    int rows = 0;
    for (auto _ : state) {
        page->NameEdit->setText(QStringLiteral("*duct 49*"));
        page->RefreshGrid();
        benchmark::DoNotOptimize(page->grab());
        state.PauseTiming();
        rows = page->DataSource()->rowCount();
        page->NameEdit->clear();
        page->RefreshGrid();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ProductPageRefilter)->Unit(benchmark::kMillisecond);

// One refilter of the product seek window over every product, as its pause after typing ends: a
// name fragment (about 1,100 of the products), the grid painted; the goal is under 50 ms.
static void BM_ProductSeekRefilter(benchmark::State &state)
{
    PageBenchData();
    TRetailSeekProduct dialog;
    dialog.resize(1000, 640);
    benchmark::DoNotOptimize(dialog.grab());
    int rows = 0;
    for (auto _ : state) {
        dialog.NameEdit->setText(QStringLiteral("*duct 49*"));
        dialog.UpdateProductGrid();
        benchmark::DoNotOptimize(dialog.grab());
        state.PauseTiming();
        rows = dialog.DataSource()->rowCount();
        dialog.NameEdit->clear();
        dialog.UpdateProductGrid();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ProductSeekRefilter)->Unit(benchmark::kMillisecond);
