#include "bench/BenchTables.h"
#include "keyboards/ChoiProd.h"
#include "keyboards/ChoiProdTreeView.h"
#include "keyboards/tests/ChoiTableWriter.h"
#include "products/ProductsList.h"

#include <QDir>
#include <QPixmap>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

// 2,000 choice products of 20 products each over a list of 10,000 products.
struct TBenchChoices {
    QString Folder = BenchFolder(QStringLiteral("choiprod"));
    TProductsList Products;
    TBenchChoices(int count, int perItem)
    {
        for (int plu = 1; plu <= 10000; ++plu) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(plu);
            product->LongName = QStringLiteral("Product %1").arg(plu);
            product->Article = QStringLiteral("A%1").arg(plu);
            Products.Add(std::move(product));
        }
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
        ChoiTableWriter::CreateChoiProdTable(Folder, perItem);
        std::vector<ChoiTableWriter::TChoiRow> rows;
        for (int id = 1; id <= count; ++id) {
            std::vector<int> numbers;
            for (int i = 0; i < perItem; ++i)
                numbers.push_back(1 + (id * 37 + i * 101) % 10000);
            rows.emplace_back(id, QStringLiteral("Choice %1").arg((id * 7919) % count), std::move(numbers), id % 50 == 0);
        }
        ChoiTableWriter::AppendChoiRows(Folder, QStringLiteral("CHOIPROD.DBF"), rows);
    }
};

} // namespace

// Opening page 8: the table loaded, every product looked up, the grid filtered, sorted and its
// first screen painted.
static void BM_OpenChoiProdPage(benchmark::State &state)
{
    TBenchChoices choices(int(state.range(0)), 20);
    for (auto _ : state) {
        TChoiProdTreeView page(nullptr, choices.Folder, &choices.Products);
        page.AfterConstruction();
        page.OpenView();
        page.resize(1000, 700);
        benchmark::DoNotOptimize(page.Grid()->grab().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenChoiProdPage)->Arg(2000)->Unit(benchmark::kMillisecond);
