/*
 * Builds the installation that the invoice tests run on: folders with real tables for orders,
 * invoices and deliveries, and on request a ledger. A test creates a TInvoiceInstallation first,
 * takes documents from Doc and fills them with AddLine; a document works on the tables in those
 * folders, so what one saves another can load. AddLine does not work out totals, so UpdateTotals
 * has to follow the last line.
 */
#pragma once
#include "core/Accounts.h"
#include "platform/db/Table.h"
#include "purchasing/invoices/InvoiceDoc.h"
#include "purchasing/tests/OrderFixture.h"

#include <memory>

namespace InvoiceTesting {

using OrderTesting::M;

// The setup of an installation's folders: station 3, prefix "INV", two decimals.
inline TInvoiceSetup InvoiceSetupOf(const QString &data, const QString &retail, const QString &stock)
{
    TInvoiceSetup setup;
    setup.DataPath = data;
    setup.RetailPath = retail;
    setup.StockPath = stock;
    setup.StationID = 3;
    setup.InvoicePrefix = QStringLiteral("INV");
    setup.Decimals = 2;
    return setup;
}

// One ledger account; Credit is 1 for a credit account and 0 for a debit one.
struct TLedgerRow {
    int ID;
    const char *Number, *Text;
    int Credit;
};

// The ledger accounts table ACC_NR.DBF of the data folder with those accounts, read.
inline std::unique_ptr<TAccountList> MakeLedger(const QString &data, std::initializer_list<TLedgerRow> rows)
{
    TTable accounts;
    accounts.SetDatabaseName(data);
    accounts.SetTableName("ACC_NR.DBF");
    // The order is fixed: the loop uses the position in this list as the field number and compares
    // it with the acc constants to choose the type. A name moved or inserted here would give other
    // fields the wrong type.
    const char *names[] = {"N_NR", "C_NR", "C_TEXT", "N_DEB_CRED", "L_INT_SALE", "N_BUY_PERC", "N_BUY_ACC",
                           "N_VAT_PERC", "N_CORR_BUY", "N_CORR_PRC", "N_CORR_VAT", "N_CORR_SAL", "N_TEG_CORR",
                           "L_DELETED", "N_PARENT", "L_GROUP", "M_REMARKS"};
    for (int i = 0; i < 17; ++i) {
        const bool logical = i == accL_INT_SALE || i == accL_DELETED || i == accL_GROUP;
        const bool text = i == accC_NR || i == accC_TEXT;
        // Memo, text and logical fields are picked out and the rest become numbers. Only the text
        // fields get a width, 32 characters.
        accounts.FieldDefs().Add(names[i], i == accM_REMARKS ? ftMemo : text ? ftString : logical ? ftBoolean : ftFloat,
                                 text ? 32 : 0);
    }
    accounts.CreateTable();
    accounts.Open();
    for (const TLedgerRow &row : rows) {
        TAccountRecord record;
        record.ID = row.ID;
        record.Number = QString::fromLatin1(row.Number);
        record.Text = QString::fromLatin1(row.Text);
        record.DebCred = row.Credit;
        accounts.Append();
        record.Write(accounts);
        accounts.Post();
    }
    auto list = std::make_unique<TAccountList>(data);
    // The list is filled from the table just written, so this has to come after the last Post.
    list->Refresh(true);
    return list;
}

// The order installation (suppliers, supply conditions of Cola 100 and Milk 200, packages 11 tray
// of 6 and 12 crate of 12, barcodes) with the two invoice tables, an invoice prefix, a Milk
// condition in a tray of 0 items and two deliveries.
class TInvoiceInstallation : public OrderTesting::TOrderInstallation {
public:
    TInvoiceInstallation()
    {
        // The base class has made the folders and the order tables by now; the steps below add
        // rows and tables to them.
        CreateSupplierInvoiceTables(Stock);
        auto supply = Table(Retail, "rtItemSupply.DBF");
        supply->Append();
        supply->FieldByName("ID").SetAsInteger(20);
        supply->FieldByName("PLU").SetAsInteger(200);
        supply->FieldByName("VENDOR_ID").SetAsInteger(3);
        supply->FieldByName("PACKAGE_ID").SetAsInteger(11);
        // Zero items per package is the edge case for unit prices, where a division by the package
        // size is not possible.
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

    TInvoiceSetup InvoiceSetup() const { return InvoiceSetupOf(Data, Retail, Stock); }

    // Each call opens a new, empty document that the caller owns, so two calls act like two users
    // of the same tables. It throws EInvoiceError when a table can not be used.
    std::unique_ptr<TInvoiceDoc> Doc() const { return std::make_unique<TInvoiceDoc>(InvoiceSetup()); }
};

// A line without package: its package price is its item price.
inline TInvoiceItem *AddLine(TInvoiceDoc &doc, int plu, const char *price, int items, const char *vat,
                             const char *discount = "0")
{
    TInvoiceItem *line = doc.AddItem();
    line->SetPLU(plu);
    // The package is removed before price and quantity are set, so that no supply condition takes
    // part in either. VAT is given in percent, "21" for 21 %.
    line->SetPackage(nullptr);
    line->SetPackPrice(M(price));
    line->SetDiscount(M(discount));
    line->SetItemsQty(items);
    line->SetVat(M(vat));
    return line;
}

} // namespace InvoiceTesting
