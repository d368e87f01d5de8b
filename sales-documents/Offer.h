#pragma once
#include "sales-documents/SalesDocument.h"

// An offer's line: a plain sale line.
class TrtOfferItem : public TSaleItem {
public:
    using TSaleItem::TSaleItem;
};

// An offer to a client ("Offers.DBF" and "OffersDetail.DBF" in the invoices folder), numbered by
// the client-offer counter ("OFR-"). Its state (0 open, 2 closed) is set by the offers page: a
// save never writes it, so a closed offer stays closed.
class TrtOffer : public TrtSalesDoc {
public:
    explicit TrtOffer(const QString &dataPath);

    std::unique_ptr<TSaleItem> CreateSaleItem() override;
    QString KindName() const override;

protected:
    QString DocTableName() const override { return QStringLiteral("Offers.DBF"); }
    QString DetailTableName() const override { return QStringLiteral("OffersDetail.DBF"); }
    bool WritesState() const override { return false; }
};

// An offer read for its lines only: the lines are lookup lines without a source ("Current" in
// the item lookup).
class TrtLookupOffer : public TrtOffer {
public:
    using TrtOffer::TrtOffer;
    std::unique_ptr<TSaleItem> CreateSaleItem() override;
};
