// A year of a busy shop's binary journals through the data pump into a report that only counts the
// tickets: as the program runs it (pending events let run at most every EventInterval) and without
// the event processing, which shows what it costs.
#include "bench/JournalYear.h"
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportStream.h"
#include "tickets/JournalModule.h"

#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <utility>

namespace ReportPumpBench {

using JournalYearBench::TYearOfDays;
using JournalYearBench::Year;

class TTicketCounter : public TBaseReport {
public:
    TTicketCounter() : TBaseReport(nullptr, nullptr) {}
    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}
    bool DoProcessData(int, int, const TReportRecord &data) override
    {
        if (!EndData() && data.As<TTicket>())
            ++Tickets;
        return true;
    }
    std::int64_t Tickets = 0;
};

// The pump as the program runs it, timing its event processing, or without the event processing.
class TBenchPump : public TReportDataPump {
public:
    TBenchPump(bool events, TReportDataModuleFactory factory) : TReportDataPump(nullptr, std::move(factory)), Events(events) {}

    const bool Events;
    std::int64_t EventNanoseconds = 0;
    std::int64_t EventRuns = 0;

protected:
    void ProcessPendingEvents() override
    {
        if (!Events)
            return;
        QElapsedTimer timer;
        timer.start();
        TReportDataPump::ProcessPendingEvents();
        EventNanoseconds += timer.nsecsElapsed();
        ++EventRuns;
    }
};

void PumpYear(benchmark::State &state, bool events)
{
    const TYearOfDays &year = Year();
    TDravikData data;
    data.DataPath = year.Folder.path() + u'/';
    data.ResultsPath = QDir(year.Folder.path()).filePath(QStringLiteral("binary")) + u'/';
    SetDravikData(&data);
    {
        TBenchPump pump(events, [](int kind) -> std::unique_ptr<TReportDataModule> {
            auto module = CreateStandardReportDataModule(kind);
            if (auto *sales = dynamic_cast<TSalesDataModule *>(module.get()))
                sales->Journal().Clock = [] { return QDateTime(QDate(2024, 6, 1), QTime(12, 0)); };
            return module;
        });
        TTicketCounter counter;
        TReportDataTypeSet kinds;
        kinds.set(rdSales);
        const double first = double(DateToDayNumber(year.First));
        // The window's first show (style, fonts) is paid once per program, not per run.
        pump.Execute(0, kinds, nullptr, &counter, first, first);
        pump.EventNanoseconds = pump.EventRuns = 0;
        QElapsedTimer run;
        run.start();
        for (auto _ : state) {
            counter.Tickets = 0;
            if (!pump.Execute(0, kinds, nullptr, &counter, first, first + 364)) {
                state.SkipWithError("the run did not complete");
                break;
            }
            if (counter.Tickets != year.Tickets || pump.Incomplete())
                state.SkipWithError("tickets are missing");
        }
        // The share of the run spent letting events run, and how often they ran in a run.
        state.counters["events_share"] = double(pump.EventNanoseconds) / double(std::max<qint64>(1, run.nsecsElapsed()));
        state.counters["event_runs"] = double(pump.EventRuns) / double(std::max<std::int64_t>(1, state.iterations()));
    }
    SetDravikData(nullptr);
    state.SetItemsProcessed(state.iterations() * year.Tickets);
    state.counters["tickets"] = double(year.Tickets);
}

} // namespace ReportPumpBench

static void BM_PumpYearFromBinaryJournals(benchmark::State &state)
{
    ReportPumpBench::PumpYear(state, true);
}
BENCHMARK(BM_PumpYearFromBinaryJournals)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_PumpYearWithoutEventProcessing(benchmark::State &state)
{
    ReportPumpBench::PumpYear(state, false);
}
BENCHMARK(BM_PumpYearWithoutEventProcessing)->Unit(benchmark::kMillisecond)->Iterations(3);
