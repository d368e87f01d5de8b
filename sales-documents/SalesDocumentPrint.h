#pragma once
#include "platform/script/PublishedValues.h"
#include "reports/framework/ReportEngine.h"

#include <memory>
#include <vector>

class TrtSalesDoc;
class TSaleItem;

// A sales document as the report engine prints it: the document's header values at level 0 and
// its top lines at level 1.
//
// Document: Number, DocDate, ValidUntil, Reference, Notes, ClientID, ClientName, PriceLevel,
// VatInclude, DiscountPercent, ClientDiscountPercent, Total.
// Line: Description, PLU, Article, EAN, Qty, VAT, UnitPrice, UnitPriceExVat, BruttoAmount,
// DiscountPercent, TotalDiscount, NettoAmount, AmountExVat, NettoVat.
class TSalesDocumentPrint : public IPublishedObject, public IReportObjectList {
public:
    explicit TSalesDocumentPrint(const TrtSalesDoc &doc);
    ~TSalesDocumentPrint() override;

    const TPublishedClass &PublishedClass() const override;
    int Count() const override;
    const IPublishedObject *Item(int index) const override;

    const TrtSalesDoc &Doc() const { return FDoc; }
    class TLine;

private:
    const TrtSalesDoc &FDoc;
    std::vector<std::unique_ptr<TLine>> FLines;
};
