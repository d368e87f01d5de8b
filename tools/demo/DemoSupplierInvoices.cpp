#include "tools/demo/DemoSupplierInvoices.h"

#include "platform/db/Table.h"
#include "purchasing/invoices/InvoiceDoc.h"

#include <vector>

void WriteDemoSupplierInvoices(const QString &dataFolder, const QString &stockFolder)
{
    CreateSupplierInvoiceTables(stockFolder);
    TTable orders, lines;
    orders.SetDatabaseName(stockFolder);
    orders.SetTableName(QStringLiteral("rtOrders.DBF"));
    orders.Open();
    lines.SetDatabaseName(stockFolder);
    lines.SetTableName(QStringLiteral("rtOrdDetls.DBF"));
    lines.Open();
    lines.SetIndexFieldNames(QStringLiteral("ORDERID"));
    TInvoiceSetup setup;
    setup.DataPath = setup.RetailPath = dataFolder;
    setup.StockPath = stockFolder;
    setup.StationID = 1;
    setup.InvoicePrefix = QStringLiteral("INV");
    // The invoices' states, oldest order first: closed, accepted, created.
    const int states[] = {2, 1, 0};
    int made = 0;
    for (orders.First(); !orders.Eof() && made < 3; orders.Next()) {
        if (orders.FieldByName(QStringLiteral("STATE")).AsInteger() < 1
            || orders.FieldByName(QStringLiteral("STATE")).AsInteger() > 2)
            continue;
        const int orderID = orders.FieldByName(QStringLiteral("ID")).AsInteger();
        TInvoiceDoc doc(setup);
        doc.SetVendorID(orders.FieldByName(QStringLiteral("SUPPLIERID")).AsInteger());
        doc.FDocDate = QDateTime(orders.FieldByName(QStringLiteral("DELIV_DATE")).AsDate(), QTime(0, 0));
        doc.FReference = orders.FieldByName(QStringLiteral("ORDERNR")).AsString().trimmed();
        lines.SetRange({orderID}, {orderID});
        for (lines.First(); !lines.Eof(); lines.Next()) {
            TInvoiceItem *line = doc.AddItem();
            line->SetPLU(lines.FieldByName(QStringLiteral("PLU")).AsInteger());
            line->SetVendorID(doc.FVendorID);
            line->SetPackageID(lines.FieldByName(QStringLiteral("PACKAGEID")).AsInteger());
            line->SetPackQty(lines.FieldByName(QStringLiteral("QTY")).AsInteger());
            line->SetItemsQty(lines.FieldByName(QStringLiteral("ITEMSQTY")).AsInteger());
            line->SetVat(Money::FromRaw(lines.FieldByName(QStringLiteral("VAT")).AsCurrencyRaw()).Mul(Money::FromInt(100)));
            line->FOpenBookPrice1 = Money::FromRaw(lines.FieldByName(QStringLiteral("OPNBKPR1")).AsCurrencyRaw());
            line->FOpenBookPrice2 = Money::FromRaw(lines.FieldByName(QStringLiteral("OPNBKPR2")).AsCurrencyRaw());
        }
        lines.CancelRange();
        if (doc.Count() == 0)
            continue;
        doc.DiscountInfo().SetAchDiscount(Money::FromInt(made));
        doc.DiscountInfo().SetPayDiscount(Money::FromInt(made == 1 ? 2 : 0));
        doc.UpdateTotals();
        doc.Save();
        // Accepting and closing belong to the invoices page: here the stored state is set.
        TTable &header = doc.MasterTable();
        if (header.FindKey({doc.FID})) {
            header.Edit();
            header.FieldByName(QStringLiteral("STATE")).SetAsInteger(states[made]);
            header.Post();
        }
        ++made;
    }
    if (made < 3)
        throw Exception(QStringLiteral("The demo has too few supplier orders for its supplier invoices."));
}
