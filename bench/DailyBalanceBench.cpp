/*
 * Times the booking of tickets onto daily account balances. Accounts and tickets are built once
 * before the timed loop; each iteration then makes a fresh TDailyArray, feeds it the year in day
 * order through ProcessData and ends with UpdateData before one balance is read. Chart and
 * TicketPool are tied by account number: both compute 100 + 7 * index, so a change to the
 * numbering in one has to be made in the other.
 */
#include "core/DravikData.h"
#include "reports/catalogue/DailyBalance.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

// A year of a busy shop's tickets (1,920 a day, 3 lines and 1 or 2 payments each, 8 tills in 2
// business units) booked onto a chart of 120 accounts numbered up to 999, per day and grouped by
// tills, plain (0) and through the ticket balance with internal-sale corrections (1). The tickets
// are a pool of 4,096 handed round with their day and till set, as the pump hands its one ticket.
namespace DailyBalanceBench {

constexpr int TicketsPerDay = 1920;
constexpr int Days = 365;
constexpr int PoolSize = 4096;
constexpr int InternalSaleAccount = 990;

TDailyAccountList Chart()
{
    // Only 121 of the 1000 slots get an account: the loop fills 0, 7, 14 up to 833, and slot 999
    // takes the internal-sale account, so the two cannot collide.
    TDailyAccountList accounts(1000);
    for (int n = 0; n < 120; ++n) {
        const int id = 100 + n * 7;
        auto account = std::make_unique<TDailyAccount>();
        account->ID = id;
        account->Credit = n < 60;
        // Indexes 40 to 42 are the VAT accounts 380, 387 and 394, which the pool reaches with nVat
        // 1 to 3; the rates must keep the order used there.
        if (n >= 40 && n < 43)
            account->VatPerc = Money::FromInt(n == 40 ? 21 : n == 41 ? 6 : 12);
        account->TegCorr = 100 + 7 * 100;
        account->CorrBuy = 100 + 7 * 101;
        account->CorrVat = 100 + 7 * 102;
        accounts[size_t(n * 7 % 900)] = std::move(account);   // not in number order, as the report sorts them
    }
    // Its correction accounts, 821 to 863, are indexes 103 to 109 and so exist above; its own
    // number 990 is off the steps of 7 and clashes with none.
    auto internal = std::make_unique<TDailyAccount>();
    internal->ID = InternalSaleAccount;
    internal->IntSale = true;
    internal->VatPerc = Money::FromInt(21);
    internal->CorrPerc = Money::FromInt(50);
    internal->BuyAcc = 100 + 7 * 103;
    internal->CorrVat = 100 + 7 * 104;
    internal->CorrSale = 100 + 7 * 105;
    internal->TegCorr = 100 + 7 * 106;
    for (int code = 1; code <= 3; ++code)
        internal->RecalcList.SetAccount(code, 100 + 7 * (106 + code));
    accounts[999] = std::move(internal);
    return accounts;
}

std::vector<std::unique_ptr<TTicket>> TicketPool()
{
    std::vector<std::unique_ptr<TTicket>> pool;
    for (int n = 0; n < PoolSize; ++n) {
        auto ticket = std::make_unique<TTicket>();
        Money total;
        for (int line = 0; line < 3; ++line) {
            auto product = std::make_unique<TProduct>();
            product->nCode = N_CODE_PRODUCT;
            product->nVat = 1 + (n + line) % 3;
            product->nVatPercent = Money::FromInt(product->nVat == 1 ? 21 : product->nVat == 2 ? 6 : 12);
            product->nSaleAcc = 100 + 7 * ((n + line) % 40);
            product->nVatAcc = 100 + 7 * (39 + product->nVat);
            product->nTotalPr = Money::FromRaw(1000 + (n * 7919 + line * 104729) % 400000);
            total += product->nTotalPr;
            ticket->AddProduct(std::move(product));
        }
        const bool split = n % 5 == 0;
        // Every fiftieth ticket is also a fifth one, so an internal sale is always split: the
        // first part goes to 990, the second to account 520.
        const bool internal = n % 50 == 0;
        for (int part = 0; part < (split ? 2 : 1); ++part) {
            auto payment = std::make_unique<TPayment>();
            payment->nCode = N_CODE_PAYMENT;
            payment->nFinAccount = internal && part == 0 ? InternalSaleAccount : 100 + 7 * (60 + n % 10);
            // Remainder and rounded total add up to exactly the total; the remainder is negative
            // where rounding goes up.
            payment->nAmount = payment->nTotalPr = split ? (part == 0 ? total - total.Round(0) : total.Round(0)) : total;
            ticket->AddPayment(std::move(payment));
        }
        pool.push_back(std::move(ticket));
    }
    return pool;
}

void BM_DailyBalancesOfAYear(benchmark::State &state)
{
    TDravikData data;
    data.VATS = {Money::FromInt(21), Money::FromInt(6), Money::FromInt(12), Money::FromInt(-1), Money::FromInt(-1)};
    data.HCDaily = state.range(0) != 0;
    data.BusinessUnitDefs = {{1, QStringLiteral("North")}, {2, QStringLiteral("South")}};
    data.PosIDList = {1, 2, 3, 4, 5, 6, 7, 8};
    data.LoadPosSystems();
    SetDravikData(&data);
    const TDailyAccountList accounts = Chart();
    const auto pool = TicketPool();
    const double firstDay = 45000;

    for (auto _ : state) {
        TDailyArray balances(2, true, accounts);
        int n = 0;
        for (int day = 0; day < Days; ++day)
            for (int i = 0; i < TicketsPerDay; ++i, ++n) {
                // n runs on across the days, so ticket 0 returns at n = 4096, on the third day,
                // with a new stamp. Its till stays the same, as 4096 is a multiple of 8.
                TTicket &ticket = *pool[size_t(n % PoolSize)];
                ticket.DayStamp = firstDay + day;
                ticket.TicketHeader.nPOS = 1 + n % 8;
                balances.ProcessData(ticket);
            }
        balances.UpdateData();
        benchmark::DoNotOptimize(balances.GetPosArray(Days - 1)->GetBalance(0)->GetValue(100));
    }
    state.SetItemsProcessed(state.iterations() * Days * TicketsPerDay);
    // data is local, so the shared pointer must not outlive this function.
    SetDravikData(nullptr);
}
BENCHMARK(BM_DailyBalancesOfAYear)->ArgName("hcdaily")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace DailyBalanceBench

BENCHMARK_MAIN();
