/*
 * Runs the stock checking page and its report over real table files in a temporary folder, so a
 * command is judged both by the rows shown and by what the files hold afterwards. The base fixture
 * writes locations, header rows and detail tables, then hooks the message boxes: confirmations are
 * answered yes, other texts are collected. Page tests open the page, focus a count, run a command
 * and read the tables again through new handles. The report fixture builds on the same folder,
 * adding products and count lines, and feeds both to the report form. Table contents have to be in
 * place before the page or the report reads them; a change made after the page is open plays
 * another station.
 */
#include "core/MessageBoxes.h"
#include "core/TallricForm.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "purchasing/stock/StockCheck.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "purchasing/stock/StockCheckingReport.h"
#include "purchasing/stock/StockCheckingView.h"
#include "purchasing/stock/StockCount.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/tests/OrderFixture.h"
#include "purchasing/tests/StockCountFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QBrush>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Locations 1 Shop, 2 Cellar (in the shop) and 3 Bar, whose parent 9 is gone; four counts:
//   1 "Shop month end"  Shop    2026-03-01 accepted by Kim 2026-03-02 18:20:00
//   2 "Cellar weekly"   Cellar  2026-03-05 open
//   3 "Bar old"         Bar     2026-02-01 closed, its accept time unreadable
//   4 "Cellar no table" Cellar  2026-03-06 open, without its detail table
class StockCheckingViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rows in Stocks.DB are given no ID here: they are numbered 1, 2, 3 in the order they
        // are appended. Cellar's parent 1 and the location numbers passed to Count rely on that
        // order.
        Stock = Dir.path() + QStringLiteral("/stock/");
        QDir().mkpath(Stock);
        CreateStocksTable(Stock);
        {
            // The block closes this handle before the page or a test opens the locations.
            auto stocks = DbTest::OpenTable(Stock, QStringLiteral("Stocks.DB"));
            // The first element spells out std::pair because it fixes the list's element type; the
            // plain braces after it are converted to that type.
            for (const auto &[name, parent] : {std::pair{"Shop", 0}, {"Cellar", 1}, {"Bar", 9}}) {
                stocks->Append();
                stocks->FieldByName(QStringLiteral("Name")).SetAsString(QString::fromLatin1(name));
                stocks->FieldByName(QStringLiteral("Parent")).SetAsInteger(parent);
                stocks->Post();
            }
        }
        StockCountTesting::CreateHeaderTable(Stock);
        // The fifth argument is STATE: 0 open, 1 accepted, 2 closed. The tests below compare
        // against these numbers directly.
        Count(1, "Shop month end", 1, QDate(2026, 3, 1), 1, "Kim", QDate(2026, 3, 2), "18:20:00");
        Count(2, "Cellar weekly", 2, QDate(2026, 3, 5), 0);
        Count(3, "Bar old", 3, QDate(2026, 2, 1), 2, "Kim", QDate(2026, 2, 2), "bad");
        Count(4, "Cellar no table", 2, QDate(2026, 3, 6), 0, "", QDate(), "", false);
        // The hook answers a confirmation with yes and does not record it, so Boxes holds just
        // messages and errors. Tests that expect Boxes to be empty after a confirmed command
        // depend on this.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int) {
            if (kind == MessageBoxes::bkConfirm)
                return MessageBoxes::YesButton;
            Boxes << text;
            return MessageBoxes::OkButton;
        });
    }
    // The hook is global and captures this fixture, so it is taken off before the fixture is
    // destroyed; a later box would otherwise call into a dead object.
    void TearDown() override { MessageBoxes::SetHook({}); }

    // Appends one header row and, unless withTable is false, creates the empty detail table named
    // after the ID. An invalid acceptDate leaves ACCEPTDATE unset, while ACCEPTTIME is written as
    // given, so text that is no time can be stored.
    void Count(int id, const char *name, int location, QDate date, int state, const char *by = "", QDate acceptDate = {},
               const char *acceptTime = "", bool withTable = true)
    {
        auto table = DbTest::OpenTable(Stock, StockCount::HeaderTableName());
        table->Append();
        table->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        table->FieldByName(QStringLiteral("NAME")).SetAsString(QString::fromLatin1(name));
        table->FieldByName(QStringLiteral("STOCKID")).SetAsInteger(location);
        table->FieldByName(QStringLiteral("CKDATE")).SetValue(date);
        table->FieldByName(QStringLiteral("STATE")).SetAsInteger(state);
        table->FieldByName(QStringLiteral("ACCEPTBY")).SetAsString(QString::fromLatin1(by));
        if (acceptDate.isValid())
            table->FieldByName(QStringLiteral("ACCEPTDATE")).SetValue(acceptDate);
        table->FieldByName(QStringLiteral("ACCEPTTIME")).SetAsString(QString::fromLatin1(acceptTime));
        table->Post();
        if (withTable)
            StockCheck::CreateCountTable(Stock, StockCount::DetailTableName(id));
    }

    // Builds the page by explicit calls: form name, AfterConstruction, then OpenView, after which
    // the rows are expected. Tables that are to look different at opening must be changed before
    // this call.
    std::unique_ptr<TStockCheckingView> OpenPage()
    {
        auto page = std::make_unique<TStockCheckingView>(nullptr, Stock);
        page->SetFormName(QStringLiteral("TStockCheckingView"));
        page->AfterConstruction();
        page->OpenView();
        return page;
    }

    // The IDs of the rows shown, in the grid's order.
    static QList<int> Shown(const TStockCheckingView &page)
    {
        QList<int> ids;
        for (int row = 0; row < page.Rows().rowCount(); ++row)
            ids << page.Rows().index(row, TStockCheckingRow::scID).data(Qt::EditRole).toInt();
        // Sorted ascending, so the lists in the tests say which counts are shown and nothing about
        // their order on screen.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    QString Detail(int id) const { return QDir(Stock).filePath(StockCount::DetailTableName(id)); }

    // STATE of the header row of count `id`; -1 when the row is gone.
    int StoredState(int id) const
    {
        // Reads through a new handle, so the answer is what the file holds and not what the page
        // still remembers.
        auto table = DbTest::OpenTable(Stock, StockCount::HeaderTableName());
        return table->Locate(QStringLiteral("ID"), {id}) ? table->FieldByName(QStringLiteral("STATE")).AsInteger() : -1;
    }

    // Removes the folder and everything in it when the fixture is destroyed.
    QTemporaryDir Dir;
    QString Stock;
    // Texts of the boxes that were not confirmations, in the order they came.
    QStringList Boxes;
};

TEST_F(StockCheckingViewFixture, ShowsOpenAndAcceptedCountsWithTheirLocationPaths)
{
    auto page = OpenPage();
    // Count 3 is closed and therefore left out; count 4 is listed although its detail table does
    // not exist.
    EXPECT_EQ(Shown(*page), (QList<int>{1, 2, 4}));
    // Reading a value moves the page's focus to that count as a side effect, which the colour
    // check further down makes use of.
    const auto value = [&page](int id, int tag) {
        page->FocusDocument(id);
        return page->Focused()->GetValue(tag);
    };
    EXPECT_EQ(value(2, TStockCheckingRow::scStock).toString(), QStringLiteral("Shop\\Cellar"));
    EXPECT_EQ(value(1, TStockCheckingRow::scAcceptStamp).toDateTime(), QDateTime(QDate(2026, 3, 2), QTime(18, 20)));
    EXPECT_TRUE(value(1, TStockCheckingRow::scAccepted).toBool());
    EXPECT_FALSE(value(2, TStockCheckingRow::scAccepted).toBool());
    EXPECT_TRUE(value(2, TStockCheckingRow::scAcceptStamp).isNull());

    // "Show closed checkings" brings the closed count back, drawn maroon; its location's parent
    // is gone, so its path starts at the location itself, and its unreadable time counts as 0.
    page->FrameRetailStockDocGeneralFilter1->ckbShowClosedDocuments->setChecked(true);
    // Polls for up to three seconds instead of checking at once, so the test does not need the
    // rows to be reloaded inside setChecked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(*page).size() == 4; }, 3000));
    EXPECT_EQ(value(3, TStockCheckingRow::scStock).toString(), QStringLiteral("Bar"));
    EXPECT_EQ(value(3, TStockCheckingRow::scAcceptStamp).toDateTime(), QDateTime(QDate(2026, 2, 2), QTime(0, 0)));
    // The last call of value left count 3 focused, so the current index is the closed row.
    const QModelIndex closed = page->Grid()->currentIndex();
    EXPECT_EQ(closed.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(128, 0, 0));
    page->FocusDocument(1);
    // A count that is not closed supplies no colour of its own, and the view's default applies.
    EXPECT_FALSE(page->Grid()->currentIndex().data(Qt::ForegroundRole).isValid());
}

TEST_F(StockCheckingViewFixture, CommandsFollowTheFocusedCount)
{
    auto page = OpenPage();
    // An accepted count can be opened but not erased, an open one allows both, and without a
    // focused row neither is possible. Adding and previewing need no row and stay enabled in each
    // case.
    const struct {
        int Focus;   // 0: no row focused
        bool Change, Erase;
    } cases[] = {{1, true, false}, {2, true, true}, {4, true, true}, {0, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Focus);
        // 0 is no count's ID here; clearing the current index produces the state without a focused
        // row.
        if (c.Focus)
            page->FocusDocument(c.Focus);
        else
            page->Grid()->selectionModel()->clearCurrentIndex();
        EXPECT_TRUE(page->CommandEnable(CMD_ADD));
        EXPECT_TRUE(page->CommandEnable(CMD_PREVIEW));
        EXPECT_EQ(page->CommandEnable(CMD_CHANGE), c.Change);
        EXPECT_EQ(page->CommandEnable(CMD_ERASE), c.Erase);
        EXPECT_FALSE(page->CommandEnable(CMD_PRINT));
        EXPECT_FALSE(page->CommandEnable(CMD_SEEK));
    }

    // A double click opens the count; Erase on an accepted one does nothing.
    QList<int> opened;
    // The handler takes the place of the entry dialog: it notes which count was asked for and
    // returns false, so nothing is edited.
    page->OnEditCount = [&opened](int id) { opened << id; return false; };
    page->FocusDocument(1);
    // The signal is emitted directly, so the result does not depend on mouse timing or on where
    // the row is drawn.
    emit page->Grid()->doubleClicked(page->Grid()->currentIndex());
    EXPECT_EQ(opened, QList<int>{1});
    // Called directly and not through the command, so it shows that the deletion itself leaves an
    // accepted count alone, beyond the command being disabled for it.
    page->Delete();
    EXPECT_EQ(StoredState(1), 1);
    EXPECT_TRUE(QFile::exists(Detail(1)));

    // Preview asks the range and runs the report over it.
    QList<QDate> ranges;
    // The handler fills both dates by reference and returns true to go ahead. The report handler
    // must then receive exactly these two dates, in this order.
    page->OnAskDateRange = [](QDate &from, QDate &until) { from = QDate(2026, 3, 1); until = QDate(2026, 3, 31); return true; };
    page->OnShowReport = [&ranges](QDate from, QDate until) { ranges << from << until; };
    page->ExecuteCommand(CMD_PREVIEW);
    EXPECT_EQ(ranges, (QList<QDate>{QDate(2026, 3, 1), QDate(2026, 3, 31)}));
}

TEST_F(StockCheckingViewFixture, AddingOpensTheNewCountAndCancellingKeepsIt)
{
    auto page = OpenPage();
    QList<int> opened;
    // Does what a creation dialog would: it writes the header row and the detail table, then
    // returns the new ID. The page has to read the tables again to be able to focus row 5.
    page->OnAddCount = [this] {
        Count(5, "New count", 1, QDate(2026, 3, 20), 0);
        return 5;
    };
    page->OnEditCount = [&opened](int id) { opened << id; return false; };
    page->ExecuteCommand(CMD_ADD);
    EXPECT_EQ(opened, QList<int>{5});
    // An assertion, because the next line dereferences the focused row.
    ASSERT_NE(page->Focused(), nullptr);
    EXPECT_EQ(page->Focused()->ID(), 5);
    EXPECT_EQ(Shown(*page), (QList<int>{1, 2, 4, 5}));
    EXPECT_TRUE(QFile::exists(Detail(5)));

    // A dialog that gives no count opens nothing.
    page->OnAddCount = [] { return 0; };
    // An ID of 0 means that no count was made, so the list of opened counts keeps its single
    // entry.
    page->ExecuteCommand(CMD_ADD);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(StockCheckingViewFixture, GridMenuOnlyOnAcceptedCountsAndClosesThem)
{
    auto page = OpenPage();
    // The menu is asked for at a position inside the grid, taken from the rectangle of the current
    // cell, so the page is shown first to have a layout.
    page->show();
    const auto menuAt = [&page](int id) {
        page->FocusDocument(id);
        return page->ShowGridMenu(page->Grid()->visualRect(page->Grid()->currentIndex()).center());
    };
    EXPECT_FALSE(menuAt(2));
    EXPECT_FALSE(menuAt(4));
    ASSERT_TRUE(menuAt(1));
    // The menu really pops up; it is hidden and its action triggered directly, so no popup stays
    // open.
    page->GridMenu()->hide();
    ASSERT_EQ(page->GridMenu()->actions().size(), 1);
    // The hook agrees to any confirmation, so the count goes from state 1 to 2. Closed counts are
    // filtered out by default, which leaves 2 and 4 on the page.
    page->GridMenu()->actions()[0]->trigger();
    EXPECT_EQ(StoredState(1), 2);
    EXPECT_EQ(Shown(*page), (QList<int>{2, 4}));
    EXPECT_TRUE(Boxes.isEmpty()) << qPrintable(Boxes.join('\n'));
}

TEST_F(StockCheckingViewFixture, DeletingAnOpenCount)
{
    // Error is the beginning of the expected message, or null where no message may appear. Count 4
    // covers the header row whose detail table is already missing.
    const struct {
        const char *Case;
        int ID;
        bool HoldTable;   // another program has the detail table open
        bool LockHeader;  // another program holds the header row
        bool Deleted;
        const char *Error;
    } cases[] = {
        {"with its table", 2, false, false, true, nullptr},
        {"its table missing", 4, false, false, true, nullptr},
        {"its table in use", 2, true, false, false, "Can not delete record.\nStkChk_2.DBF: "},
        {"its header row locked", 2, false, true, false, "Can not delete the stock count. Reason: rtStockCheck.DBF: "},
    };
    // The first case deletes count 2 for good, so the files are kept as bytes and written back
    // before each case. The only detail table saved is that of count 2, as count 4 has none.
    QHash<QString, QByteArray> original;
    for (const QString &path : {QDir(Stock).filePath(StockCount::HeaderTableName()), Detail(2)}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        original.insert(path, file.readAll());
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        for (auto file = original.cbegin(); file != original.cend(); ++file) {
            // Destroyed at the end of each round of this inner loop, so the bytes are on disk
            // before the page opens the tables.
            QFile restore(file.key());
            ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
            restore.write(file.value());
        }
        Boxes.clear();
        auto page = OpenPage();
        // Holder and lock are taken after the page has read its rows, so what they disturb is the
        // deletion and not the opening. Both are released at the end of the case, before the next
        // one writes the files back.
        std::unique_ptr<TTable> holder;
        if (c.HoldTable)
            holder = DbTest::OpenTable(Stock, StockCount::DetailTableName(c.ID));
        std::unique_ptr<OrderTesting::TTillRecordLock> lock;
        if (c.LockHeader) {
            // The 2 is a record number. It matches the ID because the fixture appends the counts
            // in the order 1 to 4.
            lock = std::make_unique<OrderTesting::TTillRecordLock>(QDir(Stock).filePath(StockCount::HeaderTableName()), 2);
            ASSERT_TRUE(lock->Held);
        }
        page->FocusDocument(c.ID);
        page->ExecuteCommand(CMD_ERASE);
        // -1 says that the header row is gone; a refused deletion must leave it at 0, still open.
        EXPECT_EQ(StoredState(c.ID), c.Deleted ? -1 : 0);
        EXPECT_EQ(Shown(*page).contains(c.ID), !c.Deleted);
        if (c.ID == 2) {
            EXPECT_EQ(QFile::exists(Detail(2)), !c.Deleted);
        }
        if (c.Error) {
            ASSERT_EQ(Boxes.size(), 1);
            // Just the start is compared, up to the table's name; the reason after it is not part
            // of the expectation.
            EXPECT_TRUE(Boxes[0].startsWith(QString::fromLatin1(c.Error))) << qPrintable(Boxes[0]);
        } else {
            EXPECT_TRUE(Boxes.isEmpty()) << qPrintable(Boxes.join('\n'));
        }
        // The accepted count beside it must come through each case unchanged.
        EXPECT_EQ(StoredState(1), 1);
    }
}

// Erase and Close take the count as the page showed it: one moved on at another station meanwhile
// is refused with the reason and stays as it is; the page then shows the counts as they are.
TEST_F(StockCheckingViewFixture, CommandsOnACountChangedElsewhereAreRefusedWithTheReason)
{
    auto page = OpenPage();
    page->show();
    // Writes the header behind the page's back while its rows are already loaded. A failing
    // assertion leaves just this lambda, so the steps after the call still run.
    const auto setState = [this](int id, int state) {
        auto table = DbTest::OpenTable(Stock, StockCount::HeaderTableName());
        ASSERT_TRUE(table->Locate(QStringLiteral("ID"), {id}));
        table->Edit();
        table->FieldByName(QStringLiteral("STATE")).SetAsInteger(state);
        table->Post();
    };
    setState(2, 1);   // accepted elsewhere
    page->FocusDocument(2);
    // The page still takes count 2 for open, so the command goes ahead; the refusal comes from
    // comparing that with the stored state.
    page->ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(StoredState(2), 1);
    EXPECT_TRUE(QFile::exists(Detail(2)));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], QStringLiteral("Can not delete the stock count. Reason: rtStockCheck.DBF: the count has been accepted meanwhile"));
    // Count 2 remains in the list, now because it is accepted.
    EXPECT_EQ(Shown(*page), (QList<int>{1, 2, 4}));

    setState(1, 2);   // closed elsewhere
    page->FocusDocument(1);
    // The menu opens although the stored count is closed, since the page still shows it as
    // accepted.
    ASSERT_TRUE(page->ShowGridMenu(page->Grid()->visualRect(page->Grid()->currentIndex()).center()));
    page->GridMenu()->hide();
    page->GridMenu()->actions()[0]->trigger();
    EXPECT_EQ(StoredState(1), 2);
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_EQ(Boxes[1], QStringLiteral("Can not close the stock count. Reason: rtStockCheck.DBF: the count has been closed meanwhile"));
    // After the refusal the page has read the header again, and count 1 disappears as a closed
    // count.
    EXPECT_EQ(Shown(*page), (QList<int>{2, 4}));
}

TEST_F(StockCheckingViewFixture, BadHeaderTableIsNamedAndKeepsTheRows)
{
    const QString header = QDir(Stock).filePath(StockCount::HeaderTableName());
    // Spoil damages the header file and Run calls the stock count functions without a page, so the
    // error arrives as an exception and not as a box.
    const struct {
        const char *Case;
        std::function<void()> Spoil;
        std::function<void()> Run;
        const char *Error;
    } cases[] = {
        {"a field list that does not read", [&] {
             QFile file(header);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // In a dBASE header, bytes 8 to 11 hold the header length and the record length, two
             // bytes each. Both become 65535 here, far more than the file has.
             file.seek(8);
             file.write("\xff\xff\xff\xff", 4);
         }, [&] { StockCount::CloseCount(Stock, 1); }, "Can not close the stock count. Reason: rtStockCheck.DBF: "},
        {"a state of another type", [&] { ASSERT_TRUE(OrderTesting::RetypeField(header, "STATE", 'D')); },
         [&] { StockCount::DeleteCount(Stock, 2); }, "Can not delete the stock count. Reason: rtStockCheck.DBF: "},
        {"a row locked by a till", [] {}, [&] {
             // The lock lives inside Run, so it is released when the exception leaves the lambda
             // and does not reach the code after the loop.
             OrderTesting::TTillRecordLock lock(header, 1);
             ASSERT_TRUE(lock.Held);
             StockCount::CloseCount(Stock, 1);
         }, "Can not close the stock count. Reason: rtStockCheck.DBF: "},
    };
    QFile file(header);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        QFile restore(header);
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
        restore.write(original);
        restore.close();
        c.Spoil();
        // Read after the damage, so the later comparison asks whether the refused operation wrote
        // anything to the table as it was found.
        QFile spoilt(header);
        ASSERT_TRUE(spoilt.open(QIODevice::ReadOnly));
        const QByteArray before = spoilt.readAll();
        // Stays empty when Run throws nothing, and then the check of the message's start fails.
        QString error;
        try {
            c.Run();
        } catch (const Exception &e) {
            error = e.Message();
        }
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.Error))) << qPrintable(error);
        QFile after(header);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), before);
        EXPECT_TRUE(QFile::exists(Detail(2)));
    }

    // The page shows a table it can not read as its message, with no rows.
    ASSERT_TRUE(OrderTesting::RetypeField(header, "CKDATE", 'N'));
    auto page = OpenPage();
    EXPECT_EQ(page->Rows().rowCount(), 0);
    // Guards the call to last() on the next line, which needs a non-empty list.
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith("Can not read the stock counts. Reason: rtStockCheck.DBF: ")) << qPrintable(Boxes.last());
}

} // namespace

namespace {

// The report over the fixture's counts, with products 100 "Apple juice" (price 2.42) and 200 "Cola
// light" (price 3.00); count 1 (accepted, March) counts 100 at 8 against a technical stock of 10 at
// a cost of 1.50, and a PLU no product has; count 3 (closed, February) is of the older layout
// without the price fields and counts 200; the open count 2 counts 100 too.
class StockCheckingReportFixture : public StockCheckingViewFixture {
protected:
    void SetUp() override
    {
        // The base comes first: it creates the folder, the header rows and the detail tables that
        // the lines below go into.
        StockCheckingViewFixture::SetUp();
        for (const auto &[plu, name, price] : {std::tuple{100, "Apple juice", "2.42"}, {200, "Cola light", "3.00"}}) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(plu);
            product->LongName = QString::fromLatin1(name);
            product->Article = QStringLiteral("A%1").arg(plu);
            product->UnitPrice[0] = Money::Parse(QString::fromLatin1(price));
            Products.Add(std::move(product));
        }
        // The base made this table with the price fields; it is removed and created again without
        // them, which the last argument false asks for.
        QFile::remove(Detail(3));
        StockCheck::CreateCountTable(Stock, StockCount::DetailTableName(3), false);
        // The arguments after the PLU are technical stock, counted quantity, cost and cost amount:
        // 8 counted at 1.50 gives 12.00.
        Line(1, 100, 10, 8, "1.50", "12.00", true);
        Line(1, 999, 1, 1, "1.00", "1.00", true);
        Line(2, 100, 10, 9, "1.50", "13.50", true);
        Line(3, 200, 4, 5, "2.00", "10.00", true);
        // Holds pointers to the fixture's own product and group lists, so a report form must not
        // outlive the fixture.
        Folders = {Stock, Dir.path(), Dir.path(), &Products, &Groups};
    }

    // Appends one line to a count's detail table. STOCKQTY takes the technical stock as well, so
    // the two do not differ in these tests.
    void Line(int id, int plu, int tech, int qty, const char *cost, const char *costAmount, bool checked)
    {
        auto table = DbTest::OpenTable(Stock, StockCount::DetailTableName(id));
        table->Append();
        table->FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
        table->FieldByName(QStringLiteral("TECHSTOCK")).SetAsInteger(tech);
        table->FieldByName(QStringLiteral("STOCKQTY")).SetAsInteger(tech);
        table->FieldByName(QStringLiteral("COST")).SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(cost)).Raw());
        table->FieldByName(QStringLiteral("COSTAMOUNT")).SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(costAmount)).Raw());
        table->FieldByName(QStringLiteral("QTY")).SetAsInteger(qty);
        table->FieldByName(QStringLiteral("CHECKED")).SetAsBoolean(checked);
        // The older layout has no sale fields, so they are looked up before being written. The
        // values are the same for every line: 17.60 is 8 × 2.20, which suits the line of count 1.
        if (table->FindField(QStringLiteral("SALEPRICE"))) {
            table->FieldByName(QStringLiteral("SALEPRICE")).SetAsCurrencyRaw(Money::Parse(QStringLiteral("2.20")).Raw());
            table->FieldByName(QStringLiteral("SALEINCL")).SetAsCurrencyRaw(Money::Parse(QStringLiteral("17.60")).Raw());
        }
        table->Post();
    }

    // Per line: the PLU and the value of `tag`.
    static QList<std::pair<int, QVariant>> Column(TStockCheckingReportForm &form, int tag)
    {
        QList<std::pair<int, QVariant>> values;
        for (int i = 0; i < form.Lines().Count(); ++i) {
            const TqObject *line = form.Lines().Items(i);
            values << std::pair{line->GetValue(TStockCheckingReportLine::srPLU).toInt(), line->GetValue(tag)};
        }
        return values;
    }

    TProductsList Products;
    TGroupsList Groups;
    StockCount::TFolders Folders;
};

TEST_F(StockCheckingReportFixture, AcceptedAndClosedCountsOfTheRange)
{
    using L = TStockCheckingReportLine;
    // Null dates leave the range open. The March case starts on the day of count 1 and ends on the
    // day of count 2, which is still missing from the result because it is open.
    const struct {
        const char *Case;
        QDate From, Until;
        QList<int> PLUs;
    } cases[] = {
        {"all", {}, {}, {100, 200}},
        {"March, both days included", QDate(2026, 3, 1), QDate(2026, 3, 5), {100}},
        {"February", QDate(2026, 2, 1), QDate(2026, 2, 1), {200}},
        {"none in the range", QDate(2026, 4, 1), QDate(2026, 4, 30), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        TStockCheckingReportForm form(Folders);
        // CreateReport tells whether there is any line, so a range without counts gives false.
        EXPECT_EQ(form.CreateReport(c.From, c.Until), !c.PLUs.isEmpty());
        QList<int> plus;
        for (const auto &[plu, value] : Column(form, L::srPLU))
            plus << plu;
        // PLU 999 of count 1 belongs to no product and yields no line, so the whole report has
        // just two.
        EXPECT_EQ(plus, c.PLUs);
    }

    TStockCheckingReportForm form(Folders);
    ASSERT_TRUE(form.CreateReport({}, {}));
    const auto at = [&form](int line, int tag) { return form.Lines().Items(line)->GetValue(tag); };
    // Counted 8 against a technical stock of 10 at 1.50.
    EXPECT_EQ(at(0, L::srQtyDiff).toInt(), -2);
    // The quantity difference times the cost: -2 × 1.50 = -3.
    EXPECT_EQ(at(0, L::srCostDiff).value<Money>(), Money::Parse(QStringLiteral("-3")));
    // Taken from the count's table, where the product's own price is 2.42.
    EXPECT_EQ(at(0, L::srSalePrice).value<Money>(), Money::Parse(QStringLiteral("2.20")));
    EXPECT_EQ(at(0, L::srStockName).toString(), QStringLiteral("Shop"));
    EXPECT_EQ(at(0, L::srDescription).toString(), QStringLiteral("Apple juice"));
    // The older layout: no sale value, and the product's own price.
    EXPECT_TRUE(at(1, L::srSaleAmountIncl).value<Money>().IsZero());
    EXPECT_EQ(at(1, L::srSalePrice).value<Money>(), Money::Parse(QStringLiteral("3")));
    // Counted 5 against a technical stock of 4.
    EXPECT_EQ(at(1, L::srQtyDiff).toInt(), 1);
    // The running number of the line, not the count's ID, which is 3.
    EXPECT_EQ(at(1, L::srID).toInt(), 2);
}

TEST_F(StockCheckingReportFixture, BusyTablesLeftOutLongDescriptionsCut)
{
    Count(5, "A description of more than thirty-two characters", 1, QDate(2026, 3, 10), 1, "Kim", QDate(2026, 3, 10), "09:00:00");
    Line(5, 200, 1, 1, "2.00", "2.00", true);
    // Count 1's table is held open, so the report skips it without an error. The two lines left
    // are those of PLU 200 in counts 3 and 5.
    auto holder = DbTest::OpenTable(Stock, StockCount::DetailTableName(1));
    TStockCheckingReportForm form(Folders);
    ASSERT_TRUE(form.CreateReport({}, {}));
    QList<int> plus;
    for (int i = 0; i < form.Lines().Count(); ++i)
        plus << form.Lines().Items(i)->GetValue(TStockCheckingReportLine::srPLU).toInt();
    EXPECT_EQ(plus, (QList<int>{200, 200}));
    // The description is cut after 32 characters.
    EXPECT_EQ(form.Lines().Items(1)->GetValue(TStockCheckingReportLine::srDocDescr).toString(),
              QStringLiteral("A description of more than thirt"));

    // A count table that does not read ends the report naming it.
    holder.reset();
    ASSERT_TRUE(OrderTesting::RetypeField(Detail(1), "QTY", 'D'));
    QString error;
    try {
        TStockCheckingReportForm damaged(Folders);
        damaged.CreateReport({}, {});
    } catch (const Exception &e) {
        error = e.Message();
    }
    EXPECT_TRUE(error.contains(QStringLiteral("Reason: StkChk_1.DBF: "))) << qPrintable(error);
}

TEST_F(StockCheckingReportFixture, ExportedAndPrintedAsTheGridShowsIt)
{
    TStockCheckingReportForm form(Folders);
    ASSERT_TRUE(form.CreateReport({}, {}));
    const QString xlsx = Dir.filePath(QStringLiteral("checking.xlsx"));
    form.ExportTo(xlsx);
    QProcess office;
    office.setWorkingDirectory(Dir.path());
    // LibreOffice turns the workbook into CSV so that an independent program judges the file. Its
    // user profile is placed in the temporary folder, which keeps it apart from the user's
    // settings and from an instance already running.
    office.start(QStringLiteral("soffice"), {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + Dir.filePath(QStringLiteral("lo")),
                                              QStringLiteral("--convert-to"), QStringLiteral("csv"), QStringLiteral("--outdir"), Dir.path(), xlsx});
    ASSERT_TRUE(office.waitForFinished(120000));
    QFile csv(Dir.filePath(QStringLiteral("checking.csv")));
    // The converter names its result after the workbook. If the file is missing, its error output
    // goes into the failure message.
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAllStandardError().constData();
    const QString sheet = QString::fromUtf8(csv.readAll());
    // The selectors without a caption and the running number are not shown; a zero value is empty.
    for (const char *want : {"Stock,Doc. description,Date,PLU,Article,Description,Group,Brand,Department,Category,Variety,Qty,",
                             "Diff. qty,Diff. cost", "Shop,Shop month end", "Apple juice", ",8,", ",-2,-3", "Cola light"})
        EXPECT_TRUE(sheet.contains(QString::fromLatin1(want))) << want << "\n" << qPrintable(sheet);
    EXPECT_FALSE(sheet.contains(QStringLiteral("Selector1")));

    // The same lines are printed to a PDF and read back as text, which checks the title, a line
    // and the page footer without comparing the layout.
    TReport print;
    form.BuildPrint(print);
    const QString pdf = Dir.filePath(QStringLiteral("checking.pdf"));
    print.ExportPdf(pdf);
    const QString text = OrderTesting::PdfText(pdf);
    for (const char *want : {"STOCK CHECKING", "Apple juice", "Printed at", "Page 1 from 1"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(want))) << want << "\n" << qPrintable(text);
}

} // namespace
