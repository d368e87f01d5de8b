/*
 * Offers a sales document, its lines, its client and its payment method to a report as objects
 * whose values are read by name. Each class has a table of names and getters, and a table can
 * extend a parent table, so the kinds share the common values. The constructor wraps the lines and
 * looks up client and payment; PublishedClass then picks the table by the real type of the
 * document or line. Nothing is copied from the document: values are read at the moment they are
 * asked for, so the document must outlive the print object.
 */
#include "sales-documents/SalesDocumentPrint.h"

#include "clients/Client.h"
#include "clients/ClientsDataEx.h"
#include "sales-documents/Delivery.h"
#include "sales-documents/Invoice.h"
#include "sales-documents/Offer.h"
#include "sales-documents/Order.h"
#include "sales-documents/Package.h"
#include "sales-documents/SalesDocument.h"
#include "till-config/PaymentList.h"

#include <functional>

// An object the document points at (its client, its payment method), read by name.
class TSalesDocumentPrint::TObjectView : public IPublishedObject {
public:
    // The table is kept by reference, so it must outlive the view; the ones passed in this code
    // are function statics. The reader is owned by the view and may hold a pointer to the object
    // it reads.
    TObjectView(const TPublishedClass &table, std::function<QVariant(const QString &)> read)
        : Table(table), Read(std::move(read))
    {
    }
    const TPublishedClass &PublishedClass() const override { return Table; }
    const TPublishedClass &Table;
    std::function<QVariant(const QString &)> Read;
};

class TSalesDocumentPrint::TLine : public IPublishedObject {
public:
    // Refers to the document's own line, so deleting that line leaves the wrapper without a
    // target.
    explicit TLine(const TSaleItem &line) : Line(line) {}
    const TPublishedClass &PublishedClass() const override;
    const TSaleItem &Line;
};

namespace SalesDocumentPrintDetail {

using TLine = TSalesDocumentPrint::TLine;
using K = TPublishedKind;

// Makes a published value from a getter on one line class. The static cast relies on the value
// standing only in tables that a TLine returns. The dynamic cast then checks the line itself: a
// line of another class gives an empty variant instead of a wrong read.
template <class Item, class F>
TPublishedValue LineValue(const char *name, K kind, F get)
{
    return {QString::fromLatin1(name), kind, [get](const IPublishedObject &object) {
                const auto *line = dynamic_cast<const Item *>(&static_cast<const TLine &>(object).Line);
                return line ? QVariant::fromValue(get(*line)) : QVariant();
            }, {}};
}

// The same for the document: the object must be a TSalesDocumentPrint, and a document that is not
// a Doc yields an empty variant. Doc should be the most general class that has the value, since
// tables are shared between kinds.
template <class Doc, class F>
TPublishedValue DocValue(const char *name, K kind, F get)
{
    return {QString::fromLatin1(name), kind, [get](const IPublishedObject &object) {
                const auto *doc = dynamic_cast<const Doc *>(&static_cast<const TSalesDocumentPrint &>(object).Doc());
                return doc ? QVariant::fromValue(get(*doc)) : QVariant();
            }, {}};
}

// The names a view publishes, each read through the view's reader.
TPublishedClass ViewTable(const char *className, const QStringList &names)
{
    // The name is captured by value because the getter outlives the loop. All names are published
    // as text, whatever type the reader puts into its variant.
    TPublishedClass t(QString::fromLatin1(className));
    for (const QString &name : names)
        t.Add(TPublishedValue{name, K::Text, [name](const IPublishedObject &object) {
                                  return static_cast<const TSalesDocumentPrint::TObjectView &>(object).Read(name);
                              }, {}});
    return t;
}

const TPublishedClass &ClientTable()
{
    // Built on the first call and kept until the program ends, which lets views and child tables
    // hold references to it. The names come from the client class, so this table needs no list of
    // its own.
    static const TPublishedClass table = ViewTable("TClient", ClientPropertyNames());
    return table;
}

const TPublishedClass &PaymentTable()
{
    // The reader in the constructor tells ID from the rest and answers anything else with the
    // name, so a further entry here needs a branch there.
    static const TPublishedClass table = ViewTable("TPaymentInfo", {QStringLiteral("ID"), QStringLiteral("Name")});
    return table;
}

const TPublishedClass &SaleLineTable()
{
    // Filled inside a lambda so that the finished table can be a constant static. The other tables
    // follow the same pattern, and each child table points to its parent, which has to stay at a
    // fixed address.
    static const TPublishedClass table = [] {
        TPublishedClass t(QStringLiteral("TSaleItem"));
        using L = const TSaleItem &;
        t.Add(LineValue<TSaleItem>("Description", K::Text, [](L l) { return l.GetDescription(); }));
        t.Add(LineValue<TSaleItem>("PLU", K::Integer, [](L l) { return l.GetPLU(); }));
        t.Add(LineValue<TSaleItem>("Article", K::Text, [](L l) { return l.GetArticle(); }));
        t.Add(LineValue<TSaleItem>("EAN", K::Text, [](L l) { return l.GetEAN(); }));
        // The rate is a fraction and is published as a percentage: 0.21 becomes 21.
        t.Add(LineValue<TSaleItem>("VatPercent", K::Money, [](L l) { return l.Vat() * Money::FromInt(100); }));
        t.Add(LineValue<TSaleItem>("VatName", K::Text, [](L l) { return l.GetVatName(); }));
        t.Add(LineValue<TSaleItem>("Qty", K::Integer, [](L l) { return l.Qty(); }));
        t.Add(LineValue<TSaleItem>("UnitPrice", K::Money, [](L l) { return l.UnitPrice(); }));
        t.Add(LineValue<TSaleItem>("UnitPriceExVat", K::Money, [](L l) { return l.GetUnitPriceExVat(); }));
        t.Add(LineValue<TSaleItem>("DiscountPercent", K::Money, [](L l) { return l.DiscountPercent(); }));
        t.Add(LineValue<TSaleItem>("BruttoAmount", K::Money, [](L l) { return l.GetBruttoAmount(); }));
        t.Add(LineValue<TSaleItem>("BruttoAmountExVat", K::Money, [](L l) { return l.GetBruttoAmountExVat(); }));
        t.Add(LineValue<TSaleItem>("ProdDiscount", K::Money, [](L l) { return l.GetProdDiscount(); }));
        t.Add(LineValue<TSaleItem>("DocDiscount", K::Money, [](L l) { return l.GetDocDiscount(); }));
        t.Add(LineValue<TSaleItem>("PromoID", K::Integer, [](L l) { return l.FPromoID; }));
        t.Add(LineValue<TSaleItem>("PromoType", K::Integer, [](L l) { return l.FPromoType; }));
        t.Add(LineValue<TSaleItem>("PromoPercent", K::Money, [](L l) { return l.FPromoPercent; }));
        t.Add(LineValue<TSaleItem>("PromoDiscount", K::Money, [](L l) { return l.GetPromoDiscount(); }));
        t.Add(LineValue<TSaleItem>("TotalDiscount", K::Money, [](L l) { return l.GetTotalDiscount(); }));
        t.Add(LineValue<TSaleItem>("NettoAmount", K::Money, [](L l) { return l.GetNettoAmount(); }));
        t.Add(LineValue<TSaleItem>("NettoExVat", K::Money, [](L l) { return l.GetNettoExVat(); }));
        return t;
    }();
    return table;
}

const TPublishedClass &LookupLineTable()
{
    static const TPublishedClass table = [] {
        // Adds the source of a line taken over from another document to the plain sale values,
        // which are found through the parent table.
        TPublishedClass t(QStringLiteral("TLookupSaleItem"), &SaleLineTable());
        using L = const TLookupSaleItem &;
        // The enumeration is published as its number, so reordering its values would change what a
        // report sees.
        t.Add(LineValue<TLookupSaleItem>("LookupType", K::Integer, [](L l) { return int(l.FLookupType); }));
        t.Add(LineValue<TLookupSaleItem>("LookupID", K::Integer, [](L l) { return l.FLookupID; }));
        t.Add(LineValue<TLookupSaleItem>("LookupRec", K::Integer, [](L l) { return l.FLookupRec; }));
        t.Add(LineValue<TLookupSaleItem>("LookupNumber", K::Text, [](L l) { return l.FLookupNumber; }));
        t.Add(LineValue<TLookupSaleItem>("LookupDate", K::DateTime, [](L l) { return l.FLookupDate; }));
        t.Add(LineValue<TLookupSaleItem>("LookupReference", K::Text, [](L l) { return l.FLookupReference; }));
        t.Add(LineValue<TLookupSaleItem>("LookupQty", K::Integer, [](L l) { return l.FLookupQty; }));
        return t;
    }();
    return table;
}

const TPublishedClass &InvoiceLineTable()
{
    static const TPublishedClass table = [] {
        // Third level of the chain: an invoice line answers to its own names, the lookup names and
        // the plain sale names.
        TPublishedClass t(QStringLiteral("TrtInvoiceItem"), &LookupLineTable());
        using L = const TrtInvoiceItem &;
        t.Add(LineValue<TrtInvoiceItem>("BruttoVat", K::Money, [](L l) { return l.GetBruttoVatAmount(); }));
        t.Add(LineValue<TrtInvoiceItem>("NettoVat", K::Money, [](L l) { return l.GetNettoVatAmount(); }));
        // A line that is not a product publishes zero here, not an empty value.
        t.Add(LineValue<TrtInvoiceItem>("ItemBruttoAmount", K::Money, [](L l) { return l.IsProduct() ? l.Price() : Money(); }));
        t.Add(LineValue<TrtInvoiceItem>("ItemBruttoAmountExVat", K::Money, [](L l) { return l.GetItemBruttoAmountExVat(); }));
        t.Add(LineValue<TrtInvoiceItem>("ItemNettoAmount", K::Money, [](L l) { return l.GetItemNettoAmount(); }));
        t.Add(LineValue<TrtInvoiceItem>("ItemNettoExVat", K::Money, [](L l) { return l.GetItemNettoExVat(); }));
        t.Add(LineValue<TrtInvoiceItem>("LookupDescription", K::Text, [](L l) { return l.LookupDescription(); }));
        return t;
    }();
    return table;
}

const TPublishedClass &DocumentTable()
{
    static const TPublishedClass table = [] {
        // The root of the document tables, with only what each kind has. A delivery uses it as it
        // stands, which is why there are no prices in it.
        TPublishedClass t(QStringLiteral("TrtSalesDoc"));
        using D = const TrtSalesDoc &;
        t.Add(DocValue<TrtSalesDoc>("ID", K::Integer, [](D d) { return d.ID(); }));
        t.Add(DocValue<TrtSalesDoc>("Number", K::Text, [](D d) { return d.Number; }));
        t.Add(DocValue<TrtSalesDoc>("ClientID", K::Integer, [](D d) { return d.ClientID(); }));
        // Publishes an object instead of a plain value, so a report can go on to the client's own
        // names. Without a client it is empty. It is written out by hand because it needs the
        // print object, while DocValue hands over only the document.
        t.Add(TPublishedValue{QStringLiteral("Client"), K::Text, [](const IPublishedObject &object) {
                                  const auto &print = static_cast<const TSalesDocumentPrint &>(object);
                                  return print.ClientView() ? ReportObjectValue(print.ClientView()) : QVariant();
                              }, {}});
        t.Add(DocValue<TrtSalesDoc>("DocDate", K::DateTime, [](D d) { return d.DocDate(); }));
        t.Add(DocValue<TrtSalesDoc>("Reference", K::Text, [](D d) { return d.Reference; }));
        // One text with the lines joined by CR LF, not a list.
        t.Add(DocValue<TrtSalesDoc>("Notes", K::Text, [](D d) { return d.GetNotes(); }));
        return t;
    }();
    return table;
}

// The priced documents' header values; `parent` gives the document's own.
TPublishedClass PricedTable(const char *className, const TPublishedClass &parent)
{
    // Returned by value so that the caller can add the kind's own names before it freezes the
    // table. Only the parent's address is kept, so the parent must be one of the static tables.
    TPublishedClass t(QString::fromLatin1(className), &parent);
    using D = const TrtSalesDoc &;
    t.Add(DocValue<TrtSalesDoc>("DiscountPercent", K::Money, [](D d) { return d.DiscountPercent(); }));
    t.Add(DocValue<TrtSalesDoc>("PriceLevel", K::Integer, [](D d) { return d.PriceLevel(); }));
    t.Add(DocValue<TrtSalesDoc>("VatInclude", K::Boolean, [](D d) { return d.VatInclude(); }));
    // Goes through the virtual BilledTotal, so a kind with its own total prints the same amount
    // that is stored in TOTAL.
    t.Add(DocValue<TrtSalesDoc>("TotalNetto", K::Money, [](D d) { return d.BilledTotal(); }));
    return t;
}

const TPublishedClass &OfferTable()
{
    static const TPublishedClass table = [] {
        TPublishedClass t = PricedTable("TrtOffer", DocumentTable());
        // Read from the common document class rather than an offer class, because the order table
        // inherits this entry.
        t.Add(DocValue<TrtSalesDoc>("ValidUntil", K::DateTime, [](const TrtSalesDoc &d) { return d.ValidUntil; }));
        return t;
    }();
    return table;
}

const TPublishedClass &OrderTable()
{
    static const TPublishedClass table = [] {
        // Extends the offer's table, so an order also has the priced values and ValidUntil. This
        // works because those getters ask only for a TrtSalesDoc; one bound to an offer class
        // would come out empty for an order.
        TPublishedClass t(QStringLiteral("TrtOrder"), &OfferTable());
        using D = const TrtOrder &;
        t.Add(DocValue<TrtOrder>("ClientDiscountPercent", K::Money, [](D d) { return d.ClientDiscountPercent(); }));
        t.Add(DocValue<TrtOrder>("BackOrder", K::Boolean, [](D d) { return d.BackOrder; }));
        t.Add(DocValue<TrtOrder>("WaitFreeDelivery", K::Boolean, [](D d) { return d.WaitFreeDelivery; }));
        t.Add(DocValue<TrtOrder>("SelfPickup", K::Boolean, [](D d) { return d.SelfPickup; }));
        return t;
    }();
    return table;
}

const TPublishedClass &InvoiceTable()
{
    static const TPublishedClass table = [] {
        // Built on the document table and not on the offer's, so an invoice publishes DueDate and
        // has no ValidUntil.
        TPublishedClass t = PricedTable("TrtInvoice", DocumentTable());
        using D = const TrtInvoice &;
        t.Add(DocValue<TrtInvoice>("ClientDiscountPercent", K::Money, [](D d) { return d.ClientDiscountPercent(); }));
        t.Add(DocValue<TrtInvoice>("DueDate", K::DateTime, [](D d) { return d.DueDate(); }));
        t.Add(DocValue<TrtInvoice>("PaymentID", K::Integer, [](D d) { return d.PaymentID; }));
        // Like Client, a nested object with names of its own, empty when the invoice has no
        // payment method.
        t.Add(TPublishedValue{QStringLiteral("Payment"), K::Text, [](const IPublishedObject &object) {
                                  const auto &print = static_cast<const TSalesDocumentPrint &>(object);
                                  return print.PaymentView() ? ReportObjectValue(print.PaymentView()) : QVariant();
                              }, {}});
        return t;
    }();
    return table;
}

const TPublishedClass &InvoiceTemplateTable()
{
    static const TPublishedClass table = [] {
        // A template is published as an invoice with one more name, so a layout made for invoices
        // finds all its values here too.
        TPublishedClass t(QStringLiteral("TInvoiceTemplate"), &InvoiceTable());
        t.Add(DocValue<TInvoiceTemplate>("TemplateName", K::Text, [](const TInvoiceTemplate &d) { return d.TemplateName; }));
        return t;
    }();
    return table;
}

const TPublishedClass &PackageTable()
{
    static const TPublishedClass table = [] {
        // Stands directly on the document table: a package publishes its measures and place but no
        // discount, price level or total.
        TPublishedClass t(QStringLiteral("TrtPackage"), &DocumentTable());
        using D = const TrtPackage &;
        t.Add(DocValue<TrtPackage>("DeliveryDate", K::DateTime, [](D d) { return d.DeliveryDate(); }));
        t.Add(DocValue<TrtPackage>("Width", K::Money, [](D d) { return d.Width; }));
        t.Add(DocValue<TrtPackage>("Height", K::Money, [](D d) { return d.Height; }));
        t.Add(DocValue<TrtPackage>("Depth", K::Money, [](D d) { return d.Depth; }));
        t.Add(DocValue<TrtPackage>("Weight", K::Money, [](D d) { return d.Weight; }));
        t.Add(DocValue<TrtPackage>("Barcode", K::Text, [](D d) { return d.Barcode; }));
        t.Add(DocValue<TrtPackage>("Location", K::Text, [](D d) { return d.Location; }));
        return t;
    }();
    return table;
}

const TClient *PrintedClient(int id)
{
    // An ID of 0 or less does not ask for the client list at all. The pointer returned belongs to
    // that list and is null when the client is not found.
    TClientsDataEx *clients = id > 0 ? ClientsDataEx() : nullptr;
    return clients ? static_cast<const TClient *>(clients->ClientList().DBFindKey(id)) : nullptr;
}

} // namespace SalesDocumentPrintDetail

using namespace SalesDocumentPrintDetail;

const TPublishedClass &TSalesDocumentPrint::TLine::PublishedClass() const
{
    // The more special class is tested first. With the lookup test in front, an invoice line that
    // is also a lookup line would get the shorter table and lose names such as BruttoVat.
    if (dynamic_cast<const TrtInvoiceItem *>(&Line))
        return InvoiceLineTable();
    if (dynamic_cast<const TLookupSaleItem *>(&Line))
        return LookupLineTable();
    return SaleLineTable();
}

TSalesDocumentPrint::TSalesDocumentPrint(const TrtSalesDoc &doc) : FDoc(doc)
{
    for (int i = 0; i < doc.Count(); ++i)
        FLines.push_back(std::make_unique<TLine>(*doc.GetItems(i)));
    // The lambda holds the pointer into the client list, not a copy, so the client must stay
    // loaded while the view is in use. Without a client FClient stays null, which the Client value
    // turns into an empty variant.
    if (const TClient *client = PrintedClient(doc.ClientID()))
        FClient = std::make_unique<TObjectView>(ClientTable(), [client](const QString &name) { return client->GetPropertyValue(name); });
    // Only invoices, templates included, have a payment method; for other kinds the view stays
    // null.
    if (const auto *invoice = dynamic_cast<const TrtInvoice *>(&doc))
        if (const TPaymentInfo *payment = invoice->Payment())
            FPayment = std::make_unique<TObjectView>(PaymentTable(), [payment](const QString &name) {
                return name == QLatin1String("ID") ? QVariant(payment->ID()) : QVariant(payment->Name());
            });
}

// Defined here because the unique pointers need the complete TLine and TObjectView, which are
// known only in this file.
TSalesDocumentPrint::~TSalesDocumentPrint() = default;

const IPublishedObject *TSalesDocumentPrint::ClientView() const
{
    // Null when the document has no client or the client was not found. The print object keeps
    // ownership.
    return FClient.get();
}

const IPublishedObject *TSalesDocumentPrint::PaymentView() const
{
    return FPayment.get();
}

int TSalesDocumentPrint::Count() const
{
    return int(FLines.size());
}

const IPublishedObject *TSalesDocumentPrint::Item(int index) const
{
    // The checked access throws for an index outside 0 to Count() - 1; a negative one turns into a
    // huge unsigned number and is refused the same way.
    return FLines.at(std::size_t(index)).get();
}

const TPublishedClass &TSalesDocumentPrint::PublishedClass() const
{
    // The template must be tested before the invoice, because it passes the invoice test as well
    // and would lose TemplateName.
    if (dynamic_cast<const TInvoiceTemplate *>(&FDoc))
        return InvoiceTemplateTable();
    if (dynamic_cast<const TrtInvoice *>(&FDoc))
        return InvoiceTable();
    if (dynamic_cast<const TrtOrder *>(&FDoc))
        return OrderTable();
    if (dynamic_cast<const TrtPackage *>(&FDoc))
        return PackageTable();
    if (dynamic_cast<const TrtDelivery *>(&FDoc))
        return DocumentTable();
    // The fallback for whatever matched none of the tests. A new kind without a test of its own
    // would be published as an offer, with prices and ValidUntil.
    return OfferTable();
}
