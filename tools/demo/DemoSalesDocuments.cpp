#include "tools/demo/DemoSalesDocuments.h"
#include "tools/demo/DemoClients.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "platform/os/Exception.h"
#include "sales-documents/TicketList.h"
#include "sales-documents/tests/SalesDocTablesWriter.h"
#include "tickets/TicketConsts.h"
#include "tickets/TicketModel.h"
#include "tickets/tests/JournalTableWriter.h"
#include "tools/demo/DemoJournal.h"
#include "tools/demo/DemoProducts.h"
#include "tools/demo/DemoTills.h"

#include <QDir>
#include <vector>

namespace DemoSalesDocuments {

struct TDocProduct { int Plu; QString Name; qint64 Price; int VatPercent; };

// The percent of a VAT id of the demo's Sales.ini; 0 for none.
int VatPercentOf(int vatID)
{
    for (const TDemoVatRate &rate : DemoVatRates())
        if (rate.Number == vatID)
            return rate.Percent;
    return 0;
}

std::vector<TDocProduct> FirstProducts(const QString &dataFolder, int count)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.SetReadOnly(true);
    table.Open();
    std::vector<TDocProduct> products;
    for (table.First(); !table.Eof() && int(products.size()) < count; table.Next())
        products.push_back({table.Fields(PR_PLU).AsInteger(), table.Fields(PR_NAME).AsString(), table.Fields(PR_PRICE1).AsCurrencyRaw(),
                            VatPercentOf(table.Fields(PR_VATID).AsInteger())});
    return products;
}

// A line: product (an index into the products), quantity, treated quantity; on a delivery the
// or a package the order (an index into the orders written) and its line it was taken from, -1
// for none.
struct TLine { int Product; int Qty; int Treated; int Order = -1; int Rec = 0; };
struct TDocument { int State; const char *Reference; int DaysAgo; std::vector<TLine> Lines; int Client = 0; };

enum TKind { kOffer, kOrder, kPackage, kDelivery, kInvoice };

// What was written of a document, for the documents that take over its lines.
constexpr int InvoiceOwner = 1;   // "Owner" of USERS.DBF

struct TWritten { int Id; QString Number; QDate Date; QString Reference; std::vector<TLine> Lines; int State = 0; int Client = 0; };

std::vector<TWritten> Write(const QString &folder, const char *header, const char *detail, int counter, const char *prefix, TKind kind,
                            const std::vector<TDocument> &documents, const std::vector<TDocProduct> &products, const QDate &today,
                            TKeyGen &keys, const std::vector<TWritten> &orders = {})
{
    TTable head, lines;
    for (auto [table, name] : {std::pair{&head, header}, std::pair{&lines, detail}}) {
        table->SetDatabaseName(folder);
        table->SetTableName(QString::fromLatin1(name));
        table->Open();
    }
    auto set = [](TTable &table, const char *name) -> TField & { return table.FieldByName(QString::fromLatin1(name)); };
    std::vector<TWritten> written;
    int client = 1;
    for (const TDocument &doc : documents) {
        const int id = keys.GenerateKey(counter);
        keys.AcceptKey();
        const QDate date = today.addDays(-doc.DaysAgo);
        qint64 total = 0;
        int number = 1;
        for (const TLine &line : doc.Lines) {
            const TDocProduct &p = products[std::size_t(line.Product) % products.size()];
            lines.Append();
            set(lines, "DOCID").SetAsInteger(id);
            set(lines, "ID").SetAsInteger(number++);
            set(lines, "PARENTID").SetAsInteger(0);
            set(lines, "PLU").SetAsInteger(p.Plu);
            set(lines, "NAME").SetAsString(p.Name);
            set(lines, "QTY").SetAsInteger(line.Qty);
            set(lines, "UNIT_PRICE").SetAsCurrencyRaw(p.Price);
            set(lines, "PROPERTIES").SetAsInteger(4);   // prices include VAT, at the product's rate
            set(lines, "VAT").SetAsCurrencyRaw(Money::FromInt(p.VatPercent).Raw() / 100);
            set(lines, "TREATED").SetAsInteger(line.Treated);
            if ((kind == kDelivery || kind == kPackage) && line.Order >= 0) {
                const TWritten &order = orders.at(std::size_t(line.Order));
                const TLine &source = order.Lines.at(std::size_t(line.Rec - 1));
                if (kind == kDelivery)
                    set(lines, "LOOKUP_TYP").SetAsInteger(1);   // a customer order's line
                set(lines, "LOOKUP_ID").SetAsInteger(order.Id);
                set(lines, "LOOKUP_REC").SetAsInteger(line.Rec);
                set(lines, "LOOKUP_REF").SetAsString(order.Reference);
                set(lines, "LOOKUP_NR").SetAsString(order.Number);
                set(lines, "LOOKUP_DAT").SetAsDate(order.Date);
                set(lines, "LOOKUP_QTY").SetAsInteger(source.Qty - (doc.State == 0 ? source.Treated : 0));
            } else if (kind == kDelivery || kind == kInvoice) {
                set(lines, "LOOKUP_TYP").SetAsInteger(0);
            }
            lines.Post();
            total += p.Price * line.Qty;
        }
        const QString documentNumber = QString::fromLatin1(prefix) + QString::number(id);
        head.Append();
        set(head, "ID").SetAsInteger(id);
        set(head, "NUMBER").SetAsString(documentNumber);
        // The documents name the n-th demo company.
        const int clientID = DemoFirstCompanyClient - 1 + (doc.Client ? doc.Client : client++);
        set(head, "CLIENTID").SetAsInteger(clientID);
        set(head, "REFERENCE").SetAsString(QString::fromLatin1(doc.Reference));
        set(head, "DOCDATE").SetAsDate(date);
        // Invoices are made in the back office by the owner, whose name their tickets carry.
        set(head, "CREATEBY").SetAsInteger(kind == kInvoice ? InvoiceOwner : 0);
        set(head, "CREATEDAT").SetAsDate(date);
        set(head, "CHANGEBY").SetAsInteger(0);
        set(head, "CHANGEDAT").SetAsDate(date);
        // An open offer's state is never written: it stays blank.
        if (doc.State != 0 || kind != kOffer)
            set(head, "STATE").SetAsInteger(doc.State);
        set(head, "NOTES").SetAsString(QStringLiteral("Demo document\r\nDeliver at the shop's back door"));
        if (kind == kDelivery) {
            set(head, "StockID").SetAsInteger(1);
            set(head, "TOTAL").SetAsCurrencyRaw(total);
        } else if (kind == kPackage) {
            // The delivery date, a parcel of 40 x 30 x 25.5 and its weight, where it waits.
            set(head, "VALIDUNTIL").SetAsDate(date.addDays(7));
            const qint64 sizes[] = {400000, 300000, 255000, 20000 + 12500 * qint64(doc.Lines.size())};
            int i = 0;
            for (const char *name : {"WIDTH", "HEIGHT", "DEPTH", "WEIGHT"})
                set(head, name).SetAsCurrencyRaw(sizes[i++]);
            set(head, "BARCODE").SetAsString(QStringLiteral("54000000%1").arg(id, 5, 10, QChar(u'0')));
            set(head, "LOCATION").SetAsString(QStringLiteral("Shelf %1").arg(id));
        } else {
            set(head, "VALIDUNTIL").SetAsDate(date.addMonths(1));
            set(head, "TOTAL").SetAsCurrencyRaw(total);
            set(head, "DISC_PERC").SetAsCurrencyRaw(0);
            if (kind != kInvoice)   // the invoice takes the client's own discount again
                set(head, "CLIEN_PERC").SetAsCurrencyRaw(0);
            set(head, "PRICELEVEL").SetAsInteger(1);
            set(head, "VATINCLUDE").SetAsBoolean(true);
        }
        if (kind == kOrder)
            set(head, "BOOLVALUES").SetAsInteger(doc.State == 1 ? 1 : 0);
        if (kind == kInvoice)
            set(head, "PAYMENT").SetAsInteger(DemoPayCash);
        head.Post();
        written.push_back({id, documentNumber, date, QString::fromLatin1(doc.Reference), doc.Lines, doc.State, clientID});
    }
    return written;
}

// An accepted invoice's ticket in the journal of its day, as acceptance writes it at the back
// office: its station's sale to the client with the invoice line (code 87) third, numbered after
// that station's last ticket of the day, so the tills' own numbers stay theirs.
void WriteInvoiceTicket(const QString &dataFolder, const TWritten &invoice, const std::vector<TDocProduct> &products)
{
    TDravikData folders;
    folders.ResultsPath = dataFolder + u'/';
    folders.ArchiveFormat = DemoArchiveFormat;
    TTicketList journal;
    if (!journal.OpenDay(folders.GetArchiveFolder(invoice.Date), QStringLiteral("SALEDATA.DBF")))
        throw Exception(QStringLiteral("Can not read the journal of %1").arg(invoice.Date.toString(Qt::ISODate)));
    std::vector<std::pair<int, int>> lines;
    for (const TLine &line : invoice.Lines)
        lines.emplace_back(products[std::size_t(line.Product) % products.size()].Plu, line.Qty);
    const QTime open = folders.OpenTime;
    const std::unique_ptr<TTicket> sale = DemoInvoiceTicket(invoice.Date, open.msecsSinceStartOfDay() / 1000, invoice.Client, lines);
    sale->TicketHeader.nUser = InvoiceOwner;
    TCustomTicketContext ticket;
    BuildJournalTicketModel(*sale, ticket, DemoProductName);
    auto info = ticket.CreateItem(N_CODE_INVOICE_INFO);
    info->n_Qty = invoice.Id;
    info->c_Name = invoice.Number;
    ticket.Insert(2, std::move(info));
    QString error;
    if (!journal.SaveContext(ticket, &error))
        throw Exception(error);
}

} // namespace DemoSalesDocuments

void WriteDemoSalesDocuments(const QString &invoiceFolder, const QString &dataFolder, const QDate &today)
{
    using namespace DemoSalesDocuments;
    QDir().mkpath(invoiceFolder);
    CreateSalesDocTables(invoiceFolder);
    const std::vector<TDocProduct> products = FirstProducts(dataFolder, 8);
    if (products.empty())
        return;
    TKeyGen keys(dataFolder);
    Write(invoiceFolder, "Offers.DBF", "OffersDetail.DBF", KG_CLIENT_OFFER, "OFR-", kOffer,
          {{0, "Spring party", 3, {{0, 20, 0}, {1, 10, 0}}}, {0, "Staff lunch", 1, {{2, 12, 0}}},
           {2, "Christmas 2023", 40, {{3, 30, 0}, {4, 6, 0}}}},
          products, today, keys);
    const std::vector<TWritten> orders = Write(
        invoiceFolder, "Orders.DBF", "OrdersDetail.DBF", KG_CLIENT_ORDER, "ORD-", kOrder,
        {{0, "PO 1001", 2, {{5, 24, 0}, {6, 6, 0}}}, {1, "PO 1002", 6, {{1, 10, 4}, {7, 5, 5}, {2, 8, 0}}},
         {1, "PO 1003", 4, {{0, 12, 0}}}, {2, "PO 0998", 30, {{3, 3, 3}}}},
        products, today, keys);
    // Packages from the accepted order PO 1002, open, closed (ready for a delivery) and delivered.
    Write(invoiceFolder, "Packages.DBF", "PackDetail.DBF", KG_CLIENT_PACKAGE, "VRP-", kPackage,
          {{0, "PO 1002 box 2", 0, {{1, 2, 0, 1, 1}, {2, 4, 0, 1, 3}, {6, 1, 0}}, 2},
           {1, "PO 1002 box 1", 1, {{2, 4, 0, 1, 3}}, 2},
           {2, "PO 0998", 29, {{3, 3, 0, 3, 1}}, 4}},
          products, today, keys, orders);
    // Deliveries against those orders: the accepted and the closed one are what the orders' treated
    // quantities count; the open one is not booked yet and has a line typed in beside its order's.
    Write(invoiceFolder, "Delivery.DBF", "DelivDetail.DBF", KG_CLIENT_DELIVERY, "DLV-", kDelivery,
          {{1, "PO 1002 part 1", 5, {{1, 4, 0, 1, 1}, {7, 5, 0, 1, 2}}, 2},
           {2, "PO 0998", 28, {{3, 3, 0, 3, 1}}, 4},
           {0, "PO 1003", 1, {{0, 6, 0, 2, 1}, {4, 2, 0}}, 3}},
          products, today, keys, orders);
    // Invoices open, accepted and closed; the accepted and the closed one have their tickets in
    // the journal of their day (a closed day kept as the table only, which the reports read).
    const std::vector<TWritten> invoices = Write(
        invoiceFolder, "Invoices.DBF", "InvDetail.DBF", KG_INVOICES, "FCT-", kInvoice,
        {{0, "March catering", 1, {{2, 4, 0}, {5, 2, 0}}, 5},
         {1, "Staff party", 12, {{0, 6, 6}, {1, 3, 3}}, 1},
         {2, "Tasting evening", 13, {{4, 2, 2}}, 2}},
        products, today, keys);
    for (const TWritten &invoice : invoices)
        if (invoice.State != 0)
            WriteInvoiceTicket(dataFolder, invoice, products);
}
