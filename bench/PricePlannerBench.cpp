/*
 * Times the check of a price text file against the products, alone and followed by its import as
 * planned prices. On first use a static object writes and loads the products and writes the price
 * file, all in a temporary folder. Both benchmarks read that file and both replace the Newprices
 * table in the shared folder before they use it. Table creation lies ahead of the loop or in a
 * paused stretch, so it is not timed.
 */
#include "core/DravikData.h"
#include "products/CSVFileImporter.h"
#include "products/PricesData.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "tools/demo/DemoSideTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// 50,000 products with barcodes, and a price file of 50,000 lines over them, one per product: a
// price, a commission and a bonus each.
class TPriceFileBenchData {
public:
    TPriceFileBenchData()
    {
        Path = FDir.path();
        WriteDemoProductsAtScale(Path, Lines, 0);
        FData.DataPath = FData.RetailPath = Path;
        SetDravikData(&FData);
        CreateProductsList(Path, TProductStation());
        ProductsList();
        QByteArray text;
        for (int i = 0; i < Lines; ++i) {
            TProductInfo *product = ProductsList()->Items(i % ProductsList()->Count());
            // The part after the point runs from 10 to 99, so it has two digits in every line. For
            // i = 100 the price is 4.20, the commission 1 and the bonus 0. The barcode between the
            // first two semicolons stays empty, so a line names its product by PLU alone.
            const QByteArray price = QByteArray::number(1 + i % 97) + '.' + QByteArray::number(10 + i % 90);
            text += QByteArray::number(product->PLU()) + ";;" + price + ";" + QByteArray::number(i % 3) + ";" + QByteArray::number(i % 20) + "\r\n";
        }
        FileName = QDir(Path).filePath(QStringLiteral("prices.csv"));
        QFile file(FileName);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    ~TPriceFileBenchData()
    {
        // Members are destroyed after this body, so the lists go while the global data and the
        // temporary folder, which FDir deletes, still exist.
        DestroyProductsList();
        DestroyProductSelections();
        SetDravikData(nullptr);
    }
    static constexpr int Lines = 50'000;
    QString Path, FileName;

private:
    QTemporaryDir FDir;
    TDravikData FData;
};

TPriceFileBenchData &PriceFileBenchData()
{
    static TPriceFileBenchData data;
    return data;
}

} // namespace

// Reading and checking the 50,000-line file against the products.
static void BM_PriceFileCheck(benchmark::State &state)
{
    TPriceFileBenchData &bench = PriceFileBenchData();
    QFile::remove(QDir(bench.Path).filePath(QStringLiteral("Newprices.dbf")));
    CreateNewPricesTable(bench.Path);
    TPricesData data(bench.Path, bench.Path);
    // The result is dropped; calling it here keeps its cost out of the loop.
    data.Haserrors();
    for (auto _ : state) {
        // A new file list in each pass makes the file be read and checked again.
        TCSVFileList files;
        // The names follow the order of the fields in the written lines, and the format is set
        // before the file is added.
        files.FileFormats.SetFileFormat(QStringLiteral("PLU;Barcode;Price1;Comission1;Bonus1"));
        files.AddCSVFile(bench.FileName);
        CheckImport(files, data);
        benchmark::DoNotOptimize(files.Items(0)->ErrorCount());
    }
    state.SetItemsProcessed(state.iterations() * TPriceFileBenchData::Lines);
}
BENCHMARK(BM_PriceFileCheck)->Unit(benchmark::kMillisecond);

// Checking and importing it into an empty planned-price table: 50,000 planned prices stored.
static void BM_PriceFileImport(benchmark::State &state)
{
    TPriceFileBenchData &bench = PriceFileBenchData();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(QDir(bench.Path).filePath(QStringLiteral("Newprices.dbf")));
        QFile::remove(QDir(bench.Path).filePath(QStringLiteral("Newprices.mdx")));
        CreateNewPricesTable(bench.Path);
        // Held by pointer so that it can be destroyed in the paused stretch below, before a
        // further pass removes its table files.
        auto data = std::make_unique<TPricesData>(bench.Path, bench.Path);
        data->Haserrors();
        state.ResumeTiming();
        TCSVFileList files;
        files.FileFormats.SetFileFormat(QStringLiteral("PLU;Barcode;Price1;Comission1;Bonus1"));
        files.AddCSVFile(bench.FileName);
        CheckImport(files, *data);
        benchmark::DoNotOptimize(DoImportCSVFileList(files, *data, QDate(2026, 6, 1)));
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * TPriceFileBenchData::Lines);
}
BENCHMARK(BM_PriceFileImport)->Unit(benchmark::kMillisecond)->Iterations(1);
