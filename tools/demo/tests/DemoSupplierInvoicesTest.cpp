/*
 * Loads each supplier invoice in the demo through the invoice document and checks it against the
 * raw header and delivery tables. A map from delivery number to ID is built first; each invoice's
 * reference is then looked up in it, and its lines must carry that ID. One document object serves
 * all invoices and is loaded again for each header row.
 */
#include "tools/demo/tests/DemoCopy.h"

#include "platform/db/Table.h"
#include "purchasing/invoices/InvoiceDoc.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

// The demo's supplier invoices load whole through the invoice model, one in each state, each
// billing a demo delivery (its number is the invoice's reference, its ID on every line), with the
// VAT of its products' rates.
TEST(DemoSupplierInvoices, OneInEachStateOverTheDeliveries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QDir root(dir.path());
    TInvoiceSetup setup;
    setup.DataPath = setup.RetailPath = root.filePath("DATA");
    setup.StockPath = root.filePath("STOCK");
    TInvoiceDoc doc(setup);
    TTable deliveries;
    deliveries.SetDatabaseName(setup.StockPath);
    deliveries.SetTableName("rtDelivery.DBF");
    deliveries.Open();
    std::map<QString, int> deliveryByNumber;
    for (deliveries.First(); !deliveries.Eof(); deliveries.Next())
        deliveryByNumber[deliveries.FieldByName("DOC_NR").AsString().trimmed()] = deliveries.FieldByName("ID").AsInteger();
    TTable headers;
    headers.SetDatabaseName(setup.StockPath);
    headers.SetTableName("rtSupInv.DBF");
    headers.Open();
    std::set<int> states;
    for (headers.First(); !headers.Eof(); headers.Next()) {
        const int id = headers.FieldByName("ID").AsInteger();
        ASSERT_TRUE(doc.Load(id)) << id;
        EXPECT_GT(doc.Count(), 0) << id;
        // The lookup must come first: operator[] on a missing key would insert an ID of 0 instead
        // of failing.
        ASSERT_TRUE(deliveryByNumber.count(doc.FReference)) << doc.FReference.toStdString();
        for (int i = 0; i < doc.Count(); ++i)
            EXPECT_EQ(doc.Item(i)->DeliveryID(), deliveryByNumber[doc.FReference]) << id;
        // The stored total is compared right after loading, before UpdateTotals; the VAT list is
        // read only after that call.
        EXPECT_EQ(headers.FieldByName("NETTO").AsCurrencyRaw(), doc.GetTotalAmountInc().Raw()) << id;
        doc.UpdateTotals();
        EXPECT_GT(doc.VatList().GetVatCount(), 0) << id;
        EXPECT_GT(doc.VatList().FVatAmount, Money()) << id;
        states.insert(headers.FieldByName("STATE").AsInteger());
    }
    // A set ignores repeats, so this holds when states 0, 1 and 2 all occur and no other does.
    EXPECT_EQ(states, (std::set<int>{0, 1, 2}));
}
