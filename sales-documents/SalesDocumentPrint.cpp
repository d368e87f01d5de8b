#include "sales-documents/SalesDocumentPrint.h"

#include "clients/Client.h"
#include "clients/ClientsDataEx.h"
#include "sales-documents/SalesDocument.h"

namespace SalesDocumentPrintDetail {

// A value of the line by its grid value ID, published under a name.
TPublishedValue LineValue(const char *name, TPublishedKind kind, int valueID);

} // namespace SalesDocumentPrintDetail

class TSalesDocumentPrint::TLine : public IPublishedObject {
public:
    explicit TLine(const TSaleItem &line) : Line(line) {}
    const TPublishedClass &PublishedClass() const override;
    const TSaleItem &Line;
};

namespace SalesDocumentPrintDetail {

TPublishedValue LineValue(const char *name, TPublishedKind kind, int valueID)
{
    return {QString::fromLatin1(name), kind, [valueID](const IPublishedObject &object) {
                return static_cast<const TSalesDocumentPrint::TLine &>(object).Line.GetValue(valueID);
            }, {}};
}

template <class F>
TPublishedValue DocValue(const char *name, TPublishedKind kind, F get)
{
    return {QString::fromLatin1(name), kind, [get](const IPublishedObject &object) {
                return QVariant::fromValue(get(static_cast<const TSalesDocumentPrint &>(object).Doc()));
            }, {}};
}

QString ClientName(int id)
{
    TClientsDataEx *clients = id > 0 ? ClientsDataEx() : nullptr;
    const auto *client = clients ? static_cast<const TClient *>(clients->ClientList().DBFindKey(id)) : nullptr;
    return client ? client->GetFullName() : QString();
}

} // namespace SalesDocumentPrintDetail

using namespace SalesDocumentPrintDetail;

const TPublishedClass &TSalesDocumentPrint::TLine::PublishedClass() const
{
    static const TPublishedClass table = [] {
        TPublishedClass t(QStringLiteral("TSaleLine"));
        using K = TPublishedKind;
        t.Add(LineValue("Description", K::Text, 1)).Add(LineValue("PLU", K::Integer, 2)).Add(LineValue("Article", K::Text, 3));
        t.Add(LineValue("EAN", K::Text, 4)).Add(LineValue("Qty", K::Integer, 5)).Add(LineValue("VAT", K::Text, 6));
        t.Add(LineValue("UnitPrice", K::Money, 7)).Add(LineValue("UnitPriceExVat", K::Money, 8));
        t.Add(LineValue("BruttoAmount", K::Money, 9)).Add(LineValue("DiscountPercent", K::Money, 11));
        t.Add(LineValue("TotalDiscount", K::Money, 14)).Add(LineValue("NettoAmount", K::Money, 17));
        t.Add(LineValue("AmountExVat", K::Money, 18)).Add(LineValue("NettoVat", K::Money, 20));
        return t;
    }();
    return table;
}

TSalesDocumentPrint::TSalesDocumentPrint(const TrtSalesDoc &doc) : FDoc(doc)
{
    for (int i = 0; i < doc.Count(); ++i)
        FLines.push_back(std::make_unique<TLine>(*doc.GetItems(i)));
}

TSalesDocumentPrint::~TSalesDocumentPrint() = default;

int TSalesDocumentPrint::Count() const
{
    return int(FLines.size());
}

const IPublishedObject *TSalesDocumentPrint::Item(int index) const
{
    return FLines.at(std::size_t(index)).get();
}

const TPublishedClass &TSalesDocumentPrint::PublishedClass() const
{
    static const TPublishedClass table = [] {
        TPublishedClass t(QStringLiteral("TSalesDocument"));
        using K = TPublishedKind;
        using D = const TrtSalesDoc &;
        t.Add(DocValue("Number", K::Text, [](D d) { return d.Number; }));
        t.Add(DocValue("DocDate", K::DateTime, [](D d) { return d.DocDate(); }));
        t.Add(DocValue("ValidUntil", K::DateTime, [](D d) { return d.ValidUntil; }));
        t.Add(DocValue("Reference", K::Text, [](D d) { return d.Reference; }));
        t.Add(DocValue("Notes", K::Text, [](D d) { return d.GetNotes(); }));
        t.Add(DocValue("ClientID", K::Integer, [](D d) { return d.ClientID(); }));
        t.Add(DocValue("ClientName", K::Text, [](D d) { return ClientName(d.ClientID()); }));
        t.Add(DocValue("PriceLevel", K::Integer, [](D d) { return d.PriceLevel(); }));
        t.Add(DocValue("VatInclude", K::Boolean, [](D d) { return d.VatInclude(); }));
        t.Add(DocValue("DiscountPercent", K::Money, [](D d) { return d.DiscountPercent(); }));
        t.Add(DocValue("ClientDiscountPercent", K::Money, [](D d) { return d.ClientDiscountPercent(); }));
        t.Add(DocValue("Total", K::Money, [](D d) { return d.GetTotalNetto(); }));
        return t;
    }();
    return table;
}
