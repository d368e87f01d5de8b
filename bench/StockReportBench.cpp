// A month of a busy retailer's stock actions through the stock report data: 500,000 log rows over
// 50,000 products at ten stock locations, the end stock built from the month's stock rest. With the
// hash lookup (the rest is there) and without it (no rest: every figure found by the scan), the
// latter on shorter logs, since the scan grows with the square of the figures.
#include "bench/BenchTables.h"
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "reports/framework/StockReportData.h"
#include "reports/framework/tests/DayDataWriter.h"

#include <QDate>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace StockReportBench {

constexpr int ProductCount = 50'000;
constexpr int LocationCount = 10;
const QDate Month(2025, 1, 1);

struct TStockMonth {
    TProductsList Products;
    TSupplierInfo Suppliers[4];
    QString Results;   // the results folder
};

// The products with their default suppliers; the month's rest (when `withRest`), cost prices and
// a log of `rows` actions, written once per shape.
TStockMonth &StockMonth(int rows, bool withRest)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<TStockMonth>> months;
    auto &month = months[{rows, withRest}];
    if (month)
        return *month;
    month = std::make_unique<TStockMonth>();
    for (int i = 0; i < 4; ++i)
        month->Suppliers[i].ID = i + 1;
    for (int plu = 1; plu <= ProductCount; ++plu) {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        product->EnsureStockInfo().Vendor = &month->Suppliers[plu % 4];
        month->Products.Add(std::move(product));
    }
    month->Results = BenchFolder(QStringLiteral("stock-report-%1-%2").arg(rows).arg(withRest ? "rest" : "scan")) + u'/';
    const QString folder = month->Results + Month.toString(QStringLiteral("yyyy/MM/"));
    QDir().mkpath(folder);
    if (withRest) {
        std::vector<TStockRestRow> rest;
        std::vector<TStockCostRow> costs;
        for (int plu = 1; plu <= ProductCount; ++plu) {
            costs.push_back({plu, Money::FromRaw(5000 + plu % 997 * 100)});
            for (int stock = 1; stock <= LocationCount; ++stock)
                rest.push_back({stock, plu, (plu * 7 + stock) % 200});
        }
        WriteStockRest(folder, rest);
        WriteStockCosts(folder, costs);
    }
    // Deliveries, sales, stock-take differences and transfers spread over the month; every
    // twentieth row names its supplier, the others leave it to the product's default.
    const int actions[] = {SALE_STKACC, SALE_STKACC, SALE_STKACC, DELIV_AMNT, DELIV_DSCT, ORDER_AMNT, INV_AMNT,
                           STK_TAKE_DIFF_PL, STOCK_MOVE_FROM, STOCK_MOVE_TO};
    std::vector<TStockLogRow> log;
    quint32 seed = 12345;
    const double first = double(DateToDayNumber(Month));
    for (int i = 0; i < rows; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int plu = 1 + int(seed % ProductCount);
        const int action = actions[(seed >> 16) % 10];
        log.push_back({first + double(i) * 31.0 / rows, action, 1 + int((seed >> 8) % LocationCount),
                       i % 20 == 0 ? 1 + plu % 4 : 0, plu, 1 + int(seed % 5), Money::FromRaw(25000)});
    }
    WriteStockLog(folder, log);
    return *month;
}

void StockMonthRun(benchmark::State &state, bool withRest)
{
    const int rows = int(state.range(0));
    TStockMonth &month = StockMonth(rows, withRest);
    TDravikData data;
    data.ResultsPath = month.Results;
    SetDravikData(&data);
    // The first 25 days: the rest of the month's end and the last six days taken back.
    const double from = double(DateToDayNumber(Month));
    const double until = from + 24;
    std::int64_t figures = 0;
    std::int64_t restNanoseconds = 0;
    for (auto _ : state) {
        TStockReportDataModule module(&month.Products);
        QElapsedTimer rest;
        rest.start();
        module.StartData(0, from, until);
        restNanoseconds += rest.nsecsElapsed();
        figures = 0;
        for (double day = from; day <= until; ++day) {
            if (module.OpenDay(day, day == until))
                while (module.GetNextData())
                    benchmark::DoNotOptimize(module.GetData().As<TStockTicket>()->EndQty);
            figures = std::max<std::int64_t>(figures, module.TicketList().Count());
            module.CloseDay();
        }
        module.StopData(0, false);
    }
    SetDravikData(nullptr);
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["figures"] = double(figures);
    // The part of a run spent building the end stock from the rest (reading it, sorting, hashing).
    state.counters["rest_ms"] = double(restNanoseconds) / 1e6 / double(std::max<std::int64_t>(1, state.iterations()));
}

} // namespace StockReportBench

static void BM_StockMonthWithHash(benchmark::State &state)
{
    StockReportBench::StockMonthRun(state, true);
}
BENCHMARK(BM_StockMonthWithHash)->Arg(500'000)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_StockMonthScanWithoutRest(benchmark::State &state)
{
    StockReportBench::StockMonthRun(state, false);
}
BENCHMARK(BM_StockMonthScanWithoutRest)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
