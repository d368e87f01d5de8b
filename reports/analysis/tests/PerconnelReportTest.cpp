#include "reports/analysis/DelProductsReport.h"
#include "reports/analysis/EntranceReport.h"
#include "reports/analysis/PerconnelReport.h"
#include "reports/analysis/RepCardsReport.h"
#include "reports/analysis/StockReport.h"
#include "reports/analysis/tests/KindReportFixture.h"

#include "reports/framework/CheckDataModule.h"
#include "reports/framework/ReportStream.h"
#include "reports/framework/TimeHeader.h"

#include <QComboBox>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace KindReportTests;

namespace PerconnelTests {

constexpr double Hour = 1.0 / 24;
constexpr double Minute = Hour / 60;

// A closed shift of a user from `start` to `end` (day numbers) at an hourly cost, closed on `day`.
TCheckRecord Shift(int user, double start, double end, const char *hourly = "10", double day = 0, bool closed = true)
{
    TCheckRecord record;
    record.WorkTimeRecord = closed;
    record.UserID = user;
    record.StartShift = start;
    record.EndShift = end;
    record.Salary = Money::Parse(QString::fromLatin1(hourly));
    record.DayStamp = day ? day : std::floor(std::max(start, end));
    return record;
}

} // namespace PerconnelTests

using namespace PerconnelTests;

// What one shift gives a cell: exactly one day counts and a minute more counts nowhere; a reversed
// shift counts its length, an overnight one its hours; a shift of length 0 still makes its cell;
// the salary is the hours times the hourly cost, to the last digit with halves to even.
TEST(PercCell, ShiftLengthsAndSalaries)
{
    struct TCase {
        const char *Name;
        double Start, End;
        const char *Hourly;
        bool Closed;
        bool Counted;
        double WorkTime;
        const char *Salary;
    } cases[] = {
        {"one day", 45001 + 6 * Hour, 45002 + 6 * Hour, "10", true, true, 1.0, "240"},
        {"22:00 to 22:00", 45001 + 22 * Hour, 45002 + 22 * Hour, "10", true, true, 1.0, "240"},
        {"a day and a minute", 45001 + 6 * Hour, 45002 + 6 * Hour + Minute, "10", true, false, 0, "0"},
        {"reversed", 45001 + 12 * Hour, 45001 + 6 * Hour, "10", true, true, 0.25, "60"},
        {"over midnight", 45001 + 22 * Hour, 45002 + 6 * Hour, "10", true, true, 8 * Hour, "80"},
        {"length 0", 45001.5, 45001.5, "10", true, true, 0, "0"},
        {"7:30 at 12.50", 45001 + 9 * Hour, 45001 + 16.5 * Hour, "12.50", true, true, 0.3125, "93.75"},
        {"open shift", 45001.25, 45001.5, "10", false, false, 0, "0"},
    };
    for (const TCase &c : cases) {
        TPercDimension leaf(0, nullptr);
        leaf.ProcessData(0, Shift(1, c.Start, c.End, c.Hourly, 0, c.Closed));
        const TPercCell *cell = leaf.Value(0);
        ASSERT_EQ(cell != nullptr, c.Counted) << c.Name;
        if (!cell)
            continue;
        EXPECT_NEAR(cell->WorkTime(), c.WorkTime, 1e-9) << c.Name;
        EXPECT_EQ(cell->Salary(), Money::Parse(QString::fromLatin1(c.Salary))) << c.Name;
        EXPECT_EQ(cell->DetailCount(), 1) << c.Name;
        EXPECT_EQ(cell->Detail(0)->Salary(), cell->Salary()) << c.Name;
        EXPECT_EQ(cell->ExtraSalary(), Money()) << c.Name;
    }
    // An hour and a half at 0.0003 an hour is 4.5 units of the last digit: to even, 4 (not 5).
    struct TRound {
        qint64 Hourly, Raw;
    } rounds[] = {{1, 2}, {3, 4}, {5, 8}, {-3, -4}};
    for (const TRound &r : rounds)
        EXPECT_EQ(TPercCell::SalaryOf(1.0 / 16, Money::FromRaw(r.Hourly)), Money::FromRaw(r.Raw)) << r.Hourly;
}

// Totals: the earliest start (a total without one takes the other's), the latest end, the sums;
// no shifts are copied. Shares of a zero reference keep their value.
TEST(PercCell, TotalsAndShares)
{
    TPercDimension a(0, nullptr), b(0, nullptr);
    TCheckRecord early = Shift(1, 45001 + 6 * Hour, 45001 + 12 * Hour), late = Shift(1, 45001 + 8 * Hour, 45001 + 20 * Hour);
    a.ProcessData(0, late);
    b.ProcessData(0, early);
    for (const auto *order : {&a, &b}) {
        TPercCell total;
        total.Add(order->Value(0));
        total.Add(order == &a ? b.Value(0) : a.Value(0));
        total.Add(nullptr);
        EXPECT_DOUBLE_EQ(total.StartTime(), early.StartShift);
        EXPECT_DOUBLE_EQ(total.EndTime(), late.EndShift);
        EXPECT_NEAR(total.WorkTime(), 0.75, 1e-12);
        EXPECT_EQ(total.Salary(), Money::FromInt(180));
        EXPECT_EQ(total.DetailCount(), 0);

        TPercCell *part = a.Value(0);
        part->Divide(&total);
        EXPECT_EQ(part->TimePercent(), Money::Parse(u"66.6667"));
        EXPECT_EQ(part->SalaryPercent(), Money::Parse(u"66.6667"));
        EXPECT_EQ(part->Detail(0)->TimePercent(), Money::Parse(u"66.6667"));
        TPercCell zero;
        part->Divide(&zero);
        EXPECT_EQ(part->TimePercent(), Money::Parse(u"66.6667")) << "a zero reference keeps the share";
    }
}

class PerconnelReport : public KindReport<TPerconnelReport> {
protected:
    void SetUp() override
    {
        KindReport::SetUp();
        Headers = [](int number) -> std::unique_ptr<TDimensionHeader> {
            if (number == 1)
                return std::make_unique<TTestHeader>(
                    std::initializer_list<int>{1, 2},
                    [](const TCheckRecord *r, const TPayment *, const TTicket *) { return QVariant(r ? r->UserID : 0); });
            if (number == 2)
                return std::make_unique<TTestHeader>(
                    std::initializer_list<int>{45001, 45002},
                    [](const TCheckRecord *r, const TPayment *, const TTicket *) { return QVariant(r ? int(r->DayStamp) : 0); });
            return nullptr;
        };
        auto &s = Report->LayoutSettings();
        s.Detailed = 1;
        s.DetailedView = vlItems;
        s.Crossed = 2;
        s.CrossedView = vlItems;
        s.ColShowTotal = true;
        s.CelValueList.Add(Value("Salary"));
        s.CelValueList.Add(Value("StartTime", u'T'));
        s.CelValueList.Add(Value("SalaryPercent"));
        s.CelValueList.Add(Value("Hours", u'$', "function Hours(Cell: TPercCell): Double;\nbegin\n  if Cell = nil then "
                                                "Result := -1 else Result := Cell.WorkTime * 24;\nend;"));
        s.Update();
        // User 1: two shifts on day 1, one on day 2; user 2: one on day 2 and one too long on day 1.
        Shifts.push_back(Shift(1, 45001 + 6 * Hour, 45001 + 10 * Hour));
        Shifts.push_back(Shift(1, 45001 + 12 * Hour, 45001 + 14 * Hour));
        Shifts.push_back(Shift(1, 45002 + 8 * Hour, 45002 + 9 * Hour));
        Shifts.push_back(Shift(2, 45002 + 8 * Hour, 45002 + 12 * Hour, "20"));
        Shifts.push_back(Shift(2, 45000 + 6 * Hour, 45001 + 7 * Hour, "20"));
    }
    TReportGridView *RunShifts()
    {
        std::vector<TCheckRecord *> records;
        for (TCheckRecord &shift : Shifts)
            records.push_back(&shift);
        return Run(rdCheck, records);
    }
    std::vector<TCheckRecord> Shifts;
};

// Users by day with "TOTAL": a combination without a shift stays empty (no script runs), the total
// keeps the earliest start and takes its share of the grand total (the too-long shift counts
// nowhere). "Show details" gives a row per shift, empty where a day had fewer.
TEST_F(PerconnelReport, DayColumnsTotalsAndShiftRows)
{
    struct TCase {
        bool Details;
        QStringList Day1, Day2, Total, TotalShare, Day1Hours, Start;
    } cases[] = {
        {false, {"60", "-"}, {"10", "80"}, {"70", "80"}, {"46.6667", "53.3333"}, {"6", "-"},
         {QString::number(45001 + 6 * Hour, 'g', 10), QString::number(45002 + 8 * Hour, 'g', 10)}},
        {true, {"40", "20", "-"}, {"10", "-", "80"}, {"50", "20", "80"}, {"33.3333", "13.3333", "53.3333"},
         {"4", "2", "-"},
         {QString::number(45001 + 6 * Hour, 'g', 10), QString::number(45001 + 12 * Hour, 'g', 10),
          QString::number(45002 + 8 * Hour, 'g', 10)}},
    };
    for (const TCase &c : cases) {
        Report->LayoutSettings().Landscape = c.Details;
        Report->SetDataValid(false);
        TReportGridView *view = RunShifts();
        ASSERT_TRUE(view) << Boxes.join(u'\n').toStdString();
        EXPECT_EQ(Column(*view, ColumnOf(*view, "45001/Salary")), c.Day1) << c.Details;
        EXPECT_EQ(Column(*view, ColumnOf(*view, "45002/Salary")), c.Day2) << c.Details;
        EXPECT_EQ(Column(*view, ColumnOf(*view, "TOTAL/Salary")), c.Total) << c.Details;
        EXPECT_EQ(Column(*view, ColumnOf(*view, "TOTAL/SalaryPercent")), c.TotalShare) << c.Details;
        EXPECT_EQ(Column(*view, ColumnOf(*view, "45001/Hours")), c.Day1Hours) << c.Details;
        EXPECT_EQ(Column(*view, ColumnOf(*view, "TOTAL/StartTime")), c.Start) << c.Details;
    }
    EXPECT_EQ(Report->Subtotal()->Value(0)->Salary(), Money::FromInt(150));
}

// Only check records go in, and only while the cube is gathered; the settings stream reads back
// what it wrote, "Show details" with it.
TEST_F(PerconnelReport, RecordsAndSettings)
{
    Report->OnStartReport();
    TCheckRecord shift = Shift(1, 45001.25, 45001.5);
    EXPECT_FALSE(Report->DoProcessData(0, rdSales, TReportRecord(&shift)));
    EXPECT_TRUE(Report->DoProcessData(0, rdCheck, TReportRecord(&shift)));
    TCheckRecord open = Shift(1, 45001.25, 45001.5, "10", 0, false);
    EXPECT_TRUE(Report->DoProcessData(0, rdCheck, TReportRecord(&open))) << "taken, though it adds nothing";
    Report->SetDataValid(true);
    EXPECT_FALSE(Report->DoProcessData(0, rdCheck, TReportRecord(&shift)));
    EXPECT_NEAR(Report->Root()->Value(0)->WorkTime(), 0.25, 1e-12);

    // Values are stored by name and read back from the installation's value table: none here.
    Report->LayoutSettings().CelValueList.Clear();
    Report->LayoutSettings().Landscape = true;
    TReportStream out;
    Report->SaveToStream(out);
    EXPECT_FALSE(Report->Modified());
    TPerconnelReport copy(nullptr, nullptr);
    TReportStream in(out.Bytes());
    copy.LoadFromStream(in);
    EXPECT_TRUE(copy.LayoutSettings().Landscape);
    EXPECT_EQ(copy.LayoutSettings().Detailed, 1);
    EXPECT_FALSE(copy.Modified());
    TReportStream again;
    copy.SaveToStream(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

// Every kind's layout form names both its tabs and opens on the one its users expect; the deleted
// products form keeps its values tab hidden; the personnel and card forms step time by days.
TEST_F(PerconnelReport, LayoutFormsNameTheirTabs)
{
    struct TCase {
        const char *Kind;
        std::unique_ptr<TCubeSelection> Form;
        const char *Content;
        int Current;
        bool ContentShown;
        int Time;        // the time dimension's number
        int FirstStep;   // the first time step its columns offer
    };
    TCase cases[] = {
        {"personnel", std::make_unique<TPerconnelSelection>(nullptr), "Context", 0, true, 2, tlDay},
        {"cards", std::make_unique<TRepCardsSelection>(nullptr), "Context", 0, true, 3, tlDay},
        {"entrances", std::make_unique<TEntranceSelection>(nullptr), "Content", 0, true, 2, tlQuarterHour},
        {"deleted", std::make_unique<TDelProductSelection>(nullptr), "Context", 0, false, 5, tlQuarterHour},
        {"stock", std::make_unique<TStockReportSelection>(nullptr), "Context", 1, true, 0, 0},
    };
    for (const TCase &c : cases) {
        const QTabWidget &tabs = *c.Form->PageControl;
        ASSERT_EQ(tabs.count(), 2) << c.Kind;
        EXPECT_EQ(tabs.tabText(0), QStringLiteral("Style")) << c.Kind;
        EXPECT_EQ(tabs.tabText(1), QString::fromLatin1(c.Content)) << c.Kind;
        EXPECT_EQ(tabs.currentIndex(), c.Current) << c.Kind;
        EXPECT_EQ(tabs.isTabVisible(1), c.ContentShown) << c.Kind;
        if (c.Time) {
            // Shifts and card tickets carry their business day only: no steps within a day.
            QComboBox &columns = *c.Form->cxCrossedValueBox;
            columns.setCurrentIndex(columns.findData(c.Time));
            ASSERT_GT(c.Form->cxCrossedViewBox->count(), 0) << c.Kind;
            EXPECT_EQ(c.Form->cxCrossedViewBox->itemData(0).toInt(), c.FirstStep) << c.Kind;
        }
    }
}
