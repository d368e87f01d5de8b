#include "foundation/DayNumber.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/ProductsFilter.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/ReportStream.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <QDate>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

// A year of a busy shop's tickets (1,920 a day, three product lines each) through the products
// filter item: 5,000 products in 200 groups (20 main groups of 9 sub-groups each), an include list
// of 300 products and, in the second run, 20 groups chosen as a whole, so that every line not
// listed walks its group chain. The tickets are a pool of 4,096 handed round, as the pump hands its
// one ticket object.
namespace ProductsFilterBench {

constexpr int TicketsPerYear = 1920 * 365;
constexpr int PoolSize = 4096;
constexpr int ProductCount = 5000;
constexpr int MainGroups = 20;
constexpr int SubGroups = 9;

// Main group g is 1000 * g; its sub-groups 1000 * g + 1 ... + 9.
int GroupOfProduct(int plu)
{
    return 1000 * (1 + plu % MainGroups) + plu / MainGroups % (SubGroups + 1);
}

void FillGroups(TGroupsList &groups)
{
    for (int main = 1; main <= MainGroups; ++main) {
        for (int sub = 0; sub <= SubGroups; ++sub) {
            auto group = std::make_unique<TGroupData>();
            group->SetID(1000 * main + sub);
            group->SetParentID(sub == 0 ? 0 : 1000 * main);
            group->SetName(QStringLiteral("Group %1").arg(group->ID()));
            groups.Add(std::move(group));
        }
    }
}

void FillProducts(TProductsList &products)
{
    for (int plu = 1; plu <= ProductCount; ++plu) {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        product->Group = GroupOfProduct(plu);
        product->SaleProduct = true;
        products.Add(std::move(product));
    }
}

std::vector<std::unique_ptr<TTicket>> TicketPool()
{
    std::vector<std::unique_ptr<TTicket>> pool;
    for (int n = 0; n < PoolSize; ++n) {
        auto ticket = std::make_unique<TTicket>();
        ticket->TicketHeader.nPOS = 1 + n % 8;
        ticket->TicketHeader.nTicket = n + 1;
        for (int line = 0; line < 3; ++line) {
            const int plu = 1 + (n * 7 + line * 1237) % ProductCount;
            auto product = std::make_unique<TProduct>();
            product->nCode = N_CODE_PRODUCT;
            product->nPlu = Money::FromInt(plu);
            product->cGroup = QString::number(GroupOfProduct(plu));
            ticket->AddProduct(std::move(product));
        }
        pool.push_back(std::move(ticket));
    }
    return pool;
}

void BM_ProductsFilterYearOfTickets(benchmark::State &state)
{
    const int wholeGroups = int(state.range(0));
    TGroupsList groups;
    FillGroups(groups);
    TProductsList products;
    FillProducts(products);
    const auto pool = TicketPool();

    TProductsFilter item;
    item.SetLists(&groups, &products);
    TReportStream stream;
    if (wholeGroups > 0) {
        // Ten main groups and ten sub-groups of the others: half the lines fall into a chosen one.
        stream.WriteByte(16);
        stream.WriteInt32(wholeGroups);
        for (int i = 0; i < wholeGroups; ++i)
            stream.WriteInt32(i < wholeGroups / 2 ? 1000 * (1 + 2 * i) : 1000 * (2 * (i - wholeGroups / 2) + 2) + 3);
    }
    stream.WriteBool(false);
    stream.WriteBool(true);
    stream.WriteInt32(300);
    for (int plu = 1; plu <= 300; ++plu)
        stream.WriteInt32(plu * 16);
    stream.Seek(0);
    item.LoadFromStream(stream, true);

    const TReportPeriod period;
    for (auto _ : state) {
        int passed = 0;
        for (int n = 0; n < TicketsPerYear; ++n)
            passed += item.FilterData(period, rdSales, TReportRecord(pool[std::size_t(n % PoolSize)].get())) ? 1 : 0;
        benchmark::DoNotOptimize(passed);
        state.counters["passed"] = passed;
    }
    state.SetItemsProcessed(state.iterations() * TicketsPerYear);
}
BENCHMARK(BM_ProductsFilterYearOfTickets)->ArgName("whole_groups")->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace ProductsFilterBench

BENCHMARK_MAIN();
