#include "tools/demo/DemoSalesDocuments.h"

#include "foundation/DayNumber.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "sales-documents/tests/SalesDocTablesWriter.h"

#include <QDir>
#include <vector>

namespace DemoSalesDocuments {

struct TProduct { int Plu; QString Name; qint64 Price; };

std::vector<TProduct> FirstProducts(const QString &dataFolder, int count)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.SetReadOnly(true);
    table.Open();
    std::vector<TProduct> products;
    for (table.First(); !table.Eof() && int(products.size()) < count; table.Next())
        products.push_back({table.Fields(PR_PLU).AsInteger(), table.Fields(PR_NAME).AsString(), table.Fields(PR_PRICE1).AsCurrencyRaw()});
    return products;
}

struct TDocument { int State; const char *Reference; int DaysAgo; std::vector<std::array<int, 3>> Lines; };   // product, qty, treated

void Write(const QString &folder, const char *header, const char *detail, int counter, const char *prefix, bool writeSwitches,
           const std::vector<TDocument> &documents, const std::vector<TProduct> &products, const QDate &today, TKeyGen &keys)
{
    TTable head, lines;
    for (auto [table, name] : {std::pair{&head, header}, std::pair{&lines, detail}}) {
        table->SetDatabaseName(folder);
        table->SetTableName(QString::fromLatin1(name));
        table->Open();
    }
    int client = 1;
    for (const TDocument &doc : documents) {
        const int id = keys.GenerateKey(counter);
        keys.AcceptKey();
        const QDate date = today.addDays(-doc.DaysAgo);
        qint64 total = 0;
        int number = 1;
        for (const auto &[product, qty, treated] : doc.Lines) {
            const TProduct &p = products[std::size_t(product) % products.size()];
            lines.Append();
            lines.FieldByName(QStringLiteral("DOCID")).SetAsInteger(id);
            lines.FieldByName(QStringLiteral("ID")).SetAsInteger(number++);
            lines.FieldByName(QStringLiteral("PARENTID")).SetAsInteger(0);
            lines.FieldByName(QStringLiteral("PLU")).SetAsInteger(p.Plu);
            lines.FieldByName(QStringLiteral("NAME")).SetAsString(p.Name);
            lines.FieldByName(QStringLiteral("QTY")).SetAsInteger(qty);
            lines.FieldByName(QStringLiteral("UNIT_PRICE")).SetAsCurrencyRaw(p.Price);
            lines.FieldByName(QStringLiteral("PROPERTIES")).SetAsInteger(4);   // prices include VAT
            lines.FieldByName(QStringLiteral("TREATED")).SetAsInteger(treated);
            lines.Post();
            total += p.Price * qty;
        }
        head.Append();
        head.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        head.FieldByName(QStringLiteral("NUMBER")).SetAsString(QString::fromLatin1(prefix) + QString::number(id));
        head.FieldByName(QStringLiteral("CLIENTID")).SetAsInteger(client++);
        head.FieldByName(QStringLiteral("REFERENCE")).SetAsString(QString::fromLatin1(doc.Reference));
        head.FieldByName(QStringLiteral("DOCDATE")).SetAsDate(date);
        head.FieldByName(QStringLiteral("VALIDUNTIL")).SetAsDate(date.addMonths(1));
        head.FieldByName(QStringLiteral("CREATEBY")).SetAsInteger(0);
        head.FieldByName(QStringLiteral("CREATEDAT")).SetAsDate(date);
        head.FieldByName(QStringLiteral("CHANGEBY")).SetAsInteger(0);
        head.FieldByName(QStringLiteral("CHANGEDAT")).SetAsDate(date);
        // An open offer's state is never written: it stays blank.
        if (doc.State != 0 || writeSwitches)
            head.FieldByName(QStringLiteral("STATE")).SetAsInteger(doc.State);
        head.FieldByName(QStringLiteral("NOTES")).SetAsString(QStringLiteral("Demo document\r\nDeliver at the shop's back door"));
        head.FieldByName(QStringLiteral("TOTAL")).SetAsCurrencyRaw(total);
        head.FieldByName(QStringLiteral("DISC_PERC")).SetAsCurrencyRaw(0);
        head.FieldByName(QStringLiteral("CLIEN_PERC")).SetAsCurrencyRaw(0);
        head.FieldByName(QStringLiteral("PRICELEVEL")).SetAsInteger(1);
        head.FieldByName(QStringLiteral("VATINCLUDE")).SetAsBoolean(true);
        if (writeSwitches)
            head.FieldByName(QStringLiteral("BOOLVALUES")).SetAsInteger(doc.State == 1 ? 1 : 0);
        head.Post();
    }
}

} // namespace DemoSalesDocuments

void WriteDemoSalesDocuments(const QString &invoiceFolder, const QString &dataFolder, const QDate &today)
{
    using namespace DemoSalesDocuments;
    QDir().mkpath(invoiceFolder);
    CreateSalesDocTables(invoiceFolder);
    const std::vector<TProduct> products = FirstProducts(dataFolder, 8);
    if (products.empty())
        return;
    TKeyGen keys(dataFolder);
    Write(invoiceFolder, "Offers.DBF", "OffersDetail.DBF", KG_CLIENT_OFFER, "OFR-", false,
          {{0, "Spring party", 3, {{0, 20, 0}, {1, 10, 0}}}, {0, "Staff lunch", 1, {{2, 12, 0}}},
           {2, "Christmas 2023", 40, {{3, 30, 0}, {4, 6, 0}}}},
          products, today, keys);
    Write(invoiceFolder, "Orders.DBF", "OrdersDetail.DBF", KG_CLIENT_ORDER, "ORD-", true,
          {{0, "PO 1001", 2, {{5, 24, 0}, {6, 6, 0}}}, {1, "PO 1002", 6, {{1, 10, 4}, {7, 5, 5}, {2, 8, 0}}},
           {1, "PO 1003", 4, {{0, 12, 0}}}, {2, "PO 0998", 30, {{3, 3, 3}}}},
          products, today, keys);
}
