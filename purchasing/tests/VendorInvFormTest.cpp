/*
 * Puts supplier invoices through acceptance, closing, deletion and reporting on real table files
 * and checks the result in those files. Each test stores headers and lines with Invoice and Line,
 * runs an operation directly or through the page, then reads the tables back with Read or compares
 * their raw bytes with Bytes where nothing may change. A line's delivery number steers an
 * acceptance: 0 marks a hand line, which needs an order and a delivery, while another number ties
 * it to a delivery already there. The fixture catches message boxes with a hook, so page tests run
 * without a user. Later tests kill an acceptance or imitate its leftovers and check that a retry
 * makes no duplicates.
 */
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/TallricForm.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "platform/ui/GridView.h"
#include "purchasing/invoices/InvoiceReport.h"
#include "purchasing/invoices/RetailInvoice.h"
#include "purchasing/invoices/VendorInvForm.h"
#include "purchasing/tests/DeliveryListFixture.h"
#include "purchasing/tests/InvoiceFixture.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/tests/KillFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTreeView>
#include <functional>

using namespace DeliveryTesting;

namespace {

// The order and delivery installation with the two invoice tables; invoices of station 3.
//   Supplier 1 offers Cola (100) in a tray of 6 (condition 1) and a crate of 12 (condition 2);
//   supplier 2 only in a tray (condition 3; its crate condition is deleted).
class TVendorInvInstallation : public TDeliveryInstallation {
public:
    // Stock belongs to the base class, which is constructed before this body runs, so the two
    // invoice tables join an installation that already exists.
    TVendorInvInstallation() { CreateSupplierInvoiceTables(Stock); }

    // Pairs the invoice setup with the order setup of the same installation, because an acceptance
    // writes to the order and delivery tables as well as to the invoice's own.
    TVendorInvSetup InvSetup() const
    {
        return {InvoiceTesting::InvoiceSetupOf(Data, Retail, Stock), TOrderInstallation::Setup()};
    }
    // The same for a copy of the installation at `root`.
    TVendorInvSetup InvSetupAt(const QString &root) const
    {
        // All three folders are taken from the one setup made for `root`. Mixing in a member such
        // as Stock would send a run on a copy to the original tables.
        const TOrderSetup orders = TOrderInstallation::SetupAt(root);
        return {InvoiceTesting::InvoiceSetupOf(orders.DataPath, orders.RetailPath, orders.StockPath), orders};
    }

    // Appends one header. The amounts are the same for every invoice and are not derived from its
    // lines, and POSID and GUID are not set here. `discounts` must hold three numbers parted by
    // single spaces, since the loop indexes them unchecked: "2 3 1" stores ACHDISC 2, INVDISC 3
    // and PAYDISC 1.
    void Invoice(int id, int vendor, QDate date, int state, const char *nr, const char *discounts = "0 0 0") const
    {
        auto table = Table(Stock, "rtSupInv.DBF");
        table->Append();
        table->FieldByName("ID").SetAsInteger(id);
        table->FieldByName("INV_NR").SetAsString(QString::fromLatin1(nr));
        table->FieldByName("VENDORID").SetAsInteger(vendor);
        table->FieldByName("INV_DATE").SetValue(date);
        table->FieldByName("REFERENCE").SetAsString(QStringLiteral("Ref %1").arg(id));
        table->FieldByName("STATE").SetAsInteger(state);
        table->FieldByName("AMOUNT").SetAsCurrencyRaw(OrderTesting::M("121.00").Raw());
        table->FieldByName("NETTO").SetAsCurrencyRaw(OrderTesting::M("100.00").Raw());
        const QStringList percents = QString::fromLatin1(discounts).split(' ');
        const char *fields[] = {"ACHDISC", "INVDISC", "PAYDISC"};
        for (int i = 0; i < 3; ++i)
            table->FieldByName(fields[i]).SetAsCurrencyRaw(Money::Parse(percents[i]).Raw());
        table->Post();
    }

    // Filled by position, so the trailing defaults matter: {1, 100, 11, 2} is a hand line of two
    // packages 11, and {1, 100, 11, 2, 5} is the same line tied to delivery 5.
    struct TInvLine {
        int Invoice, PLU, Package, Qty;
        int Delivery = 0;
        const char *Price = "12.00";
    };
    // Appends one line without checking that its header exists. ID holds the invoice's number, so
    // several lines share one ID.
    void Line(const TInvLine &line) const
    {
        auto table = Table(Stock, "rtSupInvDtl.dbf");
        table->Append();
        table->FieldByName("ID").SetAsInteger(line.Invoice);
        table->FieldByName("PLU").SetAsInteger(line.PLU);
        table->FieldByName("PACKAGEID").SetAsInteger(line.Package);
        table->FieldByName("QTY").SetAsInteger(line.Qty);
        // Six items per package are stored whatever the package is, so three of package 12 would
        // give 18 here and not 36. Tests that expect crate quantities therefore depend on what the
        // acceptance works out, not on this field.
        table->FieldByName("ITEMSQTY").SetAsInteger(line.Qty * 6);
        table->FieldByName("PRICE").SetAsCurrencyRaw(OrderTesting::M(line.Price).Raw());
        table->FieldByName("PACKPRICE").SetAsCurrencyRaw(OrderTesting::M("10.00").Raw());
        table->FieldByName("DISCOUNT").SetAsCurrencyRaw(OrderTesting::M("5").Raw());
        // The rate is stored as a fraction; the report shows this 0.06 as 6.00.
        table->FieldByName("VAT").SetAsCurrencyRaw(OrderTesting::M("0.06").Raw());
        table->FieldByName("DELIVERYID").SetAsInteger(line.Delivery);
        table->Post();
    }

    // The rows of a stock table as python3-dbfread reads them (deleted rows left out).
    QJsonArray Read(const char *name) const
    {
        // The files are read by a separate Python library, so a mistake in the program's own table
        // code can not hide itself by reading back what it wrote. Numbers and text pass through as
        // they are and other values become text, so a date arrives as "2026-04-03".
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QStringLiteral("import sys,json,dbfread\n"
                                                           "t=dbfread.DBF(sys.argv[1],load=True)\n"
                                                           "print(json.dumps([{k:(str(v) if v is not None and not isinstance(v,(int,float,str)) else v) for k,v in r.items()} for r in t.records]))"),
                      QDir(Stock).filePath(QString::fromLatin1(name))});
        // EXPECT is used because an ASSERT can not return from a function with a result. After a
        // failure the caller goes on with an empty array.
        EXPECT_TRUE(python.waitForFinished(60000));
        const QByteArray out = python.readAllStandardOutput();
        // A table without rows still prints "[]", so no output at all means that the script
        // failed.
        EXPECT_FALSE(out.isEmpty()) << python.readAllStandardError().constData();
        return QJsonDocument::fromJson(out).array();
    }

    // The stored bytes of every table an acceptance may write.
    QByteArray Bytes() const
    {
        // The files are joined in a fixed order, so two results can be compared directly.
        // Gen_ID.DBF is not in the list: a number drawn from a counter does not show up as a
        // difference.
        QByteArray all;
        for (const char *name : {"rtSupInv.DBF", "rtSupInvDtl.dbf", "rtDelivery.DBF", "rtDelivDetls.DBF", "rtOrders.DBF", "rtOrdDetls.DBF", "rtOrdSupDt.DBF"}) {
            QFile file(QDir(Stock).filePath(QString::fromLatin1(name)));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
            all += file.readAll();
        }
        return all;
    }
};

// The message of the failure `run` raises; empty when it raises none.
QString VendorInvFailure(const std::function<void()> &run)
{
    // Only Exception is turned into text; anything else thrown goes on to the test framework.
    // Callers compare the message with a non-empty text, so an operation that wrongly succeeds
    // fails the test too.
    try {
        run();
    } catch (const Exception &error) {
        return error.Message();
    }
    return QString();
}

// Gives each test a new installation, three stations and a record of the message boxes shown.
// Answer is what every box returns, Yes unless a test changes it.
class VendorInvFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Stations.CreatePos({1, 2, 3});
        // The hook captures this fixture, so it has to be removed in TearDown, before the fixture
        // is destroyed.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return Answer;
        });
    }
    // Without this a box shown by a later test could call into a fixture that no longer exists.
    void TearDown() override { MessageBoxes::SetHook({}); }

    // Call it after the invoices are stored, as the tests here do. The page receives the address
    // of Stations, a fixture member, so it must not outlive the test; a local pointer in the test
    // body takes care of that.
    std::unique_ptr<TVendorInvForm> OpenPage()
    {
        auto page = std::make_unique<TVendorInvForm>(nullptr, Inst.InvSetup(), &Stations);
        page->SetFormName(QStringLiteral("TVendorInvForm"));
        page->AfterConstruction();
        page->OpenView();
        return page;
    }

    // `row` counts from 0 over the rows that are not deleted, in file order, and the file is read
    // anew on each call. A missing row or field also gives 0, so an expected 0 does not prove that
    // the row is there.
    int Stored(const char *table, int row, const char *field) const
    {
        return Inst.Read(table).at(row).toObject().value(QString::fromLatin1(field)).toInt();
    }

    TVendorInvInstallation Inst;
    TPosList Stations;
    QStringList Boxes;
    int Answer = MessageBoxes::YesButton;
};

TEST_F(VendorInvFixture, InvoiceOfDeliveryLinesIsAcceptedWithoutOrderAndTakesItsDeliveries)
{
    const TDeliveryRows rows{Inst};
    rows.Header(5, 1, QDate(2026, 3, 1), "Van", 1, "DEL5", 1);
    rows.Line({5, 100, 11, 2, 12, 12});
    Inst.Invoice(1, 1, QDate(2026, 3, 2), 0, "INV1");
    Inst.Line({1, 100, 11, 2, 5});
    // The delivery must be on offer before the acceptance; otherwise the refusal at the end would
    // prove nothing.
    TSelectDeliveryDlg before;
    EXPECT_TRUE(before.Fill(Inst.Stock, 1, {}));

    EXPECT_TRUE(AcceptStoredInvoice(Inst.InvSetup(), 1));
    // The only line belongs to delivery 5, so there is no hand line to order. The delivery count
    // stays at one and that delivery just receives the invoice's number.
    EXPECT_TRUE(Inst.Read("rtOrders.DBF").isEmpty());
    EXPECT_EQ(Inst.Read("rtDelivery.DBF").size(), 1);
    EXPECT_EQ(Stored("rtDelivery.DBF", 0, "INVOICEID"), 1);
    EXPECT_EQ(Stored("rtSupInv.DBF", 0, "STATE"), 1);
    // The station comes from the installation's setup, not from the invoice.
    EXPECT_EQ(Stored("rtSupInv.DBF", 0, "POSID"), 3);
    // Accepted once only; the delivery is no longer offered to another invoice.
    EXPECT_FALSE(AcceptStoredInvoice(Inst.InvSetup(), 1));
    TSelectDeliveryDlg after;
    EXPECT_FALSE(after.Fill(Inst.Stock, 1, {}));
}

TEST_F(VendorInvFixture, HandLinesBecomeOneOrderAndOneDeliveryOfIt)
{
    // Cola twice in a tray: the order takes the supplier's crate for the second line.
    Inst.Invoice(7, 1, QDate(2026, 4, 3), 0, "F-77");
    // Both lines name package 11. The order does not take the same package of a product twice, so
    // the second line moves on to package 12.
    Inst.Line({7, 100, 11, 2});
    Inst.Line({7, 100, 11, 3});
    ASSERT_TRUE(AcceptStoredInvoice(Inst.InvSetup(), 7));

    const QJsonArray orders = Inst.Read("rtOrders.DBF");
    ASSERT_EQ(orders.size(), 1);
    const int orderID = orders[0].toObject().value("ID").toInt();
    EXPECT_EQ(Inst.Read("rtOrdDetls.DBF").size(), 2);
    const QJsonArray deliveries = Inst.Read("rtDelivery.DBF");
    ASSERT_EQ(deliveries.size(), 1);
    const QJsonObject delivery = deliveries[0].toObject();
    const int deliveryID = delivery.value("ID").toInt();
    EXPECT_GT(deliveryID, 0);
    EXPECT_EQ(delivery.value("VENDORID").toInt(), 1);
    EXPECT_EQ(delivery.value("DOC_NR").toString(), "F-77");
    EXPECT_EQ(delivery.value("REFERENCE").toString(), "Ref 7");
    EXPECT_EQ(delivery.value("DELIV_DATE").toString(), "2026-04-03");
    EXPECT_EQ(delivery.value("STATIONID").toInt(), 3);
    EXPECT_EQ(delivery.value("STATE").toInt(), 0);
    EXPECT_EQ(delivery.value("INVOICEID").toInt(), 7);
    const QJsonArray details = Inst.Read("rtDelivDetls.DBF");
    ASSERT_EQ(details.size(), 2);
    // Two trays of 6 are 12 items under condition 1; three crates of 12 are 36 under condition 2.
    // The count of 3 stays as typed on the invoice while package and items change.
    const struct {
        int Qty, Items, Condition, Package;
    } expected[] = {{2, 12, 1, 11}, {3, 36, 2, 12}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject row = details[i].toObject();
        SCOPED_TRACE(i);
        EXPECT_GT(row.value("ID").toInt(), 0);
        EXPECT_EQ(row.value("ORDERID").toInt(), orderID);
        EXPECT_EQ(row.value("DELIVERYID").toInt(), deliveryID);
        EXPECT_EQ(row.value("PLU").toInt(), 100);
        // Goods on an invoice count as ordered and received in full, so the three quantities
        // agree.
        for (const char *field : {"QTY", "ORDEREDQTY", "RECEIVED"})
            EXPECT_EQ(row.value(field).toInt(), expected[i].Qty) << field;
        EXPECT_EQ(row.value("ITEMSQTY").toInt(), expected[i].Items);
        EXPECT_EQ(row.value("ORDDELIVER").toInt(), expected[i].Condition);
        EXPECT_EQ(row.value("PACKAGEID").toInt(), expected[i].Package);
        EXPECT_EQ(row.value("TORETURN").toInt(), 0);
        EXPECT_EQ(row.value("DAMAGED").toInt(), 0);
    }
    EXPECT_NE(details[0].toObject().value("ID").toInt(), details[1].toObject().value("ID").toInt());
    // Both lines were stored with delivery 0; the acceptance ties them to the delivery it made.
    for (const QJsonValue &line : Inst.Read("rtSupInvDtl.dbf"))
        EXPECT_EQ(line.toObject().value("DELIVERYID").toInt(), deliveryID);
    EXPECT_EQ(Stored("rtSupInv.DBF", 0, "STATE"), 1);
}

// The first line of each case can be booked and the second can not. Unchanged bytes then show that
// all lines are checked before the first one is written.
TEST_F(VendorInvFixture, ALineThatCanNotBeBookedStopsTheAcceptanceBeforeAnyWrite)
{
    const struct {
        const char *Name;
        TVendorInvInstallation::TInvLine Second;
        int Vendor;
        const char *Reason;
    } cases[] = {
        // Supplier 2 has no second package of Cola.
        {"same product, no second package", {1, 100, 11, 1}, 2, "PLU 100: All possible packages for PLU: 100 are already in the order."},
        {"no package", {1, 100, 0, 1}, 2, "PLU 100: the line has no package."},
        {"no package count", {1, 100, 12, 0}, 1, "PLU 100: the line has no package count."},
        {"no price", {1, 100, 12, 1, 0, "2147483647"}, 1, "PLU 100: the line has no price."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own installation, so the fixture's Inst plays no part and both
        // invoices and deliveries start from nothing.
        TVendorInvInstallation inst;
        inst.Invoice(1, c.Vendor, QDate(2026, 4, 3), 0, "F-1");
        inst.Line({1, 100, 11, 2});
        inst.Line(c.Second);
        const QByteArray before = inst.Bytes();
        const QString error = VendorInvFailure([&] { AcceptStoredInvoice(inst.InvSetup(), 1); });
        EXPECT_EQ(error, QStringLiteral("Can not accept invoice. Reason: ") + QString::fromLatin1(c.Reason));
        EXPECT_EQ(inst.Bytes(), before);
    }
}

TEST_F(VendorInvFixture, BadTablesAndHeldRowsEndTheOperationNamingTheTableWithTheRowsKept)
{
    Inst.Invoice(1, 1, QDate(2026, 4, 3), 0, "F-1");
    Inst.Line({1, 100, 11, 2});
    // Closing needs an accepted invoice. With state 1 the close case gets past that rule and fails
    // on the damaged field instead.
    Inst.Invoice(2, 1, QDate(2026, 4, 4), 1, "F-2");
    const QString header = QDir(Inst.Stock).filePath("rtSupInv.DBF");
    const QString lines = QDir(Inst.Stock).filePath("rtSupInvDtl.dbf");
    // Damage changes a file before the run, while Locked and Row name a record to hold during it.
    // A case uses one of the two and leaves the other empty.
    const struct {
        const char *Name;
        std::function<void()> Damage;
        QString Locked;
        qint64 Row;
        std::function<void()> Run;
        const char *Message;
    } cases[] = {
        {"accept, header that does not read", [&] { QFile file(header); ASSERT_TRUE(file.open(QIODevice::ReadWrite)); file.resize(20); },
         {}, 0, [&] { AcceptStoredInvoice(Inst.InvSetup(), 1); }, "Can not accept invoice. Reason: rtSupInv.DBF: "},
        {"accept, invoice line held", {}, lines, 1, [&] { AcceptStoredInvoice(Inst.InvSetup(), 1); },
         "Can not accept invoice. Reason: rtSupInvDtl.dbf: "},
        {"delete, header held", {}, header, 1, [&] { DeleteStoredInvoice(Inst.Stock, 1); }, "Can not delete invoice. Reason: rtSupInv.DBF: "},
        {"close, state of another type", [&] { ASSERT_TRUE(OrderTesting::RetypeField(header, "STATE", 'D')); }, {}, 0,
         [&] { CloseStoredInvoice(Inst.Stock, 2, 3); }, "Can not close invoice. Reason: rtSupInv.DBF: "},
    };
    // Damage stays in the file, for example a header cut to 20 bytes, so both files are put back
    // from these copies before every case.
    QHash<QString, QByteArray> original;
    for (const QString &path : {header, lines}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        original[path] = file.readAll();
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        for (const QString &path : {header, lines}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(original[path]);
        }
        if (c.Damage)
            c.Damage();
        // Declared outside the `if` so that the record stays held through the run and the
        // comparison. It is released at the end of the pass, before the next one rewrites the
        // files.
        std::unique_ptr<OrderTesting::TTillRecordLock> lock;
        if (!c.Locked.isEmpty()) {
            lock = std::make_unique<OrderTesting::TTillRecordLock>(c.Locked, c.Row);
            ASSERT_TRUE(lock->Held);
        }
        // Taken after the damage, so that only what the operation itself changes can make a
        // difference.
        const QByteArray before = Inst.Bytes();
        const QString error = VendorInvFailure(c.Run);
        // Just the beginning is compared, up to the table's name; the cause that follows is left
        // open.
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.Message))) << qPrintable(error);
        EXPECT_EQ(Inst.Bytes(), before);
    }
}

TEST_F(VendorInvFixture, ClosingOnlyFromAcceptedAndDeletingOnlyCreatedWithItsLines)
{
    Inst.Invoice(1, 1, QDate(2026, 4, 3), 0, "F-1");
    Inst.Line({1, 100, 11, 2});
    Inst.Line({1, 100, 12, 1});
    Inst.Invoice(2, 1, QDate(2026, 4, 4), 1, "F-2");
    Inst.Line({2, 100, 11, 4});
    // A wrong state is answered with false and not with an exception: invoice 1 is only created,
    // and invoice 2 is already accepted and can not be deleted.
    EXPECT_FALSE(CloseStoredInvoice(Inst.Stock, 1, 2));
    EXPECT_FALSE(DeleteStoredInvoice(Inst.Stock, 2));
    EXPECT_TRUE(CloseStoredInvoice(Inst.Stock, 2, 2));
    // Row 1 is the second header, invoice 2. The station passed to the call, 2, ends up in POSID.
    EXPECT_EQ(Stored("rtSupInv.DBF", 1, "STATE"), 2);
    EXPECT_EQ(Stored("rtSupInv.DBF", 1, "POSID"), 2);
    EXPECT_FALSE(CloseStoredInvoice(Inst.Stock, 2, 2));
    EXPECT_TRUE(DeleteStoredInvoice(Inst.Stock, 1));
    EXPECT_EQ(Inst.Read("rtSupInv.DBF").size(), 1);
    // Invoice 1 had two lines and both must go with it; the one line left belongs to invoice 2.
    const QJsonArray left = Inst.Read("rtSupInvDtl.dbf");
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].toObject().value("ID").toInt(), 2);
}

TEST_F(VendorInvFixture, PageShowsDiscountSumAndOffersCommandsByState)
{
    Inst.Invoice(1, 1, QDate(2026, 4, 3), 0, "F-1", "2 3 1");
    Inst.Line({1, 100, 11, 2});
    // Supplier 9 is not among the suppliers, yet the invoice must still appear, as the count of
    // three rows shows.
    Inst.Invoice(2, 9, QDate(2026, 4, 4), 1, "F-2");
    Inst.Invoice(3, 1, QDate(2026, 4, 5), 2, "F-3");
    auto page = OpenPage();
    ASSERT_EQ(page->Rows().rowCount(), 3);
    page->Focus(1);
    const TVendorInvRow *row = page->Focused();
    ASSERT_TRUE(row);
    // The page adds up the three discounts: 2 + 3 + 1 = 6, shown as "6.00".
    EXPECT_EQ(row->GetValue(TVendorInvRow::viDiscount).value<Money>(), Money::FromInt(6));
    // The row is taken from the grid's current index, so the check does not depend on the order in
    // which the invoices are listed.
    EXPECT_EQ(page->Grid()->model()->index(page->Grid()->currentIndex().row(), TVendorInvRow::viDiscount).data().toString(), "6.00");
    EXPECT_TRUE(page->GetCommandEnable(CMD_ERASE));
    EXPECT_TRUE(page->GetCommandEnable(CMD_CHANGE));
    page->Focus(2);
    EXPECT_FALSE(page->GetCommandEnable(CMD_ERASE));

    // Accepting from the page, then closing.
    page->Focus(1);
    page->AcceptFocused();
    // The whole list is compared, so an extra box of any kind during the acceptance would fail
    // here.
    EXPECT_EQ(Boxes, QStringList{"Invoice F-1 is accepted."});
    // Focused() is asked again instead of using `row`, which was fetched before the acceptance
    // changed the invoice.
    EXPECT_EQ(page->Focused()->State(), isAccepted);
    page->CloseInvoice();
    EXPECT_EQ(Stored("rtSupInv.DBF", 0, "STATE"), 2);
    EXPECT_EQ(Stored("rtSupInv.DBF", 0, "POSID"), 3);
}

TEST_F(VendorInvFixture, PageShowsARefusedAcceptanceAndKeepsTheInvoiceCreated)
{
    Inst.Invoice(1, 1, QDate(2026, 4, 3), 0, "F-1");
    Inst.Line({1, 100, 0, 2});
    auto page = OpenPage();
    page->Focus(1);
    page->AcceptFocused();
    // ASSERT, because the next line reads Boxes[0] and must not run on an empty list.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not accept invoice. Reason: PLU 100")) << qPrintable(Boxes[0]);
    EXPECT_EQ(page->Focused()->State(), isCreated);
    // The dialog gets the cause alone: it says "Can not accept invoice" itself.
    QString reason;
    // The refusal left the invoice created, so it can be tried a second time, now with the cause
    // returned in `reason` and no text in front of it.
    EXPECT_FALSE(page->AcceptInvoice(1, reason));
    EXPECT_EQ(reason, "PLU 100: the line has no package.");
}

// Without a delivery number (its counter held by another program) the acceptance stops before
// anything is written.
TEST_F(VendorInvFixture, WithoutADeliveryNumberNothingIsWritten)
{
    Inst.Invoice(1, 1, QDate(2026, 4, 3), 0, "F-1");
    // A hand line is needed here: it makes the acceptance ask for a new delivery number, whose
    // counter record is held below.
    Inst.Line({1, 100, 11, 2});
    // The record stays held until the test ends, so it covers the acceptance and the comparison
    // after it.
    OrderTesting::TTillRecordLock counter(QDir(Inst.Data).filePath("Gen_ID.DBF"), KG_DELIVERY_ID);
    ASSERT_TRUE(counter.Held);
    const QByteArray before = Inst.Bytes();
    const QString error = VendorInvFailure([&] { AcceptStoredInvoice(Inst.InvSetup(), 1); });
    EXPECT_TRUE(error.startsWith("Can not accept invoice. Reason: Gen_ID.DBF: ")) << qPrintable(error);
    EXPECT_EQ(Inst.Bytes(), before);
}

// An acceptance ended at any write leaves the invoice created with nothing made, or accepted with
// its order and delivery, never a mix; the user's retry then accepts it with exactly one order
// and one delivery under the invoice's number.
TEST_F(VendorInvFixture, AKilledAcceptanceAndItsRetryMakeOneOrderAndOneDelivery)
{
    TDeliveryRows{Inst}.Header(5, 1, QDate(2026, 3, 1), "Van", 1, "DEL5", 1);
    TDeliveryRows{Inst}.Line({5, 100, 11, 2, 12, 12});
    Inst.Invoice(7, 1, QDate(2026, 4, 3), 0, "F-77");
    // One hand line and one line of delivery 5, so that a kill can fall between making new
    // documents and updating the existing delivery.
    Inst.Line({7, 100, 11, 2});
    Inst.Line({7, 100, 11, 2, 5});
    QTemporaryDir work;
    // The work must go to `root`, the copy meant for that run. Using Inst.InvSetup() here would
    // change the original from which the runs start.
    const auto runs = KillTesting::EveryKillLeavesOldOrNew(Inst.Dir.path(), work.path(), [&](const QString &root) {
        AcceptStoredInvoice(Inst.InvSetupAt(root), 7);
    });
    for (const auto &run : runs)
        AcceptStoredInvoice(Inst.InvSetupAt(run.Folder), 7);
    const auto seen = KillHarness::ReadTables(KillHarness::Folders(runs));
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].KilledBefore);
        // Columns are given by position, counted from 0: of the orders whose column 1 is "F-77",
        // take column 0, the ID. A change in a table's field order would break these numbers.
        const QStringList orders = KillTesting::ColumnWhere(seen[i], "STOCK/RTORDERS.DBF", 1, "F-77", 0);
        ASSERT_EQ(orders.size(), 1);
        const QStringList deliveries = KillTesting::ColumnWhere(seen[i], "STOCK/RTDELIVERY.DBF", 4, "F-77", 0);
        ASSERT_EQ(deliveries.size(), 1);
        EXPECT_EQ(KillTesting::ColumnWhere(seen[i], "STOCK/RTDELIVDETLS.DBF", 1, deliveries[0], 2), QStringList{orders[0]});
        // The hand line now points to the new delivery, while the other keeps delivery 5, which in
        // turn has taken invoice 7.
        EXPECT_EQ(KillTesting::ColumnWhere(seen[i], "STOCK/RTSUPINVDTL.DBF", 0, "7", 6), (QStringList{deliveries[0], "5"}));
        EXPECT_EQ(KillTesting::ColumnWhere(seen[i], "STOCK/RTDELIVERY.DBF", 0, "5", 11), QStringList{"7"});
        EXPECT_EQ(KillTesting::Column(seen[i], "STOCK/RTSUPINV.DBF", 6).value(0).toDouble(), 1.0);
    }
}

// What a killed run of an earlier program left (the order and the delivery, carrying the marks
// made from the invoice's GUID, one of its lines, one invoice line tied to it) is found by those
// marks and reused by the retry: still one order and one delivery, holding every hand line.
TEST_F(VendorInvFixture, ARetryReusesTheOrderAndDeliveryAKilledRunLeft)
{
    Inst.Invoice(7, 1, QDate(2026, 4, 3), 0, "F-77");
    // Tied to delivery 40 already, as if the run had ended between its first and second line. The
    // line of three below is still loose.
    Inst.Line({7, 100, 11, 2, 40});
    Inst.Line({7, 100, 11, 3});
    // The marks of order and delivery are derived from this GUID, so the header must carry the
    // same value before the retry; with another one the leftovers would not be recognized.
    const QUuid invoice = QUuid::createUuid();
    {
        auto header = Inst.Table(Inst.Stock, "rtSupInv.DBF");
        header->First();
        header->Edit();
        header->FieldByName("GUID").SetAsString(DocumentSave::GuidText(invoice));
        header->Post();
    }
    // Number of the leftover order, kept outside the block because the checks after the retry need
    // it.
    int left = 0;
    {
        auto data = Inst.Open(SilentOrderUser());
        TOrder &order = data->Order();
        // The order is set up by the program's own function and with the mark "order", so it looks
        // like one that an acceptance made.
        SetUpAcceptanceOrder(order, 1, QDate(2026, 4, 3), QStringLiteral("F-77"), QStringLiteral("Ref 7"), 7,
                             DocumentSave::SideMark(invoice, QStringLiteral("order")));
        ASSERT_TRUE(order.AddItem(100, 11, true));
        order.Items(0)->Qty = 2;
        left = order.SaveOrder(true, true, true, false);
        ASSERT_GT(left, 0);
        auto delivery = Inst.Table(Inst.Stock, "rtDelivery.DBF");
        delivery->Append();
        const struct { const char *Field; QVariant Value; } values[] = {
            {"ID", 40}, {"VENDORID", 1}, {"DELIV_DATE", QDate(2026, 4, 3)}, {"REFERENCE", "Ref 7"}, {"DOC_NR", "F-77"},
            {"STATE", 0}, {"STATIONID", 3}, {"INVOICEID", 7},
            {"GUID", DocumentSave::GuidText(DocumentSave::SideMark(invoice, QStringLiteral("delivery")))}};
        for (const auto &value : values)
            delivery->FieldByName(value.Field).SetValue(value.Value);
        delivery->Post();
        // Two trays of 6, so 12 items, linked to the leftover order through its number at the end.
        TDeliveryRows{Inst}.Line({40, 100, 11, 2, 12, 12, 0, 0, left});
    }
    ASSERT_TRUE(AcceptStoredInvoice(Inst.InvSetup(), 7));
    EXPECT_EQ(Inst.Column("rtOrders.DBF", "ID"), QStringList{QString::number(left)});
    // Two rows with the same order number: the leftover line and the one that the retry added for
    // the second invoice line.
    EXPECT_EQ(Inst.Column("rtOrdDetls.DBF", "ORDERID"), QStringList(2, QString::number(left)));
    EXPECT_EQ(Inst.Column("rtDelivery.DBF", "ID"), QStringList{"40"});
    EXPECT_EQ(Inst.Column("rtDelivDetls.DBF", "DELIVERYID"), QStringList(2, "40"));
    EXPECT_EQ(Inst.Column("rtDelivDetls.DBF", "ORDERID"), QStringList(2, QString::number(left)));
    // The second line had delivery 0 and must join 40 as well, not a new delivery.
    EXPECT_EQ(Inst.Column("rtSupInvDtl.dbf", "DELIVERYID"), QStringList(2, "40"));
    EXPECT_EQ(Stored("rtSupInv.DBF", 0, "STATE"), 1);
}

// A placed order that shares the invoice's number, supplier, date and reference, and a delivery
// made from it under that number, are other documents: the acceptance never takes them for its
// own order and delivery; a retry still reuses the ones its killed run left, found by their marks.
TEST_F(VendorInvFixture, APlacedOrderOfTheSameNumberIsNeverTakenOver)
{
    struct Case {
        const char *Name;
        bool DeliveryFromTheOrder;   // delivery 40 "F-77" of the placed order, marked as the invoice's
        bool LeftByAKilledRun;       // an order and a delivery of this acceptance are there already
    };
    const Case cases[] = {
        {"a placed order of the invoice's number", false, false},
        {"and a delivery made from that very order", true, false},
        {"beside what a killed run left", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TVendorInvInstallation inst;
        int placed = 0;
        {
            auto data = inst.Open(SilentOrderUser());
            TOrder &order = data->Order();
            ASSERT_TRUE(order.AddItem(100, 11, false));
            // Nine trays, a quantity no other line of this test has, so the checks can tell
            // whether this order was touched.
            order.Items(0)->Qty = 9;
            order.SetSupplierID(1);
            order.SetValue(TOrder::ovOrderNr, QStringLiteral("F-77"));
            order.SetValue(TOrder::ovOrderDate, QDateTime(QDate(2026, 4, 3), QTime(0, 0)));
            order.SetValue(TOrder::ovReference, QStringLiteral("Ref 7"));
            order.SetValue(TOrder::ovState, 1);
            placed = order.SaveOrder(true, false, false, false);
            ASSERT_GT(placed, 0);
        }
        inst.Invoice(7, 1, QDate(2026, 4, 3), 0, "F-77");
        inst.Line({7, 100, 11, 2});
        const QUuid invoice = QUuid::createUuid();
        {
            auto header = inst.Table(inst.Stock, "rtSupInv.DBF");
            header->First();
            header->Edit();
            header->FieldByName("GUID").SetAsString(DocumentSave::GuidText(invoice));
            header->Post();
        }
        // Writes no GUID. Delivery 40 therefore matches the invoice in number, supplier, date and
        // INVOICEID but has no mark, which is exactly the difference the acceptance has to notice.
        const auto delivery = [&](int id) {
            auto table = inst.Table(inst.Stock, "rtDelivery.DBF");
            table->Append();
            const struct { const char *Field; QVariant Value; } values[] = {
                {"ID", id}, {"VENDORID", 1}, {"DELIV_DATE", QDate(2026, 4, 3)}, {"REFERENCE", "Ref 7"}, {"DOC_NR", "F-77"},
                {"STATE", 0}, {"STATIONID", 3}, {"INVOICEID", 7}};
            for (const auto &value : values)
                table->FieldByName(value.Field).SetValue(value.Value);
            table->Post();
        };
        if (c.DeliveryFromTheOrder) {
            delivery(40);
            // Four trays of 6 are 24 items, linked to the placed order. The invoice line below is
            // tied to this delivery and so must not be ordered again.
            TDeliveryRows{inst}.Line({40, 100, 11, 4, 24, 24, 0, 0, placed});
            inst.Line({7, 100, 11, 4, 40});
        }
        int leftOrder = 0;
        if (c.LeftByAKilledRun) {
            auto data = inst.Open(SilentOrderUser());
            TOrder &order = data->Order();
            SetUpAcceptanceOrder(order, 1, QDate(2026, 4, 3), QStringLiteral("F-77"), QStringLiteral("Ref 7"), 7,
                                 DocumentSave::SideMark(invoice, QStringLiteral("order")));
            ASSERT_TRUE(order.AddItem(100, 11, true));
            order.Items(0)->Qty = 2;
            leftOrder = order.SaveOrder(true, true, true, false);
            delivery(41);
            auto table = inst.Table(inst.Stock, "rtDelivery.DBF");
            // Delivery 41 was appended just before, so it is the last row; it now gets the mark
            // that makes it the killed run's own.
            table->Last();
            table->Edit();
            table->FieldByName("GUID").SetAsString(DocumentSave::GuidText(DocumentSave::SideMark(invoice, QStringLiteral("delivery"))));
            table->Post();
            TDeliveryRows{inst}.Line({41, 100, 11, 2, 12, 12, 0, 0, leftOrder});
        }

        ASSERT_TRUE(AcceptStoredInvoice(inst.InvSetup(), 7));
        const KillHarness::TSnapshot seen = KillHarness::ReadTables(inst.Dir.path());
        const QString placedID = QString::number(placed);
        // The placed order as it was: its one line of nine trays, still placed.
        EXPECT_EQ(KillTesting::ColumnWhere(seen, "STOCK/RTORDDETLS.DBF", 1, placedID, 2), QStringList{"100"});
        EXPECT_EQ(KillTesting::ColumnWhere(seen, "STOCK/RTORDDETLS.DBF", 1, placedID, 6), QStringList{"9"});
        EXPECT_EQ(KillTesting::ColumnWhere(seen, "STOCK/RTORDERS.DBF", 0, placedID, 12), QStringList{"1"});
        // One order and one delivery of the acceptance beside them, the killed run's where it left them.
        const QStringList orders = KillTesting::Column(seen, "STOCK/RTORDERS.DBF", 0);
        ASSERT_EQ(orders.size(), 2) << orders.join(u',').toStdString();
        // The placed order was saved first, so the second row is the acceptance's order, whether
        // new or left by the killed run.
        const QString made = orders[1];
        if (c.LeftByAKilledRun) {
            EXPECT_EQ(made, QString::number(leftOrder));
        }
        // Only the hand line of two trays is in it; the four trays of delivery 40 are not.
        EXPECT_EQ(KillTesting::ColumnWhere(seen, "STOCK/RTORDDETLS.DBF", 1, made, 6), QStringList{"2"});
        const QStringList deliveries = KillTesting::Column(seen, "STOCK/RTDELIVERY.DBF", 0);
        // With delivery 40 present the acceptance must add a second one. Otherwise there is just
        // one, either new or the reused 41.
        ASSERT_EQ(deliveries.size(), c.DeliveryFromTheOrder ? 2 : 1) << deliveries.join(u',').toStdString();
        const QString madeDelivery = deliveries.last();
        if (c.LeftByAKilledRun) {
            EXPECT_EQ(madeDelivery, "41");
        }
        EXPECT_EQ(KillTesting::ColumnWhere(seen, "STOCK/RTDELIVDETLS.DBF", 1, madeDelivery, 2), QStringList{made});
        if (c.DeliveryFromTheOrder) {
            // The delivery of the placed order keeps its line, and the invoice its line of it.
            EXPECT_EQ(KillTesting::ColumnWhere(seen, "STOCK/RTDELIVDETLS.DBF", 1, "40", 2), QStringList{placedID});
            EXPECT_EQ(KillTesting::ColumnWhere(seen, "STOCK/RTSUPINVDTL.DBF", 0, "7", 6), (QStringList{madeDelivery, "40"}));
        }
    }
}

// Invoices of the report:
//   1 created  2026-03-02 supplier 1
//   2 accepted 2026-03-05 supplier 1: a line without delivery, then one of delivery 5
//   3 closed   2026-03-31 supplier 9 (not in Vendors.DB)
//   4 closed   2026-01-10 supplier 2
class InvoiceReportFixture : public VendorInvFixture {
protected:
    void SetUp() override
    {
        // Only this override is called by the framework, so the base has to be called for the
        // stations and the message hook to be there.
        VendorInvFixture::SetUp();
        TDeliveryRows{Inst}.Header(5, 1, QDate(2026, 3, 4), "Van", 1, "DEL5", 1);
        Inst.Invoice(1, 1, QDate(2026, 3, 2), 0, "F-1");
        Inst.Line({1, 100, 11, 1});
        Inst.Invoice(2, 1, QDate(2026, 3, 5), 1, "F-2");
        Inst.Line({2, 100, 11, 2, 0, "21.20"});
        // The delivery number 5 is what lets the report fill its delivery columns for this line.
        Inst.Line({2, 500, 12, 1, 5, "8.00"});
        Inst.Invoice(3, 9, QDate(2026, 3, 31), 2, "F-3");
        Inst.Line({3, 200, 11, 3, 0, "3.30"});
        Inst.Invoice(4, 2, QDate(2026, 1, 10), 2, "F-4");
        Inst.Line({4, 100, 11, 4, 0, "40.00"});
        Setup.DataPath = Inst.Data;
        Setup.StockPath = Inst.Stock;
    }

    // Invoice, number, supplier, PLU, amount, VAT %, delivery number, delivery date, delivery reference.
    static QStringList Rows(const TInvoiceReportForm &form)
    {
        QStringList rows;
        const QAbstractItemModel &model = *form.Grid()->SourceModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (const int column : {0, 1, 3, 4, 12, 14, 16, 17, 18})
                cells << model.index(row, column).data().toString();
            rows << cells.join('|');
        }
        return rows;
    }

    TStockReportSetup Setup;
};

TEST_F(InvoiceReportFixture, AllActiveListsClosedInvoicesARangeAcceptedAndClosedOnes)
{
    TInvoiceReportForm form(Setup);
    // Two null dates ask for the list without a range, which holds the closed invoices 3 and 4.
    // Supplier 9 has no name to show, so its number stands in the column.
    ASSERT_TRUE(form.CreateReport(QDate(), QDate()));
    EXPECT_EQ(Rows(form), (QStringList{"3|F-3|9|200|3.30|6.00|||", "4|F-4|Northbank|100|40.00|6.00|||"}));

    // The last day of the range is included; a line without delivery keeps its columns empty,
    // also before one with a delivery.
    ASSERT_TRUE(form.CreateReport(QDate(2026, 3, 1), QDate(2026, 3, 31)));
    EXPECT_EQ(Rows(form), (QStringList{"2|F-2|Fresh Fields|100|21.20|6.00|||", "2|F-2|Fresh Fields|500|8.00|6.00|DEL5|4 Mar 2026|Van",
                                       "3|F-3|9|200|3.30|6.00|||"}));

    // A range without invoices gives false instead of an empty report.
    EXPECT_FALSE(form.CreateReport(QDate(2026, 4, 1), QDate(2026, 4, 30)));
}

TEST_F(InvoiceReportFixture, ReportExportsToASheetAndPrintsAsTheGridShowsIt)
{
    TInvoiceReportForm form(Setup);
    ASSERT_TRUE(form.CreateReport(QDate(2026, 3, 1), QDate(2026, 3, 31)));
    const QString xlsx = Inst.Dir.filePath(QStringLiteral("invoices.xlsx"));
    form.ExportTo(xlsx);
    QProcess office;
    // The sheet is converted to text so that its cells can be searched. The office program gets a
    // profile of its own, because with a shared one it could hand the job to an instance already
    // running.
    office.start(QStringLiteral("soffice"), {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + Inst.Dir.filePath(QStringLiteral("lo")),
                                              QStringLiteral("--convert-to"), QStringLiteral("csv"), QStringLiteral("--outdir"), Inst.Dir.path(), xlsx});
    ASSERT_TRUE(office.waitForFinished(120000));
    // The converter keeps the base name, so invoices.xlsx becomes invoices.csv in the output
    // folder.
    QFile csv(Inst.Dir.filePath(QStringLiteral("invoices.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAllStandardError().constData();
    const QString sheet = QString::fromUtf8(csv.readAll());
    for (const char *want : {"Invoice ID,Invoice number,Invoice date,Supplier,PLU", "Delivery reference", "F-2", "DEL5", "Van"})
        EXPECT_TRUE(sheet.contains(QString::fromLatin1(want))) << want << "\n" << qPrintable(sheet);

    TReport print;
    form.BuildPrint(print);
    const QString pdf = Inst.Dir.filePath(QStringLiteral("invoices.pdf"));
    print.ExportPdf(pdf);
    const QString text = OrderTesting::PdfText(pdf);
    // "Printed at" is checked without the time that follows, which differs on every run.
    for (const char *want : {"INVOICES", "Fresh Fields", "DEL5", "Printed at"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(want))) << want << "\n" << qPrintable(text);
}

} // namespace
