#include "reports/framework/ReportPeriod.h"

#include "reports/framework/ReportStream.h"
#include "reports/framework/tests/ReportDayFixture.h"
#include "reports/framework/tests/ReportStreamBytes.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace ReportPeriodTests {

using TestSupport::TStreamBytes;

double Day(int year, int month, int day)
{
    return TestSupport::ReportDay(year, month, day);
}

double Moment(int year, int month, int day, int hour, int minute, int second = 0)
{
    return DateTimeToDayNumber(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

double Time(int hour, int minute)
{
    return TestSupport::ReportTime(hour, minute);
}

QString Text(double day)
{
    return DayNumberToDate(qint64(day)).toString(Qt::ISODate);
}

class ReportPeriodFixture : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        // Two-digit years, as a Sales.ini date format may set them.
        SetDateForm("dd/mm/yy", u'/');
    }
    static QString Range(int preset, int month = -1)
    {
        double from = Day(2000, 1, 1), until = Day(2099, 12, 31);
        TReportPeriod::GetRangeFromPeriod(preset, month, from, until);
        return Text(from) + " " + Text(until);
    }
};

TEST_F(ReportPeriodFixture, PresetsFollowTheBusinessDayAndEndByToday)
{
    struct Case { QDateTime now; int preset; int month; const char *range; };
    const QDateTime wednesdayNoon(QDate(2024, 5, 15), QTime(12, 0));
    const QDateTime tuesdayNight(QDate(2024, 5, 14), QTime(3, 0));          // business day Monday 13
    const QDateTime leapMonthEnd(QDate(2024, 3, 1), QTime(3, 0));           // business day 29 February
    const QDateTime quarterStart(QDate(2024, 4, 1), QTime(12, 0));
    const QDateTime newYearNight(QDate(2025, 1, 1), QTime(3, 0));           // business day 31 December
    const QDateTime newYearNoon(QDate(2025, 1, 1), QTime(12, 0));
    const Case cases[] = {
        {wednesdayNoon, rpToday, -1, "2024-05-15 2024-05-15"},
        {wednesdayNoon, rpYesterday, -1, "2024-05-14 2024-05-14"},
        {wednesdayNoon, rpFromStartOfWeek, -1, "2024-05-13 2024-05-15"},
        {wednesdayNoon, rpLastWeek, -1, "2024-05-06 2024-05-12"},
        {wednesdayNoon, rpFromStartOfMonth, -1, "2024-05-01 2024-05-15"},
        {wednesdayNoon, rpLastMonth, -1, "2024-04-01 2024-04-30"},
        {wednesdayNoon, rpMonth, 2, "2024-03-01 2024-03-31"},
        {wednesdayNoon, rpMonth, 4, "2024-05-01 2024-05-15"},
        {wednesdayNoon, rpMonth, 7, "2023-08-01 2023-08-31"},
        {wednesdayNoon, rpQuarter1, -1, "2024-01-01 2024-03-31"},
        {wednesdayNoon, rpQuarter1 + 1, -1, "2024-04-01 2024-05-15"},
        {wednesdayNoon, rpQuarter1 + 2, -1, "2023-07-01 2023-09-30"},
        {wednesdayNoon, rpQuarter4, -1, "2023-10-01 2023-12-31"},
        {wednesdayNoon, rpFromStartOfYear, -1, "2024-01-01 2024-05-15"},
        {wednesdayNoon, rpLastYear, -1, "2023-01-01 2023-12-31"},
        {tuesdayNight, rpToday, -1, "2024-05-13 2024-05-13"},
        {tuesdayNight, rpYesterday, -1, "2024-05-12 2024-05-12"},
        {tuesdayNight, rpFromStartOfWeek, -1, "2024-05-13 2024-05-13"},
        {tuesdayNight, rpLastWeek, -1, "2024-05-06 2024-05-12"},
        {leapMonthEnd, rpToday, -1, "2024-02-29 2024-02-29"},
        {leapMonthEnd, rpFromStartOfMonth, -1, "2024-02-01 2024-02-29"},
        {leapMonthEnd, rpLastMonth, -1, "2024-02-01 2024-02-29"},    // the calendar month before March
        {leapMonthEnd, rpMonth, 1, "2024-02-01 2024-02-29"},
        {quarterStart, rpQuarter1, -1, "2024-01-01 2024-03-31"},
        {quarterStart, rpQuarter1 + 1, -1, "2024-04-01 2024-04-01"},
        {newYearNight, rpToday, -1, "2024-12-31 2024-12-31"},
        {newYearNight, rpFromStartOfWeek, -1, "2024-12-30 2024-12-31"},
        {newYearNight, rpLastMonth, -1, "2024-12-01 2024-12-31"},
        {newYearNight, rpQuarter1, -1, "2024-01-01 2024-03-31"},
        {newYearNight, rpQuarter4, -1, "2024-10-01 2024-12-31"},
        {newYearNight, rpFromStartOfYear, -1, "2024-01-01 2024-12-31"},
        {newYearNight, rpLastYear, -1, "2023-01-01 2023-12-31"},     // one year, not two
        {newYearNoon, rpLastYear, -1, "2024-01-01 2024-12-31"},
        {newYearNoon, rpFromStartOfYear, -1, "2025-01-01 2025-01-01"},
        {newYearNoon, rpQuarter4, -1, "2024-10-01 2024-12-31"},
        {newYearNoon, rpMonth, 11, "2024-12-01 2024-12-31"},
    };
    for (const auto &c : cases) {
        SetNow(c.now);
        EXPECT_EQ(Range(c.preset, c.month), c.range)
            << qPrintable(c.now.toString(Qt::ISODate)) << " preset " << c.preset << " month " << c.month;
    }
}

TEST_F(ReportPeriodFixture, PresetsWithoutARangeKeepTheDatesUpToToday)
{
    EXPECT_EQ(Range(rpNone), "2000-01-01 2024-05-15");
    EXPECT_EQ(Range(rpMonth, -1), "2000-01-01 2024-05-15");
    EXPECT_EQ(Range(14), "2000-01-01 2024-05-15");

    // A business day that keeps to the calendar day: 03:00 is already today.
    Data.OpenTime = QTime(0, 0);
    Data.CloseTime = QTime(23, 59);
    SetNow(QDateTime(QDate(2024, 5, 14), QTime(3, 0)));
    EXPECT_EQ(Range(rpToday), "2024-05-14 2024-05-14");
    EXPECT_EQ(Range(rpYesterday), "2024-05-13 2024-05-13");
}

TEST_F(ReportPeriodFixture, ResetGivesTodayOfTheBusinessDayAndKeepsOnlyRange)
{
    SetNow(QDateTime(QDate(2024, 5, 14), QTime(3, 0)));
    TReportPeriod period;
    period.SetOnlyRange(true);
    period.SetUsed(true);
    period.SetWeekDays(3);
    period.Reset();
    EXPECT_FALSE(period.Used());
    EXPECT_EQ(period.FromDate(), Day(2024, 5, 13));
    EXPECT_EQ(period.UntilDate(), Day(2024, 5, 13));
    EXPECT_EQ(period.Period(), rpToday);
    EXPECT_EQ(period.Month(), -1);
    EXPECT_EQ(period.WeekDays(), 0);
    EXPECT_TRUE(period.OnlyRange());
    EXPECT_FALSE(period.Changed());
}

TEST_F(ReportPeriodFixture, StoredPresetsMoveWithTheCalendarAndEndsAreCutToToday)
{
    TReportPeriod lastWeek;
    lastWeek.SetPeriod(rpLastWeek);
    TReportPeriod fixed;
    fixed.SetPeriod(rpNone);
    fixed.SetFromDate(Day(2024, 5, 10));
    fixed.SetUntilDate(Day(2024, 6, 30));
    TReportStream stream;
    lastWeek.SaveToStream(stream);
    fixed.SaveToStream(stream);

    SetNow(QDateTime(QDate(2024, 5, 22), QTime(12, 0)));
    stream.Seek(0);
    TReportPeriod loaded;
    ASSERT_TRUE(loaded.LoadFromStream(stream));
    EXPECT_EQ(Text(loaded.FromDate()), "2024-05-13");
    EXPECT_EQ(Text(loaded.UntilDate()), "2024-05-19");
    EXPECT_TRUE(loaded.Used());
    EXPECT_FALSE(loaded.Changed());

    ASSERT_TRUE(loaded.LoadFromStream(stream));
    EXPECT_EQ(loaded.Title(), "10/05/24 - 22/05/24");
}

TEST_F(ReportPeriodFixture, TitleShowsOneDateForOneDay)
{
    TReportPeriod period;
    EXPECT_EQ(period.Title(), "");
    period.SetUsed(true);
    EXPECT_EQ(period.Title(), "15/05/24");
    period.SetFromDate(Day(2024, 5, 1));
    EXPECT_EQ(period.Title(), "01/05/24 - 15/05/24");
}

TEST_F(ReportPeriodFixture, StreamOfTheCurrentFormIsWrittenByteExact)
{
    TReportPeriod period;
    period.SetPeriod(rpNone);
    period.SetFromDate(Day(2024, 5, 1) + 0.75);   // the time of day is dropped
    period.SetUntilDate(Day(2024, 5, 7));
    period.SetMonth(3);
    period.SetTimeRangeUse(true);
    period.SetOnlyRange(false);
    period.SetFromTime(Day(2024, 1, 1) + Time(22, 0));   // the date is dropped
    period.SetUntilTime(Time(2, 30));
    period.SetWeekDays(0x41);
    TReportStream stream;
    period.SaveToStream(stream);

    const QByteArray expected = TStreamBytes()
                                    .Double(Day(2024, 5, 1))
                                    .Double(Day(2024, 5, 7))
                                    .Int32(0)
                                    .Int32(3)
                                    .Byte(10)
                                    .Byte(1)
                                    .Byte(0)
                                    .Double(Time(22, 0))
                                    .Double(Time(2, 30))
                                    .Int32(0x41)
                                    .Bytes();
    EXPECT_EQ(stream.Bytes().toHex().toStdString(), expected.toHex().toStdString());
    EXPECT_EQ(stream.Size(), 47);
}

TEST_F(ReportPeriodFixture, OlderStreamSetsBothRangeFlags)
{
    const QByteArray older = TStreamBytes()
                                 .Double(Day(2024, 5, 1))
                                 .Double(Day(2024, 5, 7))
                                 .Int32(0)
                                 .Int32(-1)
                                 .Byte(1)
                                 .Double(Time(9, 0))
                                 .Double(Time(17, 0))
                                 .Int32(1)
                                 .Bytes();
    ASSERT_EQ(older.size(), 45);
    TReportStream stream(older);
    TReportPeriod period;
    ASSERT_TRUE(period.LoadFromStream(stream));
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_TRUE(period.TimeRangeUse());
    EXPECT_TRUE(period.OnlyRange());
    EXPECT_EQ(period.FromTime(), Time(9, 0));
    EXPECT_EQ(period.UntilTime(), Time(17, 0));
    EXPECT_EQ(period.WeekDays(), 1);
    EXPECT_EQ(period.Title(), "01/05/24 - 07/05/24");
}

// A stored time reads as its time of day, always in [0, 1): reading, saving and reading again
// gives the same period and the same bytes. Just below a whole day the fraction rounds to 1.0,
// which must read as midnight, not as 24:00 that the next load turns into 00:00.
TEST_F(ReportPeriodFixture, StoredTimesReadAsATimeOfDayThatSurvivesTheNextSave)
{
    struct Case { double stored; double read; };
    const double justBelowOne = std::nextafter(1.0, 0.0);
    const Case cases[] = {
        {-1e-17, 0.0},                                 // a hair below 0: midnight
        {-1e-300, 0.0},
        {-std::numeric_limits<double>::denorm_min(), 0.0},
        {-0.25, 0.75},                                 // a whole day back: 18:00
        {0.0, 0.0},
        {Time(9, 30), Time(9, 30)},
        {1.0, 0.0},
        {1.25, 0.25},
        {Day(2024, 5, 1) + 0.5, 0.5},
        {justBelowOne, justBelowOne},                  // a time below 24:00 stays below it
    };
    for (const Case &c : cases) {
        const QByteArray stored = TStreamBytes()
                                      .Double(Day(2024, 5, 1))
                                      .Double(Day(2024, 5, 7))
                                      .Int32(rpNone)
                                      .Int32(-1)
                                      .Byte(10)
                                      .Byte(1)
                                      .Byte(1)
                                      .Double(c.stored)
                                      .Double(c.stored)
                                      .Int32(0)
                                      .Bytes();
        TReportPeriod first;
        TReportStream in(stored);
        ASSERT_TRUE(first.LoadFromStream(in)) << c.stored;
        EXPECT_EQ(first.FromTime(), c.read) << c.stored;
        EXPECT_EQ(first.UntilTime(), c.read) << c.stored;
        EXPECT_TRUE(first.FromTime() >= 0.0 && first.FromTime() < 1.0) << c.stored;

        TReportStream saved;
        first.SaveToStream(saved);
        TReportPeriod second;
        TReportStream again(saved.Bytes());
        ASSERT_TRUE(second.LoadFromStream(again)) << c.stored;
        EXPECT_EQ(second.FromTime(), first.FromTime()) << c.stored;
        EXPECT_EQ(second.UntilTime(), first.UntilTime()) << c.stored;
        TReportStream savedAgain;
        second.SaveToStream(savedAgain);
        EXPECT_EQ(savedAgain.Bytes().toHex().toStdString(), saved.Bytes().toHex().toStdString()) << c.stored;
    }
}

TEST_F(ReportPeriodFixture, DamagedStreamsChangeNothing)
{
    TReportPeriod source;
    source.SetPeriod(rpNone);
    source.SetFromDate(Day(2024, 5, 1));
    TReportStream written;
    source.SaveToStream(written);

    const QByteArray nanDate = TStreamBytes().Double(std::nan("")).Bytes() + written.Bytes().mid(8);
    const QByteArray hugeDate = TStreamBytes().Double(1e300).Bytes() + written.Bytes().mid(8);
    for (const QByteArray &bytes : {written.Bytes().left(46), written.Bytes().left(3), nanDate, hugeDate}) {
        TReportPeriod period;
        period.SetWeekDays(5);
        TReportStream stream(bytes);
        EXPECT_FALSE(period.LoadFromStream(stream)) << bytes.size();
        EXPECT_TRUE(stream.Damaged());
        EXPECT_FALSE(period.Used());
        EXPECT_EQ(period.WeekDays(), 5);
        EXPECT_EQ(period.FromDate(), Day(2024, 5, 15));
    }
}

TEST_F(ReportPeriodFixture, PeriodArraysWriteUsedPeriodsUpToTheFirstUnusedOne)
{
    TReportPeriodArray periods;
    ResetPeriodArray(periods);
    periods[2].SetUsed(true);
    TReportStream stream;
    SavePeriodArray(periods, stream);
    EXPECT_EQ(stream.Size(), 47);

    periods[1].SetUsed(true);
    periods[1].SetPeriod(rpLastMonth);
    TReportStream three;
    SavePeriodArray(periods, three);
    EXPECT_EQ(three.Size(), 3 * 47);

    TReportPeriodArray loaded;
    ResetPeriodArray(loaded);
    loaded[5].SetUsed(true);
    three.Seek(0);
    ASSERT_TRUE(LoadPeriodArray(loaded, three));
    EXPECT_TRUE(loaded[0].Used() && loaded[1].Used() && loaded[2].Used());
    EXPECT_FALSE(loaded[3].Used() || loaded[5].Used());
    EXPECT_EQ(loaded[1].Title(), "01/04/24 - 30/04/24");
    EXPECT_FALSE(PeriodArrayChanged(loaded));

    // A damaged array leaves every period as it was.
    TReportStream cut(three.Bytes().left(2 * 47 + 10));
    loaded[1].SetPeriod(rpToday);
    EXPECT_FALSE(LoadPeriodArray(loaded, cut));
    EXPECT_EQ(loaded[1].Period(), rpToday);
    EXPECT_TRUE(PeriodArrayChanged(loaded));

    TReportPeriodArray copy;
    AssignPeriodArray(loaded, copy);
    EXPECT_EQ(copy[1].Period(), rpToday);
    EXPECT_FALSE(PeriodArrayChanged(copy));
}

TEST_F(ReportPeriodFixture, ChangesAreTrackedAgainstTheStoredState)
{
    TReportPeriod period;
    EXPECT_FALSE(period.Changed());
    period.SetWeekDays(2);
    EXPECT_TRUE(period.Changed());
    period.ResetChanges();
    EXPECT_EQ(period.WeekDays(), 0);
    period.SetOnlyRange(true);
    EXPECT_TRUE(period.Changed());
    period.UpdateChanges();
    EXPECT_FALSE(period.Changed());
}

TEST_F(ReportPeriodFixture, WeekDaysCountTheBusinessDay)
{
    TReportPeriod period;
    period.SetWeekDays(1);   // Monday only
    EXPECT_TRUE(period.CheckReportData(Moment(2024, 5, 13, 12, 0)));
    EXPECT_TRUE(period.CheckReportData(Moment(2024, 5, 14, 2, 0)));    // Monday's business day
    EXPECT_FALSE(period.CheckReportData(Moment(2024, 5, 14, 8, 0)));
    EXPECT_FALSE(period.CheckReportData(Moment(2024, 5, 13, 6, 59)));  // Sunday's
    period.SetWeekDays(1 << 6);   // Sunday only
    EXPECT_TRUE(period.CheckReportData(Moment(2024, 5, 13, 6, 59)));
    EXPECT_FALSE(period.CheckReportData(std::nan("")));
}

TEST_F(ReportPeriodFixture, TimeWindowsOnEveryDay)
{
    struct Case { QTime open, close, from, until, at; bool passes; };
    const QTime o7(7, 0), c6(6, 0), o0(0, 0), c23(23, 0);
    const Case cases[] = {
        {o7, c6, QTime(10, 0), QTime(14, 0), QTime(10, 0), true},
        {o7, c6, QTime(10, 0), QTime(14, 0), QTime(14, 0, 59), true},   // whole minutes
        {o7, c6, QTime(10, 0), QTime(14, 0), QTime(14, 1), false},
        {o7, c6, QTime(10, 0), QTime(14, 0), QTime(9, 59), false},
        // A window across midnight in a business day that crosses it too.
        {o7, c6, QTime(22, 0), QTime(2, 0), QTime(23, 0), true},
        {o7, c6, QTime(22, 0), QTime(2, 0), QTime(1, 0), true},
        {o7, c6, QTime(22, 0), QTime(2, 0), QTime(3, 0), false},
        {o7, c6, QTime(22, 0), QTime(2, 0), QTime(12, 0), false},
        {o7, c6, QTime(10, 0), QTime(8, 0), QTime(6, 30), true},
        {o7, c6, QTime(10, 0), QTime(8, 0), QTime(7, 30), false},
        // Across midnight in calendar business days.
        {o0, c23, QTime(22, 0), QTime(2, 0), QTime(23, 0), true},
        {o0, c23, QTime(22, 0), QTime(2, 0), QTime(1, 0), true},
        {o0, c23, QTime(22, 0), QTime(2, 0), QTime(12, 0), false},
    };
    for (const auto &c : cases) {
        Data.OpenTime = c.open;
        Data.CloseTime = c.close;
        TReportPeriod period;
        period.SetTimeRangeUse(true);
        period.SetOnlyRange(true);
        period.SetFromTime(Time(c.from.hour(), c.from.minute()));
        period.SetUntilTime(Time(c.until.hour(), c.until.minute()));
        const double at = DateTimeToDayNumber(QDateTime(QDate(2024, 5, 14), c.at));
        EXPECT_EQ(period.CheckReportData(at), c.passes)
            << qPrintable(c.from.toString() + "-" + c.until.toString() + " at " + c.at.toString() + " open "
                          + c.open.toString());
    }
}

TEST_F(ReportPeriodFixture, TimeWindowOfTheWholeRangeReachesPastMidnightOfTheLastDay)
{
    TReportPeriod period;
    period.SetPeriod(rpNone);
    period.SetFromDate(Day(2024, 5, 13));
    period.SetUntilDate(Day(2024, 5, 14));
    period.SetTimeRangeUse(true);
    period.SetOnlyRange(false);
    period.SetFromTime(Time(10, 0));
    period.SetUntilTime(Time(2, 0));   // 02:00 after the last business day
    EXPECT_FALSE(period.CheckReportData(Moment(2024, 5, 13, 9, 59)));
    EXPECT_TRUE(period.CheckReportData(Moment(2024, 5, 13, 10, 0)));
    EXPECT_TRUE(period.CheckReportData(Moment(2024, 5, 14, 3, 0)));
    EXPECT_TRUE(period.CheckReportData(Moment(2024, 5, 15, 1, 30)));
    EXPECT_TRUE(period.CheckReportData(Moment(2024, 5, 15, 2, 0, 30)));
    EXPECT_FALSE(period.CheckReportData(Moment(2024, 5, 15, 2, 1)));

    // Calendar business days: the window ends on the last day itself.
    Data.OpenTime = QTime(0, 0);
    Data.CloseTime = QTime(23, 0);
    period.SetUntilTime(Time(20, 0));
    EXPECT_TRUE(period.CheckReportData(Moment(2024, 5, 14, 20, 0)));
    EXPECT_FALSE(period.CheckReportData(Moment(2024, 5, 14, 20, 1)));
}

struct TCheck {
    bool WorkTimeRecord = false;
    double DateTime = 0;
    double StartShift = 0;
    double EndShift = 0;
    double WorkingTime = 0;
};

TEST_F(ReportPeriodFixture, CheckRecordsEndAtTheCloseOfTheLastBusinessDay)
{
    TReportPeriod period;
    period.SetPeriod(rpNone);
    period.SetFromDate(Day(2024, 5, 13));
    period.SetUntilDate(Day(2024, 5, 14));
    EXPECT_EQ(period.GetCloseMoment(), Moment(2024, 5, 15, 6, 0));

    TCheck plain{false, Moment(2024, 5, 15, 5, 0)};
    EXPECT_TRUE(period.CheckCheckRecord(plain));
    plain.DateTime = Moment(2024, 5, 15, 6, 1);
    EXPECT_FALSE(period.CheckCheckRecord(plain));
    plain.DateTime = Moment(2024, 5, 12, 23, 0);
    EXPECT_FALSE(period.CheckCheckRecord(plain));

    TCheck shift{true, 0, Moment(2024, 5, 12, 22, 0), Moment(2024, 5, 13, 2, 0), 0};
    ASSERT_TRUE(period.CheckCheckRecord(shift));
    EXPECT_EQ(shift.StartShift, Day(2024, 5, 13));
    EXPECT_NEAR(shift.WorkingTime, Time(2, 0), 1e-9);

    TCheck late{true, 0, Moment(2024, 5, 14, 22, 0), Moment(2024, 5, 15, 8, 0), 0};
    ASSERT_TRUE(period.CheckCheckRecord(late));
    EXPECT_EQ(late.EndShift, Moment(2024, 5, 15, 6, 0));
    EXPECT_NEAR(late.WorkingTime, Time(8, 0), 1e-9);

    TCheck outside{true, 0, Moment(2024, 5, 15, 6, 0), Moment(2024, 5, 15, 9, 0), 0.5};
    EXPECT_FALSE(period.CheckCheckRecord(outside));
    EXPECT_EQ(outside.WorkingTime, 0.5);

    // A business day that closes the same evening ends there.
    Data.OpenTime = QTime(6, 0);
    Data.CloseTime = QTime(22, 0);
    EXPECT_EQ(period.GetCloseMoment(), Moment(2024, 5, 14, 22, 0));
    EXPECT_TRUE(period.InRecordWindow(Moment(2024, 5, 14, 22, 0)));
    EXPECT_FALSE(period.InRecordWindow(Moment(2024, 5, 14, 22, 1)));
}

} // namespace ReportPeriodTests
