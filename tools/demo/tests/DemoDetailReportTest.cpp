/*
 * Runs one week of journals through the detail report and checks it at three points: the tickets
 * listed, one ticket printed to PDF, and the list exported to a workbook. The expected count comes
 * from a separate TJournalModule walk over the same days, so the report is not measured against
 * itself. The settings, report clock and message box hook are process-wide; they are set before
 * the report exists and reset after the inner block has destroyed it. The run needs pdftotext and
 * a Python with openpyxl.
 */
#include "tools/demo/tests/DemoCopy.h"
#include "tools/demo/DemoDetailReport.h"
#include "tools/demo/DemoJournal.h"
#include "tools/demo/DemoSalesReport.h"
#include "tools/demo/DemoTicketPrint.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DayNumber.h"
#include "foundation/Masks.h"
#include "platform/report/Report.h"
#include "reports/catalogue/CatalogueExport.h"
#include "reports/catalogue/DetailData.h"
#include "reports/catalogue/DetailUI.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/BaseSelection.h"
#include "tickets/TicketPrinter.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A week of the demo's journals through the detail report: every ticket listed, one printed to
// PDF and the list exported, both read back by independent readers.
TEST(DemoDetailReport, AWeekIsListedPrintedAndExported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDate today(2024, 3, 18);
    // A fixed noon on the day before which the journals end, so the week read lies wholly in the
    // past on whatever day the test runs.
    const QDateTime now(today, QTime(12, 0));
    const QString data = dir.path() + u'/';
    CopyDemoJournal(data);
    WriteDemoInvoiceTickets(data);
    TDravikData settings;
    settings.DataPath = settings.ResultsPath = settings.InvoicePath = data;
    settings.OpenTime = QTime(6, 0);
    settings.CloseTime = QTime(4, 0);
    settings.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
    SetDravikData(&settings);
    SetReportClock([now] { return now; });
    QStringList boxes;
    // Boxes are collected instead of shown, so none waits for an answer and their texts can be
    // printed if the report fails to open.
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });

    {
        // Locals go in reverse order: the report before the group and views it was given, and
        // those before the panel.
        QWidget panel;
        TSelections views(&panel);
        TReportGroup group(&views);
        group.CreatePump = [now](QWidget *) {
            auto pump = DemoClockedPump(now);
            pump->SetEventInterval(0);
            return pump;
        };
        TReportPeriod &period = group.Filter()->GetReportPeriod(0);
        period.SetUsed(true);
        // With rpNone the two dates below are set by hand, from Monday 11 to Sunday 17 March 2024.
        period.SetPeriod(rpNone);
        period.SetFromDate(double(DateToDayNumber(QDate(2024, 3, 11))));
        period.SetUntilDate(double(DateToDayNumber(QDate(2024, 3, 17))));
        TDetailData report(&group, &views);
        report.Title = "Week";
        report.Open();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

        // As many tickets as a plain read of the same week's journals gives.
        TJournalModule journal(data);
        journal.Clock = [now] { return now; };
        auto ticket = journal.CreateTicket();
        int tickets = 0;
        // Day numbers are whole doubles, so adding 1 moves one day on, and `<=` takes in the
        // Sunday. CloseDay also follows a day that did not open.
        for (double day = period.FromDate(); day <= period.GetUntilDate(); ++day) {
            if (journal.OpenArchiveDay(false, day))
                while (journal.GetNextTicket(*ticket))
                    ++tickets;
            journal.CloseDay();
        }
        // Without this floor the two counts could agree at 0 and show nothing.
        ASSERT_GT(tickets, 500);
        ASSERT_EQ(report.TicketList().Count(), tickets);
        TDetailUI &form = *report.Form();
        ASSERT_EQ(form.RowCount(), tickets);

        // The first ticket with a product, printed through the shipped template to PDF.
        TTicketObject *first = nullptr;
        for (int i = 0; i < report.TicketList().Count() && !first; ++i)
            if (report.TicketList().Items(i)->FindProduct(TMask("*")))
                first = report.TicketList().Items(i);
        ASSERT_NE(first, nullptr);
        const QString product = first->FindProduct(TMask("*"))->c_Name;
        QFile ini(data + "Sales.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SALES]\r\n");
        ini.close();
        WriteDemoTicketDefinition(data);
        // QFile::copy does not overwrite, so this also fails if the folder already holds a
        // TicketPrint.fr3.
        ASSERT_TRUE(QFile::copy(":/forms/TicketPrint.fr3", data + "TicketPrint.fr3"));
        TTicketPrinter printer({data, data, data, 1});
        ASSERT_TRUE(printer.Prepare(*first));
        const QString pdf = data + "ticket.pdf";
        printer.Report().ExportPdf(pdf);
        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        ASSERT_TRUE(text.waitForFinished(30000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(printed.contains(product.trimmed())) << printed.toStdString();

        // The list as the grid shows it, read back with openpyxl.
        CatalogueExport::SetFileOpener([](const QString &) {});
        const QString xlsx = data + "week.xlsx";
        ASSERT_TRUE(form.ExportTo(xlsx));
        CatalogueExport::SetFileOpener({});
        QProcess reader;
        // The script prints three lines: the row count without the header, the fourth column's
        // heading and that column's value in the first data row. A sheet of 701 rows gives 700.
        reader.start("/usr/bin/python3", {"-c",
                                          "import openpyxl, sys\n"
                                          "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                          "rows = list(ws.iter_rows(values_only=True))\n"
                                          "print(len(rows) - 1)\n"
                                          "print(rows[0][3])\n"
                                          "print(rows[1][3])\n",
                                          xlsx});
        ASSERT_TRUE(reader.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).split('\n');
        // A script error leaves the output empty, which splits into a single part, so the check
        // stops before lines[1] and lines[2] are read.
        ASSERT_GE(lines.size(), 3) << reader.readAllStandardError().constData();
        EXPECT_EQ(lines[0].toInt(), tickets);
        EXPECT_EQ(lines[1], "Ticket number");
        EXPECT_EQ(lines[2].toInt(), report.TicketList().Items(0)->FTicket);
    }
    MessageBoxes::SetHook({});
    SetReportClock({});
    SetDravikData(nullptr);
}
