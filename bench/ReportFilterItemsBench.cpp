#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/DayNumber.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportStream.h"
#include "reports/framework/TicketRemarkFilter.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <QDate>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

// A year of a busy shop's tickets (1,920 a day) tested by a report filter whose every built item
// holds a value list: stations, concepts, users, ledger accounts, payment methods, representation
// and staff cards, tables, clients, rooms, price levels and ticket remarks. The lists exclude a
// few values. With the tables and rooms items restricted no ticket can pass (a value list of
// either refuses the other sale types), so most tickets stop at the tables item; the second run
// leaves those two open, so that nearly every ticket runs through every item. The tickets are a
// pool of 4,096 varied ones handed round, as the pump hands its one ticket object.
namespace ReportFilterItemsBench {

constexpr int TicketsPerYear = 1920 * 365;
constexpr int PoolSize = 4096;

std::vector<std::unique_ptr<TTicket>> TicketPool()
{
    std::vector<std::unique_ptr<TTicket>> pool;
    const double first = double(DateToDayNumber(QDate(2024, 1, 1)));
    const QString remarks[] = {QString(), QString(), QString(), QStringLiteral("Birthday"), QStringLiteral("No onions"),
                               QStringLiteral("Take away")};
    for (int n = 0; n < PoolSize; ++n) {
        auto ticket = std::make_unique<TTicket>();
        TJournalTicketHeader &header = ticket->TicketHeader;
        header.nPOS = 1 + n % 8;
        header.nTicket = n + 1;
        header.nUser = 1 + n % 12;
        header.nSaleType = n % 5 == 0 ? N_SALETYPE_TABLE : n % 7 == 0 ? N_SALETYPE_CLIENT : n % 11 == 0 ? N_SALETYPE_ROOM : N_SALETYPE_CASH;
        header.nTypeNr = Money::FromInt(1 + n % 40);
        header.nPriceLevel = 1 + n % 3;
        header.dDateTime = first + (n * 7) % 365 + 0.5;
        ticket->Remark = remarks[n % 6];
        for (int line = 0; line < 3; ++line) {
            auto product = std::make_unique<TProduct>();
            product->nCode = N_CODE_PRODUCT;
            product->nSaleAcc = 7000 + (n + line) % 20;
            product->nVatAcc = 4500 + line;
            ticket->AddProduct(std::move(product));
        }
        auto payment = std::make_unique<TPayment>();
        payment->nCode = N_CODE_PAYMENT;
        payment->nTypeNr = 1 + n % 6;
        payment->nTotalPr = Money::FromInt(12);
        payment->nFinAccount = 5700 + n % 6;
        payment->Whos = n % 9 == 0 ? 30 + n % 5 : 0;
        payment->StaffCode = n % 13 == 0 ? 50 + n % 4 : 0;
        ticket->AddPayment(std::move(payment));
        auto change = std::make_unique<TPayment>();
        change->nCode = N_CODE_CHANGE;
        change->nTypeNr = 1;
        ticket->AddPayment(std::move(change));
        pool.push_back(std::move(ticket));
    }
    return pool;
}

// Loads an exclude list into an item through its stream.
void Exclude(TFilterItem &item, const QList<qint32> &values)
{
    TReportStream stream;
    stream.WriteBool(false);
    stream.WriteBool(false);
    stream.WriteInt32(qint32(values.size()));
    for (qint32 value : values)
        stream.WriteInt32(value);
    stream.WriteInt32(1);
    stream.Seek(0);
    item.LoadFromStream(stream, true);
}

void BM_FilterYearOfTickets(benchmark::State &state)
{
    const bool places = state.range(0) != 0;
    TDravikData data;
    data.PosIDList = {1, 2, 3, 4, 5, 6, 7, 8};
    data.LoadPosSystems();
    SetDravikData(&data);
    const auto pool = TicketPool();

    TReportFilter filter;
    TReportPeriod &period = filter.GetReportPeriod(0);
    period.SetPeriod(rpNone);
    period.SetFromDate(double(DateToDayNumber(QDate(2024, 1, 1))));
    period.SetUntilDate(double(DateToDayNumber(QDate(2024, 12, 31))));
    Exclude(*filter.GetFilterItem(0), {9});
    Exclude(*filter.GetFilterItem(22), {10});
    Exclude(*filter.GetFilterItem(1), {99, 98});
    Exclude(*filter.GetFilterItem(3), {9999});
    Exclude(*filter.GetFilterItem(4), {77});
    Exclude(*filter.GetFilterItem(5), {33});
    Exclude(*filter.GetFilterItem(6), {52});
    if (places) {
        Exclude(*filter.GetFilterItem(7), {39, 40});
        Exclude(*filter.GetFilterItem(9), {42});
    }
    Exclude(*filter.GetFilterItem(8), {41});
    Exclude(*filter.GetFilterItem(19), {8});
    Exclude(*filter.GetFilterItem(23), {TTicketRemarkFilter::RemarkValue(QStringLiteral("Cancelled"))});

    for (auto _ : state) {
        int passed = 0;
        for (int n = 0; n < TicketsPerYear; ++n)
            passed += filter.FilterData(0, rdSales, TReportRecord(pool[std::size_t(n % PoolSize)].get())) ? 1 : 0;
        benchmark::DoNotOptimize(passed);
        state.counters["passed"] = passed;
    }
    state.SetItemsProcessed(state.iterations() * TicketsPerYear);
    SetDravikData(nullptr);
}
BENCHMARK(BM_FilterYearOfTickets)->ArgName("tables_and_rooms")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace ReportFilterItemsBench

BENCHMARK_MAIN();
