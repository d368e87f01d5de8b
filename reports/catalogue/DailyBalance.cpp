/*
 * Adds up tickets into a value per ledger account, kept apart by day and by till index.
 * TDailyArray takes each ticket, finds its day entry and its indexes, and the day entry hands it
 * to a balance made on demand. With HCDaily the ticket is first worked out in a ticket balance,
 * whose items are then added; otherwise its lines are booked directly. UpdateData belongs after
 * the last ticket and runs once: in the plain booking it posts corrections on top of the values,
 * so a second call would correct them again.
 */
#include "reports/catalogue/DailyBalance.h"

#include "core/DravikData.h"
#include "core/MoneyHelpers.h"
#include "reports/framework/PosHeader.h"
#include "tickets/JournalTicket.h"

#include <algorithm>

// ---- TDailyBalance ----

TDailyBalance::TDailyBalance(const TDailyAccountList &accountList)
    : FAccountList(accountList), FValues(accountList.size()), FHCDaily(DravikSettings().HCDaily)
{
}

TDailyBalance::~TDailyBalance() = default;

Money TDailyBalance::GetValue(int accountID) const
{
    return InRange(accountID) ? FValues[size_t(accountID)] : Money();
}

void TDailyBalance::Book(int accountID, Money amount)
{
    // Only the list's size is checked, so a number whose slot has no account still collects a
    // value; a number beyond the list is dropped silently.
    if (InRange(accountID))
        FValues[size_t(accountID)] += amount;
}

void TDailyBalance::ProcessData(const TTicket &ticket)
{
    if (FHCDaily) {
        // Tickets that come through TDailyArray arrive by AddTicketBalance instead, so this
        // balance is made only when a ticket is handed in directly.
        if (!TicketBalance)
            TicketBalance = std::make_unique<TTicketBalance>(FAccountList);
        TicketBalance->ProcessData(ticket);
        AddTicketBalance(*TicketBalance);
        return;
    }
    for (const auto &product : ticket.Products())
        ProcessProductData(*product);
    for (const auto &payment : ticket.Payments())
        ProcessPaymentData(*payment);
}

void TDailyBalance::AddTicketBalance(const TTicketBalance &balance)
{
    for (int i = 0; i < balance.Count(); ++i) {
        const TBalanceAccountItem &item = *balance.Item(i);
        Book(item.ID(), item.Amount);
    }
}

void TDailyBalance::ProcessProductData(const TProduct &product)
{
    // Without a usable sale account the whole line is left out, its VAT included.
    if (product.nSaleAcc <= 0 || !InRange(product.nSaleAcc))
        return;
    // When the rate or the VAT account is missing, the sale account takes the full total instead
    // of the net.
    if (product.nVat != 0 && product.nVatAcc > 0 && InRange(product.nVatAcc)) {
        const Money net = PriceWithoutVAT(product.nVat, product.nTotalPr);
        Book(product.nSaleAcc, net);
        // VAT is the remainder, not a second calculation, so both bookings add up to nTotalPr
        // however the net was rounded.
        Book(product.nVatAcc, product.nTotalPr - net);
    } else {
        Book(product.nSaleAcc, product.nTotalPr);
    }
}

void TDailyBalance::ProcessPaymentData(const TPayment &payment)
{
    if (payment.nFinAccount > 0)
        Book(payment.nFinAccount, payment.nAmount);
}

void TDailyBalance::UpdateData()
{
    // The ticket balance has already made the corrections ticket by ticket.
    if (FHCDaily)
        return;
    constexpr int cents = 2;
    constexpr auto halfAway = Money::Rounding::HalfAwayFromZero;
    Money intSum;
    const TDailyAccount *last = nullptr;
    for (const auto &account : FAccountList) {
        if (!account || !account->IntSale || !InRange(account->ID))
            continue;
        const Money value = FValues[size_t(account->ID)];
        if (value.IsZero())
            continue;
        // The last internal-sale account with a value, in list order, supplies the rate and the
        // accounts for the closing booking of the whole sum.
        last = account.get();
        intSum += value;
        const Money net = DailyNetOf(value, account->VatPerc, cents, halfAway);
        // With a value of 121.00, VAT 21 % and CorrPerc 50, the net is 100.00, the VAT share 21.00
        // and the correction 10.50. It moves to CorrVat and leaves 110.50 on the payment account,
        // while intSum keeps the full 121.00.
        const Money correction = DailyShareOf(value - net, account->CorrPerc, cents, halfAway);
        Book(account->CorrVat, correction);
        Book(account->ID, -correction);
    }
    // This also covers the case where no account had a value, so `last` is not null below.
    if (intSum.IsZero())
        return;
    // Added, not set: sale lines and payments may have booked onto these ordinary accounts already.
    const Money net = DailyNetOf(intSum, last->VatPerc, cents, halfAway);
    Book(last->CorrSale, net);
    Book(last->TegCorr, net);
}

// ---- TDailyPosArray ----

TDailyPosArray::TDailyPosArray(const TDailyAccountList &accountList) : FAccountList(accountList) {}

TDailyPosArray::~TDailyPosArray() = default;

void TDailyPosArray::Reset()
{
    BalanceList.clear();
}

TDailyBalance *TDailyPosArray::Balance(int posIndex)
{
    if (posIndex < 0)
        return nullptr;
    // Growing fills the gap with empty slots: index 3 in an empty list gives four slots, of which
    // only the last gets a balance. GetBalance returns null for the others.
    if (posIndex >= Count())
        BalanceList.resize(size_t(posIndex) + 1);
    auto &balance = BalanceList[size_t(posIndex)];
    if (!balance)
        balance = std::make_unique<TDailyBalance>(FAccountList);
    return balance.get();
}

void TDailyPosArray::ProcessData(int posIndex, const TTicket &ticket)
{
    if (TDailyBalance *balance = Balance(posIndex))
        balance->ProcessData(ticket);
}

void TDailyPosArray::AddTicketBalance(int posIndex, const TTicketBalance &ticketBalance)
{
    if (TDailyBalance *balance = Balance(posIndex))
        balance->AddTicketBalance(ticketBalance);
}

void TDailyPosArray::UpdateData()
{
    for (const auto &balance : BalanceList)
        if (balance)
            balance->UpdateData();
}

TDailyBalance *TDailyPosArray::GetBalance(int posIndex) const
{
    return posIndex >= 0 && posIndex < Count() ? BalanceList[size_t(posIndex)].get() : nullptr;
}

int DateCompare(const TDailyPosArray &a, const TDailyPosArray &b)
{
    return a.Date < b.Date ? -1 : a.Date > b.Date ? 1 : 0;
}

// ---- TDailyArray ----

TDailyArray::TDailyArray(int perPos, bool perDay, const TDailyAccountList &accountList)
    : FPerPos(perPos), FPerDay(perDay), FAccountList(accountList)
{
    if (FPerPos != 0) {
        FPosHeader = std::make_unique<TPosHeader>();
        FPosHeader->Create(vlAll, nullptr);
    }
    if (DravikSettings().HCDaily)
        FTicketBalance = std::make_unique<TTicketBalance>(FAccountList);
}

TDailyArray::~TDailyArray() = default;

TDailyPosArray &TDailyArray::DayEntry(double day)
{
    // The pointer stays good when the list grows or is sorted, because the entries are held by
    // unique_ptr and do not move.
    if (FLastDay && FLastDay->Date == day)
        return *FLastDay;
    auto found = std::find_if(PerDateList.begin(), PerDateList.end(), [day](const auto &entry) { return entry->Date == day; });
    if (found == PerDateList.end()) {
        PerDateList.push_back(std::make_unique<TDailyPosArray>(FAccountList));
        PerDateList.back()->Date = day;
        found = PerDateList.end() - 1;
    }
    FLastDay = found->get();
    return *FLastDay;
}

void TDailyArray::ProcessData(const TTicket &ticket)
{
    FIndexes.clear();
    if (FPosHeader) {
        // Leaving before DayEntry means a day with only such tickets gets no entry at all.
        if (FPosHeader->GetValueIndexes(ticket.TicketHeader.nPOS, FIndexes) == 0)
            return;
    } else {
        FIndexes.push_back(0);
    }
    // Without perDay every ticket shares the one entry dated 0.
    TDailyPosArray &day = DayEntry(FPerDay ? ticket.DayStamp : 0);
    if (FTicketBalance) {
        FTicketBalance->ProcessData(ticket);
        for (const int index : FIndexes)
            day.AddTicketBalance(index, *FTicketBalance);
        return;
    }
    for (const int index : FIndexes)
        day.ProcessData(index, ticket);
}

void TDailyArray::UpdateData()
{
    for (const auto &day : PerDateList)
        day->UpdateData();
    // Until here the days stand in the order of their first ticket, so an index for GetPosArray
    // taken earlier may mean another day afterwards.
    if (PerDateList.size() > 1)
        std::stable_sort(PerDateList.begin(), PerDateList.end(),
                         [](const auto &a, const auto &b) { return DateCompare(*a, *b) < 0; });
}

TDailyPosArray *TDailyArray::GetPosArray(int index) const
{
    return index >= 0 && index < GetCount() ? PerDateList[size_t(index)].get() : nullptr;
}
