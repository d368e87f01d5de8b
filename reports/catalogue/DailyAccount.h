#pragma once
#include "core/RecalcList.h"
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

struct TAccountRecord;
struct TPayment;
struct TProduct;
class TTicket;

// A ledger account as the daily postings book onto it: one per account row of ACC_NR.DBF that is
// not a group.
class TDailyAccount {
public:
    int ID = 0;               // N_NR, the number tickets book onto
    QString cName;            // C_TEXT
    QString cNR;              // C_NR, the number as the user knows it
    bool Credit = false;      // kept on the credit side
    Money VatPerc;            // VAT % of a VAT account (21 for 21 %)
    bool IntSale = false;     // payments on it are internal sales and get corrected
    Money CorrPerc;           // correction % of the VAT share of an internal sale
    int BuyAcc = 0;           // takes the correction of an internal-sale payment account
    int CorrBuy = 0;          // takes the net share of a VAT account
    int CorrVat = 0;          // takes it a second time; in the plain booking the VAT correction
    int CorrSale = 0;         // correction sales account of the plain booking
    int TegCorr = 0;          // counter account of a correction
    bool RepIntSale = false;  // listed when only internal sales are shown
    TRecalcList RecalcList;   // VAT code to account, for internal-sale payments

    // Takes the row's values; the recalc list from its Remarks (empty when they were not read).
    // Only type 1 is a credit account: the types are the rows of ACC_TYPE.dbf, and 2 is debit.
    void Assign(const TAccountRecord &record);
};

// The report's accounts; a slot may be empty. Balances index their values by account number, so
// the list has a slot for every number up to the highest.
using TDailyAccountList = std::vector<std::unique_ptr<TDailyAccount>>;

// What one ticket books onto one account.
class TBalanceAccountItem : public TqObject {
public:
    TDailyAccount *FAccount = nullptr;   // not owned
    bool IsVat = false;                  // a product line booked VAT onto it
    bool IsPayment = false;              // a payment was booked onto it
    Money Netto;                         // of a VAT account: the net amount of the lines it took VAT of
    Money Cost;                          // of a VAT account: the part paid by internal-sale payments
    Money Amount;                        // on the account's own side
    Money Splited;
};

// Books one ticket at a time onto ledger accounts: product lines on their sale and VAT accounts,
// payments on their accounts; internal-sale payments re-booked over the VAT rates, then the amounts
// rounded to the currency and a difference below 0.05 put on one account. Items stay in the order
// they were first touched (products, payments, corrections), which decides ties.
class TTicketBalance : public TqObjectList {
public:
    explicit TTicketBalance(const TDailyAccountList &accountList);
    ~TTicketBalance() override;

    // The first account of that number in the list; null when there is none. The balance keeps
    // an index of the list made when it is created: the list is complete by then.
    TDailyAccount *FindDailyAccount(int accountID) const;
    // A new, unlisted item of a known account; null for an unknown one.
    std::unique_ptr<TBalanceAccountItem> CreateItem(int accountID) const;
    // The account's item, added when missing; null for an unknown account.
    TBalanceAccountItem *FindAccount(int accountID);
    TBalanceAccountItem *Item(int index) const;
    void Reset();

    // Books the ticket; the items hold the result.
    void ProcessData(const TTicket &ticket);
    void ProcessProduct(const TProduct &product);
    void ProcessPayment(const TPayment &payment);
    void DoCorrection();
    void CorrectPaymentAccount(TBalanceAccountItem &payment);
    void CorrectVat(TBalanceAccountItem &payment, TBalanceAccountItem &vat);
    void UpdateCorrections();

    Money TotalPayed() const { return FTotalPayed; }
    Money TotalNetto() const { return FTotalNetto; }

    // Items are few: a search in order keeps them in the order they were touched.
    int FindKeyIndex(int id) override;

private:
    // The accounts by number, the first of a number only.
    using TAccountIndex = std::vector<std::pair<int, TDailyAccount *>>;
    TTicketBalance(const TDailyAccountList &accountList, std::shared_ptr<const TAccountIndex> index);

    const TDailyAccountList &FAccountList;
    std::shared_ptr<const TAccountIndex> FIndex;
    Money FTotalPayed;
    Money FTotalNetto;
    std::unique_ptr<TTicketBalance> FCorrections;   // the re-bookings of one ticket
};

// The net part of an amount that includes `percent` % VAT, rounded once from the exact quotient
// to `decimals` decimals; the whole amount for a rate of -100 %.
Money DailyNetOf(Money amount, Money percent, int decimals, Money::Rounding mode);
// `percent` % of an amount, rounded once from the exact product to `decimals` decimals.
Money DailyShareOf(Money amount, Money percent, int decimals, Money::Rounding mode);
