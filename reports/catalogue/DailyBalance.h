#pragma once
#include "reports/catalogue/DailyAccount.h"

#include <memory>
#include <vector>

class TPosHeader;

// The sums of one business day and one till or business unit: a value per account number.
// With HCDaily every ticket goes through a ticket balance (corrections, rounding, balancing);
// without it the lines are booked as they are and internal sales corrected once, in UpdateData.
class TDailyBalance {
public:
    explicit TDailyBalance(const TDailyAccountList &accountList);
    ~TDailyBalance();

    void ProcessData(const TTicket &ticket);
    // Adds what a ticket balance booked for one ticket (HCDaily).
    void AddTicketBalance(const TTicketBalance &balance);
    void ProcessProductData(const TProduct &product);
    void ProcessPaymentData(const TPayment &payment);
    // After the last ticket (the plain booking only).
    void UpdateData();
    // The value of an account number; 0 outside the accounts.
    Money GetValue(int accountID) const;

private:
    bool InRange(int accountID) const { return accountID >= 0 && accountID < int(FValues.size()); }
    void Book(int accountID, Money amount);

    const TDailyAccountList &FAccountList;
    std::vector<Money> FValues;
    bool FHCDaily = false;
    std::unique_ptr<TTicketBalance> TicketBalance;   // with HCDaily, made on first use
};

// The balances of one day, by till index (index 0 alone when the sales are not grouped).
class TDailyPosArray {
public:
    explicit TDailyPosArray(const TDailyAccountList &accountList);
    ~TDailyPosArray();

    void Reset();
    void ProcessData(int posIndex, const TTicket &ticket);
    void AddTicketBalance(int posIndex, const TTicketBalance &balance);
    void UpdateData();
    // Null for an index out of range or without tickets.
    TDailyBalance *GetBalance(int posIndex) const;
    int Count() const { return int(BalanceList.size()); }

    double Date = 0;   // the business day; 0 when days are not kept apart

private:
    // The balance at the index, made when the slot is empty; null for a negative index.
    TDailyBalance *Balance(int posIndex);

    const TDailyAccountList &FAccountList;
    std::vector<std::unique_ptr<TDailyBalance>> BalanceList;
};

// -1, 0 or 1 as the first day entry's date is before, on or after the second's.
int DateCompare(const TDailyPosArray &a, const TDailyPosArray &b);

// The balances of a run, per business day when `perDay` and per till and business unit when
// `perPos` is not 0 (1 business units, 2 tills: both are kept, the view shows one).
class TDailyArray {
public:
    TDailyArray(int perPos, bool perDay, const TDailyAccountList &accountList);
    ~TDailyArray();

    // Books the ticket into its day, for its till and its till's business unit; a ticket of a
    // till the installation does not know is left out.
    void ProcessData(const TTicket &ticket);
    // After the last ticket: finishes the balances and puts the days in date order.
    void UpdateData();
    int GetCount() const { return int(PerDateList.size()); }
    TDailyPosArray *GetPosArray(int index) const;
    // The header that numbers the tills and business units; null when not grouped.
    TPosHeader *PosHeader() const { return FPosHeader.get(); }
    int PerPos() const { return FPerPos; }
    bool PerDay() const { return FPerDay; }

private:
    TDailyPosArray &DayEntry(double day);

    int FPerPos = 0;
    bool FPerDay = false;
    const TDailyAccountList &FAccountList;
    std::vector<std::unique_ptr<TDailyPosArray>> PerDateList;
    std::unique_ptr<TPosHeader> FPosHeader;
    // With HCDaily: books each ticket once for the balances of its till and its business unit.
    std::unique_ptr<TTicketBalance> FTicketBalance;
    TDailyPosArray *FLastDay = nullptr;   // tickets come day by day
    std::vector<int> FIndexes;
};
