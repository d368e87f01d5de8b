/*
 * Fills the demo's delivery tables by turning supplier orders into deliveries through the delivery
 * model. Orders and their lines are read into memory first; orderIn then picks an order from this
 * snapshot, and save builds a delivery of the whole order that a callback may change. Two of the
 * six deliveries go on to AcceptDelivery, which needs the ID that save returns. Last, the lines of
 * the two closed orders get their delivered quantities. The order tables must already hold two
 * orders in state 2, three in state 1 and one in state 0, each with two or more lines.
 */
#include "tools/demo/DemoDeliveries.h"

#include "platform/db/Table.h"
#include "purchasing/deliveries/Delivery.h"
#include "purchasing/deliveries/DeliveryAcceptance.h"
#include "purchasing/deliveries/DeliveryData.h"
#include "purchasing/orders/OrderData.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Answers for the user during acceptance: information is dropped, but a warning stops the run with
// an exception just as an error does.
class TDemoDeliveryUser final : public IOrderUser {
public:
    void Inform(const QString &) override {}
    void Warn(const QString &text) override { throw Exception(text); }
    void Error(const QString &text) override { throw Exception(text); }
};

struct TDemoOrder {
    int ID = 0;
    QString Nr;
    int Supplier = 0;
    int State = 0;
    QDate Date;
    QUuid Guid;
};

// Filled by position from rtOrdDetls.DBF, so the order of the fields must match the braces in the
// reading loop. Packages is the number of packages (QTY), Items the number of units in them
// (ITEMSQTY).
struct TDemoOrderLine {
    int ID, PLU, Package, Packages, Items;
    QUuid Guid;
};

std::unique_ptr<TTable> OpenTable(const QString &folder, const char *name)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(QString::fromLatin1(name));
    table->SetReadOnly(true);
    table->Open();
    return table;
}

} // namespace

void WriteDemoDeliveries(const QString &dataFolder, const QString &stockFolder)
{
    CreateDeliveryTables(stockFolder);
    std::vector<TDemoOrder> orders;
    {
        auto table = OpenTable(stockFolder, "rtOrders.DBF");
        for (table->First(); !table->Eof(); table->Next())
            orders.push_back({table->FieldByName("ID").AsInteger(), table->FieldByName("ORDERNR").AsString().trimmed(),
                              table->FieldByName("SUPPLIERID").AsInteger(), table->FieldByName("STATE").AsInteger(),
                              table->FieldByName("ORDERDATE").AsDate(), QUuid::fromString(table->FieldByName("GUID").AsString().trimmed())});
    }
    std::map<int, std::vector<TDemoOrderLine>> lines;   // by order
    {
        auto table = OpenTable(stockFolder, "rtOrdDetls.DBF");
        for (table->First(); !table->Eof(); table->Next())
            lines[table->FieldByName("ORDERID").AsInteger()].push_back(
                {table->FieldByName("ID").AsInteger(), table->FieldByName("PLU").AsInteger(), table->FieldByName("PACKAGEID").AsInteger(),
                 table->FieldByName("QTY").AsInteger(), table->FieldByName("ITEMSQTY").AsInteger(),
                 QUuid::fromString(table->FieldByName("GUID").AsString().trimmed())});
    }
    // Finds order number `skip`, counted from 0 in table order, among those in the state with at
    // least two lines; later callbacks use items[1] or drop the last item. `skip` goes down only
    // on a match, as && stops before it otherwise: with 1, the first match tests 1 == 0 and leaves
    // 0, and the second is returned. States come from the snapshot, so the same call gives the
    // same order even after an acceptance.
    const auto orderIn = [&](int state, int skip) -> const TDemoOrder & {
        for (const TDemoOrder &order : orders)
            if (order.State == state && lines[order.ID].size() >= 2 && skip-- == 0)
                return order;
        throw Exception(QStringLiteral("The demo has no order in state %1 to deliver").arg(state));
    };

    TDeliverySetup setup;
    setup.Orders.DataPath = setup.Orders.RetailPath = dataFolder;
    setup.Orders.StockPath = stockFolder;
    setup.Orders.StationID = 1;
    setup.Orders.UserID = 1;
    setup.Orders.Warehouse = 1;
    setup.Orders.OrderPrefix = QStringLiteral("ORD-");
    setup.DeliveryPrefix = QStringLiteral("DEL");
    TDemoDeliveryUser user;
    TdmDeliveryData data(setup);
    // The lines of the whole order, as delivered.
    const auto save = [&](const TDemoOrder &order, int state, const std::function<void(std::vector<std::unique_ptr<TDeliveryItem>> &)> &change) {
        std::vector<std::unique_ptr<TDeliveryItem>> items;
        for (const TDemoOrderLine &line : lines[order.ID]) {
            auto item = std::make_unique<TDeliveryItem>();
            item->PLU = line.PLU;
            item->OrderID = order.ID;
            item->OrderNr = order.Nr;
            item->OrdDetlId = line.ID;
            item->OrderedItems = line.Items;
            // Received counts packages, while ReseivedItems and Accepted count units: 2 packages
            // of 6 give 2, 12 and 12.
            item->Received = line.Packages;
            item->ReseivedItems = item->Accepted = line.Items;
            item->SetOrderGuid(order.Guid);
            item->SetOrderDetailGuid(line.Guid);
            data.FillPackageList(*item, order.Supplier);
            item->SetPackageID(line.Package);
            items.push_back(std::move(item));
        }
        // An empty function means the goods came exactly as ordered; otherwise the callback edits
        // the finished items just before they are saved.
        if (change)
            change(items);
        TDeliveryRecord record;
        record.VendorID = order.Supplier;
        record.DelivDate = order.Date.addDays(2);
        record.Reference = order.Nr;
        record.State = state;
        record.StockID = 1;
        return data.SaveDelivery(record, items);
    };

    save(orderIn(2, 0), dsClosed, {});
    const int accepted = save(orderIn(1, 0), dsCreated, [&](std::vector<std::unique_ptr<TDeliveryItem>> &items) {
        // The extra item gets no order ID, order number or line ID: it belongs to no order.
        auto extra = std::make_unique<TDeliveryItem>();
        const TDeliveryItem &first = *items.front();
        extra->PLU = first.PLU;
        // Units per package follow from the line itself, 12 units in 2 packages giving 6. A line
        // with no packages gives 1, which avoids a division by zero.
        const int perPack = first.Received ? first.ReseivedItems / first.Received : 1;
        data.FillPackageList(*extra, orderIn(1, 0).Supplier);
        extra->SetPackageID(first.PackageID());
        extra->Received = 1;
        extra->ReseivedItems = extra->Accepted = perPack;
        items.push_back(std::move(extra));
    });
    if (AcceptDelivery(accepted, setup, user) != TAcceptResult::Accepted)
        throw Exception(QStringLiteral("The demo delivery %1 was not accepted").arg(accepted));
    save(orderIn(1, 1), dsCreated, [](std::vector<std::unique_ptr<TDeliveryItem>> &items) {
        TDeliveryItem &back = *items[0];
        const int perPack = back.Received ? back.ReseivedItems / back.Received : 1;
        back.IsReturn = true;
        back.Received = 1;
        back.ReseivedItems = back.Accepted = back.ToReturn = perPack;
        back.ReturnReason = QStringLiteral("Broken seal");
        // Only the accepted units drop and the received ones stay: 12 received with 2 damaged
        // leave 10 accepted.
        items[1]->Damaged = 2;
        items[1]->Accepted -= 2;
        items[1]->DamageReason = QStringLiteral("Crushed box");
    });
    save(orderIn(0, 0), dsDeleted, {});
    // A second accepted delivery that lacked a line of its order (closed since) and came one unit
    // short on another, and one still open.
    const TDemoOrder &closedOrder = orderIn(2, 1);
    const int acceptedLater = save(closedOrder, dsCreated, [](std::vector<std::unique_ptr<TDeliveryItem>> &items) {
        // Drops the last line of the order, the same one that missingLine names below. As orderIn
        // asks for two lines, there is still a front item to shorten, and its count stops at 0.
        items.pop_back();
        items.front()->Accepted = std::max(0, items.front()->Accepted - 1);
    });
    if (AcceptDelivery(acceptedLater, setup, user) != TAcceptResult::Accepted)
        throw Exception(QStringLiteral("The demo delivery %1 was not accepted").arg(acceptedLater));
    save(orderIn(1, 2), dsCreated, {});

    // The closed orders' lines show what came: all of them but the line that was not delivered.
    auto orderLines = std::make_unique<TTable>();
    // Opened directly, because OpenTable makes its tables read-only.
    orderLines->SetDatabaseName(stockFolder);
    orderLines->SetTableName(QStringLiteral("rtOrdDetls.DBF"));
    orderLines->Open();
    const int missingLine = lines[closedOrder.ID].back().ID;
    for (orderLines->First(); !orderLines->Eof(); orderLines->Next()) {
        const int orderID = orderLines->FieldByName("ORDERID").AsInteger();
        if ((orderID != orderIn(2, 0).ID && orderID != closedOrder.ID) || orderLines->FieldByName("ID").AsInteger() == missingLine)
            continue;
        orderLines->Edit();
        orderLines->FieldByName("DELIVERED").SetAsInteger(orderLines->FieldByName("ITEMSQTY").AsInteger());
        orderLines->Post();
    }
}
