#include "tools/demo/tests/DemoCopy.h"

#include "purchasing/deliveries/Delivery.h"
#include "purchasing/deliveries/DeliveryData.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

// The demo's deliveries load whole through the delivery model: IDs 1 to 6 numbered "DEL" and the
// ID, in every state, every line tied to an order of the demo after acceptance, and one with a
// return line.
TEST(DemoDeliveries, OneInEachStateAgainstTheOrders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QDir root(dir.path());
    TDeliverySetup setup;
    setup.Orders.DataPath = setup.Orders.RetailPath = root.filePath("DATA");
    setup.Orders.StockPath = root.filePath("STOCK");
    TdmDeliveryData data(setup);
    std::set<int> orders;
    {
        TTable table;
        table.SetDatabaseName(setup.Orders.StockPath);
        table.SetTableName("rtOrders.DBF");
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            orders.insert(table.FieldByName("ID").AsInteger());
    }
    const int states[] = {dsClosed, dsAccepted, dsCreated, dsDeleted, dsAccepted, dsCreated};
    int returns = 0;
    for (int id = 1; id <= 6; ++id) {
        TDeliveryRecord record;
        std::vector<std::unique_ptr<TDeliveryItem>> lines;
        ASSERT_TRUE(data.LoadDelivery(id, record, lines)) << id;
        EXPECT_EQ(record.State, states[id - 1]) << id;
        EXPECT_EQ(record.DocNr, QStringLiteral("DEL%1").arg(id));
        EXPECT_GE(lines.size(), 2u) << id;
        for (const auto &line : lines) {
            EXPECT_TRUE(orders.count(line->OrderID)) << id << ": " << line->PLU << " order " << line->OrderID;
            EXPECT_NE(line->PackageInfo(), nullptr) << id << ": " << line->PLU;
            returns += line->IsReturn;
        }
    }
    EXPECT_EQ(returns, 1);
    TDeliveryRecord none;
    std::vector<std::unique_ptr<TDeliveryItem>> noLines;
    EXPECT_FALSE(data.LoadDelivery(7, none, noLines));
}
