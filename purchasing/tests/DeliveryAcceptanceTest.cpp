#include "purchasing/deliveries/DeliveryAcceptance.h"
#include "purchasing/tests/DeliveryFixture.h"
#include "purchasing/tests/KillFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace DeliveryTesting;

namespace {

class DeliveryAcceptance : public ::testing::Test {
protected:
    // A placed order of supplier 2 with one line of Cola trays; its ID and the line's row ID.
    void PlaceOrder()
    {
        auto data = Inst.Open(SilentOrderUser());
        ASSERT_TRUE(data->Order().AddItem(100, 11, false));
        data->Order().Items(0)->Qty = 4;
        OrderID = data->Order().SaveOrder(true, false, false, false);
        ASSERT_GT(OrderID, 0);
        OrderLineID = Inst.Column("rtOrdDetls.DBF", "ID").first().toInt();
    }
    QString Header(const char *field) const { return Inst.Column("rtDelivery.DBF", field).value(0); }

    TDeliveryInstallation Inst;
    TRecordingUser User;
    int OrderID = 0, OrderLineID = 0;
};

// Supplier 2's van of 2 March, reference "Van 4": a placed order of four Cola trays (its ID), and
// a created delivery of that supplier, date and reference with `lines` (its ID). With equal
// prefixes the first of each share a number.
int PlaceVanOrder(const TOrderSetup &setup)
{
    TOrderData data(setup);
    TOrder &order = data.Order();
    order.SetUser(&SilentOrderUser());
    if (!order.AddItem(100, 11, false))
        return 0;
    order.Items(0)->Qty = 4;
    order.SetSupplierID(2);
    order.SetValue(TOrder::ovOrderDate, QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
    order.SetValue(TOrder::ovReference, QStringLiteral("Van 4"));
    order.SetValue(TOrder::ovState, 1);
    return order.SaveOrder(true, false, false, false);
}
int SaveVanDelivery(const TDeliverySetup &setup, const std::vector<std::unique_ptr<TDeliveryItem>> &lines)
{
    TdmDeliveryData data(setup);
    TDeliveryRecord record;
    record.VendorID = 2;
    record.DelivDate = QDate(2026, 3, 2);
    record.Reference = QStringLiteral("Van 4");
    return data.SaveDelivery(record, lines);
}

// Lines that all come from orders: only the state and the station change.
TEST_F(DeliveryAcceptance, AllLinesFromOrders)
{
    PlaceOrder();
    TDeliverySetup setup = Inst.Setup();
    setup.Orders.StationID = 3;
    const int id = Inst.Save(2, Lines(Line(100, 11, 4, 6, OrderID, OrderLineID)));
    EXPECT_EQ(AcceptDelivery(id, setup, User), TAcceptResult::Accepted);
    EXPECT_EQ(Header("STATE"), "1");
    EXPECT_EQ(Header("STATIONID"), "3");
    EXPECT_EQ(Inst.Column("rtOrders.DBF", "ID"), QStringList({QString::number(OrderID)}));
    EXPECT_EQ(Inst.Column("rtDelivDetls.DBF", "ORDERID"), QStringList({QString::number(OrderID)}));
    EXPECT_TRUE(User.Texts.isEmpty()) << User.Texts.join('\n').toStdString();
}

// Lines without order go into one new emergency order of the delivery's supplier; a line the
// order refuses (no such product) keeps no order; the line of an order keeps it.
TEST_F(DeliveryAcceptance, LinesWithoutOrderMakeOneEmergencyOrder)
{
    PlaceOrder();
    const int id = Inst.Save(2, Lines(Line(500, 12, 3, 12), Line(100, 11, 4, 6, OrderID, OrderLineID), Line(200, 0, 5, 1),
                                      Line(999, 0, 1, 1)));
    EXPECT_EQ(AcceptDelivery(id, Inst.Setup(), User), TAcceptResult::Accepted);
    const QStringList orders = Inst.Column("rtOrders.DBF", "ID");
    ASSERT_EQ(orders.size(), 2);
    const QString emergency = orders[1];
    EXPECT_EQ(Inst.Column("rtDelivDetls.DBF", "ORDERID"), QStringList({emergency, QString::number(OrderID), emergency, "0"}));
    EXPECT_EQ(Header("STATE"), "1");
    auto header = Inst.Table(Inst.Stock, "rtOrders.DBF");
    header->Last();
    EXPECT_EQ(header->FieldByName("SUPPLIERID").AsInteger(), 2);
    EXPECT_EQ(header->FieldByName("STATE").AsInteger(), 1);
    EXPECT_EQ(header->FieldByName("ORDERNR").AsString().trimmed(), QStringLiteral("DEL%1").arg(id));
    EXPECT_EQ(header->FieldByName("REFERENCE").AsString().trimmed(), "Van 4");
    EXPECT_EQ(header->FieldByName("ORDERDATE").AsDate(), QDate(2026, 3, 2));
    EXPECT_EQ(header->FieldByName("CATEGORYID").AsInteger(), -1);
    // Each line under the condition of its product and package, ordering the packages received.
    auto lines = Inst.Table(Inst.Stock, "rtOrdDetls.DBF");
    QStringList ordered;
    for (lines->First(); !lines->Eof(); lines->Next())
        if (lines->FieldByName("ORDERID").AsString().trimmed() == emergency)
            ordered << QStringLiteral("%1:%2:%3").arg(lines->FieldByName("PLU").AsInteger()).arg(lines->FieldByName("DELIVERYID").AsInteger())
                           .arg(lines->FieldByName("QTY").AsInteger());
    ordered.sort();
    EXPECT_EQ(ordered, QStringList({"200:5:5", "500:11:3"}));   // the supplier's own terms
}

// Each row goes into the emergency order on the delivering supplier's terms for the row's own
// package, tied to exactly the line made from it; as the tills' other readers see the tables.
TEST_F(DeliveryAcceptance, RowsAreOrderedOnTheDeliveringSuppliersTerms)
{
    {
        // Water in single units from supplier 2, beside its preferred crate; milk in trays besides
        // its units.
        auto supply = Inst.Table(Inst.Retail, "rtItemSupply.DBF");
        struct Row { int ID, PLU, Package, PackQty; const char *Price; };
        for (const Row &row : {Row{12, 500, 0, 1, "0.70"}, Row{13, 200, 11, 6, "5.50"}}) {
            supply->Append();
            supply->FieldByName("ID").SetAsInteger(row.ID);
            supply->FieldByName("PLU").SetAsInteger(row.PLU);
            supply->FieldByName("VENDOR_ID").SetAsInteger(2);
            supply->FieldByName("PACKAGE_ID").SetAsInteger(row.Package);
            supply->FieldByName("PACK_QTY").SetAsInteger(row.PackQty);
            supply->FieldByName("PRICE").SetAsCurrencyRaw(M(row.Price).Raw());
            supply->FieldByName("PREFFERED").SetAsBoolean(false);
            supply->Post();
        }
    }
    struct Case {
        const char *Name;
        std::vector<std::unique_ptr<TDeliveryItem>> Rows;
        QStringList Lines;   // PLU:condition:package:packages:price of the order's lines
        QStringList Ties;    // each row's order: "E" the emergency order, "0" none
    };
    Case cases[] = {
        {"a package the supplier delivers", Lines(Line(500, 11, 3, 6)), {"500:9:11:3:4"}, {"E"}},
        {"units where a crate is preferred", Lines(Line(500, 0, 5, 1)), {"500:12:0:5:0.7"}, {"E"}},
        {"first conditions of another supplier", Lines(Line(100, 11, 2, 6), Line(200, 0, 5, 1)), {"100:3:11:2:9.5", "200:5:0:5:1"}, {"E", "E"}},
        {"two rows of one product and package", Lines(Line(100, 11, 3, 6), Line(100, 11, 2, 6)), {"100:3:11:5:9.5"}, {"E", "E"}},
        {"a return row", Lines(Line(500, 12, 2, 12), Line(500, 12, 1, 12, 0, 0, true)), {"500:11:12:2:7.5"}, {"E", "0"}},
        // Each package of one product is a line of its own, whatever came first, also when every
        // package the supplier has is in the delivery.
        {"trays then units", Lines(Line(200, 11, 2, 6), Line(200, 0, 5, 1)), {"200:13:11:2:5.5", "200:5:0:5:1"}, {"E", "E"}},
        {"units then trays", Lines(Line(200, 0, 5, 1), Line(200, 11, 2, 6)), {"200:13:11:2:5.5", "200:5:0:5:1"}, {"E", "E"}},
        {"trays, crates, then units", Lines(Line(500, 11, 3, 6), Line(500, 12, 1, 12), Line(500, 0, 4, 1)),
         {"500:11:12:1:7.5", "500:12:0:4:0.7", "500:9:11:3:4"}, {"E", "E", "E"}},
    };
    std::vector<int> ids;
    for (Case &c : cases) {
        ids.push_back(Inst.Save(2, std::move(c.Rows)));
        EXPECT_EQ(AcceptDelivery(ids.back(), Inst.Setup(), User), TAcceptResult::Accepted) << c.Name;
    }
    const KillHarness::TSnapshot seen = KillHarness::ReadTables(Inst.Dir.path());
    for (size_t i = 0; i < ids.size(); ++i) {
        const Case &c = cases[i];
        const QStringList order = KillTesting::ColumnWhere(seen, "STOCK/RTORDERS.DBF", 1, QStringLiteral("DEL%1").arg(ids[i]), 0);
        ASSERT_EQ(order.size(), 1) << c.Name;
        QStringList lines;
        for (const QString &row : seen.value("STOCK/RTORDDETLS.DBF"))
            if (row.section(u'|', 1, 1) == order[0]) {
                const QStringList v = row.split(u'|');
                lines << QStringList{v[2], v[4], v[5], v[6], QString::number(v[8].toDouble())}.join(u':');
            }
        lines.sort();
        EXPECT_EQ(lines, c.Lines) << c.Name;
        QStringList ties;
        for (const QString &tie : KillTesting::ColumnWhere(seen, "STOCK/RTDELIVDETLS.DBF", 1, QString::number(ids[i]), 2))
            ties << (tie == order[0] ? QStringLiteral("E") : tie);
        EXPECT_EQ(ties, c.Ties) << c.Name;
    }
}

// A delivery that is not there, has ID 0 or is accepted already is left alone; so is every
// delivery of a station without warehouse, which the user is told.
TEST_F(DeliveryAcceptance, Refusals)
{
    const int created = Inst.Save(2, Lines(Line(500, 12, 3, 12)));
    const int accepted = Inst.Save(2, Lines(Line(500, 12, 3, 12)), dsAccepted);
    TDeliverySetup noWarehouse = Inst.Setup();
    noWarehouse.Orders.Warehouse = 0;
    struct Case { const char *Name; int ID; const TDeliverySetup Setup; TAcceptResult Expected; const char *Told; };
    const Case cases[] = {
        {"accepted", accepted, Inst.Setup(), TAcceptResult::NotAcceptable, ""},
        {"missing", 4711, Inst.Setup(), TAcceptResult::NotAcceptable, ""},
        {"ID 0", 0, Inst.Setup(), TAcceptResult::NotAcceptable, ""},
        {"no warehouse", created, noWarehouse, TAcceptResult::NoWarehouse, "error: Warehouse for this station has not been defined"},
    };
    for (const Case &c : cases) {
        User.Texts.clear();
        const QByteArray before = Inst.TableBytes();
        EXPECT_EQ(AcceptDelivery(c.ID, c.Setup, User), c.Expected) << c.Name;
        EXPECT_EQ(User.Texts.join('\n'), QString::fromLatin1(c.Told)) << c.Name;
        EXPECT_EQ(Inst.TableBytes(), before) << c.Name;
    }
}

// When the emergency order can not be saved (its counter is held by another program), the
// delivery stays created and without order, and the user hears why; once free it is accepted.
TEST_F(DeliveryAcceptance, OrderThatCanNotBeSavedLeavesTheDeliveryCreated)
{
    const int id = Inst.Save(2, Lines(Line(500, 12, 3, 12), Line(200, 0, 5, 1)));
    const QByteArray before = Inst.TableBytes();
    const int till = ::open(QFile::encodeName(QDir(Inst.Data).filePath("Gen_ID.DBF")).constData(), O_RDWR);
    ASSERT_GE(till, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(0xEFFFFFFEll - KG_ORDER_ID);
    lock.l_len = 1;
    ASSERT_EQ(::fcntl(till, F_OFD_SETLK, &lock), 0);
    EXPECT_EQ(AcceptDelivery(id, Inst.Setup(), User), TAcceptResult::OrderNotSaved);
    EXPECT_EQ(User.Texts, QStringList({"error: Orders table is busy."}));
    EXPECT_EQ(Inst.TableBytes(), before);
    ::close(till);
    EXPECT_EQ(AcceptDelivery(id, Inst.Setup(), User), TAcceptResult::Accepted);
    EXPECT_EQ(Header("STATE"), "1");
    EXPECT_EQ(Inst.Column("rtDelivDetls.DBF", "ORDERID"), QStringList({"1", "1"}));
}


// An acceptance ended at any write leaves the delivery created without an order or accepted with
// its one emergency order, never a mix; the user's retry then accepts it with exactly one
// emergency order, every free line tied to it.
TEST_F(DeliveryAcceptance, AKilledAcceptanceAndItsRetryMakeOneEmergencyOrder)
{
    PlaceOrder();
    const int id = Inst.Save(2, Lines(Line(500, 12, 3, 12), Line(100, 11, 4, 6, OrderID, OrderLineID), Line(200, 0, 5, 1)));
    QTemporaryDir work;
    const auto runs = KillTesting::EveryKillLeavesOldOrNew(Inst.Dir.path(), work.path(), [&](const QString &root) {
        AcceptDelivery(id, Inst.SetupAt(root), SilentOrderUser());
    });
    for (const auto &run : runs)
        AcceptDelivery(id, Inst.SetupAt(run.Folder), SilentOrderUser());
    const auto seen = KillHarness::ReadTables(KillHarness::Folders(runs));
    const QString number = QStringLiteral("DEL%1").arg(id);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].KilledBefore);
        const QStringList emergency = KillTesting::ColumnWhere(seen[i], "STOCK/RTORDERS.DBF", 1, number, 0);
        ASSERT_EQ(emergency.size(), 1);
        EXPECT_EQ(KillTesting::ColumnWhere(seen[i], "STOCK/RTORDDETLS.DBF", 1, emergency[0], 2), (QStringList{"200", "500"}));
        EXPECT_EQ(KillTesting::Column(seen[i], "STOCK/RTDELIVDETLS.DBF", 2), (QStringList{emergency[0], QString::number(OrderID), emergency[0]}));
        EXPECT_EQ(KillTesting::Column(seen[i], "STOCK/RTDELIVERY.DBF", 5), QStringList{"1"});
    }
}

// With empty prefixes the delivery made from placed order 1 is delivery 1 of the same supplier,
// date and reference, and its emergency order is numbered "1" as well. An acceptance ended at any
// write and its retry leave the placed order as it was and make one emergency order of the free
// line: the retry finds its own killed run's order, never the placed one.
TEST_F(DeliveryAcceptance, AKilledAcceptanceBesideAPlacedOrderOfItsNumberRetriesOnItsOwnOrder)
{
    const auto setupAt = [&](const QString &root) {
        TDeliverySetup setup = Inst.SetupAt(root);
        setup.Orders.OrderPrefix = setup.DeliveryPrefix = QString();
        return setup;
    };
    const int placed = PlaceVanOrder(setupAt(Inst.Dir.path()).Orders);
    ASSERT_EQ(placed, 1);
    const int placedLine = Inst.Column("rtOrdDetls.DBF", "ID").first().toInt();
    const int id = SaveVanDelivery(setupAt(Inst.Dir.path()), Lines(Line(100, 11, 4, 6, placed, placedLine), Line(500, 12, 3, 12)));
    ASSERT_EQ(Inst.Column("rtDelivery.DBF", "DOC_NR"), QStringList{"1"});
    QTemporaryDir work;
    const auto runs = KillTesting::EveryKillLeavesOldOrNew(Inst.Dir.path(), work.path(), [&](const QString &root) {
        AcceptDelivery(id, setupAt(root), SilentOrderUser());
    });
    ASSERT_FALSE(runs.empty());
    // A run killed once its change was recorded was finished by the next open: nothing left to accept.
    for (const auto &run : runs) {
        const TAcceptResult again = AcceptDelivery(id, setupAt(run.Folder), SilentOrderUser());
        EXPECT_TRUE(again == TAcceptResult::Accepted || again == TAcceptResult::NotAcceptable) << run.KilledBefore;
    }
    const auto seen = KillHarness::ReadTables(KillHarness::Folders(runs));
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].KilledBefore);
        // The placed order as it was: its one line of four trays, still placed.
        EXPECT_EQ(KillTesting::ColumnWhere(seen[i], "STOCK/RTORDDETLS.DBF", 1, "1", 2), QStringList{"100"});
        EXPECT_EQ(KillTesting::ColumnWhere(seen[i], "STOCK/RTORDDETLS.DBF", 1, "1", 6), QStringList{"4"});
        EXPECT_EQ(KillTesting::ColumnWhere(seen[i], "STOCK/RTORDERS.DBF", 0, "1", 12), QStringList{"1"});
        // One emergency order beside it, holding the free line.
        const QStringList orders = KillTesting::Column(seen[i], "STOCK/RTORDERS.DBF", 0);
        ASSERT_EQ(orders.size(), 2) << orders.join(u',').toStdString();
        const QString emergency = orders[1];
        EXPECT_EQ(KillTesting::ColumnWhere(seen[i], "STOCK/RTORDDETLS.DBF", 1, emergency, 2), QStringList{"500"});
        EXPECT_EQ(KillTesting::Column(seen[i], "STOCK/RTDELIVDETLS.DBF", 2), (QStringList{"1", emergency}));
        EXPECT_EQ(KillTesting::Column(seen[i], "STOCK/RTDELIVERY.DBF", 5), QStringList{"1"});
    }
}

// An emergency order that a killed run of an earlier program stored (and tied one row to) before
// the delivery's state was written, carrying the acceptance's mark, is written over by the retry:
// still one order, every free line in it.
TEST_F(DeliveryAcceptance, ARetryWritesOverTheOrderAKilledRunLeft)
{
    const int id = Inst.Save(2, Lines(Line(500, 12, 3, 12), Line(200, 0, 5, 1)));
    const QUuid mark = DocumentSave::SideMark(QUuid::fromString(Header("GUID")), QStringLiteral("order"));
    int left = 0;
    {
        auto data = Inst.Open(SilentOrderUser());
        TOrder &order = data->Order();
        SetUpAcceptanceOrder(order, 2, QDate(2026, 3, 2), QStringLiteral("DEL%1").arg(id), QStringLiteral("Van 4"), 7, mark);
        ASSERT_TRUE(order.AddItem(500, 12, true));
        order.Items(0)->Qty = 3;
        left = order.SaveOrder(true, true, true, false);
        ASSERT_GT(left, 0);
        auto rows = Inst.Table(Inst.Stock, "rtDelivDetls.DBF");
        rows->First();
        rows->Edit();
        rows->FieldByName("ORDERID").SetAsInteger(left);
        rows->Post();
    }
    EXPECT_EQ(AcceptDelivery(id, Inst.Setup(), User), TAcceptResult::Accepted);
    EXPECT_EQ(Inst.Column("rtOrders.DBF", "ID"), QStringList{QString::number(left)});
    EXPECT_EQ(Inst.Column("rtDelivDetls.DBF", "ORDERID"), QStringList(2, QString::number(left)));
    QStringList ordered = Inst.Column("rtOrdDetls.DBF", "PLU");
    ordered.sort();
    EXPECT_EQ(ordered, (QStringList{"200", "500"}));
    EXPECT_EQ(Header("STATE"), "1");
}

// A delivery number longer than an order number's field is never cut into its emergency order:
// the order takes a number of its own as the order model gives one, its reference names the
// delivery (or is the delivery's own), and a retry after the delivery's state was lost finds the
// order again by its GUID, made from the delivery's.
TEST_F(DeliveryAcceptance, ADeliveryNumberLongerThanAnOrderNumberIsNotCut)
{
    TDeliverySetup setup = Inst.Setup();
    setup.DeliveryPrefix = QStringLiteral("NOTE-2026-");   // with the ID, more than ORDERNR's 10
    for (const QString &reference : {QStringLiteral("Van 4"), QString()}) {
        SCOPED_TRACE(reference.toStdString());
        int id = 0;
        {
            TdmDeliveryData data(setup);
            TDeliveryRecord record;
            record.VendorID = 2;
            record.DelivDate = QDate(2026, 3, 2);
            record.Reference = reference;
            auto lines = Lines(Line(500, 12, 3, 12));
            id = data.SaveDelivery(record, lines);
        }
        const QString docNr = QStringLiteral("NOTE-2026-%1").arg(id);
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(AcceptDelivery(id, setup, User), TAcceptResult::Accepted);
            auto header = Inst.Table(Inst.Stock, "rtOrders.DBF");
            ASSERT_EQ(header->RecordCount(), reference.isEmpty() ? 2 : 1);
            header->Last();
            const int order = header->FieldByName("ID").AsInteger();
            EXPECT_EQ(header->FieldByName("ORDERNR").AsString().trimmed(), setup.Orders.OrderPrefix + QString::number(order));
            EXPECT_EQ(header->FieldByName("REFERENCE").AsString().trimmed(), reference.isEmpty() ? docNr : reference);
            EXPECT_EQ(Inst.Column("rtDelivDetls.DBF", "ORDERID").last(), QString::number(order));
            // As a run killed before the delivery's state was written would leave it.
            auto deliveries = Inst.Table(Inst.Stock, "rtDelivery.DBF");
            deliveries->Last();
            deliveries->Edit();
            deliveries->FieldByName("STATE").SetAsInteger(run == 0 ? dsCreated : dsAccepted);
            deliveries->Post();
        }
        EXPECT_TRUE(User.Texts.isEmpty()) << User.Texts.join('\n').toStdString();
    }
}


// A placed order that shares the delivery's number, supplier, date and reference is another
// document: the acceptance never takes it for its emergency order (empty prefixes, equal prefixes,
// a delivery made from that very order), and a retry still reuses the order its own killed run
// left, found by the acceptance's mark.
TEST_F(DeliveryAcceptance, APlacedOrderOfTheSameNumberIsNeverTakenOver)
{
    struct Case {
        const char *Name;
        const char *Prefix;        // of orders and deliveries alike
        bool FromTheOrder;         // the delivery's first line comes from the placed order
        bool LeftByAKilledRun;     // an emergency order of this acceptance is there already
    };
    const Case cases[] = {
        {"empty prefixes", "", false, false},
        {"equal prefixes", "N-", false, false},
        {"the delivery made from that very order", "", true, false},
        {"beside the order a killed run left", "", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TDeliveryInstallation inst;
        TDeliverySetup setup = inst.Setup();
        setup.Orders.OrderPrefix = setup.DeliveryPrefix = QString::fromLatin1(c.Prefix);
        const int placed = PlaceVanOrder(setup.Orders);
        ASSERT_EQ(placed, 1);
        const int placedLine = inst.Column("rtOrdDetls.DBF", "ID").first().toInt();
        const int id = SaveVanDelivery(setup, c.FromTheOrder ? Lines(Line(100, 11, 4, 6, placed, placedLine), Line(500, 12, 3, 12))
                                                             : Lines(Line(500, 12, 3, 12)));
        ASSERT_EQ(id, 1);
        ASSERT_EQ(inst.Column("rtDelivery.DBF", "DOC_NR"), inst.Column("rtOrders.DBF", "ORDERNR"));
        int left = 0;
        if (c.LeftByAKilledRun) {
            // As a killed run of an earlier program left it: the order stored, the delivery created.
            TOrderData data(setup.Orders);
            TOrder &order = data.Order();
            order.SetUser(&SilentOrderUser());
            const QUuid mark = DocumentSave::SideMark(QUuid::fromString(inst.Column("rtDelivery.DBF", "GUID").first()), QStringLiteral("order"));
            SetUpAcceptanceOrder(order, 2, QDate(2026, 3, 2), inst.Column("rtDelivery.DBF", "DOC_NR").first(), QStringLiteral("Van 4"), 7, mark);
            ASSERT_TRUE(order.AddItem(500, 12, true));
            order.Items(0)->Qty = 3;
            left = order.SaveOrder(true, true, true, false);
            ASSERT_GT(left, placed);
        }

        EXPECT_EQ(AcceptDelivery(id, setup, User), TAcceptResult::Accepted);
        const KillHarness::TSnapshot seen = KillHarness::ReadTables(inst.Dir.path());
        // The placed order as it was: its one line of four trays, still placed.
        EXPECT_EQ(KillTesting::ColumnWhere(seen, "STOCK/RTORDDETLS.DBF", 1, "1", 2), QStringList{"100"});
        EXPECT_EQ(KillTesting::ColumnWhere(seen, "STOCK/RTORDDETLS.DBF", 1, "1", 6), QStringList{"4"});
        EXPECT_EQ(KillTesting::ColumnWhere(seen, "STOCK/RTORDERS.DBF", 0, "1", 12), QStringList{"1"});
        // One emergency order beside it, the killed run's where there was one, holding the free line.
        const QStringList orders = KillTesting::Column(seen, "STOCK/RTORDERS.DBF", 0);
        ASSERT_EQ(orders.size(), 2) << orders.join(u',').toStdString();
        const QString emergency = orders[1];
        if (c.LeftByAKilledRun) {
            EXPECT_EQ(emergency, QString::number(left));
        }
        EXPECT_EQ(KillTesting::ColumnWhere(seen, "STOCK/RTORDDETLS.DBF", 1, emergency, 2), QStringList{"500"});
        EXPECT_EQ(KillTesting::Column(seen, "STOCK/RTDELIVDETLS.DBF", 2),
                  c.FromTheOrder ? QStringList({"1", emergency}) : QStringList{emergency});
    }
}

} // namespace
