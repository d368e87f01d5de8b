// The sales report's grid: 50,000 products in 50 groups, sold in three periods, shown with six
// values per period (four published cell values and two report script functions), grouped by the
// products' groups with group footers: from the compiled script to the filled, grouped view.
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "platform/report/ReportGridView.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/SaleDim.h"
#include "reports/catalogue/Sales.h"
#include "reports/framework/ProductHeader.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportSettings.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

// Lists, periods and sales are set up once, and each pass shows the same sales in a new frame.
// Only GetReport and the reading of the shown rows are timed; frames are created and destroyed
// with the clock stopped.
static void BM_SalesGridFill(benchmark::State &state)
{
    const int productCount = int(state.range(0));
    TDravikData data;
    data.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
    SetDravikData(&data);
    {
        // Both lists are declared before the report, whose header factory refers to them, so they
        // outlive it. The inner block ends all three before the global data is withdrawn.
        TGroupsList groups;
        TProductsList products;
        for (int g = 1; g <= 50; ++g) {
            auto group = std::make_unique<TGroupData>();
            group->SetID(g);
            group->SetName(QStringLiteral("Group %1").arg(g));
            groups.Add(std::move(group));
        }
        for (int plu = 1; plu <= productCount; ++plu) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(plu);
            product->LongName = QStringLiteral("Product %1").arg(plu);
            // Product 49 goes to group 50 and product 50 to group 1, so 50,000 products give 1,000
            // to a group.
            product->Group = plu % 50 + 1;
            products.Add(std::move(product));
        }

        TReportGroup owner(nullptr);
        const double monday = double(DateToDayNumber(QDate(2024, 4, 29)));
        for (int i = 0; i < 3; ++i) {
            TReportPeriod &period = owner.Filter()->GetReportPeriod(i);
            period.SetUsed(true);
            period.SetPeriod(rpNone);
            // Three weeks from Monday to Sunday, one after the other: 29 April to 5 May, 6 to 12
            // May and 13 to 19 May 2024.
            period.SetFromDate(monday + 7 * i);
            period.SetUntilDate(monday + 7 * i + 6);
        }
        TSalesReport report(&owner, nullptr);
        // Supplies headers over the two local lists, which SetLists hands over before Create is
        // called.
        report.CreateHeader = [&](int, int viewLevel, const QList<int> *labels) -> std::unique_ptr<TDimensionHeader> {
            auto header = std::make_unique<TProductsHeader>();
            header->SetLists(&groups, &products);
            header->Create(viewLevel, labels);
            return header;
        };
        // Owns the values, while the layout's lists get plain pointers. Growing the vector moves
        // the owners and not the objects, so pointers handed out earlier stay good.
        std::vector<std::unique_ptr<TReportValue>> values;
        const auto value = [&values](const char *name, bool property, const char *func = "") {
            auto v = std::make_unique<TReportValue>();
            v->Name = v->Title = QString::fromLatin1(name);
            v->IsProperty = property;
            v->Func = QString::fromLatin1(func);
            values.push_back(std::move(v));
            return values.back().get();
        };
        TSaleReportSettings &layout = report.SaleSettings();
        layout.Detailed = 1;
        layout.DetailedView = vlAll;
        layout.RowShowSubtotal = layout.RowShowTotal = true;
        // Each list gets its own six objects, twelve in all, because value makes a new one at
        // every call.
        for (TReportValueList *list : {&layout.CelValueList, &layout.RefValueList}) {
            list->Add(value("Amount", true));
            list->Add(value("Qty", true));
            list->Add(value("Cost", true));
            list->Add(value("Profit", true));
            // A script value's name is also the name of its function, so the two have to change
            // together. The test on TicketCount keeps the division away from zero.
            list->Add(value("AvgTicket", false,
                            "function AvgTicket(Cell: TSalesCell): Currency;\n"
                            "begin\n  if Cell.TicketCount > 0 then Result := Cell.Amount / Cell.TicketCount;\nend;"));
            list->Add(value("Margin", false,
                            "function Margin(Cell: TSalesCell): Double;\n"
                            "begin\n  if Cell.Amount <> 0 then Result := Cell.Profit * 100 / Cell.Amount;\nend;"));
        }

        // Every product sold once a period, ten lines a ticket.
        report.OnStartReport();
        // One ticket object serves all sales and is refilled for every ten products.
        TTicket ticket;
        for (int ref = 0; ref < 3; ++ref)
            for (int plu = 1; plu <= productCount; ++plu) {
                // Products 1, 11, 21 and so on open a new ticket. Product 11 sets number 11 / 10 +
                // 1 = 2, and products 12 to 20 keep it because the header is not touched again
                // until 21. Numbers start at 1 again in each period, where the day differs.
                if (plu % 10 == 1) {
                    ticket.Reset();
                    ticket.TicketHeader.nPOS = 1;
                    ticket.TicketHeader.nTicket = plu / 10 + 1;
                    // Noon on the period's Monday, while DayStamp holds the whole day, so the sale
                    // falls inside its period.
                    ticket.TicketHeader.dDateTime = monday + 7 * ref + 0.5;
                    ticket.DayStamp = monday + 7 * ref;
                }
                TProduct line;
                line.nCode = N_CODE_PRODUCT;
                line.nPlu = Money::FromInt(plu);
                line.nNr = 1 + plu % 3;
                // Product 45 in the third period gets 1 + 5 + 2 = 8, with a cost of 5. The total
                // is at least 1, so no line is sold for nothing.
                line.nTotalPr = Money::FromInt(1 + plu % 40 + ref);
                line.nCost = Money::FromInt(plu % 20);
                line.nVatPercent = Money::FromInt(21);
                report.Sales()->ProcessData(ref, line, ticket);
            }
        // The lines went straight to Sales() without a data pump, so the start and the end of the
        // data are signalled by hand, the end before the first GetReport.
        report.DoDataEnd();

        for (auto _ : state) {
            state.PauseTiming();
            auto frame = std::make_unique<TReportFrame>();
            state.ResumeTiming();
            report.GetReport(frame.get());
            benchmark::DoNotOptimize(frame->View(0)->Rows().ShownRows().size());
            state.PauseTiming();
            frame.reset();
            state.ResumeTiming();
        }
        state.counters["rows"] = double(productCount);
    }
    SetDravikData(nullptr);
}
// The fixed count of three passes spares the library's search for a suitable number, which would
// call the function again and repeat the set-up of 150,000 sale lines.
BENCHMARK(BM_SalesGridFill)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
