#include "tools/demo/tests/DemoCopy.h"

#include "platform/db/Table.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderData.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

// The demo's supplier orders load whole through the order model, in all four states and over
// every demo supplier.
TEST(DemoOrders, LoadWholeInEveryState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QDir root(dir.path());
    TOrderSetup setup;
    setup.DataPath = setup.RetailPath = root.filePath("DATA");
    setup.StockPath = root.filePath("STOCK");
    setup.StationID = 1;
    TOrderData data(setup);
    data.Order().SetUser(&SilentOrderUser());
    std::set<int> states, suppliers;
    TTable headers;
    headers.SetDatabaseName(setup.StockPath);
    headers.SetTableName("rtOrders.DBF");
    headers.Open();
    for (headers.First(); !headers.Eof(); headers.Next()) {
        const int id = headers.FieldByName("ID").AsInteger();
        ASSERT_TRUE(data.Order().LoadOrder(id)) << id;
        EXPECT_EQ(data.Order().KeptRowCount(), 0) << id;
        EXPECT_EQ(data.Order().OrderedItems(), headers.FieldByName("QTY").AsInteger()) << id;
        states.insert(data.Order().State());
        suppliers.insert(data.Order().SupplierID());
    }
    EXPECT_EQ(states, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(suppliers, (std::set<int>{1, 2, 3, 4}));
}
