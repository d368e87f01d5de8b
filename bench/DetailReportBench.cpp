// The detail report over a month of a busy shop's journal tables (1,920 tickets a day): the group
// report's pump reads every day in detail, each ticket's full model read from its rows, and the
// report lists them all. Goal: under 1.5 s.
#include "bench/JournalYear.h"
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "reports/catalogue/DetailData.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/ReportDataPump.h"
#include "tools/demo/DemoSalesReport.h"

#include <benchmark/benchmark.h>

using JournalYearBench::TYearOfDays;
using JournalYearBench::Year;

static void BM_DetailReportOverAMonthOfJournalTables(benchmark::State &state)
{
    const TYearOfDays &year = Year();
    TDravikData data;
    JournalYearBench::UseYearSettings(data, year, "tables");
    SetDravikData(&data);
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
    SetReportClock([now] { return now; });
    {
        TReportGroup group(nullptr);
        group.CreatePump = [now](QWidget *) { return DemoClockedPump(now); };
        TReportPeriod &period = group.Filter()->GetReportPeriod(0);
        period.SetUsed(true);
        period.SetPeriod(rpNone);
        period.SetFromDate(double(DateToDayNumber(year.First)));
        period.SetUntilDate(double(DateToDayNumber(year.First.addDays(29))));
        TDetailData report(&group, nullptr);
        const std::int64_t expected = year.TicketsPerWeek * 30 / 7;
        for (auto _ : state) {
            group.SetDataValid(false);
            if (!group.CreateReport(nullptr) || group.DataIncomplete()) {
                state.SkipWithError("the run did not complete");
                break;
            }
            const int tickets = report.TicketList().Count();
            if (tickets < expected - year.TicketsPerWeek || tickets > expected + year.TicketsPerWeek) {
                state.SkipWithError("tickets are missing");
                break;
            }
            state.counters["tickets"] = double(tickets);
        }
    }
    SetReportClock({});
    SetDravikData(nullptr);
}
BENCHMARK(BM_DetailReportOverAMonthOfJournalTables)->Unit(benchmark::kMillisecond)->Iterations(3);
