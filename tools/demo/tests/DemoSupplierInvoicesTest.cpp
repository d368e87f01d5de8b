#include "tools/demo/tests/DemoCopy.h"

#include "platform/db/Table.h"
#include "purchasing/invoices/InvoiceDoc.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

// The demo's supplier invoices load whole through the invoice model, one in each state, each
// billing a demo supplier order (its number is the invoice's reference).
TEST(DemoSupplierInvoices, OneInEachStateOverTheOrders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QDir root(dir.path());
    TInvoiceSetup setup;
    setup.DataPath = setup.RetailPath = root.filePath("DATA");
    setup.StockPath = root.filePath("STOCK");
    TInvoiceDoc doc(setup);
    TTable orders;
    orders.SetDatabaseName(setup.StockPath);
    orders.SetTableName("rtOrders.DBF");
    orders.Open();
    std::set<QString> orderNumbers;
    for (orders.First(); !orders.Eof(); orders.Next())
        orderNumbers.insert(orders.FieldByName("ORDERNR").AsString().trimmed());
    TTable headers;
    headers.SetDatabaseName(setup.StockPath);
    headers.SetTableName("rtSupInv.DBF");
    headers.Open();
    std::set<int> states;
    for (headers.First(); !headers.Eof(); headers.Next()) {
        const int id = headers.FieldByName("ID").AsInteger();
        ASSERT_TRUE(doc.Load(id)) << id;
        EXPECT_GT(doc.Count(), 0) << id;
        EXPECT_TRUE(orderNumbers.count(doc.FReference)) << doc.FReference.toStdString();
        EXPECT_EQ(headers.FieldByName("NETTO").AsCurrencyRaw(), doc.GetTotalAmountInc().Raw()) << id;
        states.insert(headers.FieldByName("STATE").AsInteger());
    }
    EXPECT_EQ(states, (std::set<int>{0, 1, 2}));
}
