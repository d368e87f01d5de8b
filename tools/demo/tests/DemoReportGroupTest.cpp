#include "tools/demo/tests/DemoCopy.h"
#include "tools/demo/DemoJournal.h"
#include "tools/demo/DemoReportGroup.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "platform/report/Report.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportStream.h"
#include "testing/ProgramDateForm.h"
#include "tickets/JournalTicket.h"

#include <QProcess>
#include <algorithm>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace DemoReportGroupTests {

// Counts the tickets of each period that pass the group's filter.
class TTicketCount : public TBaseReport {
public:
    explicit TTicketCount(TBaseReport *owner) : TBaseReport(owner, nullptr) {}
    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}
    void UpdateDataTypeSet() override
    {
        TReportDataTypeSet set;
        set.set(rdSales);
        SetDataTypeSet(set);
    }
    bool DoProcessData(int refID, int, const TReportRecord &data) override
    {
        if (const TTicket *ticket = data.As<TTicket>(); ticket && !EndData()) {
            ++Tickets[refID];
            if (refID == 0)
                Numbers << ticket->TicketHeader.nTicket;
        }
        return true;
    }
    std::map<int, int> Tickets;
    QList<int> Numbers;   // of the report period
};

} // namespace DemoReportGroupTests

using namespace DemoReportGroupTests;

// A week of the demo's journals and the week before as its reference period: both run, a ticket
// range narrows them, and the group's cover prints its title and range.
TEST(DemoReportGroup, AWeekOfTheJournalsRunsItsPeriodsAndPrintsItsCover)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDate today(2024, 3, 18);
    const QString data = dir.path() + u'/';
    CopyDemoJournal(data);
    WriteDemoReportGroupForms(dir.filePath(QStringLiteral("FORMS")));
    TDravikData settings;
    settings.DataPath = settings.ResultsPath = data;
    settings.FormsPath = dir.filePath(QStringLiteral("FORMS")) + u'/';
    settings.OpenTime = QTime(6, 0);
    settings.CloseTime = QTime(4, 0);
    settings.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
    settings.FormatSettings.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    settings.FormatSettings.DateSeparator = u'/';
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'/');
    SetDravikData(&settings);
    SetReportClock([today] { return QDateTime(today, QTime(12, 0)); });

    TReportGroup group(nullptr);
    group.Title = QStringLiteral("Week 11");
    group.CreatePump = [](QWidget *) {
        auto pump = std::make_unique<TReportDataPump>();
        pump->SetEventInterval(0);
        return pump;
    };
    TTicketCount count(&group);
    const auto setWeek = [&group](int index, const QDate &monday) {
        TReportPeriod &period = group.Filter()->GetReportPeriod(index);
        period.SetUsed(true);
        period.SetPeriod(rpNone);
        period.SetFromDate(double(DateToDayNumber(monday)));
        period.SetUntilDate(double(DateToDayNumber(monday.addDays(6))));
    };
    setWeek(0, QDate(2024, 3, 11));
    setWeek(1, QDate(2024, 3, 4));

    ASSERT_TRUE(group.CreateReport(nullptr));
    EXPECT_FALSE(group.DataIncomplete());
    ASSERT_EQ(count.Tickets.size(), 2u);
    const int week = count.Tickets[0];
    EXPECT_GT(week, 100);
    EXPECT_GT(count.Tickets[1], 100);

    // A ticket range gathers anew and keeps fewer tickets.
    std::sort(count.Numbers.begin(), count.Numbers.end());
    const int first = count.Numbers.first();
    group.Filter()->SetStartTicket(first + 1);
    group.Filter()->SetEndTicket(first + 10);
    group.SetDataValid(false);
    count.Tickets.clear();
    count.Numbers.clear();
    ASSERT_TRUE(group.CreateReport(nullptr));
    EXPECT_GT(count.Tickets[0], 0);
    EXPECT_LT(count.Tickets[0], week);
    EXPECT_TRUE(std::all_of(count.Numbers.begin(), count.Numbers.end(),
                            [first](int number) { return number > first && number <= first + 10; }));

    EXPECT_EQ(group.DefaultExcelName(), QStringLiteral("Week 11_11.03.2024-17.03.2024.xlsx"));
    TReport cover;
    ASSERT_TRUE(group.PrepareSelectionReport(cover));
    const QString pdf = dir.filePath(QStringLiteral("cover.pdf"));
    cover.ExportPdf(pdf);
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Week 11"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("11/03/2024 - 17/03/2024"))) << text.toStdString();

    SetReportClock({});
    SetDravikData(nullptr);
}
