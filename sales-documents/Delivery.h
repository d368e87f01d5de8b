#pragma once
#include "sales-documents/SalesDocument.h"

namespace DeliveryAcceptance {
struct TAcceptance;
}

// A delivery's line: a sale line that remembers the document line it was taken from (a customer
// order's line, ...) and the client and document discount percentages that applied to it.
class TrtDeliveryItem : public TLookupSaleItem {
public:
    using TLookupSaleItem::TLookupSaleItem;
    // The shared copy; from a line taken over, also where it came from, its quantity then being
    // the quantity open at the source.
    void Assign(const TSaleItem &line) override;
    bool OnSaveItem(TTable &table, int number, int parent) override;
    void LoadFromDataSet(TTable &table) override;
};

// Goods handed over to a client from one stock location ("Delivery.DBF" and "DelivDetail.DBF" in
// the invoices folder), numbered by the client-delivery counter ("DLV-"). State 0 open,
// 1 accepted, 2 closed. A delivery is not priced: its header keeps no percentages, its lines do.
class TrtDelivery : public TrtSalesDoc {
public:
    explicit TrtDelivery(const QString &dataPath);
    ~TrtDelivery() override;
    bool TakesNegativeQty() const override { return false; }

    int StockID = 0;   // the stock location the goods leave from; 0 none chosen
    // The invoice whose acceptance made the delivery (INVOICEID); 0 none. A table without that
    // column neither keeps nor gives it.
    int InvoiceID = 0;

    // The ID of the accepted delivery in `deliveries` (Delivery.DBF) made by accepting invoice
    // `invoiceID`, 0 when there is none (or the table has no INVOICEID column). Throws when the
    // table does not read.
    static int MadeByInvoice(TTable &deliveries, int invoiceID);

    std::unique_ptr<TSaleItem> CreateSaleItem() override;
    QString KindName() const override;

    // Books the delivery against the customer orders its lines came from and stores it accepted,
    // as one step. A top line taken from an order line raises that line's TREATED by what the
    // line can book (no more than is open there), its sub-lines in proportion and never beyond
    // their own order lines' open quantities; only order lines are booked on. Whatever is
    // delivered beyond (every other line, or the rest of a line) goes into one new accepted
    // self-pickup order, its lines already treated. The order lines are held locked from when
    // they are read until the end.
    //
    // The raised TREATED values and the new order are written with the delivery's rows in one
    // change (the delivery's save), the delivery's header (accepted) last; accepted while
    // another change has begun (an invoice's acceptance), they join that one. On any failure (a
    // table that does not open or read, a row another program holds, a field of the wrong type,
    // the order or the delivery that can not be saved, a delivery accepted, closed or erased
    // elsewhere since it was read) nothing is booked, the new order goes again, the delivery
    // stays open, and "Can not accept delivery. Reason: <table>: ..." says why (LastError keeps
    // the reason); a retry books once.
    bool Accept();

protected:
    QString DocTableName() const override { return QStringLiteral("Delivery.DBF"); }
    QString DetailTableName() const override { return QStringLiteral("DelivDetail.DBF"); }
    bool OnSaveHeader() override;
    bool LoadHeader() override;
    bool Priced() const override { return false; }
    bool HasValidUntil() const override { return false; }
    QString FixedNumberAndDateText(int storedState) const override;
    // While accepted: the orders' tables, the bookings and the new order.
    void AddSavedTables(TDocumentSave &save) override;
    void StageWithDocument(TDocumentSave &save) override;

private:
    // The last acceptance's order and tables: kept while an outer change that the acceptance
    // joined (an invoice's) has yet to write them.
    std::unique_ptr<DeliveryAcceptance::TAcceptance> FAcceptance;
    bool FAccepting = false;   // while Accept saves the delivery
};

// A delivery's line read as a source for an invoice: it names its delivery and line
// (ltDelivery, LookupID the delivery, LookupRec the line) and comes at the quantity not invoiced
// yet (QTY - TREATED), with nothing treated.
class TLookupDeliveryItem : public TrtDeliveryItem {
public:
    using TrtDeliveryItem::TrtDeliveryItem;
    // Reads the line, then the delivery's values from the document's header row, which is on the
    // delivery being read.
    void LoadFromDataSet(TTable &table) override;
};

// Deliveries read as a source for an invoice (several at once with LoadRange).
class TrtLookupDelivery : public TrtDelivery {
public:
    using TrtDelivery::TrtDelivery;
    std::unique_ptr<TSaleItem> CreateSaleItem() override;
};
