/*
 * Runs the transfer report, the orders report, the transport document and the date-range question
 * on real tables in a temporary installation. The fixture writes known locations, transfers and
 * orders, keeps the products in memory and hands paths and lookups to the code under test through
 * one TStockReportSetup; message boxes are caught in a list instead of shown. The tests compare
 * grid rows with the fixture's data and read exported sheets and PDFs back with outside programs.
 * The last test spoils or locks one table at a time and checks the error and the bytes of the
 * stock folder.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "platform/report/Report.h"
#include "platform/ui/GridView.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "purchasing/orders/OrdersReport.h"
#include "purchasing/stock/DateRangeForm.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/TransReport.h"
#include "purchasing/stock/Transfer.h"
#include "purchasing/stock/TransportDocPrint.h"
#include "purchasing/tests/OrderFixture.h"
#include "testing/ModalAnswer.h"
#include "testing/ProgramDateForm.h"
#include "testing/TestSupport.h"

#include <QDateEdit>
#include <QHash>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

using namespace OrderTesting;

namespace {

// Reads what pdftotext writes to standard output, which the argument "-" asks for. -layout keeps
// the text of one printed line together, so a label and its value can be searched as one string,
// such as "Made by: Anna". A timeout is reported with EXPECT, because ASSERT can not be used in a
// function that returns a value.
QString StockReportPdfText(const QString &file)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    EXPECT_TRUE(pdftotext.waitForFinished(60000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The order installation (products 100 Cola, 200 Milk, 300 Flour, 500 Water; suppliers 1 to 3)
// with locations, transfers and orders:
//   Stocks.DB: 1 Shop, 2 Store room under Shop (address "Quay 1"), 3 Bistro ("Market 9").
//   Transfers: 1 Shop -> Bistro on 2026-03-02, closed, user 7 at station 1: Cola 12, Milk 5, PLU 999 3
//              2 Store room -> Shop on 2026-03-10 14:35, closed, a stock load of user 0 at station 2: Water 4
//              3 Bistro -> Shop on 2026-03-10, open: Cola 1
//              4 Shop -> Bistro on 2026-03-11, closed, station 1, without lines
//   Orders (ORDERDATE, STATE, supplier, station): 10 on 03-01 placed, Fresh Fields, station 1;
//              11 on 03-05 closed, supplier 9 (unknown), station 2; 12 on 03-05 open; 13 on 03-09
//              withdrawn, Northbank, station 1.
class StockReportsFixture : public ::testing::Test {
protected:
    // The IDs that the tests name come from the order of the calls: locations are numbered 1 to 3
    // and transfers 1 to 4 by their tables, while orders bring their own numbers. A row added in
    // between shifts the IDs in the expectations.
    void SetUp() override
    {
        CreateStocksTable(Inst.Stock);
        {
            auto stocks = Inst.Table(Inst.Stock, "Stocks.DB");
            for (const auto &[parent, name, address] : {std::tuple{0, "Shop", ""}, std::tuple{1, "Store room", "Quay 1"}, std::tuple{0, "Bistro", "Market 9"}}) {
                stocks->Append();
                stocks->FieldByName("Parent").SetAsInteger(parent);
                stocks->FieldByName("Name").SetAsString(QString::fromLatin1(name));
                stocks->FieldByName("Address").SetAsString(QString::fromLatin1(address));
                stocks->Post();
            }
        }
        CreateTransferTables(Inst.Stock, true);
        // The third number of a transfer is its state, and the pairs are PLU and quantity. PLU 999
        // gets no product below, so the reports have to cope with a line they can not look up.
        AddTransfer(1, 3, 1, QDate(2026, 3, 2), QTime(9, 0), 7, false, 1, {{100, 12}, {200, 5}, {999, 3}});
        AddTransfer(2, 1, 1, QDate(2026, 3, 10), QTime(14, 35), 0, true, 2, {{500, 4}});
        AddTransfer(3, 1, 0, QDate(2026, 3, 10), QTime(10, 0), 7, false, 1, {{100, 1}});
        AddTransfer(1, 3, 2, QDate(2026, 3, 11), QTime(8, 0), 7, false, 1, {});
        // Order states are 0 open, 1 placed, 2 closed and 3 withdrawn. Each line is PLU, ordered
        // and delivered: Cola 24 and 12 leaves 12 for delivery, Milk 6 and 8 gives -2.
        AddOrder(10, QDate(2026, 3, 1), 1, 1, 1, true, {{100, 24, 12}, {200, 6, 8}});
        AddOrder(11, QDate(2026, 3, 5), 2, 9, 2, false, {{500, 10, 10}, {777, 2, 0}});
        AddOrder(12, QDate(2026, 3, 5), 0, 1, 1, false, {{100, 1, 0}});
        AddOrder(13, QDate(2026, 3, 9), 3, 2, 1, false, {{300, 5, 0}});

        const auto product = [this](int plu, const char *name, int brand) {
            auto p = std::make_unique<TProductInfo>();
            p->SetID(plu);
            p->SetName(QString::fromLatin1(name));
            p->LongName = QStringLiteral("%1 long").arg(QString::fromLatin1(name));
            p->Article = QStringLiteral("A-%1").arg(plu);
            p->Brand = brand;
            Products.Add(std::move(p));
        };
        product(100, "Cola", 1);
        product(200, "Milk", 0);
        product(300, "Flour", 2);
        product(500, "Water", 2);
        // Brand numbers are turned into names through list 1. Milk has brand 0, which is not in
        // the list, and so its brand cell stays empty.
        Selections.SetList(1, {{QStringLiteral("Fizz"), 1}, {QStringLiteral("Mill"), 2}});

        Setup.DataPath = Inst.Data;
        Setup.StockPath = Inst.Stock;
        Setup.FormsPath = Inst.Dir.filePath(QStringLiteral("forms"));
        QDir().mkpath(Setup.FormsPath);
        // The templates are copied to the test's own folder, so that a test can delete one without
        // touching the source tree.
        for (const char *form : {"TransportDoc.fr3", "StockLoad.fr3"})
            QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/") + QString::fromLatin1(form),
                        QDir(Setup.FormsPath).filePath(QString::fromLatin1(form)));
        Setup.ProductInfo = [this](int plu) { return Products.SeekProduct(plu); };
        Setup.Selections = &Selections;
        Setup.UserName = [](int user) { return user == 7 ? QStringLiteral("Anna") : QString(); };
        Setup.StationName = [](int station) { return QStringLiteral("Till %1").arg(station); };
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    // The hook is global and refers to this fixture, so it has to be taken out before the fixture
    // is destroyed.
    void TearDown() override { MessageBoxes::SetHook({}); }

    void AddTransfer(int from, int to, int state, QDate date, QTime time, int user, bool posUser, int station,
                     std::initializer_list<std::pair<int, int>> lines)
    {
        auto header = Inst.Table(Inst.Stock, "Transfer.db");
        header->Append();
        header->FieldByName("FromID").SetAsInteger(from);
        header->FieldByName("ToID").SetAsInteger(to);
        header->FieldByName("State").SetAsInteger(state);
        header->FieldByName("Date").SetValue(date);
        header->FieldByName("ActionTime").SetValue(time);
        header->FieldByName("UserID").SetAsInteger(user);
        header->FieldByName("PosUser").SetAsBoolean(posUser);
        header->FieldByName("PosID").SetAsInteger(station);
        header->Post();
        // The header is posted before its number is read; the lines carry that number as DocID and
        // so belong to it.
        const int id = header->FieldByName("ID").AsInteger();
        auto table = Inst.Table(Inst.Stock, "TransDtl.DB");
        // Differences count down within one transfer, -1, -2, -3, so a mixed-up line shows in the
        // expected rows.
        int difference = 0;
        for (const auto &[plu, qty] : lines) {
            table->Append();
            table->FieldByName("DocID").SetAsInteger(id);
            table->FieldByName("StockID").SetAsInteger(to);
            table->FieldByName("ItemID").SetAsInteger(plu);
            table->FieldByName("Qty").SetAsInteger(qty);
            table->FieldByName("Filled").SetAsBoolean(plu == 100);
            table->FieldByName("Difference").SetAsInteger(--difference);
            table->Post();
        }
    }

    // Unlike a transfer, an order brings its own ID, and its number and reference are made from
    // it: 10 gives ORD10 and Ref 10. The delivery date is two days after the order date, and only
    // order 10 has a user in CHANGEBY.
    void AddOrder(int id, QDate date, int state, int supplier, int station, bool backOrder,
                  std::initializer_list<std::tuple<int, int, int>> lines)
    {
        auto header = Inst.Table(Inst.Stock, "rtOrders.DBF");
        header->Append();
        header->FieldByName("ID").SetAsInteger(id);
        header->FieldByName("ORDERNR").SetAsString(QStringLiteral("ORD%1").arg(id));
        header->FieldByName("REFERENCE").SetAsString(QStringLiteral("Ref %1").arg(id));
        header->FieldByName("ORDERDATE").SetValue(date);
        header->FieldByName("DELIV_DATE").SetValue(date.addDays(2));
        header->FieldByName("STATE").SetAsInteger(state);
        header->FieldByName("SUPPLIERID").SetAsInteger(supplier);
        header->FieldByName("CHANGEBY").SetAsInteger(id == 10 ? 7 : 0);
        header->FieldByName("POSID").SetAsInteger(station);
        header->FieldByName("BACKORDER").SetAsBoolean(backOrder);
        header->Post();
        auto table = Inst.Table(Inst.Stock, "rtOrdDetls.DBF");
        for (const auto &[plu, ordered, delivered] : lines) {
            table->Append();
            table->FieldByName("ORDERID").SetAsInteger(id);
            table->FieldByName("PLU").SetAsInteger(plu);
            table->FieldByName("ITEMSQTY").SetAsInteger(ordered);
            table->FieldByName("DELIVERED").SetAsInteger(delivered);
            table->Post();
        }
    }

    // The grid's rows as "value|value|..." of the given columns, in the model's order.
    static QStringList Rows(const QAbstractItemModel &model, std::initializer_list<int> columns)
    {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (const int column : columns) {
                const QModelIndex index = model.index(row, column);
                // A cell with a check state is written as the number of that state, Qt::Checked
                // being 2 and Qt::Unchecked 0; other cells give their display text. The Filled
                // cell of a Cola line therefore reads 2.
                const QVariant check = model.data(index, Qt::CheckStateRole);
                cells << (check.isValid() ? QString::number(check.toInt()) : model.data(index).toString());
            }
            rows << cells.join(u'|');
        }
        return rows;
    }

    QByteArray StockBytes() const
    {
        QByteArray bytes;
        // Sorted by name, so two snapshots of the same files are equal. The name goes in with the
        // contents, so a file that was added, removed or renamed also changes the result.
        // Subfolders are not looked at.
        for (const QString &name : QDir(Inst.Stock).entryList(QDir::Files, QDir::Name)) {
            QFile file(QDir(Inst.Stock).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                bytes += name.toLatin1() + file.readAll();
        }
        return bytes;
    }

    TOrderInstallation Inst;
    TProductsList Products;
    TProductSelections Selections;
    TStockReportSetup Setup;
    QStringList Boxes;
};

// ---- the date-range question

TEST(DateRangeForm, AnswersAllActiveARangeOrNothing)
{
    const QDate today(2026, 3, 17);
    {
        TDateRangeForm form(QStringLiteral("Transfers"), nullptr, today);
        EXPECT_EQ(form.windowTitle(), "Transfers");
        EXPECT_TRUE(form.AllActive());
        EXPECT_EQ(form.FromDate(), QDate(2026, 3, 1));
        EXPECT_EQ(form.UntilDate(), today);
        EXPECT_FALSE(form.findChild<QDateEdit *>(QStringLiteral("FromDate"))->isEnabled());
        form.RangeButton()->click();
        EXPECT_TRUE(form.findChild<QDateEdit *>(QStringLiteral("FromDate"))->isEnabled());
        // An until date before the from date is refused; the form stays open.
        form.show();
        form.SetDates(QDate(2026, 3, 10), QDate(2026, 3, 9));
        form.OkButton()->click();
        EXPECT_TRUE(form.isVisible());
        // Rejected is also the result of a dialog that has not ended yet, so the visible check
        // above is what proves that the form refused.
        EXPECT_EQ(form.result(), QDialog::Rejected);
        form.SetDates(QDate(2026, 3, 9), QDate(2026, 3, 9));
        form.OkButton()->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Accepted);
        // "All active" takes any dates.
        TDateRangeForm all(QStringLiteral("Orders"), nullptr, today);
        all.show();
        all.SetDates(QDate(2026, 3, 10), QDate(2026, 3, 9));
        all.OkButton()->click();
        EXPECT_EQ(all.result(), QDialog::Accepted);
    }
    // From and Until are what AskDateRange must leave in the caller's dates: null dates for all
    // active, the chosen dates for a range, and the caller's old values after a cancel, although
    // other dates were set in the form first.
    const struct {
        const char *Case;
        std::function<void(TDateRangeForm &)> Answer;
        bool Confirmed;
        QDate From, Until;
    } cases[] = {
        {"all active", [](TDateRangeForm &f) { f.OkButton()->click(); }, true, QDate(), QDate()},
        {"range", [](TDateRangeForm &f) { f.RangeButton()->click(); f.SetDates(QDate(2026, 2, 1), QDate(2026, 2, 28)); f.OkButton()->click(); },
         true, QDate(2026, 2, 1), QDate(2026, 2, 28)},
        {"cancel", [](TDateRangeForm &f) { f.RangeButton()->click(); f.SetDates(QDate(2026, 2, 1), QDate(2026, 2, 28)); f.CancelButton()->click(); },
         false, QDate(2025, 1, 1), QDate(2025, 1, 31)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        QDate from(2025, 1, 1), until(2025, 1, 31);
        // Has to be set up before AskDateRange, which does not return until its dialog is
        // answered. The ASSERT leaves the lambda, not the test.
        TestSupport::AnswerNextModal([&](QWidget *dialog) {
            auto *form = dynamic_cast<TDateRangeForm *>(dialog);
            ASSERT_NE(form, nullptr);
            c.Answer(*form);
        });
        EXPECT_EQ(AskDateRange(QStringLiteral("Transfers"), from, until), c.Confirmed);
        EXPECT_EQ(from, c.From);
        EXPECT_EQ(until, c.Until);
    }
}

// ---- the transfer report

TEST_F(StockReportsFixture, TransferReportListsTheLinesOfClosedTransfers)
{
    TTransReportForm form(Setup);
    // Null dates mean no limit, so all four transfers are candidates: 3 is left out because it is
    // open and 4 because it has no lines.
    ASSERT_TRUE(form.CreateReport(QDate(), QDate()));
    const QAbstractItemModel &model = *form.ReportSource();
    // Doc, date, source, destination, user, station, PLU, article, product, brand, qty, difference, filled.
    EXPECT_EQ(Rows(model, {0, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15}),
              (QStringList{"1|Shop|Bistro|Anna|Till 1|100|A-100|Cola|Fizz|12|-1|2",
                           "1|Shop|Bistro|Anna|Till 1|200|A-200|Milk||5|-2|0",
                           "1|Shop|Bistro|Anna|Till 1|||||3|-3|0",       // PLU 999 is no product
                           "2|Shop\\Store room|Shop|SUPERVISOR|Till 2|500|A-500|Water|Mill|4|-1|0"}));
    // DocDate is made of the header's two fields Date and ActionTime, while the ID below is the
    // line's own: transfer 1 took 1 to 3, so the Water line is 4.
    EXPECT_EQ(form.ReportList().Items(3)->DocDate, QDateTime(QDate(2026, 3, 10), QTime(14, 35)));
    EXPECT_EQ(form.ReportList().Items(3)->ID(), 4);
    // The grid answers the day alone, so grouping on the date groups by day.
    EXPECT_EQ(model.data(model.index(3, 1), Qt::EditRole).toDate(), QDate(2026, 3, 10));

    // A range includes its until date; open transfers and transfers without lines add nothing.
    ASSERT_TRUE(form.CreateReport(QDate(2026, 3, 10), QDate(2026, 3, 3)));
    // This form is given the later date first, unlike the orders report below. Between 03-03 and
    // 03-10 transfer 1 of 03-02 falls outside, and of the two transfers on 03-10 the open one is
    // left out, which leaves the single line of transfer 2.
    EXPECT_EQ(form.ReportList().Count(), 1);
    EXPECT_EQ(form.ReportList().Items(0)->DocID, 2);
    EXPECT_FALSE(form.CreateReport(QDate(2026, 3, 11), QDate(2026, 3, 11)));
    EXPECT_FALSE(form.CreateReport(QDate(2026, 2, 28), QDate(2026, 2, 1)));

    // A regional operations manager sees only his stations' transfers.
    Setup.StationShown = [](int station) { return station == 2; };
    TTransReportForm manager(Setup);
    ASSERT_TRUE(manager.CreateReport(QDate(), QDate()));
    EXPECT_EQ(manager.ReportList().Count(), 1);
    EXPECT_EQ(manager.ReportList().Items(0)->DocID, 2);
}

TEST_F(StockReportsFixture, ReportsExportAndPrintAsTheGridShowsThem)
{
    TTransReportForm transfers(Setup);
    ASSERT_TRUE(transfers.CreateReport(QDate(), QDate()));
    TOrdersReportForm orders(Setup);
    ASSERT_TRUE(orders.CreateReport(QDate(), QDate()));
    // Sheet holds pieces of CSV text, commas included, so they also fix the order of the columns
    // and the empty cells: Milk has no brand, and 6, 8 and -2 are ordered, delivered and still to
    // come. Printed holds pieces of the PDF's text.
    const struct {
        const char *Name;
        std::function<void(const QString &)> Export;
        std::function<void(TReport &)> Print;
        QStringList Sheet, Printed;
    } reports[] = {
        {"transfers", [&](const QString &f) { transfers.ExportTo(f); }, [&](TReport &r) { transfers.BuildPrint(r); },
         {"Shop\\Store room", "SUPERVISOR", "Water,Mill,,,,4"}, {"TRANSFERS", "Shop\\Store room", "Water", "Printed at"}},
        {"orders", [&](const QString &f) { orders.ExportTo(f); }, [&](TReport &r) { orders.BuildPrint(r); },
         {"Fresh Fields,Anna", "Milk long,,,,,6,8,-2,Ref 10"}, {"ORDERS", "Fresh Fields", "Cola long", "Page 1 from 1"}},
    };
    for (const auto &report : reports) {
        SCOPED_TRACE(report.Name);
        const QString xlsx = Inst.Dir.filePath(QString::fromLatin1(report.Name) + QStringLiteral(".xlsx"));
        report.Export(xlsx);
        // LibreOffice reads the sheet back.
        QProcess office;
        office.setWorkingDirectory(Inst.Dir.path());
        // A profile folder of its own keeps this run apart from a soffice that is already open and
        // from the user's settings. The CSV takes its base name from the xlsx file, which is how
        // it is found below.
        office.start(QStringLiteral("soffice"), {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + Inst.Dir.filePath(QStringLiteral("lo")),
                                                  QStringLiteral("--convert-to"), QStringLiteral("csv"), QStringLiteral("--outdir"), Inst.Dir.path(), xlsx});
        ASSERT_TRUE(office.waitForFinished(120000));
        QFile csv(Inst.Dir.filePath(QString::fromLatin1(report.Name) + QStringLiteral(".csv")));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAllStandardError().constData();
        const QString sheet = QString::fromUtf8(csv.readAll());
        for (const QString &want : report.Sheet)
            EXPECT_TRUE(sheet.contains(want)) << qPrintable(want) << "\n" << qPrintable(sheet);

        TReport print;
        report.Print(print);
        const QString pdf = Inst.Dir.filePath(QString::fromLatin1(report.Name) + QStringLiteral(".pdf"));
        print.ExportPdf(pdf);
        const QString text = StockReportPdfText(pdf);
        for (const QString &want : report.Printed)
            EXPECT_TRUE(text.contains(want)) << qPrintable(want) << "\n" << qPrintable(text);
    }
}

// ---- the orders report

TEST_F(StockReportsFixture, OrdersReportListsPlacedOrdersOrThoseOfARange)
{
    TOrdersReportForm form(Setup);
    ASSERT_TRUE(form.CreateReport(QDate(), QDate()));
    const QAbstractItemModel &model = *form.Grid()->SourceModel();
    // Order, number, supplier, purchaser, back order, PLU, article, product, brand, ordered, delivered, for delivery, reference.
    EXPECT_EQ(Rows(model, {0, 1, 3, 4, 6, 7, 8, 9, 10, 14, 15, 16, 17}),
              (QStringList{"10|ORD10|Fresh Fields|Anna|2|100|A-100|Cola long|Fizz|24|12|12|Ref 10",
                           "10|ORD10|Fresh Fields|Anna|2|200|A-200|Milk long||6|8|-2|Ref 10"}));

    // A range takes every state but open, both ends included; an unknown supplier shows its ID,
    // an unknown product its number alone.
    ASSERT_TRUE(form.CreateReport(QDate(2026, 3, 5), QDate(2026, 3, 9)));
    const QAbstractItemModel &range = *form.Grid()->SourceModel();
    // Orders 11 and 13 lie exactly on the two ends of the range; 12 is on the first day too but is
    // open. The purchaser is empty because their CHANGEBY is 0, and PLU 777 still counts 2 ordered
    // and 0 delivered as 2 for delivery.
    EXPECT_EQ(Rows(range, {0, 3, 4, 6, 7, 9, 16}),
              (QStringList{"11|9||0|500|Water long|0", "11|9||0|777||2", "13|Northbank||0|300|Flour long|5"}));
    EXPECT_EQ(range.data(range.index(0, 2), Qt::EditRole).toDate(), QDate(2026, 3, 5));
    EXPECT_EQ(range.data(range.index(0, 5), Qt::EditRole).toDate(), QDate(2026, 3, 7));

    // Nothing found: no report (the caller beeps).
    EXPECT_FALSE(form.CreateReport(QDate(2026, 3, 6), QDate(2026, 3, 8)));
    EXPECT_FALSE(form.CreateReport(QDate(2026, 4, 1), QDate(2026, 4, 30)));

    // A regional operations manager sees only his stations' orders.
    Setup.StationShown = [](int station) { return station == 2; };
    TOrdersReportForm manager(Setup);
    ASSERT_TRUE(manager.CreateReport(QDate(2026, 3, 1), QDate(2026, 3, 31)));
    // March holds orders 10, 11 and 13 that are not open, and only 11 is of station 2. Without
    // dates the sole candidate is the placed order 10 of station 1, so the last call finds
    // nothing.
    ASSERT_EQ(manager.OrderList().size(), 1u);
    EXPECT_EQ(manager.OrderList()[0]->ID, 11);
    EXPECT_FALSE(manager.CreateReport(QDate(), QDate()));
}

// ---- the transport document

TEST_F(StockReportsFixture, TransportDocumentPublishesTheTransferAndRendersItsTemplate)
{
    const TestSupport::TProgramDateForm dateForm("yyyy-mm-dd", u'-');
    // The transfer decides the template: 2 is the stock load and gets StockLoad.fr3. Its time is
    // printed along with the date, which the other two do not show. The location names come
    // without their parents here, unlike in the transfer report.
    const struct {
        int ID;
        const char *Template;
        QStringList Variables;   // DateTime, StockFrom, StockTo, User, FromAddress, ToAddress
        QStringList Names;
        QStringList Printed;
    } cases[] = {
        {1, "TransportDoc.fr3", {"2026-03-02", "Shop", "Bistro", "Anna", "", "Market 9"}, {"Cola", "Milk", "PLU_999"},
         {"Transport document", "Date: 2026-03-02", "Bistro", "Market 9", "Made by: Anna", "PLU_999"}},
        {2, "StockLoad.fr3", {"2026-03-10 14:35", "Store room", "Shop", "SUPERVISOR", "Quay 1", ""}, {"Water"},
         {"Stock load", "2026-03-10 14:35", "From: Store room", "Quay 1", "Loaded by: SUPERVISOR", "Water"}},
        {4, "TransportDoc.fr3", {"2026-03-11", "Shop", "Bistro", "Anna", "", "Market 9"}, {}, {"Transport document", "Made by: Anna"}},
    };
    // One object serves all the cases, so Execute must replace the lines and variables of the
    // transfer before; transfer 4, which has no lines and follows the Water line of transfer 2,
    // shows that.
    TDataPrintTransportDoc doc(Setup);
    ASSERT_FALSE(doc.HasErrors()) << qPrintable(doc.ErrorText());
    EXPECT_TRUE(doc.UseLongName());
    EXPECT_TRUE(doc.UseStockAddress());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ID);
        ASSERT_TRUE(doc.Execute(c.ID)) << qPrintable(doc.ErrorText());
        EXPECT_EQ(doc.TemplateName(), c.Template);
        // The order must match Variables in the cases. The lower-case "stockfrom" checks that a
        // variable is found whatever the case of its name.
        const char *names[] = {"DateTime", "stockfrom", "StockTo", "User", "FromAddress", "ToAddress"};
        for (int i = 0; i < 6; ++i) {
            QVariant value;
            ASSERT_TRUE(doc.Variable(QString::fromLatin1(names[i]), value));
            EXPECT_EQ(value.toString(), c.Variables[i]) << names[i];
        }
        QStringList printedNames;
        for (const TTransportDocLine &line : doc.Lines())
            printedNames << line.prName;
        EXPECT_EQ(printedNames, c.Names);
        TReport report;
        ASSERT_TRUE(doc.OpenReport(report)) << qPrintable(Boxes.join(u'\n'));
        const QString pdf = Inst.Dir.filePath(QStringLiteral("transport%1.pdf").arg(c.ID));
        report.ExportPdf(pdf);
        const QString text = StockReportPdfText(pdf);
        for (const QString &want : c.Printed)
            EXPECT_TRUE(text.contains(want)) << qPrintable(want) << "\n" << qPrintable(text);
    }
    // The unknown product's line: an empty article, its quantity kept.
    ASSERT_TRUE(doc.Execute(1));
    const TTransportDocLine &unknown = doc.Lines()[2];
    EXPECT_EQ(unknown.PLU, 999);
    EXPECT_EQ(unknown.ArticleName, "");
    EXPECT_EQ(unknown.QTY, 3);
    EXPECT_EQ(doc.Lines()[0].ArticleName, "A-100");
    EXPECT_EQ(doc.Lines()[0].prName, "Cola");   // PRODUCT.DBF's long name
    EXPECT_TRUE(doc.Lines()[0].Filled);
    EXPECT_EQ(doc.Lines()[1].Diff, -2);
    QVariant other;
    EXPECT_FALSE(doc.Variable(QStringLiteral("Supplier"), other));

    // An unknown transfer and a missing template are told; nothing is printed.
    doc.printTransfer(55, false);
    // Execute still finds the template in place; the file is deleted after it, and the failure has
    // to come from OpenReport.
    ASSERT_TRUE(doc.Execute(2));
    QFile::remove(QDir(Setup.FormsPath).filePath(QStringLiteral("StockLoad.fr3")));
    TReport missing;
    EXPECT_FALSE(doc.OpenReport(missing));
    // Boxes must hold exactly these two texts, which also shows that none of the documents above
    // raised a box.
    EXPECT_EQ(Boxes, (QStringList{"Document 55 not found", "Cannot load " + QDir(Setup.FormsPath).filePath(QStringLiteral("StockLoad.fr3"))}));
}

TEST_F(StockReportsFixture, TransportDocumentWithoutStockAddresses)
{
    const QString stocks = QDir(Inst.Stock).filePath(QStringLiteral("Stocks.DB"));
    QFile::remove(stocks);
    {
        // This table has neither Parent nor Address, but the names are appended in the fixture's
        // order, so IDs 1 to 3 still fit the FromID and ToID of the transfers. It closes with the
        // block, before the document opens it.
        TTable table;
        table.SetDatabaseName(Inst.Stock);
        table.SetTableName(QStringLiteral("Stocks.DB"));
        table.FieldDefs().Add(QStringLiteral("ID"), ftAutoInc);
        table.FieldDefs().Add(QStringLiteral("Name"), ftString, 32);
        table.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary);
        table.CreateTable();
        table.Open();
        for (const char *name : {"Shop", "Store room", "Bistro"}) {
            table.Append();
            table.FieldByName(QStringLiteral("Name")).SetAsString(QString::fromLatin1(name));
            table.Post();
        }
    }
    TDataPrintTransportDoc doc(Setup);
    ASSERT_FALSE(doc.HasErrors()) << qPrintable(doc.ErrorText());
    EXPECT_FALSE(doc.UseStockAddress());
    ASSERT_TRUE(doc.Execute(2));
    for (const char *name : {"FromAddress", "ToAddress"}) {
        QVariant value;
        ASSERT_TRUE(doc.Variable(QString::fromLatin1(name), value));
        EXPECT_EQ(value.toString(), "") << name;
    }
    QVariant from;
    doc.Variable(QStringLiteral("StockFrom"), from);
    EXPECT_EQ(from.toString(), "Store room");
}

// ---- bad tables

TEST_F(StockReportsFixture, BadTablesEndEachReportNamingTheTableAndWriteNothing)
{
    const auto damage = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(8);
        file.write("\xff\xff\xff\xff", 4);   // header and record lengths that do not fit the file
    };
    const QString orders = QDir(Inst.Stock).filePath(QStringLiteral("rtOrders.DBF"));
    const QString orderLines = QDir(Inst.Stock).filePath(QStringLiteral("rtOrdDetls.DBF"));
    const QString products = QDir(Inst.Data).filePath(QStringLiteral("PRODUCT.DBF"));
    // Error is the fixed start of the message, ending with the table's name; the text after it is
    // not compared. Some cases take PRODUCT.DBF from the data folder, so the restore below has to
    // cover both folders.
    const struct {
        const char *Case;
        const char *Report;   // "orders", "transfers" or "transport"
        std::function<void()> Spoil;
        const char *Error;    // empty: the report reads as stored
    } cases[] = {
        {"damaged order headers", "orders", [&] { damage(orders); }, "Can not create the orders report. Reason: rtOrders.DBF: "},
        {"order lines of another type", "orders", [&] { ASSERT_TRUE(RetypeField(orderLines, "ITEMSQTY", 'D')); },
         "Can not create the orders report. Reason: rtOrdDetls.DBF: "},
        {"products of another type", "transport", [&] { ASSERT_TRUE(RetypeField(products, "C_RECEPT", 'N')); },
         "Can not print the transport document. Reason: PRODUCT.DBF: "},
        {"missing transfer lines", "transfers", [&] { QFile::remove(QDir(Inst.Stock).filePath(QStringLiteral("TransDtl.DB"))); },
         "Can not create the transfer report. Reason: TransDtl.DB: "},
        {"missing transfer lines", "transport", [&] { QFile::remove(QDir(Inst.Stock).filePath(QStringLiteral("TransDtl.DB"))); },
         "Can not print the transport document. Reason: TransDtl.DB: "},
        // A row another program holds keeps no reader out.
        {"order row locked by a till", "orders", [] {}, ""},
        {"product row locked by a till", "transport", [] {}, ""},
    };
    // Each case starts from the fixture's files.
    QHash<QString, QByteArray> original;
    for (const QString &folder : {Inst.Stock, Inst.Data})
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            QFile file(QDir(folder).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                original.insert(file.fileName(), file.readAll());
        }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        // Writes the files back in place; one that a case has deleted, such as TransDtl.DB, is
        // created again by opening it for writing. A file that a case adds would stay.
        for (auto file = original.cbegin(); file != original.cend(); ++file) {
            QFile restore(file.key());
            ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
            restore.write(file.value());
        }
        c.Spoil();
        // Lives until the end of this round, so the row is free again before the next case.
        std::unique_ptr<TTillRecordLock> lock;
        // The name of the case is used as a switch: the word "locked" in it sets the lock, so
        // renaming a case can change what it tests.
        if (QString::fromLatin1(c.Case).contains("locked")) {
            lock = std::make_unique<TTillRecordLock>(QString::fromLatin1(c.Report) == "orders" ? orders : products, 1);
            ASSERT_TRUE(lock->Held);
        }
        // Taken after the damage, so it is the spoiled files that must stay unchanged. PRODUCT.DBF
        // lies in the data folder and is not part of the comparison.
        const QByteArray before = StockBytes();
        QString error;
        const QString report = QString::fromLatin1(c.Report);
        // Errors come by two ways: the report forms throw, while the document keeps its error
        // text. Both end in the same variable, so one check serves all the cases.
        try {
            if (report == "orders") {
                TOrdersReportForm form(Setup);
                EXPECT_TRUE(form.CreateReport(QDate(), QDate()));
            } else if (report == "transfers") {
                TTransReportForm form(Setup);
                form.CreateReport(QDate(), QDate());
            } else {
                TDataPrintTransportDoc doc(Setup);
                if (doc.HasErrors() || !doc.Execute(1))
                    error = doc.ErrorText();
            }
        } catch (const Exception &e) {
            error = e.Message();
        }
        if (*c.Error)
            EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.Error))) << qPrintable(error);
        else
            EXPECT_EQ(error, "");
        EXPECT_EQ(StockBytes(), before);
    }
}

} // namespace
