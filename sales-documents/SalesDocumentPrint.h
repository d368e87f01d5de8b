#pragma once
#include "platform/script/PublishedValues.h"
#include "reports/framework/ReportEngine.h"

#include <memory>
#include <vector>

class TrtSalesDoc;
class TSaleItem;

// A sales document as the report engine prints it: the document at level 0 and its top lines at
// level 1, under the names the print templates read. Every document publishes ID, Number,
// ClientID, Client (the client object, read through as "Client.FullName" ...), DocDate, Reference
// and Notes. Offers add DiscountPercent, PriceLevel, VatInclude, TotalNetto and ValidUntil; orders
// those and ClientDiscountPercent, BackOrder, WaitFreeDelivery and SelfPickup; invoices
// DiscountPercent, ClientDiscountPercent, PriceLevel, VatInclude, TotalNetto, DueDate, PaymentID
// and Payment (the method: ID, Name); invoice templates also TemplateName; packages DeliveryDate,
// Width, Height, Depth, Weight, Barcode and Location.
//
// Lines publish Description, PLU, Article, EAN, VatPercent, VatName, Qty, UnitPrice,
// UnitPriceExVat, DiscountPercent, BruttoAmount, BruttoAmountExVat, ProdDiscount, DocDiscount,
// PromoID, PromoType, PromoPercent, PromoDiscount, TotalDiscount, NettoAmount and NettoExVat;
// lines taken over from another document (deliveries, invoices) also LookupType, LookupID,
// LookupRec, LookupNumber, LookupDate, LookupReference and LookupQty; invoice lines also
// BruttoVat, NettoVat, ItemBruttoAmount, ItemBruttoAmountExVat, ItemNettoAmount, ItemNettoExVat
// and LookupDescription.
class TSalesDocumentPrint : public IPublishedObject, public IReportObjectList {
public:
    explicit TSalesDocumentPrint(const TrtSalesDoc &doc);
    ~TSalesDocumentPrint() override;

    const TPublishedClass &PublishedClass() const override;
    int Count() const override;
    const IPublishedObject *Item(int index) const override;

    const TrtSalesDoc &Doc() const { return FDoc; }
    // The document's client and payment method as the templates read them; null when none.
    const IPublishedObject *ClientView() const;
    const IPublishedObject *PaymentView() const;
    class TLine;
    class TObjectView;

private:
    const TrtSalesDoc &FDoc;
    std::vector<std::unique_ptr<TLine>> FLines;
    std::unique_ptr<TObjectView> FClient;
    std::unique_ptr<TObjectView> FPayment;
};
