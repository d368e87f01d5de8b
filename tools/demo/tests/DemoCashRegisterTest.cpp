#include "tools/demo/tests/DemoCopy.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DateTimeFormat.h"
#include "platform/report/Report.h"
#include "reports/catalogue/CashRegisterData.h"
#include "reports/catalogue/CashRegisterPrint.h"
#include "reports/framework/ReportPeriod.h"
#include "testing/TestSupport.h"
#include "till-config/PaymentList.h"
#include "tools/demo/DemoDayData.h"
#include "tools/demo/DemoJournal.h"
#include "tools/demo/DemoKeyGen.h"
#include "tools/demo/DemoPayments.h"
#include "tools/demo/DemoUsers.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A week of the demo's shop till through the cash-register report: the check tables carry start
// money, money actions, drawer openings and deleted products, the journals the takings; the report
// printed to PDF reads back with them.
TEST(DemoCashRegister, AWeekOfTheShopTillReadsBackAndPrints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + u'/';
    const QDate today(2024, 3, 18);
    WriteDemoPayments(data);
    WriteDemoKeyGen(data);
    WriteDemoUsers(data);
    CopyDemoJournal(data);
    WriteDemoDayData(data, today);
    const QString forms = dir.filePath(QStringLiteral("FORMS")) + u'/';
    QDir().mkpath(forms);
    for (const QString &name : QDir(TestSupport::SourceDir() + QStringLiteral("/forms")).entryList({QStringLiteral("*.fr3")}))
        ASSERT_TRUE(QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/") + name, forms + name));
    TDravikData settings;
    settings.DataPath = settings.ResultsPath = data;
    settings.FormsPath = forms;
    settings.OpenTime = QTime(6, 0);
    settings.CloseTime = QTime(4, 0);
    settings.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
    SetDravikData(&settings);
    SetReportClock([today] { return QDateTime(today, QTime(12, 0)); });
    FreePayments();
    const TFormatSettings savedFormats = ProgramFormatSettings();
    TFormatSettings formats;
    formats.DateSeparator = u'/';
    SetProgramFormatSettings(formats);
    QStringList boxes;
    MessageBoxes::SetHook([&](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return MessageBoxes::OkButton;
    });

    Money startMoney, stopMoney;
    double startDate = 0, stopDate = 0;
    auto total = std::make_unique<TReporterUser>();
    {
        TData gathering;
        total = gathering.Execute(1, -1, today.addDays(-7), today.addDays(-1), startMoney, stopMoney, startDate, stopDate, false);
        EXPECT_TRUE(gathering.ReadErrors().isEmpty()) << gathering.ReadErrors().join(u'\n').toStdString();
        EXPECT_GT(startMoney, Money());
        EXPECT_GT(stopMoney, Money());
        EXPECT_FALSE(total->FMoneyIn.empty());
        EXPECT_FALSE(total->FMoneyOut.empty());
        EXPECT_FALSE(total->FSales.empty());
        EXPECT_FALSE(total->FopenDrawerList.empty());
        ASSERT_FALSE(total->FDeletedProductList.empty());
        EXPECT_GT(total->FTotalTickets, 0);
        for (const auto &user : gathering.UserList())
            EXPECT_EQ(user->FPosID, 1);

        TDataPrint printing;
        printing.PasUser(*total);
        printing.PasAnnRet(gathering.AnnulationList(), gathering.RetourList());
        TCashRegisterPrintJob job;
        job.Name = QStringLiteral("Shop");
        job.DateFrom = today.addDays(-7);
        job.DateTo = today.addDays(-1);
        job.Period = true;
        job.StartMoney = startMoney;
        job.StopMoney = stopMoney;
        job.StartDate = startDate;
        job.StopDate = stopDate;
        std::unique_ptr<TReport> document = printing.PrepareDocument(job, *total);
        ASSERT_NE(document, nullptr) << boxes.join(u'\n').toStdString();
        document->ExportPdf(dir.filePath(QStringLiteral("report.pdf")));
    }
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), dir.filePath(QStringLiteral("report.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).replace(QChar(0xFB02), QStringLiteral("fl"));
    EXPECT_TRUE(text.contains(QStringLiteral("11/03/2024 - 17/03/2024"))) << text.toStdString();
    for (const char *part : {"Cash flow", "Start money", "POS report", "Drawer openings", "Deleted products", "Returned products"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(part))) << part;
    EXPECT_TRUE(text.contains(startMoney.ToString(2)));
    EXPECT_TRUE(text.contains(QStringLiteral("-") + total->FDeletedProductList.front()->FProductPrice.ToString(2)));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();

    MessageBoxes::SetHook({});
    SetProgramFormatSettings(savedFormats);
    SetReportClock({});
    FreePayments();
    SetDravikData(nullptr);
}
