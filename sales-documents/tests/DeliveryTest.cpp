#include "sales-documents/Delivery.h"
#include "sales-documents/Order.h"
#include "sales-documents/tests/SalesDocStore.h"
#include "platform/db/TableChange.h"
#include "testing/KillHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace DeliveryTests {

// A line of a delivery: product, quantity, where it was taken from (the order line `rec` of the
// order in the test, none when 0) and its sub-lines (product, quantity, order line).
struct TLine {
    int Plu;
    int Qty;
    TLookupType Type = ltNone;
    int Rec = 0;
    std::vector<std::array<int, 3>> Subs = {};
};

} // namespace DeliveryTests

using namespace DeliveryTests;

class DeliveryStore : public SalesDocStore {
protected:
    // An accepted order with detail rows (ID, PARENTID, PLU, QTY, TREATED); its ID.
    int MakeOrder(const std::vector<std::array<int, 5>> &rows)
    {
        TrtOrder order(Invoices);
        order.Number = QStringLiteral("ORD-A");
        order.Reference = QStringLiteral("their PO");
        order.SetDocDate(Day(2024, 4, 2));
        order.State = 1;
        EXPECT_TRUE(order.SaveToDataSet());
        AppendDetails("OrdersDetail.DBF", order.ID(), rows);
        return order.ID();
    }
    std::unique_ptr<TSaleItem> Line(TrtDelivery &delivery, int plu, int qty, TLookupType type, int order, int rec)
    {
        std::unique_ptr<TSaleItem> line = delivery.CreateSaleItem();
        line->SetProduct(P(plu));
        line->SetQty(qty);
        auto &lookup = dynamic_cast<TrtDeliveryItem &>(*line);
        lookup.FLookupType = type;
        lookup.FLookupID = rec != 0 ? order : 0;
        lookup.FLookupRec = rec;
        return line;
    }
    void AddLines(TrtDelivery &delivery, int order, const std::vector<TLine> &lines)
    {
        for (const TLine &l : lines) {
            std::unique_ptr<TSaleItem> line = Line(delivery, l.Plu, l.Qty, l.Type, order, l.Rec);
            for (const auto &[plu, qty, rec] : l.Subs)
                line->Add(Line(delivery, plu, qty, l.Type, order, rec));
            delivery.AppendItem(std::move(line));
        }
    }
    // ID/PARENTID/PLU/QTY/TREATED of the detail rows of document `id`.
    QStringList Booked(const char *detail, int id)
    {
        auto table = DbTest::OpenTable(Invoices, detail);
        table->SetIndexName("DocID");
        table->SetRange({id}, {id});
        QStringList rows;
        for (table->First(); !table->Eof(); table->Next()) {
            QStringList row;
            for (const char *name : {"ID", "PARENTID", "PLU", "QTY", "TREATED"})
                row << QString::number(table->FieldByName(name).AsInteger());
            rows << row.join(u'/');
        }
        return rows;
    }
    // The IDs of the stored orders, in file order.
    QList<int> OrderIDs()
    {
        auto table = DbTest::OpenTable(Invoices, "Orders.DBF");
        QList<int> ids;
        for (table->First(); !table->Eof(); table->Next())
            ids << table->FieldByName("ID").AsInteger();
        return ids;
    }
};

TEST_F(DeliveryStore, ADeliveryKeepsItsHeaderAndWhereItsLinesCameFrom)
{
    const int order = MakeOrder({{1, 0, 2, 4, 1}, {2, 1, 3, 4, 1}});
    SetHeader("Orders.DBF", order, {{"DISC_PERC", 5.0}});
    TrtLookupOrder open(Invoices);
    ASSERT_TRUE(open.LoadRange({order}));
    ASSERT_EQ(open.Count(), 1);

    Start().Warehouse = 4;
    TrtDelivery delivery(Invoices);
    EXPECT_EQ(delivery.StockID, 4);
    EXPECT_EQ(delivery.Number, QStringLiteral("DLV-"));
    std::unique_ptr<TSaleItem> taken = delivery.CreateSaleItem();
    taken->Assign(*open.GetItems(0));
    delivery.AppendItem(std::move(taken));
    delivery.Reference = QStringLiteral("van 2");
    delivery.SetNotes(QStringLiteral("Dock 3\r\nSign here"));
    delivery.SetDocDate(Day(2024, 4, 5));
    ASSERT_TRUE(delivery.SaveToDataSet()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(delivery.Number, QStringLiteral("DLV-%1").arg(delivery.ID()));
    auto header = DbTest::OpenTable(Invoices, "Delivery.DBF");
    EXPECT_TRUE(header->FieldByName("VALIDUNTIL").IsNull());   // deliveries leave it alone
    EXPECT_EQ(header->FieldByName("TOTAL").AsCurrencyRaw(), delivery.GetTotalNetto().Raw());   // the page lists it

    TrtDelivery read(Invoices);
    ASSERT_TRUE(read.LoadFromDataSet(delivery.ID()));
    EXPECT_EQ(read.Number, delivery.Number);
    EXPECT_EQ(read.StockID, 4);
    EXPECT_EQ(read.State, 0);
    EXPECT_EQ(read.Reference, QStringLiteral("van 2"));
    EXPECT_EQ(read.Notes, (QStringList{"Dock 3", "Sign here"}));
    EXPECT_EQ(read.DocDate(), Day(2024, 4, 5));
    ASSERT_EQ(read.Count(), 1);
    ASSERT_EQ(read.GetItems(0)->Count(), 1);
    for (const auto &[line, rec, qty] : {std::tuple{read.GetItems(0), 1, 3}, std::tuple{read.GetItems(0)->Items(0), 2, 3}}) {
        const auto *d = dynamic_cast<const TrtDeliveryItem *>(line);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Qty(), qty);
        EXPECT_EQ(d->LookupType(), ltOrder);
        EXPECT_EQ(d->FLookupID, order);
        EXPECT_EQ(d->FLookupRec, rec);
        EXPECT_EQ(d->FLookupQty, qty);   // what was open when it was taken
        EXPECT_EQ(d->FLookupNumber, QStringLiteral("ORD-A"));
        EXPECT_EQ(d->FLookupReference, QStringLiteral("their PO"));
        EXPECT_EQ(d->FLookupDate, Day(2024, 4, 2));
        EXPECT_EQ(d->GetDocDiscountPercent(), DM("5"));   // the order's, kept on the line
    }

    // Read as a source for an invoice: each line names its delivery and line, at what is not
    // invoiced yet.
    TrtLookupDelivery source(Invoices);
    ASSERT_TRUE(source.LoadRange({delivery.ID()}));
    ASSERT_EQ(source.Count(), 1);
    const auto *fromDelivery = dynamic_cast<const TLookupSaleItem *>(source.GetItems(0));
    ASSERT_NE(fromDelivery, nullptr);
    EXPECT_EQ(fromDelivery->LookupType(), ltDelivery);
    EXPECT_EQ(fromDelivery->FLookupID, delivery.ID());
    EXPECT_EQ(fromDelivery->FLookupRec, 1);
    EXPECT_EQ(fromDelivery->FLookupNumber, delivery.Number);
    EXPECT_EQ(fromDelivery->Qty(), 3);
    EXPECT_EQ(fromDelivery->FLookupQty, 3);

    // A number typed by the user is stored as it is.
    TrtDelivery typed(Invoices);
    typed.Number = QStringLiteral("LS 7");
    ASSERT_TRUE(typed.SaveToDataSet());
    TrtDelivery typedRead(Invoices);
    ASSERT_TRUE(typedRead.LoadFromDataSet(typed.ID()));
    EXPECT_EQ(typedRead.Number, QStringLiteral("LS 7"));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

TEST_F(DeliveryStore, AcceptanceBooksOnTheOrderLinesAndOrdersTheRest)
{
    struct Case {
        const char *name;
        std::vector<std::array<int, 5>> orderRows;   // ID, PARENTID, PLU, QTY, TREATED
        std::vector<TLine> lines;
        QStringList treated;                                    // the order's rows afterwards
        QStringList surplus;                                    // the new order's rows; none: no order
    };
    const Case cases[] = {
        {"beyond its order line", {{1, 0, 1, 8, 3}}, {{1, 10, ltOrder, 1}}, {"1/0/1/8/8"}, {"1/0/1/5/5"}},
        {"no order reference, or one of another kind", {{1, 0, 1, 8, 0}}, {{2, 3}, {1, 2, ltPackage, 1}}, {"1/0/1/8/0"},
         {"1/0/2/3/3", "2/0/1/2/2"}},
        {"every line covered", {{1, 0, 1, 8, 3}, {2, 0, 2, 5, 0}}, {{1, 5, ltOrder, 1}, {2, 2, ltOrder, 2}},
         {"1/0/1/8/8", "2/0/2/5/2"}, {}},
        {"no lines", {{1, 0, 1, 8, 3}}, {}, {"1/0/1/8/3"}, {}},
        {"sub-lines in proportion", {{1, 0, 2, 4, 0}, {2, 1, 3, 4, 0}}, {{2, 6, ltOrder, 1, {{3, 6, 2}}}},
         {"1/0/2/4/4", "2/1/3/4/4"}, {"1/0/2/2/2", "2/1/3/2/2"}},
        {"a sub-line's order line nearly done", {{1, 0, 2, 4, 0}, {2, 1, 3, 4, 3}}, {{2, 4, ltOrder, 1, {{3, 4, 2}}}},
         {"1/0/2/4/4", "2/1/3/4/4"}, {}},
        {"one order line twice", {{1, 0, 1, 5, 0}}, {{1, 3, ltOrder, 1}, {1, 4, ltOrder, 1}}, {"1/0/1/5/5"}, {"1/0/1/2/2"}},
        {"an order line that is gone", {{1, 0, 1, 5, 0}}, {{1, 2, ltOrder, 9}}, {"1/0/1/5/0"}, {"1/0/1/2/2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CreateSalesDocTables(Invoices);
        const int order = MakeOrder(c.orderRows);
        TrtDelivery delivery(Invoices);
        delivery.SetDocDate(Day(2024, 4, 9));
        delivery.Reference = QStringLiteral("van 2");
        delivery.SetNotes(QStringLiteral("Dock 3"));
        AddLines(delivery, order, c.lines);
        ASSERT_TRUE(delivery.Accept()) << Boxes.join('\n').toStdString();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        EXPECT_EQ(Booked("OrdersDetail.DBF", order), c.treated);

        TrtDelivery stored(Invoices);
        ASSERT_TRUE(stored.LoadFromDataSet(delivery.ID()));
        EXPECT_EQ(stored.State, 1);
        EXPECT_EQ(stored.Count(), int(c.lines.size()));

        const QList<int> orders = OrderIDs();
        ASSERT_EQ(orders.size(), c.surplus.isEmpty() ? 1 : 2);
        if (c.surplus.isEmpty())
            continue;
        EXPECT_EQ(Booked("OrdersDetail.DBF", orders[1]), c.surplus);
        TrtOrder surplus(Invoices);
        ASSERT_TRUE(surplus.LoadFromDataSet(orders[1]));
        EXPECT_EQ(surplus.Number, QStringLiteral("ORD-%1").arg(orders[1]));
        EXPECT_EQ(surplus.State, 1);
        EXPECT_TRUE(surplus.SelfPickup);
        EXPECT_FALSE(surplus.BackOrder || surplus.WaitFreeDelivery);
        EXPECT_EQ(surplus.DocDate(), Day(2024, 4, 9));
        EXPECT_EQ(surplus.Reference, QStringLiteral("van 2"));
        EXPECT_EQ(surplus.Notes, QStringList{"Dock 3"});
        EXPECT_EQ(surplus.PriceLevel(), 1);
        EXPECT_TRUE(surplus.VatInclude());
        EXPECT_EQ(surplus.DiscountPercent(), Money());
        EXPECT_EQ(surplus.ClientDiscountPercent(), Money());
    }
}

TEST_F(DeliveryStore, AnIndependentReaderReadsTheBookedRows)
{
    const int order = MakeOrder({{1, 0, 2, 4, 1}, {2, 1, 3, 4, 1}});
    TrtDelivery delivery(Invoices);
    delivery.SetDocDate(Day(2024, 4, 9));
    AddLines(delivery, order, {{2, 5, ltOrder, 1, {{3, 5, 2}}}});
    ASSERT_TRUE(delivery.Accept()) << Boxes.join('\n').toStdString();

    const char *script = R"(
import json, sys
from dbfread import DBF
out = {}
for key, path in zip(('deliv', 'lines', 'orders'), sys.argv[1:]):
    rows = [dict(r) for r in DBF(path, ignorecase=True)]
    for r in rows:
        for k, v in list(r.items()):
            if not isinstance(v, (int, str, bool, type(None))):
                r[k] = str(v)
    out[key] = rows
print(json.dumps(out))
)";
    QString error;
    const QByteArray out = DbTest::RunPython(QString::fromLatin1(script),
                                             {Invoices + "/DelivDetail.DBF", Invoices + "/OrdersDetail.DBF", Invoices + "/Orders.DBF"}, &error);
    ASSERT_FALSE(out.isEmpty()) << error.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(out).object();
    const QJsonArray deliv = json["deliv"].toArray();
    ASSERT_EQ(deliv.size(), 2);
    const QJsonObject first = deliv[0].toObject(), sub = deliv[1].toObject();
    EXPECT_EQ(first["DOCID"].toInt(), delivery.ID());
    EXPECT_EQ(first["LOOKUP_TYP"].toInt(), int(ltOrder));
    EXPECT_EQ(first["LOOKUP_ID"].toInt(), order);
    EXPECT_EQ(first["LOOKUP_REC"].toInt(), 1);
    EXPECT_EQ(first["QTY"].toInt(), 5);
    EXPECT_EQ(sub["PARENTID"].toInt(), 1);
    EXPECT_EQ(sub["LOOKUP_REC"].toInt(), 2);

    // Order lines 1 and 2 booked to the full 4, then the surplus order's lines of 2, fully treated.
    QStringList lines;
    for (const QJsonValue &row : json["lines"].toArray())
        lines << QStringLiteral("%1:%2/%3/%4").arg(row["DOCID"].toInt()).arg(row["ID"].toInt()).arg(row["QTY"].toInt()).arg(row["TREATED"].toInt());
    const QJsonArray orders = json["orders"].toArray();
    ASSERT_EQ(orders.size(), 2);
    const int surplus = orders[1].toObject()["ID"].toInt();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("%1:1/4/4").arg(order), QStringLiteral("%1:2/4/4").arg(order),
                                  QStringLiteral("%1:1/2/2").arg(surplus), QStringLiteral("%1:2/2/2").arg(surplus)}));
    EXPECT_EQ(orders[1].toObject()["STATE"].toInt(), 1);
    EXPECT_EQ(orders[1].toObject()["BOOLVALUES"].toInt(), 4);   // collected by the client
    EXPECT_EQ(orders[1].toObject()["NUMBER"].toString(), QStringLiteral("ORD-%1").arg(surplus));
}

// A damaged table, a row another program holds and a field of the wrong type end the acceptance
// with an error naming the table; the orders and the delivery stay as they were, and once the
// cause is gone a retry books once.
// The surplus order, the bookings on the order lines and the accepted delivery are one change: a
// kill at any write leaves no surplus order, the order lines unbooked and the delivery open, or all
// of it done; a retry after any kill makes one surplus order.
class DeliveryWithSurplus : public DeliveryStore {
protected:
    void SetUp() override
    {
        DeliveryStore::SetUp();
        // Line 1 goes 2 beyond its order line, line 3 was taken from no order.
        const int order = MakeOrder({{1, 0, 1, 8, 3}, {2, 0, 2, 5, 0}, {3, 2, 3, 5, 1}});
        TrtDelivery delivery(Invoices);
        AddLines(delivery, order, {{1, 7, ltOrder, 1}, {2, 2, ltOrder, 2, {{3, 2, 3}}}, {3, 1}});
        ASSERT_TRUE(delivery.SaveToDataSet()) << Boxes.join('\n').toStdString();
        Delivery = delivery.ID();
    }
    // Accepts the stored delivery unless it is accepted already.
    static void AcceptOnce(const QString &folder, int id)
    {
        TrtDelivery stored(folder);
        ASSERT_TRUE(stored.LoadFromDataSet(id));
        if (stored.State == 0) {
            ASSERT_TRUE(stored.Accept()) << stored.LastError().toStdString();
        }
    }
    const QStringList Tables{QStringLiteral("ORDERS.DBF"), QStringLiteral("ORDERSDETAIL.DBF"), QStringLiteral("DELIVERY.DBF"),
                             QStringLiteral("DELIVDETAIL.DBF")};
    int Delivery = 0;
};

TEST_F(DeliveryWithSurplus, AcceptanceIsWholeAtEveryKill)
{
    QTemporaryDir work;
    const int id = Delivery;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Invoices, work.path(), {{QStringLiteral("accepted"), [id](const QString &folder) { AcceptOnce(folder, id); }}}, Tables);
    const KillHarness::TSnapshot done = finished.value(QStringLiteral("accepted"));
    EXPECT_EQ(done.value(QStringLiteral("ORDERS.DBF")).size(), 2);
    EXPECT_EQ(done.value(QStringLiteral("ORDERSDETAIL.DBF")).size(), 5);   // 3 booked, 2 surplus
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

TEST_F(DeliveryWithSurplus, ARetryAfterAKillMakesOneSurplusOrder)
{
    QTemporaryDir work;
    const int id = Delivery;
    const auto runs = KillHarness::AtEveryWrite(Invoices, work.path(), [id](const QString &folder) { AcceptOnce(folder, id); });
    ASSERT_GT(runs.size(), 2u);
    for (const auto &run : runs) {
        TableChanges::RecoverFolder(run.Folder);
        AcceptOnce(run.Folder, id);
    }
    // The surplus order's number may differ where the killed try had taken one; the rows may not.
    const auto seen = KillHarness::ReadTables(KillHarness::Folders(runs));
    const KillHarness::TSnapshot done = KillHarness::Only(seen.back(), Tables);
    ASSERT_EQ(done.value(QStringLiteral("ORDERS.DBF")).size(), 2);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("killed before write " + std::to_string(runs[i].KilledBefore));
        const KillHarness::TSnapshot after = KillHarness::Only(seen[i], Tables);
        for (const QString &table : Tables)
            EXPECT_EQ(after.value(table).size(), done.value(table).size()) << table.toStdString();
        EXPECT_EQ(after.value(QStringLiteral("DELIVERY.DBF")), done.value(QStringLiteral("DELIVERY.DBF")));
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// Two windows or stations with one open delivery: once one has accepted it, the other's copy
// books nothing again and makes no second surplus order; it says why and writes nothing.
TEST_F(DeliveryStore, AStaleCopyOfAnAcceptedDeliveryBooksNothingAgain)
{
    const int order = MakeOrder({{1, 0, 1, 8, 3}});
    TrtDelivery delivery(Invoices);
    AddLines(delivery, order, {{1, 7, ltOrder, 1}});   // 2 beyond the order line
    ASSERT_TRUE(delivery.SaveToDataSet()) << Boxes.join('\n').toStdString();
    TrtDelivery stale(Invoices);
    ASSERT_TRUE(stale.LoadFromDataSet(delivery.ID()));
    ASSERT_TRUE(delivery.Accept()) << Boxes.join('\n').toStdString();
    auto stored = [this] {
        QString text;
        for (const char *table : {"Orders.DBF", "OrdersDetail.DBF", "Delivery.DBF", "DelivDetail.DBF"})
            text += TableText(Invoices, table) + u'\n';
        return text;
    };
    const QString before = stored();
    Boxes.clear();
    EXPECT_FALSE(stale.Accept());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not accept delivery. Reason: ")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains(delivery.Number) && Boxes[0].contains("elsewhere")) << Boxes[0].toStdString();
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(OrderIDs().size(), 2);
    EXPECT_EQ(stale.State, 0);   // the window keeps what it had
}

TEST_F(DeliveryStore, AFailedAcceptanceLeavesOrdersAndDeliveryAsTheyWere)
{
    enum TDamage { dmHeaderBytes, dmFieldList, dmLockedOrderLine, dmLockedDelivery, dmWrongLineType };
    struct Case { TDamage damage; const char *table; const char *reason; };
    const Case cases[] = {
        {dmHeaderBytes, "OrdersDetail.DBF", ""},
        {dmFieldList, "Orders.DBF", ""},
        {dmLockedOrderLine, "OrdersDetail.DBF", "Record locked by another user."},
        {dmLockedDelivery, "Delivery.DBF", "Record locked by another user."},
        {dmWrongLineType, "DelivDetail.DBF", ""},
    };
    const char *tables[] = {"Orders.DBF", "OrdersDetail.DBF", "Delivery.DBF", "DelivDetail.DBF"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table + std::string(" ") + std::to_string(int(c.damage)));
        CreateSalesDocTables(Invoices);
        if (c.damage == dmWrongLineType)
            RemakeWithFieldType("DelivDetail.DBF", "CLIEN_PERC", ftDate);
        const int order = MakeOrder({{1, 0, 1, 8, 3}, {2, 0, 2, 2, 0}});
        TrtDelivery delivery(Invoices);
        AddLines(delivery, order, {{1, 10, ltOrder, 1}, {2, 2, ltOrder, 2}});
        if (c.damage != dmWrongLineType) {
            ASSERT_TRUE(delivery.SaveToDataSet()) << Boxes.join('\n').toStdString();
        }

        const QString file = Invoices + u'/' + QString::fromLatin1(c.table);
        std::unique_ptr<TForeignRecordLock> lock;
        if (c.damage == dmHeaderBytes || c.damage == dmFieldList) {
            QByteArray bytes = DbTest::ReadFile(file);
            if (c.damage == dmHeaderBytes)
                bytes[8] = char(0x01);                           // a header shorter than its field list
            else
                bytes.replace(32, 11, QByteArray(11, '\xff'));   // the first field's name and type
            DbTest::WriteFile(file, bytes);
        } else if (c.damage == dmLockedOrderLine || c.damage == dmLockedDelivery) {
            lock = std::make_unique<TForeignRecordLock>(file, 1);   // order line 1, the delivery's row
            ASSERT_TRUE(lock->Locked());
        }
        QStringList before;
        for (const char *name : tables)
            before << TableText(Invoices, name);
        Boxes.clear();

        EXPECT_FALSE(delivery.Accept());
        ASSERT_EQ(Boxes.size(), 1);
        // A row held elsewhere: the table, then why.
        const QString says = *c.reason ? QString::fromLatin1(c.table) + QStringLiteral(": ") + QString::fromLatin1(c.reason) : QString();
        EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not accept delivery. Reason: ") + says)) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains(QString::fromLatin1(c.table), Qt::CaseInsensitive)) << Boxes[0].toStdString();
        EXPECT_EQ(delivery.State, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(TableText(Invoices, tables[i]), before[i]) << tables[i];

        if (!lock)
            continue;
        lock->Release();
        Boxes.clear();
        ASSERT_TRUE(delivery.Accept()) << Boxes.join('\n').toStdString();
        EXPECT_EQ(Booked("OrdersDetail.DBF", order), (QStringList{"1/0/1/8/8", "2/0/2/2/2"}));
        const QList<int> orders = OrderIDs();
        ASSERT_EQ(orders.size(), 2);
        EXPECT_EQ(Booked("OrdersDetail.DBF", orders[1]), QStringList{"1/0/1/5/5"});
    }
}
