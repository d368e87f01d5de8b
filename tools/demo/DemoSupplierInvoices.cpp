/*
 * Turns one delivery of each wanted state into a supplier invoice through TInvoiceDoc, then sets
 * the invoice's state directly in its stored header. One cursor finds the delivery, a second,
 * limited to that delivery's ID, supplies the lines, and a third looks up products for their VAT.
 * The deliveries must be in the tables beforehand. If fewer than three invoices come out, an
 * exception ends the run, but the ones already saved stay stored.
 */
#include "tools/demo/DemoSupplierInvoices.h"

#include "platform/db/Table.h"
#include "purchasing/invoices/InvoiceDoc.h"
#include "tools/demo/DemoTills.h"

#include <vector>

void WriteDemoSupplierInvoices(const QString &dataFolder, const QString &stockFolder)
{
    CreateSupplierInvoiceTables(stockFolder);
    TTable deliveries, lines;
    deliveries.SetDatabaseName(stockFolder);
    deliveries.SetTableName(QStringLiteral("rtDelivery.DBF"));
    deliveries.Open();
    deliveries.SetIndexFieldNames(QStringLiteral("ID"));
    lines.SetDatabaseName(stockFolder);
    lines.SetTableName(QStringLiteral("rtDelivDetls.DBF"));
    lines.Open();
    lines.SetIndexFieldNames(QStringLiteral("DELIVERYID"));
    // The products' VAT rates: the invoice page takes a line's rate from its product as well.
    TTable products;
    products.SetDatabaseName(dataFolder);
    products.SetTableName(QStringLiteral("PRODUCT.DBF"));
    products.Open();
    products.SetIndexFieldNames(QStringLiteral("N_PLU"));
    // N_VAT holds the number of a rate, not a percentage, so it is translated through
    // DemoVatRates: number 2 gives 21. An unknown product or rate number gives a default Money.
    const auto vatPercent = [&](int plu) {
        if (!products.FindKey({plu}))
            return Money();
        const int number = products.FieldByName(QStringLiteral("N_VAT")).AsInteger();
        for (const TDemoVatRate &rate : DemoVatRates())
            if (rate.Number == number)
                return Money::FromInt(rate.Percent);
        return Money();
    };
    TInvoiceSetup setup;
    setup.DataPath = setup.RetailPath = dataFolder;
    setup.StockPath = stockFolder;
    setup.StationID = 1;
    setup.InvoicePrefix = QStringLiteral("INV");
    // An invoice bills one delivery: the closed delivery a closed invoice, the accepted one an
    // accepted invoice, the created one an invoice still being entered.
    const std::pair<int, int> invoiceStateOf[] = {{2, 2}, {1, 1}, {0, 0}};
    int made = 0;
    for (const auto &[deliveryState, invoiceState] : invoiceStateOf) {
        // Each pass scans from the start, since the pass before left the cursor on its own match.
        // The first delivery in ID order with the state is taken; if there is none, the missing
        // invoice shows up in the count at the end.
        deliveries.First();
        while (!deliveries.Eof() && deliveries.FieldByName(QStringLiteral("STATE")).AsInteger() != deliveryState)
            deliveries.Next();
        if (deliveries.Eof())
            continue;
        const int deliveryID = deliveries.FieldByName(QStringLiteral("ID")).AsInteger();
        TInvoiceDoc doc(setup);
        doc.SetVendorID(deliveries.FieldByName(QStringLiteral("VENDORID")).AsInteger());
        doc.FDocDate = QDateTime(deliveries.FieldByName(QStringLiteral("DELIV_DATE")).AsDate(), QTime(0, 0));
        doc.FReference = deliveries.FieldByName(QStringLiteral("DOC_NR")).AsString().trimmed();
        // The range works on the DELIVERYID index chosen above and has to be cancelled before the
        // next delivery sets its own.
        lines.SetRange({deliveryID}, {deliveryID});
        for (lines.First(); !lines.Eof(); lines.Next()) {
            // Goods sent back are not billed.
            if (lines.FieldByName(QStringLiteral("ITEMSQTY")).AsInteger() <= 0)
                continue;
            TInvoiceItem *line = doc.AddItem();
            line->SetPLU(lines.FieldByName(QStringLiteral("PLU")).AsInteger());
            line->SetVat(vatPercent(line->PLU()));
            line->SetVendorID(doc.FVendorID);
            line->SetPackageID(lines.FieldByName(QStringLiteral("PACKAGEID")).AsInteger());
            line->SetPackQty(lines.FieldByName(QStringLiteral("QTY")).AsInteger());
            line->SetItemsQty(lines.FieldByName(QStringLiteral("ITEMSQTY")).AsInteger());
            line->FDeliveryID = deliveryID;
            line->FDelivRecord = lines.FieldByName(QStringLiteral("ID")).AsInteger();
        }
        lines.CancelRange();
        // A delivery with nothing but returned goods is dropped before Save, so no empty invoice
        // is stored.
        if (doc.Count() == 0)
            continue;
        // The discounts follow the count of invoices made so far: 0 and 0 for the first, 1 and 2
        // for the second, 2 and 0 for the third. They are set before UpdateTotals.
        doc.DiscountInfo().SetAchDiscount(Money::FromInt(made));
        doc.DiscountInfo().SetPayDiscount(Money::FromInt(made == 1 ? 2 : 0));
        doc.UpdateTotals();
        doc.Save();
        // Accepting and closing belong to the invoices page: here the stored state is set.
        TTable &header = doc.MasterTable();
        if (header.FindKey({doc.FID})) {
            header.Edit();
            header.FieldByName(QStringLiteral("STATE")).SetAsInteger(invoiceState);
            header.Post();
        }
        // An accepted invoice holds the delivery it billed: no other invoice is offered it.
        if (invoiceState != 0 && deliveries.FindField(QStringLiteral("INVOICEID"))) {
            // The cursor still stands on the billed delivery, as only the lines and products were
            // moved since it was found.
            deliveries.Edit();
            deliveries.FieldByName(QStringLiteral("INVOICEID")).SetAsInteger(doc.FID);
            deliveries.Post();
        }
        ++made;
    }
    if (made < 3)
        throw Exception(QStringLiteral("The demo has too few supplier deliveries for its supplier invoices."));
}
