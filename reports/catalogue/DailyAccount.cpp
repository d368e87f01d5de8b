/*
 * Books one ticket on accounts and then shifts VAT between them for payments made on accounts
 * marked IntSale. ProcessData adds products and payments to the balance's items, one per account;
 * when the payments do not sum to zero, DoCorrection gathers the shifts in a second balance,
 * FCorrections, so that the amounts they are computed from stay unchanged meanwhile.
 * UpdateCorrections merges them, rounds to the system currency's decimals and puts a small
 * remaining difference between debit and credit on one account. Accounts are found through a
 * sorted index that both balances share, and a booking on an unknown account is skipped.
 */
#include "reports/catalogue/DailyAccount.h"

#include "core/Accounts.h"
#include "core/MoneyHelpers.h"
#include "foundation/uHelpers.h"
#include "tickets/JournalTicket.h"

#include <algorithm>

namespace DailyAccountDetail {

// a × b / c kept to four decimals, ties to even, from the exact value; 0 when c is 0.
Money MulDiv(Money a, Money b, Money c)
{
    if (c.IsZero())
        return Money();
    // The product is taken in 128 bits, so it cannot overflow before the division. With 30.00 paid
    // out of 100.00 and 21.00 VAT the result is 6.30.
    return Money::FromRaw(DivideRounded(__int128(a.Raw()) * b.Raw(), c.Raw(), Money::Rounding::HalfEven));
}

// The raw step of a value with `decimals` decimals (0 to 4).
std::int64_t UnitOf(int decimals)
{
    std::int64_t unit = 1;
    for (int i = std::clamp(decimals, 0, Money::Decimals); i < Money::Decimals; ++i)
        unit *= 10;
    return unit;
}

// The largest difference left to one account after rounding; a larger one stays as it is.
constexpr Money BalanceLimit = Money::FromRaw(500);

} // namespace DailyAccountDetail

using namespace DailyAccountDetail;

// Takes the percentage out of a gross amount with a single rounding: dividing by denominator ×
// unit rounds to whole units, and multiplying by unit restores the scale. 121.00 at 21 percent is
// 1210000 × 1000000 / 1210000 = 1000000 raw, or 100.00. At -100 percent the divisor would be zero,
// so the amount comes back unchanged.
Money DailyNetOf(Money amount, Money percent, int decimals, Money::Rounding mode)
{
    // amount / (1 + percent / 100) = raw × 10^6 / (10^6 + raw(percent)) in units of 10^-4.
    constexpr std::int64_t hundredPercent = 100 * Money::Scale;
    const __int128 denominator = __int128(hundredPercent) + percent.Raw();
    if (denominator == 0)
        return amount;
    const std::int64_t unit = UnitOf(decimals);
    return Money::FromRaw(DivideRounded(__int128(amount.Raw()) * hundredPercent, denominator * unit, mode) * unit);
}

// 6.30 at 10 percent is 63000 × 100000 / 1000000 = 6300 raw, or 0.63.
Money DailyShareOf(Money amount, Money percent, int decimals, Money::Rounding mode)
{
    const std::int64_t unit = UnitOf(decimals);
    const __int128 product = __int128(amount.Raw()) * percent.Raw();
    return Money::FromRaw(DivideRounded(product, __int128(100 * Money::Scale) * unit, mode) * unit);
}

// ---- TDailyAccount ----

void TDailyAccount::Assign(const TAccountRecord &record)
{
    ID = record.ID;
    cName = record.Text;
    cNR = record.Number;
    Credit = record.DebCred == 1;
    VatPerc = record.VatPercent;
    IntSale = record.IntSale;
    CorrPerc = record.CorrPercent;
    BuyAcc = record.BuyAccount;
    CorrBuy = record.CorrBuyAccount;
    CorrVat = record.CorrVatAccount;
    CorrSale = record.CorrSaleAccount;
    TegCorr = record.TegCorrAccount;
    RepIntSale = record.RepSale;
    // The remarks text holds the recalc list, which CorrectVat asks for an account per VAT code.
    RecalcList.SetAsString(record.Remarks);
}

// ---- TTicketBalance ----

TTicketBalance::TTicketBalance(const TDailyAccountList &accountList)
    : TTicketBalance(accountList, [&accountList] {
          // The index holds plain pointers, so the accounts must stay alive while it is in use.
          // Empty list entries are passed over.
          auto index = std::make_shared<TAccountIndex>();
          for (const auto &account : accountList)
              if (account)
                  index->emplace_back(account->ID, account.get());
          // Stable: of two accounts with one number the first in the list stays first.
          std::stable_sort(index->begin(), index->end(), [](const auto &a, const auto &b) { return a.first < b.first; });
          return std::shared_ptr<const TAccountIndex>(std::move(index));
      }())
{
}

TTicketBalance::TTicketBalance(const TDailyAccountList &accountList, std::shared_ptr<const TAccountIndex> index)
    : TqObjectList(ItemClassOf<TBalanceAccountItem>()), FAccountList(accountList), FIndex(std::move(index))
{
}

TTicketBalance::~TTicketBalance() = default;

int TTicketBalance::FindKeyIndex(int id)
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ID() == id)
            return i;
    return -1;
}

TBalanceAccountItem *TTicketBalance::Item(int index) const
{
    return static_cast<TBalanceAccountItem *>(Items(index));
}

TDailyAccount *TTicketBalance::FindDailyAccount(int accountID) const
{
    const auto found = std::lower_bound(FIndex->begin(), FIndex->end(), accountID,
                                        [](const auto &entry, int id) { return entry.first < id; });
    return found != FIndex->end() && found->first == accountID ? found->second : nullptr;
}

std::unique_ptr<TBalanceAccountItem> TTicketBalance::CreateItem(int accountID) const
{
    TDailyAccount *account = FindDailyAccount(accountID);
    if (!account)
        return nullptr;
    auto item = std::make_unique<TBalanceAccountItem>();
    item->SetID(accountID);
    item->FAccount = account;
    return item;
}

// Finds the account's item or adds an empty one, which the list then owns. Null means the account
// list lacks the number, so callers must test the result.
TBalanceAccountItem *TTicketBalance::FindAccount(int accountID)
{
    const int index = FindKeyIndex(accountID);
    if (index >= 0)
        return Item(index);
    auto item = CreateItem(accountID);
    if (!item)
        return nullptr;
    TBalanceAccountItem *added = item.get();
    Add(std::move(item));
    return added;
}

void TTicketBalance::Reset()
{
    FTotalPayed = Money();
    FTotalNetto = Money();
    Clear();
}

// Amounts keep their four decimals unless DoCorrection runs, as the rounding to the currency
// happens there.
void TTicketBalance::ProcessData(const TTicket &ticket)
{
    Reset();
    for (const auto &product : ticket.Products())
        ProcessProduct(*product);
    for (const auto &payment : ticket.Payments())
        ProcessPayment(*payment);
    // Without booked payments there is nothing to split or to balance against.
    if (!FTotalPayed.IsZero())
        DoCorrection();
}

void TTicketBalance::ProcessProduct(const TProduct &product)
{
    TBalanceAccountItem *sale = FindAccount(product.nSaleAcc);
    if (!sale)
        return;
    TBalanceAccountItem *vat = FindAccount(product.nVatAcc);
    if (vat) {
        vat->IsVat = true;
        // The VAT is the remainder, so net and VAT add up to the product's price exactly: 10.00 at
        // 21 percent gives 8.2645 and 1.7355.
        const Money net = DailyNetOf(product.nTotalPr, product.nVatPercent, Money::Decimals, Money::Rounding::HalfEven);
        sale->Amount += net;
        vat->Amount += product.nTotalPr - net;
        vat->Netto += net;
        FTotalNetto += net;
    } else {
        sale->Amount += product.nTotalPr;
        FTotalNetto += product.nTotalPr;
    }
}

// A payment on an unknown account does not count in FTotalPayed either, so the shares in
// CorrectVat are taken from the booked payments alone.
void TTicketBalance::ProcessPayment(const TPayment &payment)
{
    TBalanceAccountItem *account = FindAccount(payment.nFinAccount);
    if (!account)
        return;
    account->IsPayment = true;
    account->Amount += payment.nAmount;
    FTotalPayed += payment.nAmount;
}

void TTicketBalance::DoCorrection()
{
    if (FCorrections)
        FCorrections->Reset();
    else
        FCorrections.reset(new TTicketBalance(FAccountList, FIndex));
    // Empties the corrections on leaving, also through an exception, so that none are left over
    // for the next ticket.
    struct TResetCorrections {
        TTicketBalance &Corrections;
        ~TResetCorrections() { Corrections.Reset(); }
    } resetAfterwards{*FCorrections};
    for (int i = 0; i < Count(); ++i) {
        TBalanceAccountItem &payment = *Item(i);
        if (payment.IsPayment && payment.FAccount->IntSale)
            CorrectPaymentAccount(payment);
    }
    UpdateCorrections();
}

void TTicketBalance::CorrectPaymentAccount(TBalanceAccountItem &payment)
{
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->IsVat)
            CorrectVat(payment, *Item(i));
}

void TTicketBalance::CorrectVat(TBalanceAccountItem &payment, TBalanceAccountItem &vat)
{
    if (!FCorrections)
        FCorrections.reset(new TTicketBalance(FAccountList, FIndex));
    const Money total = FTotalPayed;
    TDailyAccount &payer = *payment.FAccount;
    TDailyAccount &vatAccount = *vat.FAccount;
    const auto book = [this](int accountID, Money amount) {
        if (TBalanceAccountItem *item = FCorrections->FindAccount(accountID))
            item->Amount += amount;
    };
    // The part of the VAT amount this payment paid goes to the account its recalc list names
    // for the rate.
    const Money share = MulDiv(payment.Amount, vat.Amount, total);
    if (const int code = GetVatID(vatAccount.VatPerc))
        book(payer.RecalcList.GetAccount(code), share);
    const Money correction = DailyShareOf(share, payer.CorrPerc, Money::Decimals, Money::Rounding::HalfEven);
    book(payer.BuyAcc, correction);
    book(vatAccount.TegCorr, correction);
    const Money netShare = MulDiv(vat.Netto, payment.Amount, total);
    book(vatAccount.CorrBuy, netShare);
    book(vatAccount.CorrVat, netShare);
    // Only collected here and taken off in UpdateCorrections, because the next payment's share
    // needs the full VAT amount. Payments of 30.00 and 70.00 on 21.00 VAT cost 6.30 and 14.70,
    // both computed from 21.00.
    vat.Cost += MulDiv(vat.Amount, payment.Amount, total);
}

void TTicketBalance::UpdateCorrections()
{
    for (int i = 0; i < Count(); ++i) {
        TBalanceAccountItem &item = *Item(i);
        if (item.IsVat && !item.Cost.IsZero())
            item.Amount -= item.Cost;
    }
    // FindAccount may add items to this balance, so the merge must come before the rounding and
    // the totals below.
    if (FCorrections)
        for (int i = 0; i < FCorrections->Count(); ++i) {
            const TBalanceAccountItem &correction = *FCorrections->Item(i);
            if (TBalanceAccountItem *item = FindAccount(correction.FAccount->ID))
                item->Amount += correction.Amount;
        }

    Money debit, credit;
    TBalanceAccountItem *maxPos = nullptr;
    TBalanceAccountItem *maxVat = nullptr;
    const int decimals = SystemCurrencyDecimals();
    for (int i = 0; i < Count(); ++i) {
        TBalanceAccountItem &item = *Item(i);
        item.Amount = RoundMoney(item.Amount, 0, decimals);
        (item.FAccount->Credit ? credit : debit) += item.Amount;
        if (!item.IsVat)
            continue;
        if (item.Amount > Money() && (!maxPos || item.FAccount->VatPerc > maxPos->FAccount->VatPerc))
            maxPos = &item;
        if (!maxVat || item.FAccount->VatPerc > maxVat->FAccount->VatPerc)
            maxVat = &item;
    }
    const Money difference = (credit - debit).Abs();
    // The limit of 500 raw is 0.05: a difference of 0.04 is settled, one of 0.05 is left as it is.
    if (difference.IsZero() || difference >= BalanceLimit || !maxVat)
        return;
    // Without a positive VAT amount, the item with the highest rate takes the difference if its
    // amount is negative; if it is zero, its TegCorr account does.
    TBalanceAccountItem *target = maxPos;
    if (!target)
        target = !maxVat->Amount.IsZero() ? maxVat : FindAccount(maxVat->FAccount->TegCorr);
    // The sign depends on the target's side: with credit 100.00 and debit 100.01 a credit account
    // gets 0.01 more, a debit account 0.01 less, and both sides are equal.
    if (target)
        target->Amount += target->FAccount->Credit ? debit - credit : credit - debit;
}
