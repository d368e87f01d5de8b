#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "platform/report/GridPrint.h"
#include "platform/report/Report.h"

#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

QDateTime At(int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute, second, ms));
}

} // namespace

class DataModuleFixture : public ::testing::Test {
protected:
    void SetUp() override { SetDravikData(&Data); }
    void TearDown() override { SetDravikData(nullptr); }
    TDravikData Data;
};

TEST_F(DataModuleFixture, BusinessDayBeginsAtOpenTime)
{
    Data.OpenTime = QTime(7, 0);
    struct Case { QDateTime moment; QDate day; };
    const Case cases[] = {
        {At(2, 6, 59), QDate(2024, 5, 1)},
        {At(2, 6, 59, 59, 999), QDate(2024, 5, 1)},
        {At(2, 7, 0), QDate(2024, 5, 2)},
        {At(2, 23, 59), QDate(2024, 5, 2)},
        {At(1, 0, 0), QDate(2024, 4, 30)},   // across the month
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DayOfShift(c.moment), c.day) << qPrintable(c.moment.toString());
        EXPECT_EQ(StartShift(c.moment), QDateTime(c.day, QTime(7, 0))) << qPrintable(c.moment.toString());
    }
    EXPECT_EQ(DayOfShift(QDateTime(QDate(2024, 1, 1), QTime(3, 0))), QDate(2023, 12, 31));

    Data.OpenTime = QTime(0, 0);   // the business day is the calendar day
    EXPECT_EQ(DayOfShift(At(2, 0, 0)), QDate(2024, 5, 2));
    EXPECT_EQ(StartShift(At(2, 6, 59)), At(2, 0, 0));
}

TEST_F(DataModuleFixture, PriceLevelNames)
{
    Data.PriceLevel[0] = "Shop";
    Data.PriceLevel[7] = "Staff";
    EXPECT_EQ(PriceLevelName(1), "Shop");
    EXPECT_EQ(PriceLevelName(8), "Staff");
    EXPECT_EQ(PriceLevelName(2), "PRICE LEVEL 2");
    EXPECT_EQ(PriceLevelName(0), "Shop");
    EXPECT_EQ(PriceLevelName(9), "Shop");
    EXPECT_EQ(PriceLevelName(-3), "Shop");
}

TEST(DataHelpers, DefaultsWithoutADataModule)
{
    ASSERT_EQ(DravikData(), nullptr);
    EXPECT_EQ(DayOfShift(At(2, 6, 59)), QDate(2024, 5, 1));   // OpenTime's default 07:00
    EXPECT_EQ(PriceLevelName(3), "PRICE LEVEL 3");
}

TEST(DataHelpers, CanNavigate)
{
    struct Case { int focused, count, direction; bool can; };
    const Case cases[] = {
        {-1, 0, ndFirst, false}, {-1, 0, ndLast, false},
        {0, 3, ndFirst, false},  {1, 3, ndFirst, true},  {-1, 3, ndFirst, true},
        {0, 3, ndPrior, false},  {2, 3, ndPrior, true},  {-1, 3, ndPrior, false},
        {1, 3, ndNext, true},    {2, 3, ndNext, false},  {-1, 3, ndNext, false},
        {2, 3, ndLast, false},   {0, 3, ndLast, true},   {-1, 3, ndLast, true},
        {0, 1, ndNext, false},   {1, 3, 0, false},       {1, 3, 5, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CanNavigate(c.focused, c.count, c.direction), c.can)
            << "focused " << c.focused << " of " << c.count << " direction " << c.direction;
}

TEST(DataHelpers, NavigateAView)
{
    QStandardItemModel model(4, 2);
    QTableView view;
    view.setModel(&model);
    EXPECT_TRUE(CanNavigateView(&view, ndLast));   // no focused row
    EXPECT_FALSE(CanNavigateView(&view, ndNext));
    NavigateView(&view, ndLast);
    EXPECT_EQ(view.currentIndex().row(), 3);
    EXPECT_FALSE(CanNavigateView(&view, ndNext));
    view.setCurrentIndex(model.index(3, 1));
    NavigateView(&view, ndPrior);
    EXPECT_EQ(view.currentIndex(), model.index(2, 1));   // the column stays
    NavigateView(&view, ndFirst);
    EXPECT_EQ(view.currentIndex().row(), 0);
    NavigateView(&view, ndPrior);                        // nothing above the first row
    EXPECT_EQ(view.currentIndex().row(), 0);
    NavigateView(&view, ndNext);
    EXPECT_EQ(view.currentIndex().row(), 1);
    NavigateView(&view, 9);
    EXPECT_EQ(view.currentIndex().row(), 1);

    QStandardItemModel empty;
    QTableView none;
    none.setModel(&empty);
    EXPECT_FALSE(CanNavigateView(&none, ndFirst));
    NavigateView(&none, ndFirst);
    EXPECT_FALSE(none.currentIndex().isValid());
}

TEST_F(DataModuleFixture, PrintedGridsCarryTheStandardHeaderAndFooter)
{
    Data.CompanyName = QStringLiteral("Corner Shop [Market Square]");
    Data.CurrentUserName = QStringLiteral("Anna");
    TGridPrintPage page;
    page.ReportTitle = QStringLiteral("Payments");
    SetupDxPrinterPage(page);
    EXPECT_EQ(page.Header.Right, "Corner Shop [Market Square]");
    EXPECT_EQ(page.Footer.Left, "Printed at [Date & Time Printed] by Anna");
    EXPECT_EQ(page.Footer.Right, "Page [Page #] from [Total Pages]");

    QStandardItemModel model(120, 2);
    model.setHorizontalHeaderLabels({"Payment", "Amount"});
    for (int row = 0; row < 120; ++row) {
        model.setItem(row, 0, new QStandardItem(QStringLiteral("Payment %1").arg(row + 1)));
        model.setItem(row, 1, new QStandardItem(QString::number(row * 1.5, 'f', 2)));
    }
    TReport report;
    BuildGridReport(report, model, page);
    report.Prepare();
    ASSERT_GE(report.PageCount(), 3);
    QTemporaryDir dir;
    report.ExportPdf(dir.filePath("grid.pdf"));
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", "-f", "2", "-l", "2", dir.filePath("grid.pdf"), "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    const QString second = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(second.contains("Corner Shop [Market Square]")) << second.toStdString();
    EXPECT_TRUE(second.contains("Payment") && second.contains("Amount")) << "column heads on every page";
    EXPECT_TRUE(second.contains(QStringLiteral("Page 2 from %1").arg(report.PageCount()))) << second.toStdString();
    EXPECT_TRUE(second.contains("Printed at ")) << second.toStdString();
    EXPECT_TRUE(second.contains(" by Anna")) << second.toStdString();
    EXPECT_FALSE(second.contains("[Page #]"));
}
