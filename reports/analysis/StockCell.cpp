#include "reports/analysis/StockCell.h"

#include "reports/framework/StockReportData.h"

void TStockCell::ProcessData(const TStockTicket &ticket)
{
    FOrderedQty += ticket.OrderedQty;
    FOrderedAmount += ticket.OrderedAmount;
    FDeliveredQty += ticket.DeliveredQty;
    FDeliveredAmount += ticket.DeliveredAmount;
    FInvoicedQty += ticket.InvoicedQty;
    FInvoicedAmount += ticket.InvoicedAmount;
    FSoldQty += ticket.SoldQty;
    FSoldAmount += ticket.SoldAmount;
    FCorrectedQty += ticket.CorrectedQty;
    FCorrectedAmount += ticket.CorrectedAmount;
    FMoveFromQty += ticket.MoveFromQty;
    FMoveFromAmount += ticket.MoveFromAmount;
    FMoveToQty += ticket.MoveToQty;
    FMoveToAmount += ticket.MoveToAmount;
    FEndQty += ticket.EndQty;
    FEndAmount += ticket.EndAmount;
}

void TStockCell::Add(const TStockCell *value)
{
    if (!value)
        return;
    FOrderedQty += value->FOrderedQty;
    FOrderedAmount += value->FOrderedAmount;
    FDeliveredQty += value->FDeliveredQty;
    FDeliveredAmount += value->FDeliveredAmount;
    FInvoicedQty += value->FInvoicedQty;
    FInvoicedAmount += value->FInvoicedAmount;
    FSoldQty += value->FSoldQty;
    FSoldAmount += value->FSoldAmount;
    FCorrectedQty += value->FCorrectedQty;
    FCorrectedAmount += value->FCorrectedAmount;
    FMoveFromQty += value->FMoveFromQty;
    FMoveFromAmount += value->FMoveFromAmount;
    FMoveToQty += value->FMoveToQty;
    FMoveToAmount += value->FMoveToAmount;
    FEndQty += value->FEndQty;
    FEndAmount += value->FEndAmount;
}

qint64 TStockCell::StartQty() const
{
    return FEndQty + FSoldQty + FMoveFromQty - FCorrectedQty - FDeliveredQty - FMoveToQty;
}

Money TStockCell::StartAmount() const
{
    return FEndAmount + FSoldAmount - FCorrectedAmount - FDeliveredAmount + FMoveFromAmount - FMoveToAmount;
}

const TPublishedClass &TStockCell::Published()
{
    static const TPublishedClass table = [] {
        using K = TPublishedKind;
        using C = TStockCell;
        TPublishedClass t(QStringLiteral("TStockCell"));
        t.Add(QStringLiteral("StartQty"), K::Int64, &C::StartQty);
        t.Add(QStringLiteral("StartAmount"), K::Money, &C::StartAmount);
        t.Add(QStringLiteral("OrderedQty"), K::Int64, &C::OrderedQty);
        t.Add(QStringLiteral("OrderedAmount"), K::Money, &C::OrderedAmount);
        t.Add(QStringLiteral("DeliveredQty"), K::Int64, &C::DeliveredQty);
        t.Add(QStringLiteral("DeliveredAmount"), K::Money, &C::DeliveredAmount);
        t.Add(QStringLiteral("InvoicedQty"), K::Int64, &C::InvoicedQty);
        t.Add(QStringLiteral("InvoicedAmount"), K::Money, &C::InvoicedAmount, &C::SetInvoicedAmount);
        t.Add(QStringLiteral("SoldQty"), K::Int64, &C::SoldQty);
        t.Add(QStringLiteral("SoldAmount"), K::Money, &C::SoldAmount);
        t.Add(QStringLiteral("CorrectedQty"), K::Int64, &C::CorrectedQty);
        t.Add(QStringLiteral("CorrectedAmount"), K::Money, &C::CorrectedAmount);
        t.Add(QStringLiteral("MoveFromQty"), K::Int64, &C::MoveFromQty);
        t.Add(QStringLiteral("MoveFromAmount"), K::Money, &C::MoveFromAmount);
        t.Add(QStringLiteral("MoveToQty"), K::Int64, &C::MoveToQty);
        t.Add(QStringLiteral("MoveToAmount"), K::Money, &C::MoveToAmount);
        t.Add(QStringLiteral("EndQty"), K::Int64, &C::EndQty);
        t.Add(QStringLiteral("EndAmount"), K::Money, &C::EndAmount);
        return t;
    }();
    return table;
}
