#include "bench/KeyTicketLines.h"
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "reports/framework/ProductHeader.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/TimeHeader.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

// A year of a busy shop's ticket lines (1,920 tickets a day, 3 lines each) keyed by the hour of
// the business day and by product under a group tree three levels deep (8 groups of 5 of 5, 5,000
// products in the 200 innermost groups), as a cube report keys every line: the line's key, then
// the cube positions of its cell and groups. The tickets are a pool of 4,096 handed round, spread
// over the year and the opening hours, as the pump hands its one ticket object; the pump's own
// reading is not part of it (see bench_report_pump).
namespace TimeProductHeaderBench {

constexpr int TicketsPerYear = 1920 * 365;
constexpr int PoolSize = 4096;
constexpr int ProductCount = 5000;

std::vector<std::unique_ptr<TTicket>> TicketPool()
{
    const double firstDay = double(DateToDayNumber(QDate(2024, 1, 1)));
    std::vector<std::unique_ptr<TTicket>> pool;
    for (int n = 0; n < PoolSize; ++n) {
        auto ticket = std::make_unique<TTicket>();
        // 07:00 to 02:59 the next morning, in whole seconds.
        const int second = 7 * 3600 + (n * 7919) % (20 * 3600);
        ticket->TicketHeader.dDateTime = firstDay + (n * 89) % 365 + second / 86400.0;
        for (int line = 0; line < 3; ++line) {
            auto product = std::make_unique<TProduct>();
            product->nCode = N_CODE_PRODUCT;
            product->nPlu = Money::FromInt(1 + (n * 31 + line * 1777) % ProductCount);
            ticket->AddProduct(std::move(product));
        }
        pool.push_back(std::move(ticket));
    }
    return pool;
}

void FillLists(TGroupsList &groups, TProductsList &products)
{
    int id = 0;
    std::vector<int> innermost;
    const auto addGroup = [&](int parent) {
        auto group = std::make_unique<TGroupData>();
        group->SetID(++id);
        group->SetParentID(parent);
        group->SetName(QStringLiteral("Group %1").arg(id));
        groups.Add(std::move(group));
        return id;
    };
    for (int top = 0; top < 8; ++top) {
        const int topID = addGroup(0);
        for (int middle = 0; middle < 5; ++middle) {
            const int middleID = addGroup(topID);
            for (int inner = 0; inner < 5; ++inner)
                innermost.push_back(addGroup(middleID));
        }
    }
    for (int plu = 1; plu <= ProductCount; ++plu) {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        product->Group = innermost[std::size_t(plu * 7) % innermost.size()];
        product->LongName = QStringLiteral("Product %1").arg((plu * 7919) % ProductCount, 5, 10, QChar(u'0'));
        products.Add(std::move(product));
    }
}

// Range 0: by hour; 1: by product; 2: both, as a report with the two axes.
void BM_KeyYearOfLines(benchmark::State &state)
{
    TDravikData data;
    SetDravikData(&data);
    TReportPeriod period;
    period.SetFromDate(double(DateToDayNumber(QDate(2024, 1, 1))));
    period.SetUntilDate(double(DateToDayNumber(QDate(2024, 12, 31))));
    HeaderReportPeriod[0] = &period;
    TGroupsList groups;
    TProductsList products;
    FillLists(groups, products);
    const auto pool = TicketPool();
    const bool byHour = state.range(0) != 1, byProduct = state.range(0) != 0;

    for (auto _ : state) {
        TTimeHeader hours;
        hours.Create(tlHour, nullptr);
        TProductsHeader productsHeader;
        productsHeader.SetLists(&groups, &products);
        productsHeader.Create(vlAll, nullptr);
        std::vector<TDimensionHeader *> headers;
        if (byHour)
            headers.push_back(&hours);
        if (byProduct)
            headers.push_back(&productsHeader);
        const std::int64_t positions = KeyTicketLines(pool, TicketsPerYear, headers);
        benchmark::DoNotOptimize(positions);
        state.counters["positions"] = double(positions);
        state.counters["cells"] = double(hours.Count() + productsHeader.Count());
    }
    state.SetItemsProcessed(state.iterations() * TicketsPerYear * 3);
    HeaderReportPeriod[0] = nullptr;
    SetDravikData(nullptr);
}
BENCHMARK(BM_KeyYearOfLines)->ArgName("axes")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace TimeProductHeaderBench

BENCHMARK_MAIN();
