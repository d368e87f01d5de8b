/*
 * Sums payments and till check records into one set of totals, each overload of ProcessData
 * feeding its own part. The two differences are where both meet: cash payments are subtracted from
 * them and the drawer's gain is added, so they come to zero when the two sides match, in whatever
 * order the records arrive. Add merges finished sums, and Divide turns sums into shares, so it has
 * to run after the last addition. Published hands the getters to scripts by name.
 */
#include "reports/analysis/FinCell.h"

#include "reports/framework/CubeDimension.h"
#include "tickets/JournalTicket.h"

void TFinCell::ProcessData(const TPayment &payment, const TTicket &)
{
    // A payment with a zero nAmount is not counted, but its nTotalPr still goes into
    // FCurrencyAmount below.
    if (!payment.nAmount.IsZero())
        ++FQty;
    FAmount += payment.nAmount;
    FCurrencyAmount += payment.nTotalPr;
    // Only cash ends up in the drawer, so only cash is held against the check records; other
    // payments leave the differences alone.
    if (payment.IsCash) {
        FCashAmount += payment.nAmount;
        FCalcDifference -= payment.nAmount;
        FSoftDifference -= payment.nAmount;
    }
}

void TFinCell::ProcessData(const TCheckRecord &checkInfo)
{
    // What the drawer gained besides its counts: taken out counts back in, the start and put in out.
    const Money moved = checkInfo.GetMoney - checkInfo.StartAmount - checkInfo.PutMoney;
    FStartAmount += checkInfo.StartAmount;
    FEndAmount += checkInfo.EndAmount;
    FGetAmount += checkInfo.GetMoney;
    FPutAmount += checkInfo.PutMoney;
    FCalcAmount += checkInfo.CalcEndAmount;
    // With a start of 100, 50 put in, 30 taken out and an end of 620, moved is 30 - 100 - 50 =
    // -120 and the gain is 500; cash payments of 500 then bring the difference to 0.
    FCalcDifference += checkInfo.CalcEndAmount + moved;
    FSoftAmount += checkInfo.EndAmount + moved;
    FSoftDifference += checkInfo.EndAmount + moved;
    SumMoneyAction(CheckMoneyActionList, checkInfo);
}

void TFinCell::Add(const TFinCell *value)
{
    if (!value)
        return;
    FQty += value->FQty;
    FAmount += value->FAmount;
    FCalcAmount += value->FCalcAmount;
    FSoftAmount += value->FSoftAmount;
    FCalcDifference += value->FCalcDifference;
    FSoftDifference += value->FSoftDifference;
}

void TFinCell::Divide(const TFinCell *value)
{
    if (!value)
        return;
    // The percentages are stored, not computed on reading, so a later ProcessData or Add leaves
    // them stale until Divide runs again.
    SetCubeShare(FQtyPercent, qint64(FQty), qint64(value->FQty));
    SetCubeShare(FAmountPercent, FAmount, value->FAmount);
    SetCubeShare(FCalcAmountPercent, FCalcAmount, value->FCalcAmount);
    SetCubeShare(FSoftAmountPercent, FSoftAmount, value->FSoftAmount);
    SetCubeShare(FCalcDifferencePercent, FCalcDifference, value->FCalcDifference);
    SetCubeShare(FSoftDifferencePercent, FSoftDifference, value->FSoftDifference);
}

Money TFinCell::GetMoneyActionAmount() const
{
    // The answer depends on the ID set beforehand through SetMoneyActionID, which starts at 0.
    const TCheckMoneyAction *action = CheckMoneyActionList.SeekMoneyAction(FMoneyActionID);
    return action ? action->Amount() : Money();
}

const TPublishedClass &TFinCell::Published()
{
    // Built once, on the first call, and then shared by all cells.
    static const TPublishedClass table = [] {
        using K = TPublishedKind;
        using C = TFinCell;
        TPublishedClass t(QStringLiteral("TFinCell"));
        t.Add(QStringLiteral("Qty"), K::Integer, &C::Qty);
        t.Add(QStringLiteral("Amount"), K::Money, &C::Amount);
        t.Add(QStringLiteral("CurrencyAmount"), K::Money, &C::CurrencyAmount);
        t.Add(QStringLiteral("CalcAmount"), K::Money, &C::CalcAmount);
        t.Add(QStringLiteral("SoftCalcAmount"), K::Money, &C::SoftCalcAmount);
        t.Add(QStringLiteral("CalcDifference"), K::Money, &C::CalcDifference);
        t.Add(QStringLiteral("SoftDifference"), K::Money, &C::SoftDifference);
        t.Add(QStringLiteral("StartAmount"), K::Money, &C::StartAmount);
        t.Add(QStringLiteral("EndAmount"), K::Money, &C::EndAmount);
        t.Add(QStringLiteral("GetAmount"), K::Money, &C::GetAmount);
        t.Add(QStringLiteral("PutAmount"), K::Money, &C::PutAmount);
        // The two money action selectors are the only entries with a setter; scripts can only read
        // the others.
        t.Add(QStringLiteral("MoneyActionID"), K::Integer, &C::MoneyActionID, &C::SetMoneyActionID);
        t.Add(QStringLiteral("MoneyActionPutGet"), K::Integer, &C::MoneyActionPutGet, &C::SetMoneyActionPutGet);
        t.Add(QStringLiteral("MoneyActionAmount"), K::Money, &C::GetMoneyActionAmount);
        t.Add(QStringLiteral("QtyPercent"), K::Money, &C::QtyPercent);
        t.Add(QStringLiteral("AmountPercent"), K::Money, &C::AmountPercent);
        t.Add(QStringLiteral("CalcAmountPercent"), K::Money, &C::CalcAmountPercent);
        t.Add(QStringLiteral("SoftCalcAmountPercent"), K::Money, &C::SoftCalcAmountPercent);
        t.Add(QStringLiteral("CalcDifferencePercent"), K::Money, &C::CalcDifferencePercent);
        t.Add(QStringLiteral("SoftCalcDifferencePercent"), K::Money, &C::SoftCalcDifferencePercent);
        return t;
    }();
    return table;
}
