/*
 * Checks the stock report's data module against small table files written to a temporary folder.
 * Typically a test writes stock rests, cost prices and monthly logs, drives the module day by day
 * through Run and compares the figures, keyed by product, supplier and stock. Closing stock is
 * expected to be worked backwards: the rest on file, with log rows dated after the period undone.
 * The module depends on global data and a fixed clock, so the fixture sets both before a test and
 * resets them afterwards. The ticket list also has a test of its own, without files.
 */
#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/StockReportData.h"
#include "reports/framework/tests/DayDataWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace StockReportDataTest {

// Midnight unless a time is given. A period ending on Day(2026, 3, 10) therefore ends at the start
// of that day by number, yet a log row of 23:30 must still count in it.
double Day(int y, int m, int d, int hour = 0, int minute = 0)
{
    return DateTimeToDayNumber(QDateTime(QDate(y, m, d), QTime(hour, minute)));
}

Money M(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

using TKey = std::tuple<int, int, int>;   // PLU, supplier, stock

// Products 1 (supplier 7), 2 (supplier 8) and 3 (no default supplier); the live stock folders
// and the month folders under RESULTS; now is 20 March 2026, noon.
class StockReportDataFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QDir root(Dir.path());
        // A failed assertion leaves SetUp at once; GoogleTest then skips the test body but still
        // calls TearDown.
        for (const char *folder : {"STOCK", "RETAIL", "RESULTS/2026/01", "RESULTS/2026/02", "RESULTS/2026/03"})
            ASSERT_TRUE(root.mkpath(QString::fromLatin1(folder)));
        Data.StockPath = Folder("STOCK");
        Data.RetailPath = Folder("RETAIL");
        Data.ResultsPath = Folder("RESULTS");
        SetDravikData(&Data);
        // The clock decides where the rest comes from: a period ending in March 2026 uses STOCK
        // and RETAIL, one ending in an earlier month uses that month's folder under RESULTS.
        SetReportClock([] { return QDateTime(QDate(2026, 3, 20), QTime(12, 0)); });
        Supplier7.ID = 7;
        Supplier8.ID = 8;
        AddProduct(1, &Supplier7);
        AddProduct(2, &Supplier8);
        AddProduct(3, nullptr);
    }
    void TearDown() override
    {
        // Both settings are global and outlive the fixture, so the address of Data has to be
        // withdrawn before that member is destroyed.
        SetReportClock({});
        SetDravikData(nullptr);
    }
    // With a null vendor the product has no default supplier, so a log row with supplier 0 cannot
    // be assigned for it. Only the pointer is stored; the supplier must outlive the product.
    void AddProduct(int plu, TSupplierInfo *vendor)
    {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        if (vendor)
            product->EnsureStockInfo().Vendor = vendor;
        Products.Add(std::move(product));
    }
    // Ends in a slash, so that a file name can be appended directly.
    QString Folder(const char *name) const { return Dir.filePath(QString::fromLatin1(name)) + u'/'; }

    // Runs the module over the days as the data pump does and keeps the figures of the last day;
    // `atLastDay` sees the module while they are out.
    std::map<TKey, TStockTicket> Run(TStockReportDataModule &module, double from, double until,
                                     const std::function<void()> &atLastDay = {})
    {
        std::map<TKey, TStockTicket> figures;
        module.StartData(0, from, until);
        // The two dates must lie a whole number of days apart, otherwise day == until is never
        // true and no day is opened as the last.
        for (double day = from; day <= until; ++day) {
            if (module.OpenDay(day, day == until)) {
                while (module.GetNextData()) {
                    const TStockTicket *ticket = module.GetData().As<TStockTicket>();
                    // Copies the ticket, so the figures remain usable after StopData. A key
                    // delivered twice fails the test here.
                    EXPECT_TRUE(figures.emplace(TKey{ticket->PLU, ticket->SupplierID, ticket->StockID}, *ticket).second);
                }
                if (atLastDay)
                    atLastDay();
            }
            module.CloseDay();
        }
        module.StopData(0, false);
        return figures;
    }

    QTemporaryDir Dir;
    TDravikData Data;
    // Declared before Products and so destroyed after it, because the products point to them.
    TSupplierInfo Supplier7, Supplier8;
    TProductsList Products;
};

TEST_F(StockReportDataFixture, PeriodInTheCurrentMonthStartsFromTheLiveRest)
{
    // Rows are stock, product, quantity. Product 99 is not in the product list and must not
    // produce a figure.
    WriteStockRest(Folder("STOCK"), {{1, 1, 100}, {1, 2, 50}, {2, 1, 10}, {1, 99, 5}});
    WriteStockCosts(Folder("RETAIL"), {{1, M("2")}});   // product 2 has no cost price
    // Rows are time, action, stock, supplier, product, quantity, amount.
    WriteStockLog(Folder("RESULTS/2026/03"), {
        {Day(2026, 3, 4, 10), DELIV_AMNT, 1, 7, 1, 5, M("10")},          // before the period
        {Day(2026, 3, 5, 9), DELIV_AMNT, 1, 0, 1, 20, M("40")},          // supplier 0: the default
        {Day(2026, 3, 6), DELIV_AMNT, 1, 9, 1, 2, M("5")},               // a second supplier
        {Day(2026, 3, 6), ORDER_AMNT, 1, 0, 3, 4, M("4")},               // no default supplier
        {Day(2026, 3, 7), DELIV_AMNT, 3, 8, 2, 6, M("18")},              // no rest row
        {Day(2026, 3, 8), STOCK_MOVE_FROM, 2, 7, 1, -3, M("-6")},
        {Day(2026, 3, 8), 999, 1, 7, 1, 1, M("1")},                      // unknown action
        {Day(2026, 3, 10, 23, 30), SALE_STKACC, 1, 7, 1, 3, M("-6")},    // late on the last day
        {Day(2026, 3, 11, 8), SALE_STKACC, 1, 7, 1, 4, M("-8")},         // after: taken back
        {Day(2026, 3, 12), DELIV_AMNT, 1, 8, 2, 10, M("30")},
    });
    TStockReportDataModule module(&Products);
    bool chained = false;
    const auto figures = Run(module, Day(2026, 3, 5), Day(2026, 3, 10), [&] {
        TStockTicketList &list = module.TicketList();
        ASSERT_TRUE(list.HasHash());
        // The three figures of PLU 1 hang in one chain, reached from the PLU's first figure.
        TStockTicket *first = list.FindHashTicket(1, 7, 1);
        int count = 0;
        for (TStockTicket *t = first; t; t = t->Next)
            count += t->PLU == 1;
        // Supplier 9 comes last although its log row precedes the move out of stock 2: the rest
        // rows have already created the figures of supplier 7 in both stocks.
        chained = count == 3 && first->Last() == list.FindHashTicket(1, 9, 1);
    });
    EXPECT_TRUE(chained);
    ASSERT_EQ(figures.size(), 5u);

    const TStockTicket &main = figures.at({1, 7, 1});
    EXPECT_EQ(main.DeliveredQty, 20);
    EXPECT_EQ(main.DeliveredAmount, M("40"));
    EXPECT_EQ(main.SoldQty, 3);
    EXPECT_EQ(main.SoldAmount, M("6"));
    // 100 on hand now plus the 4 sold on 11 March gives 104. The 3 sold on the last day are within
    // the period and are not taken back.
    EXPECT_EQ(main.EndQty, 104);
    // 100 at cost 2 makes 200, and undoing the later sale of 8 gives 208.
    EXPECT_EQ(main.EndAmount, M("208"));
    ASSERT_NE(main.Product, nullptr);

    const TStockTicket &second = figures.at({1, 9, 1});
    EXPECT_EQ(second.DeliveredQty, 2);
    // The rest is credited to the default supplier's figure alone, so supplier 9 ends at 0 despite
    // its delivery of 2.
    EXPECT_EQ(second.EndQty, 0);

    const TStockTicket &moved = figures.at({1, 7, 2});
    // The log holds -3 and -6; moves out are reported as positive figures.
    EXPECT_EQ(moved.MoveFromQty, 3);
    EXPECT_EQ(moved.MoveFromAmount, M("6"));
    EXPECT_EQ(moved.EndAmount, M("20"));

    const TStockTicket &noCost = figures.at({2, 8, 1});
    // 50 now less the 10 delivered on 12 March gives 40. Without a cost price the amount starts at
    // 0, and undoing that delivery leaves -30.
    EXPECT_EQ(noCost.EndQty, 40);
    EXPECT_EQ(noCost.EndAmount, M("-30"));

    const TStockTicket &noRest = figures.at({2, 8, 3});
    EXPECT_EQ(noRest.DeliveredQty, 6);
    EXPECT_EQ(noRest.EndQty, 0);
    EXPECT_TRUE(module.TakeReadErrors().isEmpty());
}

TEST_F(StockReportDataFixture, PeriodOfSeveralMonthsReadsEachLogOnceFromTheMonthsRest)
{
    // The period ends in February, so this month's rest and costs are the starting point, not
    // January's.
    WriteStockRest(Folder("RESULTS/2026/02"), {{1, 1, 30}});
    WriteStockCosts(Folder("RESULTS/2026/02"), {{1, M("1.5")}});
    WriteStockLog(Folder("RESULTS/2026/01"), {
        {Day(2026, 1, 19, 23), DELIV_AMNT, 1, 7, 1, 100, M("100")},
        {Day(2026, 1, 25), DELIV_AMNT, 1, 7, 1, 5, M("7.5")},
        {Day(2026, 1, 26), STK_TAKE_DIFF_MI, 1, 7, 1, -1, M("1.5")},
    });
    WriteStockLog(Folder("RESULTS/2026/02"), {
        {Day(2026, 2, 3), DELIV_AMNT, 1, 7, 1, 7, M("10.5")},
        {Day(2026, 2, 3), INV_AMNT, 1, 7, 1, 7, M("10")},
        {Day(2026, 2, 11, 0, 1), SALE_STKACC, 1, 7, 1, 2, M("-3")},
    });
    // The live rest says something else: it must not be read for a past month.
    WriteStockRest(Folder("STOCK"), {{1, 1, 999}});
    WriteStockCosts(Folder("RETAIL"), {{1, M("9")}});

    TStockReportDataModule module(&Products);
    const auto figures = Run(module, Day(2026, 1, 20), Day(2026, 2, 10));
    ASSERT_EQ(figures.size(), 1u);
    const TStockTicket &figure = figures.at({1, 7, 1});
    // 5 in January plus 7 in February; the 100 delivered late on 19 January fall before the
    // period.
    EXPECT_EQ(figure.DeliveredQty, 12);
    EXPECT_EQ(figure.DeliveredAmount, M("18"));
    EXPECT_EQ(figure.InvoicedQty, 7);
    EXPECT_EQ(figure.CorrectedQty, -1);
    // The sign of the logged 1.5 is reversed, so the amount agrees with the quantity of -1.
    EXPECT_EQ(figure.CorrectedAmount, M("-1.5"));
    // 30 plus the 2 sold one minute into 11 February gives 32; the amount is 30 at 1.5, or 45,
    // plus 3.
    EXPECT_EQ(figure.EndQty, 32);
    EXPECT_EQ(figure.EndAmount, M("48"));
}

TEST_F(StockReportDataFixture, MissingRestFallsBackToTheScan)
{
    WriteStockLog(Folder("RESULTS/2026/03"), {
        {Day(2026, 3, 2), DELIV_AMNT, 1, 7, 1, 4, M("8")},
        {Day(2026, 3, 2), DELIV_DSCT, 1, 7, 1, 0, M("-1")},
        {Day(2026, 3, 3), DELIV_AMNT, 1, 8, 2, 1, M("3")},
        {Day(2026, 3, 4), DELIV_AMNT, 1, 0, 1, 1, M("2")},
    });
    TStockReportDataModule module(&Products);
    bool scanned = false;
    const auto figures = Run(module, Day(2026, 3, 1), Day(2026, 3, 5), [&] {
        // The last log row has supplier 0, which resolves to 7, so the figure found last is the
        // first one created.
        scanned = !module.TicketList().HasHash() && module.TicketList().LastFound() == module.TicketList().GetItems(0);
    });
    EXPECT_TRUE(scanned);
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures.at({1, 7, 1}).DeliveredQty, 5);
    // 8 - 1 + 2 = 9: the discount row changes the amount but adds no quantity.
    EXPECT_EQ(figures.at({1, 7, 1}).DeliveredAmount, M("9"));
    EXPECT_EQ(figures.at({1, 7, 1}).EndQty, 0);
}

TEST(StockTicketList, ScanRemembersTheLastFigureAndResolvesTheDefaultSupplier)
{
    TSupplierInfo vendor;
    vendor.ID = 4;
    TProductInfo withVendor, withoutVendor;
    withVendor.EnsureStockInfo().Vendor = &vendor;
    // Stands in for the product list: 1 has a default supplier, 2 has none, and other numbers are
    // unknown.
    TStockTicketList list([&](int plu) { return plu == 1 ? &withVendor : plu == 2 ? &withoutVendor : nullptr; });

    TStockTicket *first = list.FindTicket(1, 0, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->SupplierID, 4);
    EXPECT_EQ(first->Product, &withVendor);
    EXPECT_EQ(list.FindTicket(1, 4, 3), first);
    TStockTicket *other = list.FindTicket(1, 5, 3);
    EXPECT_NE(other, first);
    EXPECT_EQ(list.LastFound(), other);
    EXPECT_EQ(list.FindTicket(1, 4, 3), first);       // found by the scan
    EXPECT_EQ(list.LastFound(), first);
    EXPECT_EQ(list.FindTicket(0, 4, 3), nullptr);
    EXPECT_EQ(list.FindTicket(2, 0, 3), nullptr);     // no default supplier
    EXPECT_EQ(list.FindTicket(9, 0, 3), nullptr);     // unknown product
    TStockTicket *unknown = list.FindTicket(9, 2, 3);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->Product, nullptr);
    // The three are (1, 4, 3), (1, 5, 3) and (9, 2, 3); the refused lookups must not leave entries
    // behind.
    EXPECT_EQ(list.Count(), 3);

    // Hashing an already filled list must keep its tickets in place, as the pointers obtained
    // earlier are compared below.
    list.CreateHash();
    EXPECT_EQ(list.FindTicket(1, 5, 3), other);
    EXPECT_EQ(list.FindTicket(9, 2, 3), unknown);
    TStockTicket *added = list.FindTicket(5, 2, 1);   // a new PLU gets its own entry
    EXPECT_EQ(list.FindHashTicket(5, 2, 1), added);
    EXPECT_EQ(list.Count(), 4);
}

TEST_F(StockReportDataFixture, DamagedLogAddsNothingForItsMonthAndSaysSo)
{
    WriteStockRest(Folder("STOCK"), {{1, 1, 10}});
    WriteStockCosts(Folder("RETAIL"), {{1, M("1")}});
    WriteStockLog(Folder("RESULTS/2026/02"), {{Day(2026, 2, 27), DELIV_AMNT, 1, 7, 1, 5, M("5")}});
    ASSERT_TRUE(WriteDamagedTable(Folder("RESULTS/2026/03") + QStringLiteral("STOCKDATA.DBF"), "not a table at all"));

    TStockReportDataModule module(&Products);
    const auto figures = Run(module, Day(2026, 2, 25), Day(2026, 3, 2));
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures.at({1, 7, 1}).DeliveredQty, 5);
    // The live rest of 10 stays as it is, since no later movement could be read from the March
    // log.
    EXPECT_EQ(figures.at({1, 7, 1}).EndQty, 10);
    const QStringList errors = module.TakeReadErrors();
    // One message is expected for the file, although the run covers two days of March.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("STOCKDATA.DBF"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("incomplete")));
}

TEST_F(StockReportDataFixture, DamagedRestLeavesTheFiguresToTheLogAndSaysSo)
{
    ASSERT_TRUE(WriteDamagedTable(Folder("STOCK") + QStringLiteral("StocksRest.DB"), QByteArray(300, 'x')));
    WriteStockCosts(Folder("RETAIL"), {{1, M("1")}});
    WriteStockLog(Folder("RESULTS/2026/03"), {{Day(2026, 3, 2), DELIV_AMNT, 1, 7, 1, 5, M("5")}});
    TStockReportDataModule module(&Products);
    const auto figures = Run(module, Day(2026, 3, 1), Day(2026, 3, 3));
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures.at({1, 7, 1}).DeliveredQty, 5);
    // The cost price is readable, but without a rest there is no closing quantity.
    EXPECT_EQ(figures.at({1, 7, 1}).EndQty, 0);
    const QStringList errors = module.TakeReadErrors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("StocksRest.DB"))) << errors[0].toStdString();
}

TEST_F(StockReportDataFixture, LogWithoutItsFieldsRaisesNamingTheFile)
{
    TTable table;
    table.SetDatabaseName(Folder("RESULTS/2026/03"));
    table.SetTableName(QStringLiteral("STOCKDATA.DBF"));
    // The table itself is valid and merely lacks the other fields. Unlike a damaged file, this
    // must raise an exception instead of adding to the read errors.
    table.FieldDefs().Add(QStringLiteral("ACTIONDATE"), ftDate);
    table.CreateTable();
    TStockReportDataModule module(&Products);
    // Kept outside the try block: the exception has to come from OpenDay.
    module.StartData(0, Day(2026, 3, 1), Day(2026, 3, 1));
    try {
        module.OpenDay(Day(2026, 3, 1), true);
        FAIL() << "no error";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("STOCKDATA.DBF"))) << error.Message().toStdString();
    }
}

} // namespace StockReportDataTest
