#include "tools/demo/DemoReportBooks.h"
#include "tools/demo/tests/DemoCatalogueFixture.h"

#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "reports/catalogue/ReportBook.h"
#include "reports/catalogue/ReportBooks.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/Sales.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportValue.h"
#include "reports/framework/TimeHeader.h"
#include "testing/ProgramDateForm.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace DemoReportBooksTests {

// The demo's catalogue and book beside its journals of the two weeks before Monday 18 March 2024;
// Owner (a manager) is the current user.
class DemoReportBooks : public DemoCatalogueTesting::DemoCatalogueInstallation {
protected:
    void SetUp() override
    {
        DemoCatalogueInstallation::SetUp();
        Settings.CurrentUserID = 1;
        Settings.CurrentUserName = QStringLiteral("Owner");
        WriteDemoReportBooks(Data);
        // Sales reports over the demo's lists rather than the program's loaders.
        TallricReportClasses::Register(0, [this](TBaseReport *owner, TSelections *viewList) {
            auto sales = std::make_unique<TSalesReport>(owner, viewList);
            sales->CreateHeader = [this](int dimension, int viewLevel, const QList<int> *labels) {
                return DemoLayoutHeader(Groups, Products, dimension, viewLevel, labels);
            };
            return sales;
        });
    }
    void TearDown() override
    {
        TallricReportClasses::Register(0, [](TBaseReport *owner, TSelections *viewList) { return std::make_unique<TSalesReport>(owner, viewList); });
        DemoCatalogueInstallation::TearDown();
    }
};

} // namespace DemoReportBooksTests

using namespace DemoReportBooksTests;

TEST_F(DemoReportBooks, TheManagersBookHoldsTwoGroupsAndItsPeriods)
{
    TTable books;
    books.SetDatabaseName(Data);
    books.SetTableName(QStringLiteral("REPORTBOOKS.DBF"));
    books.Open();
    TBookList list({1, QStringLiteral("Owner")}, Data);
    list.LoadFromDataSet(books);
    ASSERT_EQ(list.Books().size(), 1U);
    const TReportBook &book = *list.Books()[0];
    EXPECT_EQ(book.Name, QStringLiteral("Weekly figures"));
    ASSERT_EQ(book.Entries.size(), 2U);
    EXPECT_EQ(book.Entries[0].ReportID, 10);
    EXPECT_EQ(book.Entries[1].ReportID, 20);
    TReportPeriodArray periods;
    ResetPeriodArray(periods);
    ASSERT_TRUE(list.Manager()->LoadRange(book, periods));
    EXPECT_EQ(periods[0].Period(), rpLastWeek);
    EXPECT_EQ(periods[1].Period(), rpYesterday);
    EXPECT_FALSE(periods[2].Used());

    TBookList cashier({3, QStringLiteral("Kim")}, Data);
    cashier.LoadFromDataSet(books);
    EXPECT_TRUE(cashier.Books().empty());
}

TEST_F(DemoReportBooks, TheBookPrintsBothGroupsOverItsPeriodsFromTheJournals)
{
    QTemporaryDir out;
    QStringList printed;
    TReportBookForm page;
    page.CreatePump = [now = Now](QWidget *) {
        auto pump = DemoClockedPump(now);
        pump->SetEventInterval(0);
        return pump;
    };
    QString range;
    page.OnPrepareFrame = [&](TReportFrame &frame) {
        range = frame.Title() + " | " + frame.Range();
        frame.SetPrintJob([&](TReport &print) {
            printed << out.filePath(QStringLiteral("print%1.pdf").arg(printed.size()));
            print.ExportPdf(printed.last());
        });
    };
    ASSERT_TRUE(page.SelectedBook());
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'/');
    ASSERT_TRUE(page.MakeReport(2));
    EXPECT_EQ(range, "Weekly figures | 11/03/2024 - 17/03/2024");
    // Last week's two sales reports and this month's two; its detail report kind is not loaded here.
    ASSERT_EQ(printed.size(), 4);
    QString text;
    for (const QString &file : printed) {
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-layout", file, "-"});
        ASSERT_TRUE(pdftotext.waitForFinished(60000));
        text += QString::fromUtf8(pdftotext.readAllStandardOutput());
    }
    // The book's title and range over every report; a column per period (last week, yesterday).
    for (const QString &caption : {QStringLiteral("Weekly figures"), QStringLiteral("11/03/2024 - 17/03/2024"),
                                   QStringLiteral("08:00 - 09:00"), QStringLiteral("Amount"), QStringLiteral("Report 4 from 4")})
        EXPECT_TRUE(text.contains(caption)) << caption.toStdString() << "\n" << text.left(2000).toStdString();
    // The period heads in the program's date form: last week's beside the range over each report,
    // and yesterday's on a line of its own.
    EXPECT_GT(text.count(QStringLiteral("11/03/2024 - 17/03/2024")), printed.size()) << text.left(2000).toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^ +17/03/2024 *$"), QRegularExpression::MultilineOption)))
        << text.left(2000).toStdString();
}
