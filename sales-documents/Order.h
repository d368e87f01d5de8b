#pragma once
#include "sales-documents/SalesDocument.h"

// A customer order's line: a plain sale line; TREATED counts what was delivered of it.
class TrtOrderItem : public TSaleItem {
public:
    using TSaleItem::TSaleItem;
};

// A customer order ("Orders.DBF" and "OrdersDetail.DBF" in the invoices folder), numbered by the
// client-order counter ("ORD-"). State 0 new, 1 accepted, 2 closed; the three delivery switches
// are the bits of BOOLVALUES.
class TrtOrder : public TrtSalesDoc {
public:
    explicit TrtOrder(const QString &dataPath);

    bool BackOrder = false;          // a partial delivery is accepted [bit 0]
    bool WaitFreeDelivery = false;   // deliver once the free-delivery amount is reached [bit 1]
    bool SelfPickup = false;         // the client collects the goods [bit 2]
    // Set while the order is saved as it is accepted. Such a save refuses an order stored as
    // accepted already, and any save refuses to write an open order over an accepted one: an
    // accepted order has been handed to the export, which must not get it a second time.
    bool Accepting = false;
    // Set while the order is put back open because the export library refused it: that save may
    // write over the order stored accepted (never over one closed since).
    bool Reopening = false;

    std::unique_ptr<TSaleItem> CreateSaleItem() override;
    QString KindName() const override;

protected:
    QString DocTableName() const override { return QStringLiteral("Orders.DBF"); }
    QString DetailTableName() const override { return QStringLiteral("OrdersDetail.DBF"); }
    // The order stored accepted is refused to an acceptance and to an open save (but the one
    // that reopens it after the export library refused it).
    void PrepareSave(TDocumentSave &save, bool held) override;
    QString ChangedElsewhere(int storedState) const override;
    bool OnSaveHeader() override;
    bool LoadHeader() override;
    QString FixedNumberAndDateText(int storedState) const override;
};

// An order line taken over by another document: it carries the order's number, date, reference
// and percentages and its open quantity (QTY less TREATED), with nothing treated yet.
class TLookupOrderItem : public TLookupSaleItem {
public:
    using TLookupSaleItem::TLookupSaleItem;
    // Reads the line, then the order's values from the document's header row, which is on the
    // order being read.
    void LoadFromDataSet(TTable &table) override;
};

// Orders read for their open lines (several at once with LoadRange).
class TrtLookupOrder : public TrtOrder {
public:
    using TrtOrder::TrtOrder;
    std::unique_ptr<TSaleItem> CreateSaleItem() override;
};
