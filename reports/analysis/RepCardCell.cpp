#include "reports/analysis/RepCardCell.h"

#include "reports/framework/CubeDimension.h"
#include "tickets/JournalTicket.h"

void TRepCardCell::ProcessData(const TPayment &, const TTicket &ticket)
{
    FAmount += ticket.GetSubtotal();
    FQty += ticket.GetQty();
    ++FTicketCount;
    const double time = ticket.TicketHeader.dDateTime;
    if (!ticket.RepBudget.IsZero() && FBudgetTime < time) {
        FBudgetTime = time;
        FEndBudget = ticket.RepBudget;
    }
    FStartBudget = FEndBudget + FAmount;
}

void TRepCardCell::Add(const TRepCardCell *value)
{
    if (!value)
        return;
    FAmount += value->FAmount;
    FQty += value->FQty;
    FTicketCount += value->FTicketCount;
}

void TRepCardCell::Divide(const TRepCardCell *value)
{
    if (!value)
        return;
    SetCubeShare(FAmountPercent, FAmount, value->FAmount);
    SetCubeShare(FQtyPercent, qint64(FQty), qint64(value->FQty));
    SetCubeShare(FTicketPercent, qint64(FTicketCount), qint64(value->FTicketCount));
}

void TRepCardCell::Reset()
{
    FStartBudget = FEndBudget = FAmount = FAmountPercent = FQtyPercent = FTicketPercent = Money();
    FQty = FTicketCount = 0;
}

const TPublishedClass &TRepCardCell::Published()
{
    static const TPublishedClass table = [] {
        using K = TPublishedKind;
        using C = TRepCardCell;
        TPublishedClass t(QStringLiteral("TRepCardCell"));
        t.Add(QStringLiteral("StartBudget"), K::Money, &C::StartBudget);
        t.Add(QStringLiteral("EndBudget"), K::Money, &C::EndBudget);
        t.Add(QStringLiteral("Amount"), K::Money, &C::Amount);
        t.Add(QStringLiteral("Qty"), K::Integer, &C::Qty);
        t.Add(QStringLiteral("TicketCount"), K::Integer, &C::TicketCount);
        t.Add(QStringLiteral("AmountPercent"), K::Money, &C::AmountPercent);
        t.Add(QStringLiteral("QtyPercent"), K::Money, &C::QtyPercent);
        t.Add(QStringLiteral("TicketPercent"), K::Money, &C::TicketPercent);
        return t;
    }();
    return table;
}
