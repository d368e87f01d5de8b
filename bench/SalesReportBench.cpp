// A sales report by product group and hour over a year of a busy shop's binary journals (700,800
// tickets): the group report's pump reads every day and the report adds each sale line into its
// cube, rows the products under their three-level group tree and columns the hours of the business
// day, then works out the totals and shares.
#include "bench/JournalYear.h"
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/SaleDim.h"
#include "reports/catalogue/Sales.h"
#include "reports/catalogue/SalesCell.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/TimeHeader.h"
#include "tools/demo/DemoSalesReport.h"

#include <benchmark/benchmark.h>

using JournalYearBench::TYearOfDays;
using JournalYearBench::Year;

static void BM_SalesReportByGroupAndHourOverAYear(benchmark::State &state)
{
    const TYearOfDays &year = Year();
    TDravikData data;
    JournalYearBench::UseYearSettings(data, year, "binary");
    SetDravikData(&data);
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
    SetReportClock([now] { return now; });
    {
        TGroupsList groups;
        TProductsList products;
        FillDemoProductLists(groups, products);

        TReportGroup group(nullptr);
        group.CreatePump = [now](QWidget *) { return DemoClockedPump(now); };
        TReportPeriod &period = group.Filter()->GetReportPeriod(0);
        period.SetUsed(true);
        period.SetPeriod(rpNone);
        period.SetFromDate(double(DateToDayNumber(year.First)));
        period.SetUntilDate(double(DateToDayNumber(year.First.addDays(364))));

        TSalesReport report(&group, nullptr);
        report.CreateHeader = [&](int dimension, int viewLevel, const QList<int> *labels) -> std::unique_ptr<TDimensionHeader> {
            std::unique_ptr<TDimensionHeader> header;
            if (dimension == 1) {
                header = DemoProductsHeader(groups, products);
            } else {
                header = std::make_unique<TTimeHeader>();
            }
            header->Create(viewLevel, labels);
            return header;
        };
        TSaleReportSettings &layout = report.SaleSettings();
        layout.Detailed = 1;
        layout.DetailedView = vlAll;
        layout.Crossed = 9;
        layout.CrossedView = 2;   // hours

        std::int64_t lines = 0;
        for (auto _ : state) {
            group.SetDataValid(false);
            if (!group.CreateReport(nullptr)) {
                state.SkipWithError("the run did not complete");
                break;
            }
            const TSalesCell *all = report.Sales()->Value(0);
            if (!all || all->TicketCount() == 0 || group.DataIncomplete()) {
                state.SkipWithError("the cube is empty or incomplete");
                break;
            }
            lines = all->Qty();
            state.counters["tickets"] = double(all->TicketCount());
        }
        state.counters["quantity"] = double(lines);
    }
    SetReportClock({});
    SetDravikData(nullptr);
}
BENCHMARK(BM_SalesReportByGroupAndHourOverAYear)->Unit(benchmark::kMillisecond)->Iterations(3);
