#pragma once
#include "foundation/Money.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

// The records of the cash-register report: what one user did at one till over the chosen days
// (money counted in and out, takings per cash payment method, drawer openings, deleted
// products), and the product lines returned or voided on tickets. Moments are day numbers (days
// since 30 December 1899, the time as the fraction).

// One money entry: start or end money, money put in or taken out, takings of one payment method.
struct TMoneyHandles {
    int FPaymentID = 0;
    QString FPaymentName;
    Money FAmount;                          // in the local currency
    double FDateHandling = 0;
    QString FMoneyActionDescript;           // the money action's name
    bool FisCash = false;
    int FMoneyActionID = 0;                 // TypeID of the check row
    Money FExchangeRate;                    // 1 = 1.0000
    QString FMoneyActionCheckDescription;   // what the till's user typed (DESCRIPT)

    // Takes the source's values except the money-action type and the exchange rate; nothing for
    // none.
    void Copy(const TMoneyHandles *source);
};

struct TDateListItem {
    double FDate = 0;
};

// A drawer opened without a sale.
struct TOpenDrawerListItem {
    double FDate = 0;
    int FUserID = 0;
    QString FUsername;

    void Copy(const TOpenDrawerListItem *source);
};

// A product deleted from a ticket at the till.
struct TDeletedProduct {
    int FPLU = 0;
    QString FProductName;
    int FProductQTY = 0;
    Money FProductPrice;
    int FTicket = 0;                 // not known from the check table
    bool FCompleteErase = false;     // the whole line went (code 15)
    double FDeletionTimeDate = 0;

    // With `totalize` adds the source's quantity and price to its own, else takes every value.
    void Copy(const TDeletedProduct *source, bool totalize);
};

// A product line with a negative quantity on a ticket.
struct TRetour {
    int FTicketID = 0;               // -1: the ticket carries a marker row
    double FTime = 0;
    int FPLU = 0;
    QString FName;
    int FQty = 0;
    Money FPrice;                    // the line total
};

// The drawer list's sort: below 0, 0 or above 0 as `a` comes before, with or after `b`.
using TOpenDrawerCompare = int (*)(const TOpenDrawerListItem &a, const TOpenDrawerListItem &b);
// A sort's two directions: index 0 ascending, 1 descending.
using TSortFunctionArray = std::array<TOpenDrawerCompare, 2>;

// By moment, equal moments by user name; the descending one reverses both.
int OpenDrawer_Compare_Time_asc(const TOpenDrawerListItem &a, const TOpenDrawerListItem &b);
int OpenDrawer_Compare_Time_desc(const TOpenDrawerListItem &a, const TOpenDrawerListItem &b);
// By user name only, without regard to ASCII letter case.
int OpenDrawer_Compare_username_asc(const TOpenDrawerListItem &a, const TOpenDrawerListItem &b);
int OpenDrawer_Compare_username_desc(const TOpenDrawerListItem &a, const TOpenDrawerListItem &b);

inline constexpr TSortFunctionArray ArrOpenDrawer_Compare_Time{OpenDrawer_Compare_Time_asc, OpenDrawer_Compare_Time_desc};
inline constexpr TSortFunctionArray ArrOpenDrawer_Compare_username{OpenDrawer_Compare_username_asc,
                                                                    OpenDrawer_Compare_username_desc};

// The totals of one user at one till, or the total of all of them. The user owns the entries of
// its lists.
class TReporterUser {
public:
    template <typename T>
    using TOwnedList = std::vector<std::unique_ptr<T>>;

    int FPosID = 0;
    int FUserID = 0;
    QString FUserName;
    int FBussinessUnit = 0;
    int FTotalOrders = 0;            // order tickets (type 1)
    int FTotalTickets = 0;           // sale tickets (type 0)
    int FTotalQTYOrders = 0;
    int FTotalQTYTickets = 0;
    TOwnedList<TMoneyHandles> FStartMoney;
    TOwnedList<TMoneyHandles> FStopMoney;
    TOwnedList<TMoneyHandles> FMoneyIn;
    TOwnedList<TMoneyHandles> FMoneyOut;
    TOwnedList<TMoneyHandles> FSales;   // takings per cash payment method
    TOwnedList<TDateListItem> FCheckIn;
    TOwnedList<TDateListItem> FCheckOut;
    Money FTotalSales;                  // the subtotals of the sale tickets
    TOwnedList<TOpenDrawerListItem> FopenDrawerList;
    TOwnedList<TDeletedProduct> FDeletedProductList;
    TOpenDrawerCompare FListSortCompare = OpenDrawer_Compare_Time_asc;
    int FOpenDrawerSortAscDesc = 1;     // 1 ascending, 2 descending

    // Sorts the drawer list with the current compare function (stable: equal entries keep their
    // order).
    void SortOpenDrawerList();
    // Makes the sort's function for the current direction the one in use.
    void SetOpenDrawerSort(const TSortFunctionArray &sort);
};

// The money the drawer should hold: the start money, the money put in and the cash takings, less
// the money taken out.
Money CashRegisterSoftCount(Money startMoney, const TReporterUser &user);
// (soft count - end money) x 100 / soft count; 0 for a soft count of 0.
Money CashRegisterDifferencePercent(Money softCount, Money stopMoney);
