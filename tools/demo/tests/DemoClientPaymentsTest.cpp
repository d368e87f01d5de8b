/*
 * Runs two report pages on one week of demo journals, from the tables to the text of the printed
 * PDF. The test first fills the data, client and form folders, then sets the program-wide
 * settings, clock, formats and hooks. Each page collects its rows, has them checked and prints
 * through the output hook, which keeps the text in a list. At the end the shared state is put back
 * for the tests that follow.
 */
#include "tools/demo/tests/DemoCopy.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DateTimeFormat.h"
#include "platform/report/Report.h"
#include "platform/report/tests/ReportTestUtil.h"
#include "reports/catalogue/CatalogueExport.h"
#include "reports/catalogue/ClPaymentsView.h"
#include "reports/catalogue/TicketReportView.h"
#include "reports/framework/ReportPeriod.h"
#include "testing/TestSupport.h"
#include "till-config/PaymentList.h"
#include "tools/demo/DemoClients.h"
#include "tools/demo/DemoJournal.h"
#include "tools/demo/DemoKeyGen.h"
#include "tools/demo/DemoPayments.h"
#include "tools/demo/DemoUsers.h"

#include <QDir>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A week of the demo's journals through the payments-per-client and ticket-statistics pages: the
// shop's client tickets, some paid in dollars, show with their clients' names and print to PDF.
TEST(DemoClientPayments, AWeekOfClientTicketsAndTicketStatisticsPrint)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("DATA")) + u'/';
    const QString clients = dir.filePath(QStringLiteral("CLIENTS")) + u'/';
    const QString forms = dir.filePath(QStringLiteral("FORMS")) + u'/';
    // The folders are made first, as the writers and the copying of the forms put their files in
    // them.
    for (const QString &folder : {data, clients, forms, dir.filePath(QStringLiteral("LOG"))})
        QDir().mkpath(folder);
    const QDate today(2024, 3, 18);
    WriteDemoPayments(data);
    WriteDemoKeyGen(data);
    WriteDemoUsers(data);
    WriteDemoClients(clients, dir.filePath(QStringLiteral("LOG")), today);
    CopyDemoJournal(data);
    for (const char *name : {"TRBetaalwijzenPerDebiteur.fr3", "TicketStatistics.fr3"})
        ASSERT_TRUE(QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/") + QString::fromLatin1(name), forms + QString::fromLatin1(name)));
    TDravikData settings;
    settings.DataPath = settings.ResultsPath = data;
    settings.ClientsPath = clients;
    settings.FormsPath = forms;
    settings.OpenTime = QTime(6, 0);
    settings.CloseTime = QTime(4, 0);
    SetDravikData(&settings);
    SetReportClock([today] { return QDateTime(today, QTime(12, 0)); });
    FreePayments();
    // The formats are shared by the whole program, so the old ones are kept here and put back at
    // the end.
    const TFormatSettings savedFormats = ProgramFormatSettings();
    TFormatSettings formats;
    formats.DateSeparator = u'/';
    SetProgramFormatSettings(formats);
    QStringList boxes, printed;
    // No box waits for a user: its text is kept and OK is answered. The test expects the list to
    // be empty at the end, so an unexpected message shows up as a failure with its text.
    MessageBoxes::SetHook([&](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return MessageBoxes::OkButton;
    });
    // Takes the place of real output. The file number is the count of reports so far, so the first
    // goes to out0.pdf and the second to out1.pdf, and their texts stand in the list at 0 and 1.
    CatalogueExport::SetReportOutputHook([&](TReport &report, bool) {
        const QString pdf = dir.filePath(QStringLiteral("out%1.pdf").arg(printed.size()));
        report.ExportPdf(pdf);
        printed << ReportTest::PdfText(pdf);
    });

    {
        // The view lives in its own block, so it is gone before the settings it works with are
        // unregistered.
        TClPaymentsView payments;
        payments.Select(QDate(2024, 3, 11), QDate(2024, 3, 17));
        const auto &list = payments.Data().ClientList();
        ASSERT_FALSE(list.empty());
        bool dollars = false;
        for (const auto &client : list) {
            EXPECT_FALSE(client->FName.isEmpty()) << client->FID;
            for (const auto &method : client->FPaymentList)
                if (method->FName == QStringLiteral("USD")) {
                    dollars = true;
                    // The rate is 0.92, so 50.00 in USD has to give an FExAmount of 46.00.
                    EXPECT_EQ(method->FExAmount, method->FAmount * Money::Parse(u"0.92"));
                }
        }
        // Without a dollar payment the rate check above would never run and the test would pass
        // unnoticed.
        EXPECT_TRUE(dollars);
        ASSERT_TRUE(payments.Output(false));
        ASSERT_EQ(printed.size(), 1);
        EXPECT_TRUE(ReportTest::InOrder(printed[0], {"Payments per client", "11/03/2024 - 17/03/2024", "USD", "0.9200", "Grand total"})) << printed[0].toStdString();
        EXPECT_TRUE(printed[0].contains(list.front()->FName));
    }
    {
        TTicketReportView tickets;
        tickets.Collect(QDate(2024, 3, 11), QDate(2024, 3, 17));
        tickets.rbDaily->click();
        tickets.rbPerPOS->click();
        tickets.rbAVGTicket->click();
        // Two tills over seven days make 14 rows, less one closed day for each till: 12.
        EXPECT_EQ(tickets.Rows().rowCount(), 12);   // the shop closes on Sunday, the bistro on Monday
        ASSERT_TRUE(tickets.Output(true));
        ASSERT_EQ(printed.size(), 2);
        EXPECT_TRUE(ReportTest::InOrder(printed[1], {"AVG tickets per POS per day", "11/03/2024", "17/03/2024", "TOTAL"})) << printed[1].toStdString();
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();

    // Both hooks hold references to this test's local variables, so they have to be removed before
    // it returns.
    CatalogueExport::SetReportOutputHook({});
    MessageBoxes::SetHook({});
    FreePayments();
    SetProgramFormatSettings(savedFormats);
    SetReportClock({});
    SetDravikData(nullptr);
}
