#include "bench/JournalYear.h"
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "tickets/JournalModule.h"

#include <QDir>
#include <benchmark/benchmark.h>

namespace {

using JournalYearBench::TYearOfDays;
using JournalYearBench::Year;

// Every day of the year opened and read ticket by ticket through the journal module, as a
// report over the year does.
void ReadYear(benchmark::State &state, const char *tree, bool binary)
{
    const TYearOfDays &year = Year();
    TDravikData data;
    data.DataPath = year.Folder.path() + u'/';
    data.ResultsPath = QDir(year.Folder.path()).filePath(QString::fromLatin1(tree)) + u'/';
    SetDravikData(&data);
    TJournalModule module(data.DataPath);
    module.Clock = [] { return QDateTime(QDate(2024, 6, 1), QTime(12, 0)); };
    auto ticket = module.CreateTicket();
    for (auto _ : state) {
        Money turnover;
        std::int64_t tickets = 0;
        for (int d = 0; d < 365; ++d) {
            if (!module.OpenArchiveDay(false, double(DateToDayNumber(year.First.addDays(d))))
                || module.BinarySource() != binary) {
                state.SkipWithError("a day did not open as expected");
                SetDravikData(nullptr);
                return;
            }
            while (module.GetNextTicket(*ticket)) {
                turnover += ticket->GetSubtotal();
                ++tickets;
            }
            module.CloseDay();
        }
        if (tickets != year.Tickets)
            state.SkipWithError("tickets are missing");
        benchmark::DoNotOptimize(turnover);
    }
    SetDravikData(nullptr);
    state.SetItemsProcessed(state.iterations() * year.Tickets);
    state.counters["tickets"] = double(year.Tickets);
}

} // namespace

static void BM_ReadYearFromJournalTables(benchmark::State &state)
{
    ReadYear(state, "tables", false);
}
BENCHMARK(BM_ReadYearFromJournalTables)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_ReadYearFromBinaryJournals(benchmark::State &state)
{
    ReadYear(state, "binary", true);
}
BENCHMARK(BM_ReadYearFromBinaryJournals)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
