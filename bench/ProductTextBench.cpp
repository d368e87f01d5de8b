/*
 * Times the export of the products to a text file and the import of that file. A static object
 * writes the tables once into a temporary folder, and each benchmark opens its own exporter on
 * them outside the timed loop. The import benchmark first runs the same Export() itself, so either
 * can be run alone.
 */
#include "core/MessageBoxes.h"
#include "products/ProductExporter.h"
#include "tools/demo/DemoSideTables.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// 50,000 products with their stock items, supply conditions and barcodes.
class TProductTextBenchData {
public:
    TProductTextBenchData()
    {
        Path = FDir.path();
        WriteDemoProductsAtScale(Path, Products, 0);
        FileName = QDir(Path).filePath(QStringLiteral("products.csv"));
        // Answers a message box with OK at once, so that one raised during the run does not wait
        // for a user.
        MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &, int) { return MessageBoxes::OkButton; });
    }
    static constexpr int Products = 50'000;
    QString Path, FileName;

private:
    QTemporaryDir FDir;
};

TProductTextBenchData &BenchData()
{
    static TProductTextBenchData data;
    return data;
}

// Asks for the products by number, from 1 up to the count, between one start and one close of the
// file, so the table has to be numbered that way.
void Export(TProductExporter &exporter, const QString &fileName)
{
    exporter.StartExport(fileName);
    for (int plu = 1; plu <= TProductTextBenchData::Products; ++plu)
        exporter.ExportProduct(plu);
    exporter.CloseExport();
}

} // namespace

// Every product of the table to the product text file.
static void BM_ProductTextExport(benchmark::State &state)
{
    TProductTextBenchData &bench = BenchData();
    TProductExporter exporter(bench.Path, bench.Path);
    for (auto _ : state)
        Export(exporter, bench.FileName);
    state.SetItemsProcessed(state.iterations() * TProductTextBenchData::Products);
}
BENCHMARK(BM_ProductTextExport)->Unit(benchmark::kMillisecond)->Iterations(1);

// The exported file read and imported back line by line, as the viewer's "Next" does.
static void BM_ProductTextReimport(benchmark::State &state)
{
    TProductTextBenchData &bench = BenchData();
    TProductExporter exporter(bench.Path, bench.Path);
    Export(exporter, bench.FileName);
    for (auto _ : state) {
        TProductTextFile file;
        // Loading is part of the timed work. The header is held apart from the numbered lines and
        // passed along with each of them.
        exporter.LoadFile(bench.FileName, file);
        int failed = 0;
        QString message;
        // The comparison is made before the addition, so a negative result adds one whatever its
        // size: 3, -1 and -2 give 2 failed lines.
        for (qsizetype row = 0; row < file.LineCount(); ++row)
            failed += exporter.ImportLine(file.Header, file.Values(row), message) < 0;
        benchmark::DoNotOptimize(failed);
        state.counters["lines"] = double(file.LineCount());
        state.counters["failed"] = failed;
    }
    state.SetItemsProcessed(state.iterations() * TProductTextBenchData::Products);
}
BENCHMARK(BM_ProductTextReimport)->Unit(benchmark::kMillisecond)->Iterations(1);
