#include "bench/BenchTables.h"
#include "platform/db/Table.h"
#include "products/PurchasePrices.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

// 20,000 supply conditions of supplier 1 ("S-<n>") and a price file with a new price for each.
class TSupplierFileBenchData {
public:
    TSupplierFileBenchData()
    {
        Path = BenchFolder(QStringLiteral("purchase-prices"));
        TTable supply;
        supply.SetDatabaseName(Path);
        supply.SetTableName(QStringLiteral("rtItemSupply.DBF"));
        for (int i = 0; i <= SC_NETPRICE; ++i) {
            if (i == SC_ARTICUL || i == SC_DESCRIPT)
                supply.FieldDefs().Add(QStringLiteral("F%1").arg(i), ftString, 32);
            else
                supply.FieldDefs().Add(QStringLiteral("F%1").arg(i), i == SC_PRICE || i == SC_DISCOUNT ? ftCurrency : ftInteger);
        }
        supply.CreateTable();
        supply.Open();
        QByteArray text;
        for (int i = 1; i <= Lines; ++i) {
            supply.Append();
            supply.Fields(SC_ID).SetAsInteger(i);
            supply.Fields(SC_PLU).SetAsInteger(100000 + i);
            supply.Fields(SC_VENDOR).SetAsInteger(1);
            supply.Fields(SC_ARTICUL).SetAsString(QStringLiteral("S-%1").arg(i));
            supply.Fields(SC_PRICE).SetAsCurrencyRaw(Money::FromInt(1 + i % 50).Raw());
            supply.Post();
            const char *separator = i % 2 ? ";" : "\t";
            text += "S-" + QByteArray::number(i) + separator + QByteArray::number(2 + i % 50) + '.' + QByteArray::number(10 + i % 90) + "\r\n";
        }
        supply.Close();
        Conditions.Load(Path);
        FileName = QDir(Path).filePath(QStringLiteral("prices.csv"));
        QFile file(FileName);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    static constexpr int Lines = 20'000;
    QString Path, FileName;
    TSupplyConditions Conditions;
};

TSupplierFileBenchData &SupplierFileBenchData()
{
    static TSupplierFileBenchData data;
    return data;
}

} // namespace

// A supplier's price file of 20,000 lines imported into an empty rtPurchasePrice.DBF.
static void BM_SupplierPriceImport(benchmark::State &state)
{
    TSupplierFileBenchData &bench = SupplierFileBenchData();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(QDir(bench.Path).filePath(QStringLiteral("rtPurchasePrice.DBF")));
        QFile::remove(QDir(bench.Path).filePath(QStringLiteral("rtPurchasePrice.MDX")));
        CreatePurchasePriceTable(bench.Path);
        TTable prices;
        prices.SetDatabaseName(bench.Path);
        prices.SetTableName(QStringLiteral("rtPurchasePrice.DBF"));
        prices.Open();
        state.ResumeTiming();
        const TSupplierImportResult result = ImportSupplierPrices(bench.FileName, 1, QDate(2026, 7, 1), bench.Conditions, prices);
        if (result.Imported != TSupplierFileBenchData::Lines)
            state.SkipWithError("not every line was imported");
    }
    state.SetItemsProcessed(state.iterations() * TSupplierFileBenchData::Lines);
}
BENCHMARK(BM_SupplierPriceImport)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
