/*
 * Tests the list of payment methods and the tree of their groups against tables written afresh for
 * each test. The fixture writes the methods, the groups and the station rows first and calls
 * Start() last, so the lists read finished tables. Tests then change the tables behind the lists'
 * back, through a second table handle or a child process running the helper below, and check what
 * a reload does to objects already handed out. The expected ID lists, function numbers and grid
 * cells rest on the rows of Methods(), so a change there reaches most tests.
 */
#include "core/DataFilters.h"
#include "foundation/QBits.h"
#include "foundation/qDataSources.h"
#include "testing/TestSupport.h"
#include "till-config/tests/PaymentsFixture.h"

#include <QAbstractItemModelTester>
#include <QProcess>
#include <QTest>

using namespace PaymentsTesting;

namespace PaymentListTests {

// Groups 1 Cards and 2 Foreign at the top, 3 Vouchers below Cards, 4 Old deleted. Methods 1 EUR
// (cash, the local money, every station), 2 CARD (Cards, station 1), 3 USD (Foreign, stations 2
// and 3, change in EUR), 4 VOUCHER (Vouchers, representation), 5 OLDCARD (Cards, deleted), 6
// INVOICE (no group, client card, on invoice).
QList<TPaymentRow> Methods()
{
    // The start mode 2 and end mode 1 show up as "Detail" and "Total" in GridValues, and account
    // 24 as "570000-Cash"; the account's number and name come from the fixture's ledger rows.
    TPaymentRow eur{.ID = 1, .Name = "EUR", .RetVal = 1, .StartMode = 2, .EndMode = 1, .FinAccount = 24, .Cash = true};
    // The station set is hex text with station 1 in the lowest bit: "07" is binary 111, stations 1
    // to 3, and CARD's "01" is station 1 alone.
    eur.Stations = "07";
    eur.DrawerOpen = true;
    TPaymentRow card{.ID = 2, .Name = "CARD", .FinAccount = 26, .GroupID = 1, .ValidFrom = QDate(2024, 1, 1)};
    card.Copies = 2;
    card.ExtraLines = 3;
    // The difference and its percent flag are two fields that the grid joins into one cell: 5 with
    // the flag set reads "5%".
    card.EndDiff = Money::FromInt(5);
    card.DiffPercent = true;
    card.Stations = "01";
    TPaymentRow usd{.ID = 3, .Name = "USD", .BuyValue = Money::Parse(u"0.92"), .SaleValue = Money::Parse(u"0.95"),
                    .RetVal = 1, .GroupID = 2, .ValidUntil = QDate(2030, 12, 31)};
    // Price level 2 gets its name from the line PriceLevelDescr2=Terrace that the fixture writes
    // to Sales.ini.
    usd.PriceLevel = 2;
    usd.AllowCorrection = true;
    TPaymentRow voucher{.ID = 4, .Name = "VOUCHER", .Type = ptInternal, .GroupID = 3};
    TPaymentRow old{.ID = 5, .Name = "OLDCARD", .Deleted = true, .GroupID = 1};
    TPaymentRow invoice{.ID = 6, .Name = "INVOICE", .Type = ptClient};
    invoice.InvoiceNotes = "Pay within 30 days";
    invoice.AnnulLocal = true;
    return {eur, card, usd, voucher, old, invoice};
}

class PaymentList : public PaymentsInstallation {
protected:
    void SetUp() override
    {
        PaymentsInstallation::SetUp();
        // The table has to exist before AppendPayments, which opens it and does not create it.
        CreatePaymentsTable(Data);
        AppendPayments(Data, Methods());
        WritePaymentGroups(Data, {{1, "Cards", 0}, {2, "Foreign", 0}, {3, "Vouchers", 1}, {4, "Old", 0, true}});
        // Methods 2 and 3 alone get a station row. The station filter test depends on the others
        // having none, because a method without a row passes as long as some station is chosen.
        SetPaymentStations(2, "100");
        SetPaymentStations(3, "011");
        Start();
    }
    // Gives the IDs in the list's own order, so a comparison checks the order as well as the
    // content. Without a filter each item counts.
    static QList<int> IDs(TqObjectList &list, TqBaseFilter *filter = nullptr)
    {
        QList<int> ids;
        for (int i = 0; i < list.Count(); ++i)
            if (!filter || filter->Accept(list.Items(i)))
                ids << list.Items(i)->ID();
        return ids;
    }
    // Renames a method in the table and leaves the loaded lists alone; they learn of it at their
    // next Refresh. A failed ASSERT here ends this helper but not the test that called it.
    void RenameInTable(int id, const QString &name)
    {
        auto table = DbTest::OpenTable(Data, "PAYMENTS.DBF");
        ASSERT_TRUE(table->Locate("ID", {id}));
        table->Edit();
        table->Fields(payC_ABBREV).SetAsString(name);
        table->Post();
    }
};

} // namespace PaymentListTests

using namespace PaymentListTests;

// Another program changes the payment methods: method 3 renamed "USD2", method 7 "GBP" added.
TALLRIC_TEST_HELPER(ChangePaymentMethods)
{
    // Runs in a child process started by the watch test. The first argument is the data folder and
    // the return value becomes the exit code, so a missing method 3 fails the test there with exit
    // code 1.
    auto table = DbTest::OpenTable(args.value(0), "PAYMENTS.DBF");
    if (!table->Locate("ID", {3}))
        return 1;
    table->Edit();
    table->Fields(payC_ABBREV).SetAsString("USD2");
    table->Post();
    table->Close();
    // Method 7 is added after the rename is posted. A reader that sees method 7 can therefore
    // count on seeing "USD2" too, which is what the watch test waits for.
    AppendPayments(args.value(0), {TPaymentRow{.ID = 7, .Name = "GBP"}});
    return 0;
}

TEST_F(PaymentList, LoadsByPositionDeletedOnesOnRequest)
{
    TPaymentList &payments = Payments();
    EXPECT_TRUE(payments.LastError().isEmpty()) << qPrintable(payments.LastError());
    EXPECT_EQ(IDs(payments), (QList<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(payments.SeekPayment(5)->Deleted());
    EXPECT_EQ(payments.WatchInterval(), 1000);
    // The argument says whether deleted methods are kept. The shared list holds OLDCARD, marked as
    // deleted, while this one leaves it out, so seeking ID 5 gives null.
    TPaymentList active(false);
    EXPECT_EQ(IDs(active), (QList<int>{1, 2, 3, 4, 6}));
    EXPECT_EQ(active.SeekPayment(5), nullptr);

    ASSERT_NE(payments.LocalCurrency(), nullptr);
    EXPECT_EQ(payments.LocalCurrency()->ID(), 1);
    // A method's function number is 2000 plus its ID, so 2003 leads to method 3 and back.
    EXPECT_EQ(payments.SeekFunction(2003)->Description(), "USD");
    EXPECT_EQ(payments.SeekPayment(3)->FunctionNumber(), 2003);
    // None of these may find a method: 3 is a bare ID, 2000 would be ID 0, 3003 lies outside the
    // range, and 2008 is in the range but no method 8 exists.
    for (int number : {3, 2000, 3003, 2008})
        EXPECT_EQ(payments.SeekFunction(number), nullptr) << number;

    const TPaymentInfo &usd = *payments.SeekPayment(3);
    EXPECT_EQ(usd.BayValue(), Money::Parse(u"0.92"));
    EXPECT_EQ(usd.SaleValue(), Money::Parse(u"0.95"));
    EXPECT_EQ(usd.RetVal(), 1);
    EXPECT_EQ(usd.GroupID(), 2);
    EXPECT_TRUE(usd.AllowCorrection());
    EXPECT_FALSE(usd.Cash());
    const TPaymentInfo &invoice = *payments.SeekPayment(6);
    EXPECT_TRUE(invoice.Credit());
    EXPECT_EQ(invoice.CreditText(), "Pay within 30 days");
    EXPECT_EQ(invoice.PaymentType(), ptClient);
    EXPECT_TRUE(invoice.AnnulateOnLocalCoin());
    EXPECT_FALSE(payments.SeekPayment(1)->Credit());
    // N_VALID's stations: "01" is station 1 only.
    const TQBits &card = payments.SeekPayment(2)->Validity();
    // Bits count from 0 and stations from 1, so bit 0 is station 1.
    EXPECT_TRUE(card.GetBit(0));
    EXPECT_FALSE(card.GetBit(1));
}

TEST_F(PaymentList, GridValues)
{
    TPaymentList &payments = Payments();
    // Index is the column number given to GetValue. An expected QVariant() stands for a cell
    // without a value, which is not the same as a cell holding an empty text.
    struct TCase { int ID; int Index; QVariant Expected; };
    const TCase cases[] = {
        {1, 1, 1}, {1, 2, "EUR"}, {1, 3, ""}, {1, 4, ""}, {4, 4, "Representation"}, {6, 4, "Client card"},
        {1, 5, true}, {3, 6, "EUR"}, {2, 6, ""}, {1, 9, "570000-Cash"}, {3, 9, ""},
        {2, 10, QDate(2024, 1, 1)}, {1, 10, QVariant()}, {3, 11, QDate(2030, 12, 31)}, {1, 12, "Detail"},
        {1, 13, "Total"}, {2, 12, ""}, {2, 14, 2}, {2, 15, 3}, {3, 16, "Terrace"}, {1, 16, QVariant()},
        {2, 17, "5%"}, {3, 17, QVariant()}, {1, 18, true}, {3, 19, true}, {6, 20, true}, {1, 21, QVariant()},
    };
    for (const TCase &c : cases) {
        const QVariant value = payments.SeekPayment(c.ID)->GetValue(c.Index);
        // Validity is compared first because an invalid variant and an empty text both turn into
        // "", and the text comparison below could not tell them apart.
        EXPECT_EQ(value.isValid(), c.Expected.isValid()) << c.ID << " index " << c.Index;
        if (c.Expected.isValid()) {
            // Comparing as text lets a case be written as a plain number, bool, date or string
            // whatever type the column really returns.
            EXPECT_EQ(value.toString(), c.Expected.toString()) << c.ID << " index " << c.Index;
        }
    }
    // The buying value is a Money inside the variant, so it is taken out and compared as Money
    // instead of as text.
    EXPECT_EQ(payments.SeekPayment(3)->GetValue(7).value<Money>(), Money::Parse(u"0.92"));
}

TEST_F(PaymentList, FiltersByGroupStationsAndDeleted)
{
    TPaymentList &payments = Payments();
    TPaymentFilter filter;
    // Group -1 shows the methods of all groups and 0 those without a group. A group shows its own
    // methods and not those of the groups below it: group 1 gives CARD but not VOUCHER, which sits
    // in its child 3. An unknown group such as 9 shows nothing.
    struct TCase { int Group; bool Deleted; QList<int> Shown; };
    const TCase cases[] = {
        {-1, false, {1, 2, 3, 4, 6}}, {-1, true, {1, 2, 3, 4, 5, 6}}, {1, false, {2}}, {1, true, {2, 5}},
        {0, false, {1, 6}}, {3, false, {4}}, {9, true, {}},
    };
    for (const TCase &c : cases) {
        // One filter object serves all cases, so both settings are written each time and nothing
        // carries over from the case before.
        filter.GroupID = c.Group;
        filter.SetShowDeleted(c.Deleted);
        EXPECT_EQ(IDs(payments, &filter), c.Shown) << c.Group << " " << c.Deleted;
    }

    // Station 1 unticked: CARD (station 1 only in PAYVALID.DBF) goes; methods without a row stay.
    filter.GroupID = -1;
    filter.SetShowDeleted(false);
    filter.SetPosFilterActive(true);
    // The mask holds the chosen stations, with station 1 at bit 0. After this line stations 2 and
    // 3 remain; CARD's row says "100" and shares none of them, while USD's "011" shares both.
    filter.PosFilterItem().PosMask().SetBit(0, false);
    EXPECT_EQ(IDs(payments, &filter), (QList<int>{1, 3, 4, 6}));
    filter.PosFilterItem().PosMask().SetBit(1, false);   // station 3 alone: USD is valid there
    EXPECT_EQ(IDs(payments, &filter), (QList<int>{1, 3, 4, 6}));
    filter.PosFilterItem().PosMask().SetBit(2, false);
    filter.PosFilterItem().PosMask().SetBit(1, true);    // station 2 alone
    EXPECT_EQ(IDs(payments, &filter), (QList<int>{1, 3, 4, 6}));
    // Station 2 was the last one chosen, so none of the three is left. With the flag below off,
    // methods 1, 4 and 6, which have no station row and passed every step before, drop out as
    // well.
    filter.PosFilterItem().PosMask().SetBit(1, false);
    filter.PosFilterItem().NoPosSelected = false;         // no station: nothing valid somewhere passes
    EXPECT_EQ(IDs(payments, &filter), (QList<int>{}));

    // A grid over the list with the filter.
    filter.SetPosFilterActive(false);
    // The station filter has to be off again by now, or no row would pass and the grid would stay
    // empty.
    TqDataSourceEx grid(&payments);
    // The tester follows the grid's signals and aborts the run at once if a change of the filter
    // breaks the rules of an item model.
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The tags are the column numbers of GetValue, so tag 7, the third column here, is the buying
    // value read below at column 2.
    grid.SetColumns({{.Tag = 1, .Kind = TqColumnKind::Integer}, {.Tag = 2}, {.Tag = 7, .Kind = TqColumnKind::Money}});
    grid.SetFilter(&filter);
    filter.GroupID = 2;
    // The group was changed inside a filter the grid already holds by pointer, so the grid has to
    // be told to apply it again.
    grid.RefreshFilter();
    ASSERT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.data(grid.index(0, 2)).toString(), "0.92");
}

TEST_F(PaymentList, EmptyGroupAndDeleteMarkTheRow)
{
    TPaymentList &payments = Payments();
    EXPECT_FALSE(payments.EmptyGroup(1));
    // Group 4 has no methods. Group 1 counts as empty further down although VOUCHER lives in its
    // child group, so groups below are not looked at.
    EXPECT_TRUE(payments.EmptyGroup(4));
    TPaymentInfo *card = payments.SeekPayment(2);
    payments.DeleteObject(card);
    EXPECT_TRUE(card->Deleted());
    EXPECT_EQ(payments.SeekPayment(2), card);   // it stays, marked
    EXPECT_TRUE(payments.EmptyGroup(1));        // its only other method is deleted
    auto table = DbTest::OpenTable(Data, "PAYMENTS.DBF");
    ASSERT_TRUE(table->Locate("ID", {2}));
    EXPECT_TRUE(table->FieldByName("L_DELETED").AsBoolean());
    EXPECT_EQ(table->Fields(payC_ABBREV).AsString(), "CARD");

    // A method whose row went changes nothing.
    ASSERT_TRUE(table->Locate("ID", {6}));
    table->Delete();
    table->Close();
    // No reload has run since the row went, so the list still hands out the object. DeleteObject
    // finds no row to mark and leaves the object unmarked too, keeping list and table in step.
    TPaymentInfo *invoice = payments.SeekPayment(6);
    payments.DeleteObject(invoice);
    EXPECT_FALSE(invoice->Deleted());
}

TEST_F(PaymentList, ReloadKeepsTheObjects)
{
    TPaymentList &payments = Payments();
    TPaymentList active(false);
    // These pointers are kept across the reload. Callers hold such objects, so Refresh has to
    // update them in place and not replace them.
    TPaymentInfo *usd = payments.SeekPayment(3);
    TPaymentInfo *local = payments.LocalCurrency();
    EXPECT_FALSE(payments.Refresh(false));   // nothing changed
    RenameInTable(3, "USD$");
    {
        // The inner block ends the handle's life before the list reads the table again.
        auto table = DbTest::OpenTable(Data, "PAYMENTS.DBF");
        ASSERT_TRUE(table->Locate("ID", {4}));
        table->Delete();
    }
    EXPECT_TRUE(payments.Refresh(true));
    EXPECT_EQ(payments.SeekPayment(3), usd);
    EXPECT_EQ(usd->Description(), "USD$");
    EXPECT_EQ(payments.LocalCurrency(), local);
    // A row that went: marked deleted where deleted methods are kept, gone from the others.
    ASSERT_NE(payments.SeekPayment(4), nullptr);
    EXPECT_TRUE(payments.SeekPayment(4)->Deleted());
    active.Refresh(true);
    EXPECT_EQ(active.SeekPayment(4), nullptr);
    EXPECT_EQ(active.SeekPayment(3)->Description(), "USD$");
}

TEST_F(PaymentList, WatchReloadsAfterAnotherProgramWrites)
{
    TPaymentList &payments = Payments();
    TPaymentInfo *usd = payments.SeekPayment(3);
    // The usual interval is 1000 ms; 20 keeps the test short.
    payments.SetWatchInterval(20);
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "ChangePaymentMethods", Data});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
    // qWaitFor runs the event loop, which a timer needs in order to fire. Waiting for method 7,
    // the helper's last write, means that the rename can be checked right afterwards.
    EXPECT_TRUE(QTest::qWaitFor([&] { return payments.SeekPayment(7) != nullptr; }, 10000));
    EXPECT_EQ(payments.SeekPayment(3), usd);
    EXPECT_EQ(usd->Description(), "USD2");
}

TEST_F(PaymentList, UnreadableTablesKeepTheListAndNameTheFile)
{
    TPaymentList &payments = Payments();
    const QString path = Data + "/PAYMENTS.DBF";
    // The good table is kept outside the data folder so that it can be put back at the end.
    QFile::copy(path, Dir.filePath("good.dbf"));
    struct TCase {
        const char *Name;
        std::function<void()> Make;
        const char *Reason;
    };
    // The cases run one after another on the same loaded list. Each has to fail to load while the
    // six methods of the first load stay in place.
    const TCase cases[] = {
        {"missing", [&] { QFile::remove(path); }, ""},
        {"damaged", [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(100, '\x7f'));
         }, ""},
        {"too few fields", [&] { QFile::remove(path); CreatePaymentsTable(Data, 30); }, "payment methods need at least 42"},
        {"fields out of order", [&] {
             QFile::remove(path);
             TFieldDefs fields;
             // The number of fields is right but the names are not. ID belongs at position 41
             // counted from 0, which the message calls field 42, and the field found there is F41.
             for (int i = 0; i < payFieldCount; ++i)
                 fields.Add(QStringLiteral("F%1").arg(i), ftSmallint);
             DbTest::CreateTable(Data, "PAYMENTS.DBF", fields);
         }, "Field 42 is F41, not ID"},
    };
    for (const TCase &c : cases) {
        c.Make();
        EXPECT_FALSE(payments.Refresh(true)) << c.Name;
        EXPECT_EQ(IDs(payments), (QList<int>{1, 2, 3, 4, 5, 6})) << c.Name;
        EXPECT_TRUE(payments.LastError().startsWith("Can not read payment methods from ")) << qPrintable(payments.LastError());
        EXPECT_TRUE(payments.LastError().contains("PAYMENTS.DBF", Qt::CaseInsensitive)) << c.Name;
        EXPECT_TRUE(payments.LastError().contains(c.Reason)) << qPrintable(payments.LastError());
        // A list that never loaded has nothing to keep: it stays empty, has no local currency and
        // still reports the error.
        TPaymentList fresh(true);
        EXPECT_EQ(fresh.Count(), 0) << c.Name;
        EXPECT_EQ(fresh.LocalCurrency(), nullptr);
        EXPECT_FALSE(fresh.LastError().isEmpty());
    }
    // The table comes back: the next look reads it.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(Dir.filePath("good.dbf"), path));
    // Refresh(false) is enough here, so the list notices by itself that the file has changed since
    // the failed reads, and the old error is cleared.
    EXPECT_TRUE(payments.Refresh(false));
    EXPECT_TRUE(payments.LastError().isEmpty());
}

TEST_F(PaymentList, OlderLayoutReadsWhatItHas)
{
    // Up to C_INVNOTES: no stations, no drawer, correction or local annulment fields.
    QFile::remove(Data + "/PAYMENTS.DBF");
    // The position of N_VALID doubles as a field count: positions 0 to 51 are made, and C_INVNOTES
    // at 51 is the last.
    CreatePaymentsTable(Data, payN_VALID);
    AppendPayments(Data, Methods());
    TPaymentList payments(true);
    EXPECT_TRUE(payments.LastError().isEmpty()) << qPrintable(payments.LastError());
    const TPaymentInfo &eur = *payments.SeekPayment(1);
    EXPECT_FALSE(eur.DrawerOpen());
    EXPECT_EQ(eur.StartModeID(), 2);
    EXPECT_TRUE(payments.SeekPayment(6)->Credit());
    // CARD's "01" had no field to go into and was left out by the writer. Without the field a
    // method is valid on all stations.
    for (int station = 0; station < 3; ++station)
        EXPECT_TRUE(payments.SeekPayment(2)->Validity().GetBit(station)) << station;
}

TEST_F(PaymentList, GroupsHangUnderTheRoot)
{
    TPaymentGroupList groups;
    EXPECT_TRUE(groups.LastError().isEmpty()) << qPrintable(groups.LastError());
    // The root -1 and COMMON 0 come from the list itself, as no such rows were written. Group 4 is
    // marked deleted and is left out.
    EXPECT_EQ(IDs(groups), (QList<int>{-1, 0, 1, 2, 3}));
    EXPECT_EQ(groups.FindGroup(1)->ParentID(), PAYMENT_GROUPS_ROOT);
    EXPECT_EQ(groups.FindGroup(3)->ParentID(), 1);
    EXPECT_EQ(groups.FindGroup(0)->Name(), "COMMON");
    TqTreeDataSource &tree = groups.DataSource();
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The root is the single top row; the groups whose parent is 0 in the table hang below it,
    // beside COMMON.
    ASSERT_EQ(tree.rowCount(), 1);
    const QModelIndex root = tree.index(0, 0);
    EXPECT_EQ(tree.data(root).toString(), "Groups");
    EXPECT_EQ(tree.rowCount(root), 3);   // COMMON, Cards, Foreign
    EXPECT_EQ(tree.rowCount(tree.IndexOfObject(groups.FindGroup(1))), 1);

    // Without N_PARENT every group hangs under the root; a missing table keeps the groups read.
    WritePaymentGroups(Data, {{1, "Cards", 0}, {3, "Vouchers", 1}}, false);
    // Load replaces what was read before, so Foreign, which is not in the new table, is gone from
    // the IDs checked at the end.
    ASSERT_TRUE(groups.Load());
    EXPECT_EQ(groups.FindGroup(3)->ParentID(), PAYMENT_GROUPS_ROOT);
    QFile::remove(Data + "/PAYGROUP.DBF");
    EXPECT_FALSE(groups.Load());
    EXPECT_TRUE(groups.LastError().contains("PAYGROUP.DBF", Qt::CaseInsensitive)) << qPrintable(groups.LastError());
    EXPECT_EQ(IDs(groups), (QList<int>{-1, 0, 1, 3}));
}
