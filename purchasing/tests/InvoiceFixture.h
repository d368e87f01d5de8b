#pragma once
#include "core/Accounts.h"
#include "platform/db/Table.h"
#include "purchasing/invoices/InvoiceDoc.h"
#include "purchasing/tests/OrderFixture.h"

#include <memory>

namespace InvoiceTesting {

using OrderTesting::M;

// The order installation (suppliers, supply conditions of Cola 100 and Milk 200, packages 11 tray
// of 6 and 12 crate of 12, barcodes) with the two invoice tables, an invoice prefix, a Milk
// condition in a tray of 0 items and two deliveries.
class TInvoiceInstallation : public OrderTesting::TOrderInstallation {
public:
    TInvoiceInstallation()
    {
        CreateSupplierInvoiceTables(Stock);
        auto supply = Table(Retail, "rtItemSupply.DBF");
        supply->Append();
        supply->FieldByName("ID").SetAsInteger(20);
        supply->FieldByName("PLU").SetAsInteger(200);
        supply->FieldByName("VENDOR_ID").SetAsInteger(3);
        supply->FieldByName("PACKAGE_ID").SetAsInteger(11);
        supply->FieldByName("PACK_QTY").SetAsInteger(0);
        supply->FieldByName("PRICE").SetAsCurrencyRaw(M("6.00").Raw());
        supply->Post();
        TTable delivery;
        delivery.SetDatabaseName(Stock);
        delivery.SetTableName("rtDelivery.DBF");
        delivery.FieldDefs().Add("ID", ftInteger);
        delivery.FieldDefs().Add("DOC_NR", ftString, 16);
        delivery.CreateTable();
        delivery.Open();
        for (const auto &[id, nr] : {std::pair{4, "DEL-4"}, std::pair{9, "DEL-9"}}) {
            delivery.Append();
            delivery.FieldByName("ID").SetAsInteger(id);
            delivery.FieldByName("DOC_NR").SetAsString(QString::fromLatin1(nr));
            delivery.Post();
        }
    }

    TInvoiceSetup InvoiceSetup() const
    {
        TInvoiceSetup setup;
        setup.DataPath = Data;
        setup.RetailPath = Retail;
        setup.StockPath = Stock;
        setup.StationID = 3;
        setup.InvoicePrefix = QStringLiteral("INV");
        setup.Decimals = 2;
        return setup;
    }

    std::unique_ptr<TInvoiceDoc> Doc() const { return std::make_unique<TInvoiceDoc>(InvoiceSetup()); }
};

// A line without package: its package price is its item price.
inline TInvoiceItem *AddLine(TInvoiceDoc &doc, int plu, const char *price, int items, const char *vat,
                             const char *discount = "0")
{
    TInvoiceItem *line = doc.AddItem();
    line->SetPLU(plu);
    line->SetPackage(nullptr);
    line->SetPackPrice(M(price));
    line->SetDiscount(M(discount));
    line->SetItemsQty(items);
    line->SetVat(M(vat));
    return line;
}

} // namespace InvoiceTesting
