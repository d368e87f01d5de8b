#include "tools/demo/DemoOrders.h"

#include "products/PurchasePrices.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderItem.h"
#include "platform/db/Table.h"

#include <map>
#include <vector>

namespace {

class TDemoOrderUser final : public IOrderUser {
public:
    void Inform(const QString &) override {}
    void Warn(const QString &text) override { throw Exception(text); }
    void Error(const QString &text) override { throw Exception(text); }
};

} // namespace

void WriteDemoOrders(const QString &dataFolder, const QString &stockFolder, const QDate &today, int extra)
{
    CreateOrderTables(stockFolder);
    TSupplyConditions conditions;
    conditions.Load(dataFolder);
    std::map<int, std::vector<int>> products;   // supplier -> products it delivers preferred
    for (const TSupplyCondition &condition : conditions.Items())
        if (condition.Preferred)
            products[condition.VendorID].push_back(condition.PLU);

    TOrderSetup setup;
    setup.DataPath = setup.RetailPath = dataFolder;
    setup.StockPath = stockFolder;
    setup.StationID = 1;
    setup.UserID = 1;
    setup.Warehouse = 1;
    setup.OrderPrefix = QStringLiteral("ORD-");
    TDemoOrderUser user;
    // Every Monday of the last four weeks each supplier gets an order; what happened to it since
    // depends on its age.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    // One supplier's order of `week` weeks ago with a few of its products, saved in `state`.
    const auto makeOrder = [&](TOrderData &data, int supplier, const std::vector<int> &plus, int week, int state) {
        TOrder &order = data.Order();
        order.SetUser(&user);
        order.SetSupplierID(supplier);
        const QDate day = monday.addDays(-7 * week + supplier % 3);
        order.SetValue(TOrder::ovOrderDate, QDateTime(day, QTime(8 + supplier, 15 * (supplier % 4), 0)));
        order.SetValue(TOrder::ovDeliveryDate, day.addDays(2));
        order.CategoryID = -1;
        const int lines = std::min<int>(int(plus.size()), 3 + (supplier + week) % 4);
        for (int i = 0; i < lines; ++i) {
            TedOrderItem *line = nullptr;
            const int plu = plus[size_t((i * 3 + week) % plus.size())];
            if (!order.AddItem(plu, 0, true, &line) || !line)
                continue;
            line->Qty = 1 + (plu + week) % 4;
            line->QtyProduct = line->GetItemsQty();
        }
        order.SetValue(TOrder::ovState, state);
        order.SaveOrder(true, true, true, false);
    };
    // A big shop's closed orders of the year before, spread over its weeks and suppliers: one
    // order model made anew for each (its tables and packages read once).
    if (extra > 0) {
        TOrderData data(setup);
        for (int i = 0; i < extra; ++i) {
            auto supplier = products.begin();
            std::advance(supplier, i % int(products.size()));
            data.Order().Reset();
            makeOrder(data, supplier->first, supplier->second, 52 - i * 48 / extra, 2);
        }
    }
    for (int week = 3; week >= 0; --week) {
        for (const auto &[supplier, plus] : products) {
            TOrderData data(setup);
            TOrder &order = data.Order();
            makeOrder(data, supplier, plus, week, week >= 2 ? 2 : week == 1 ? 1 : 0);
            // Last week's order of the dry goods was replaced: it is saved again without lines.
            if (week == 1 && supplier == 4) {
                while (order.Count() > 0)
                    order.DeleteItem(0, true);
                order.SaveOrder(true, false, true, false);
            }
        }
    }
    // The saves stamp today; the orders were made on their order day by Olivia, placed by Rita an
    // hour later and closed by Kim when the goods came in.
    TTable headers;
    headers.SetDatabaseName(stockFolder);
    headers.SetTableName(QStringLiteral("rtOrders.DBF"));
    headers.Open();
    for (headers.First(); !headers.Eof(); headers.Next()) {
        const auto field = [&headers](const char *name) -> TField & { return headers.FieldByName(QString::fromLatin1(name)); };
        const QDate day = field("ORDERDATE").AsDate();
        const QTime made = QTime::fromString(field("ORDERTIME").AsString().trimmed(), QStringLiteral("HH:mm:ss"));
        const int state = field("STATE").AsInteger();
        headers.Edit();
        field("CREATEDATE").SetAsDate(day);
        field("CREATETIME").SetAsString(field("ORDERTIME").AsString());
        field("CHANGEDATE").SetAsDate(state == 2 ? field("DELIV_DATE").AsDate() : day);
        field("CHANGETIME").SetAsString(state == 0 ? field("ORDERTIME").AsString()
                                                   : state == 1 ? made.addSecs(3600 + 60 * field("ID").AsInteger()).toString(QStringLiteral("HH:mm:ss"))
                                                                : QStringLiteral("10:4%1:00").arg(field("ID").AsInteger() % 10));
        field("CHANGEBY").SetAsInteger(state == 0 ? 1 : state == 1 ? 4 : 3);
        headers.Post();
    }
}
