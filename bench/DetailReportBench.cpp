// The detail report over a month of a busy shop's journal tables (1,920 tickets a day): the group
// report's pump reads every day in detail, each ticket's full model read from its rows, and the
// report lists them all. Goal: under 1.5 s. The second benchmark times what the user waits for: the
// same reading, then the report's form bound to the tickets, shown and painted, with the resident
// memory the process holds then. Goal: under 2 s and 250 MB. The client database beside it holds a
// big shop's 100,000 clients, of whom the month's client tickets name a few.
#include "bench/BenchClients.h"
#include "bench/JournalYear.h"
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "reports/catalogue/DetailData.h"
#include "reports/catalogue/DetailUI.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportFrame.h"
#include "tools/demo/DemoSalesReport.h"

#include <QApplication>
#include <QFile>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using JournalYearBench::TYearOfDays;
using JournalYearBench::Year;

// VmRSS and VmHWM of this process, in MB.
static std::pair<double, double> ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    double rss = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() >= 2 && words[0] == "VmRSS:")
                rss = words[1].toDouble() / 1024.0;
            if (words.size() >= 2 && words[0] == "VmHWM:")
                peak = words[1].toDouble() / 1024.0;
        }
    return {rss, peak};
}

enum class TShown { Nothing, Form, Preview };

static void RunMonth(benchmark::State &state, TShown shown)
{
    const TYearOfDays &year = Year();
    TDravikData data;
    JournalYearBench::UseYearSettings(data, year, "tables");
    data.ClientsPath = BenchClients::ClientDatabase(100'000);
    SetDravikData(&data);
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
    SetReportClock([now] { return now; });
    const double before = ResidentMb().first;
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
            // The report run into a preview frame, as "Run" does, or the selection form's gathering.
            std::unique_ptr<TReportFrame> frame = shown == TShown::Preview ? std::make_unique<TReportFrame>() : nullptr;
            if (!group.CreateReport(frame.get()) || group.DataIncomplete()) {
                state.SkipWithError("the run did not complete");
                break;
            }
            const int tickets = report.TicketList().Count();
            if (tickets < expected - year.TicketsPerWeek || tickets > expected + year.TicketsPerWeek) {
                state.SkipWithError("tickets are missing");
                break;
            }
            state.counters["tickets"] = double(tickets);
            if (frame) {
                frame->resize(1200, 700);
                frame->show();
                frame->repaint();
                QApplication::processEvents();
                const auto [rss, peak] = ResidentMb();
                state.counters["rss_mb"] = rss;
                state.counters["peak_rss_mb"] = peak;
                state.counters["held_mb"] = rss - before;
            }
            if (shown == TShown::Form) {
                TDetailUI form(nullptr);
                form.resize(1200, 700);
                form.show();
                form.Bind(&report);
                form.Grid()->repaint();
                QApplication::processEvents();
                const auto [rss, peak] = ResidentMb();
                state.counters["rss_mb"] = rss;
                state.counters["peak_rss_mb"] = peak;
                state.counters["held_mb"] = rss - before;
                form.Bind(nullptr);
            }
        }
    }
    SetReportClock({});
    SetDravikData(nullptr);
}
static void BM_DetailReportOverAMonthOfJournalTables(benchmark::State &state)
{
    RunMonth(state, TShown::Nothing);
}

static void BM_DetailReportMonthPainted(benchmark::State &state)
{
    RunMonth(state, TShown::Form);
}

static void BM_DetailReportMonthPreview(benchmark::State &state)
{
    RunMonth(state, TShown::Preview);
}

BENCHMARK(BM_DetailReportMonthPreview)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DetailReportMonthPainted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DetailReportOverAMonthOfJournalTables)->Unit(benchmark::kMillisecond)->Iterations(3);
