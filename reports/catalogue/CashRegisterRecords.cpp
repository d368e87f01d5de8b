/*
 * Copies, orders and sums the report's records. The drawer list is sorted in two steps:
 * SetOpenDrawerSort stores the compare function for the current direction, and SortOpenDrawerList
 * applies it. The two money functions are shared by the page and the printout, so both arrive at
 * the same figures.
 */
#include "reports/catalogue/CashRegisterRecords.h"

#include <algorithm>

void TMoneyHandles::Copy(const TMoneyHandles *source)
{
    if (!source)
        return;
    FPaymentID = source->FPaymentID;
    FPaymentName = source->FPaymentName;
    FAmount = source->FAmount;
    FDateHandling = source->FDateHandling;
    FMoneyActionDescript = source->FMoneyActionDescript;
    FisCash = source->FisCash;
    FMoneyActionCheckDescription = source->FMoneyActionCheckDescription;
}

void TOpenDrawerListItem::Copy(const TOpenDrawerListItem *source)
{
    if (!source)
        return;
    FDate = source->FDate;
    FUserID = source->FUserID;
    FUsername = source->FUsername;
}

void TDeletedProduct::Copy(const TDeletedProduct *source, bool totalize)
{
    if (!source)
        return;
    // Totalizing leaves the name, PLU and moment as they were: 2 pieces plus a source of 3 gives 5
    // under the first name.
    if (totalize) {
        FProductQTY += source->FProductQTY;
        FProductPrice += source->FProductPrice;
        return;
    }
    *this = *source;
}

namespace CashRegisterRecordsDetail {

// User names compare with ASCII letters folded to lower case; other characters by their code.
int CompareNames(const QString &a, const QString &b)
{
    const auto fold = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
    };
    const qsizetype length = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t x = fold(a.at(i)), y = fold(b.at(i));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one name begins the other, the shorter comes first: Jan before Janet.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareMoments(double a, double b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace CashRegisterRecordsDetail

int OpenDrawer_Compare_Time_asc(const TOpenDrawerListItem &a, const TOpenDrawerListItem &b)
{
    using namespace CashRegisterRecordsDetail;
    const int byTime = CompareMoments(a.FDate, b.FDate);
    return byTime != 0 ? byTime : CompareNames(a.FUsername, b.FUsername);
}

int OpenDrawer_Compare_Time_desc(const TOpenDrawerListItem &a, const TOpenDrawerListItem &b)
{
    // Swapping the arguments still gives 0 for equal entries, which the sort's strict ordering
    // needs.
    return OpenDrawer_Compare_Time_asc(b, a);
}

int OpenDrawer_Compare_username_asc(const TOpenDrawerListItem &a, const TOpenDrawerListItem &b)
{
    return CashRegisterRecordsDetail::CompareNames(a.FUsername, b.FUsername);
}

int OpenDrawer_Compare_username_desc(const TOpenDrawerListItem &a, const TOpenDrawerListItem &b)
{
    return CashRegisterRecordsDetail::CompareNames(b.FUsername, a.FUsername);
}

void TReporterUser::SortOpenDrawerList()
{
    const TOpenDrawerCompare compare = FListSortCompare ? FListSortCompare : OpenDrawer_Compare_Time_asc;
    std::stable_sort(FopenDrawerList.begin(), FopenDrawerList.end(),
                     [compare](const auto &a, const auto &b) { return compare(*a, *b) < 0; });
}

void TReporterUser::SetOpenDrawerSort(const TSortFunctionArray &sort)
{
    // Only stores the choice; the list keeps its order until SortOpenDrawerList runs. A direction
    // other than 2 counts as ascending.
    FListSortCompare = sort[FOpenDrawerSortAscDesc == 2 ? 1 : 0];
}

Money CashRegisterSoftCount(Money startMoney, const TReporterUser &user)
{
    // Start money 100, put in 50, takings 200 and taken out 30 give 320.
    Money soft = startMoney;
    for (const auto &entry : user.FMoneyIn)
        soft += entry->FAmount;
    for (const auto &entry : user.FSales)
        soft += entry->FAmount;
    for (const auto &entry : user.FMoneyOut)
        soft -= entry->FAmount;
    return soft;
}

Money CashRegisterDifferencePercent(Money softCount, Money stopMoney)
{
    // Avoids dividing by zero. A soft count of 200 and end money of 190 give 10 x 100 / 200 = 5.
    if (softCount.IsZero())
        return Money();
    return (softCount - stopMoney).Mul(Money::FromInt(100)).Div(softCount);
}
