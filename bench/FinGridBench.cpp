// The financial report's grid page: 10,000 rows (payment keys) crossed by two stations over three
// periods, three values a period (two published, one report script function) and a comparison
// function: from the compiled script to the filled, sorted view with its "TOTAL" block.
#include "platform/report/ReportGridView.h"
#include "reports/analysis/FinReport.h"
#include "reports/analysis/tests/FinCubeFixture.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/ReportValue.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace FinCubeTests;

// Feeds the cube once, outside the timed loop; each iteration then fills a new frame from the same
// data.
static void BM_FinGridFill(benchmark::State &state)
{
    const int rows = int(state.range(0));
    TReportGroup owner(nullptr);
    // Three adjoining weeks that do not overlap: days 45000 to 45006, 45007 to 45013 and 45014 to
    // 45020.
    for (int i = 0; i < 3; ++i) {
        TReportPeriod &period = owner.Filter()->GetReportPeriod(i);
        period.SetUsed(true);
        period.SetPeriod(rpNone);
        period.SetFromDate(45000 + 7 * i);
        period.SetUntilDate(45006 + 7 * i);
    }
    TFinReport report(&owner, nullptr);
    // Must be set before the report starts. Header 2 is the stations, matching Crossed below; any
    // other number gets the payment keys 1 to rows, matching Detailed.
    report.CreateHeader = [rows](int number, int viewLevel, const QList<int> *) -> std::unique_ptr<TDimensionHeader> {
        if (number == 2) {
            auto stations = StationsHeader();
            stations->Add(1).Add(2);
            return stations;
        }
        auto methods = PaymentsHeader(viewLevel);
        for (int key = 1; key <= rows; ++key)
            methods->Add(key);
        return methods;
    };
    // Owns the values while the layout's lists are handed plain pointers. Growing the vector moves
    // the unique_ptrs, not the objects, so pointers returned earlier stay valid.
    std::vector<std::unique_ptr<TReportValue>> values;
    const auto value = [&values](const char *name, bool property, const char *func = "", bool comparison = false) {
        auto v = std::make_unique<TReportValue>();
        v->Name = v->Title = QString::fromLatin1(name);
        v->IsProperty = property;
        v->DataType = u'$';
        v->Func = QString::fromLatin1(func);
        v->IsComparison = comparison;
        values.push_back(std::move(v));
        return values.back().get();
    };
    TReportSettings &layout = report.FinSettings();
    layout.Detailed = 1;
    layout.DetailedView = vlItems;
    layout.Crossed = 2;
    layout.ColShowTotal = layout.RowShowTotal = true;
    // Each list gets its own three objects, so nothing is shared between the cell and reference
    // values.
    for (TReportValueList *list : {&layout.CelValueList, &layout.RefValueList}) {
        list->Add(value("Amount", true));
        list->Add(value("Qty", true));
        list->Add(value("Half", false, "function Half(Cell: TFinCell): Currency;\nbegin\n  if Cell <> nil then "
                                       "Result := Cell.Amount / 2;\nend;"));
    }
    // Takes two cells and subtracts the first from the second. The nil tests cover a key that has
    // no cell on one side.
    layout.ComValueList.Add(value("Growth", false,
                                  "function Growth(A, B: TFinCell): Currency;\nbegin\n  if (A <> nil) and (B <> nil) "
                                  "then Result := B.Amount - A.Amount;\nend;",
                                  true));

    // Every key paid at both stations in every period.
    report.OnStartReport();
    // Makes 3 * 2 * 10,000 = 60,000 tickets for the 10,000 rows, so every crossing has a cell.
    for (int ref = 0; ref < 3; ++ref)
        for (int station = 1; station <= 2; ++station)
            for (int key = 1; key <= rows; ++key) {
                // Amounts repeat every 40 keys and rise by 1 a period: key 45 pays 6, 7 and 8.
                // Growth between adjoining periods is therefore 1 at each station.
                const QByteArray amount = QByteArray::number(1 + key % 40 + ref);
                // The ticket is destroyed at the end of each pass, so the report must take what it
                // needs from it during the call.
                std::unique_ptr<TTicket> ticket = Ticket(station, {{key, amount.constData()}});
                report.DoProcessData(ref, rdSales, TReportRecord(ticket.get()));
            }
    // The data is fed by hand instead of by a pump, so the end of the feed and the valid mark are
    // also set by hand, before GetReport is called.
    report.DoDataEnd();
    report.SetDataValid(true);

    for (auto _ : state) {
        // Making and destroying the frame stay outside the measured time. A new frame each time
        // means every fill starts from an empty view.
        state.PauseTiming();
        auto frame = std::make_unique<TReportFrame>();
        state.ResumeTiming();
        report.GetReport(frame.get());
        benchmark::DoNotOptimize(frame->View(0)->Rows().ShownRows().size());
        state.PauseTiming();
        // Destroyed here, while the clock is stopped; left to the end of the scope, it would be
        // timed.
        frame.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}
// The argument is the number of payment keys. Real time makes the result wall-clock time, not
// processor time.
BENCHMARK(BM_FinGridFill)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
