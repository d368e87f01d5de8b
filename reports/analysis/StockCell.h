#pragma once
#include "foundation/Money.h"
#include "platform/script/PublishedValues.h"

class TStockTicket;

// The accumulator of one stock cube position for one period: what was ordered, delivered,
// invoiced, sold, corrected and moved, and the stock at the period's end, each as a quantity and
// an amount. The stock at the start is worked out from them. Its values are published by name for
// report values and report scripts.
class TStockCell : public IPublishedObject {
public:
    // Adds the figures of one stock figure record.
    void ProcessData(const TStockTicket &ticket);
    // Adds another cell's figures; nothing for no cell.
    void Add(const TStockCell *value);

    static const TPublishedClass &Published();
    const TPublishedClass &PublishedClass() const override { return Published(); }

    // The stock before the period: the end stock with the period's goods flow taken back.
    qint64 StartQty() const;
    Money StartAmount() const;

    qint64 OrderedQty() const { return FOrderedQty; }
    Money OrderedAmount() const { return FOrderedAmount; }
    qint64 DeliveredQty() const { return FDeliveredQty; }
    Money DeliveredAmount() const { return FDeliveredAmount; }
    qint64 InvoicedQty() const { return FInvoicedQty; }
    Money InvoicedAmount() const { return FInvoicedAmount; }
    void SetInvoicedAmount(Money value) { FInvoicedAmount = value; }
    qint64 SoldQty() const { return FSoldQty; }
    Money SoldAmount() const { return FSoldAmount; }
    qint64 CorrectedQty() const { return FCorrectedQty; }
    Money CorrectedAmount() const { return FCorrectedAmount; }
    qint64 MoveFromQty() const { return FMoveFromQty; }
    Money MoveFromAmount() const { return FMoveFromAmount; }
    qint64 MoveToQty() const { return FMoveToQty; }
    Money MoveToAmount() const { return FMoveToAmount; }
    qint64 EndQty() const { return FEndQty; }
    Money EndAmount() const { return FEndAmount; }

private:
    qint64 FOrderedQty = 0;
    Money FOrderedAmount;
    qint64 FDeliveredQty = 0;
    Money FDeliveredAmount;
    qint64 FInvoicedQty = 0;
    Money FInvoicedAmount;
    qint64 FSoldQty = 0;
    Money FSoldAmount;
    qint64 FCorrectedQty = 0;
    Money FCorrectedAmount;
    qint64 FMoveFromQty = 0;
    Money FMoveFromAmount;
    qint64 FMoveToQty = 0;
    Money FMoveToAmount;
    qint64 FEndQty = 0;
    Money FEndAmount;
};
