// A year of a busy shop's payments and cash-count records into a financial cube of three axes:
// groups the users (in four user groups), rows the payment methods (in three payment groups),
// columns the hour of the day; then the grand totals and shares. The records are made in memory
// and fed as the pump hands them, so this is the cube's own time (the pump's reading is measured
// by bench_sales_report).
#include "reports/analysis/FinReportData.h"
#include "reports/analysis/tests/FinCubeFixture.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/CheckDataModule.h"
#include "tickets/JournalTicket.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace FinCubeBench {

// The sizes multiply out to 584,000 tickets a year. Every tenth ticket carries two payments, so a
// day gives 1,760 payments and 12 * 18 = 216 check records, and the year 721,240 records.
constexpr int Days = 365;
constexpr int TicketsADay = 1'600;
constexpr int Tills = 12;
constexpr int ChecksADayATill = 18;
constexpr int Users = 40;
constexpr int Methods = 12;

// Owns everything the cube is fed, so it must outlive each run. Records counts payments and check
// records, not tickets.
struct TYear {
    std::vector<std::unique_ptr<TTicket>> Tickets;
    std::vector<TCheckRecord> Checks;
    std::int64_t Records = 0;
};

const TYear &Year()
{
    // Built once, on the first call, and only read afterwards. The benchmark calls this before its
    // timed loop, so making the data is not measured.
    static const TYear year = [] {
        TYear made;
        quint32 seed = 4711;
        // The fixed seed and the unsigned wrap-around give the same sequence in every run. Each
        // draw depends on the one before, so adding, dropping or reordering a call changes all
        // data made after it.
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        made.Tickets.reserve(std::size_t(Days) * TicketsADay);
        for (int day = 0; day < Days; ++day) {
            const double date = 45292 + day;   // 1 January 2024
            for (int i = 0; i < TicketsADay; ++i) {
                auto ticket = std::make_unique<TTicket>();
                ticket->TicketHeader.nPOS = 1 + int(next() % Tills);
                ticket->TicketHeader.nUser = 1 + int(next() % Users);
                ticket->TicketHeader.nType = i % 50 == 0 ? 1 : 0;   // a few orders
                // Spreads the tickets evenly from 08:00 to just before 22:00 as a fraction of the
                // day: i = 800 gives 8 + 7 = 15 hours, stored as .625.
                ticket->TicketHeader.dDateTime = date + (8.0 + 14.0 * i / TicketsADay) / 24.0;
                // One payment, every tenth ticket split in two.
                for (int p = 0; p < (i % 10 == 0 ? 2 : 1); ++p) {
                    auto payment = std::make_unique<TPayment>();
                    payment->nTypeNr = 1 + int(next() % Methods);
                    payment->IsCash = payment->nTypeNr == 1;
                    payment->nTotalPr = Money::FromRaw(10'000 + qint64(next() % 2'000'000));
                    // With a rate of 1 the amount paid equals the total, so no conversion enters
                    // the sums.
                    payment->nRate = Money::FromInt(1);
                    payment->nAmount = payment->nTotalPr;
                    ticket->AddPayment(std::move(payment));
                    ++made.Records;
                }
                made.Tickets.push_back(std::move(ticket));
            }
            // A till's records run in cycles of six, three a day: c % 6 of 0 opens with 200, 2
            // puts in 50, 3 takes out 500, and 5 closes with 1,850 counted against 1,860
            // calculated.
            for (int till = 1; till <= Tills; ++till)
                for (int c = 0; c < ChecksADayATill; ++c) {
                    TCheckRecord check;
                    check.PosID = till;
                    check.UserID = 1 + int(next() % Users);
                    // Six is a multiple of three, so each step of the cycle stays on one payment
                    // method: openings and withdrawals on 1, deposits and closings on 3.
                    check.PaymentID = 1 + c % 3;
                    check.DateTime = date + (8.0 + 14.0 * c / ChecksADayATill) / 24.0;
                    check.StartAmount = Money::FromInt(c % 6 == 0 ? 200 : 0);
                    check.EndAmount = Money::FromInt(c % 6 == 5 ? 1'850 : 0);
                    check.CalcEndAmount = Money::FromInt(c % 6 == 5 ? 1'860 : 0);
                    check.PutMoney = Money::FromInt(c % 6 == 2 ? 50 : 0);
                    check.GetMoney = Money::FromInt(c % 6 == 3 ? 500 : 0);
                    // Only deposits and withdrawals carry an action object; the other records
                    // leave the pointer as it was made.
                    if (c % 6 == 2 || c % 6 == 3)
                        check.CheckMoneyAction = std::make_unique<TCheckMoneyAction>(c % 6);
                    made.Checks.push_back(std::move(check));
                    ++made.Records;
                }
        }
        return made;
    }();
    return year;
}

// Drops the whole days and truncates the rest to an hour: 45292.625 gives 15.
int HourOf(double dateTime)
{
    return int((dateTime - std::floor(dateTime)) * 24.0);
}

} // namespace FinCubeBench

using namespace FinCubeBench;
using FinCubeTests::TKeyHeader;

static void BM_FinCubeYearByUserMethodAndHour(benchmark::State &state)
{
    const TYear &year = Year();
    // Each header takes two key functions, one for payments and one for check records, because
    // both kinds of record land in the same cube. A check without a user yields an invalid
    // QVariant instead of key 0; the users made here start at 1.
    TKeyHeader users(
        3, [](const TPayment &, const TTicket &ticket) { return QVariant(ticket.TicketHeader.nUser); },
        [](const TCheckRecord &check) { return check.UserID ? QVariant(check.UserID) : QVariant(); }, vlAll);
    TKeyHeader methods(
        1, [](const TPayment &payment, const TTicket &) { return QVariant(payment.nTypeNr); },
        [](const TCheckRecord &check) { return QVariant(check.PaymentID); }, vlAll);
    TKeyHeader hours(
        7, [](const TPayment &, const TTicket &ticket) { return QVariant(HourOf(ticket.TicketHeader.dDateTime)); },
        [](const TCheckRecord &check) { return QVariant(HourOf(check.DateTime)); });
    // Group keys start at 101, clear of the user keys 1 to 40. The remainder deals the users out
    // evenly, ten to a group: user 1 goes to 102, user 4 to 101.
    for (int group = 1; group <= 4; ++group)
        users.Add(100 + group, {}, 1);
    for (int user = 1; user <= Users; ++user)
        users.Add(user, 101 + user % 4);
    for (int group = 1; group <= 3; ++group)
        methods.Add(100 + group, {}, 1);
    // Four methods fall in each group: method 1 goes to 102, method 3 to 101.
    for (int method = 1; method <= Methods; ++method)
        methods.Add(method, 101 + method % 3);
    for (int hour = 0; hour < 24; ++hour)
        hours.Add(hour);
    // The order sets the axes: groups, rows, columns. The headers are filled once and shared by
    // all iterations.
    TDimensionHeader *headers[3] = {&users, &methods, &hours};

    for (auto _ : state) {
        // A new cube for each iteration, so that amounts do not add up across runs.
        TFinReportData data(headers);
        for (const auto &ticket : year.Tickets)
            data.ProcessData(0, rdSales, TReportRecord(ticket.get()));
        // The year is const but the record wrapper takes a plain pointer, hence the cast. The same
        // records are fed again in the next iteration, so processing must leave them unchanged.
        for (const TCheckRecord &check : year.Checks)
            data.ProcessData(0, rdCheck, TReportRecord(const_cast<TCheckRecord *>(&check)));
        // Ends the feed, and has to come before the totals are read.
        data.DataEnd();
        const TFinCell *all = data.Subtotal().Value(0);
        if (!all || all->Qty() == 0) {
            state.SkipWithError("the cube is empty");
            break;
        }
        benchmark::DoNotOptimize(all->Amount());
        state.counters["payments"] = double(all->Qty());
    }
    state.SetItemsProcessed(state.iterations() * year.Records);
    state.counters["records"] = double(year.Records);
}
BENCHMARK(BM_FinCubeYearByUserMethodAndHour)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
