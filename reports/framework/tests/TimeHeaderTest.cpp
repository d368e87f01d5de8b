// The time axis: slots of the business day and offsets from the report period's start, their
// range and offset texts, and the cells made as records arrive.
#include "reports/framework/TimeHeader.h"

#include "reports/framework/CheckDataModule.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/tests/ReportDayFixture.h"
#include "tickets/JournalTicket.h"

#include <gtest/gtest.h>

namespace TimeHeaderTests {

using namespace TestSupport;

// A moment of a calendar day, in whole seconds, as the journal stores it.
double Moment(int year, int month, int day, int hour, int minute, int second = 0)
{
    // The time is summed in whole seconds and divided once, so a moment carries a single rounding:
    // 06:45 is 24300 / 86400 = 0.28125 of a day. The divisor is a double because an integer one
    // would drop the fraction and leave every moment at midnight.
    return ReportDay(year, month, day) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// Shows a null key as "-", so a case table can tell "no key" from an offset such as "0" or "-1".
QString KeyText(const QVariant &key)
{
    return key.isNull() ? QStringLiteral("-") : key.toString();
}

// Fixture that puts its own periods where the header looks them up, the HeaderReportPeriod array.
// Tests set the opening time, periods and date form before they create a header, and keep to that
// order.
class TimeHeader : public ReportDayFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first, so the date form chosen below is the one in force when the
        // test body starts.
        ReportDayFixture::SetUp();
        // Two-digit years, as a Sales.ini date format may set them.
        SetDateForm("dd/mm/yy", u'/');
    }
    void TearDown() override
    {
        // The array holds plain pointers to members of this fixture, and gtest destroys the
        // fixture after its test. Left in place, they would dangle into the next test.
        HeaderReportPeriod.fill(nullptr);
        ReportDayFixture::TearDown();
    }

    // The report period 0 (and, when given, reference period 1) from and until those days.
    void SetPeriod(double from, double until)
    {
        // Only the address is registered, so a later call simply moves the same Period, which the
        // case loops below rely on. Reference is not touched here: a test that wants period 1
        // fills and registers it itself.
        Period.SetFromDate(from);
        Period.SetUntilDate(until);
        HeaderReportPeriod[0] = &Period;
    }

    // Hands over a fresh header for one level. Used as a temporary, as in Make(tlDay)->..., it
    // lives until the end of that statement, so nothing may keep a pointer into it.
    static std::unique_ptr<TTimeHeader> Make(int level)
    {
        auto header = std::make_unique<TTimeHeader>();
        header->Create(level, nullptr);
        return header;
    }

    TReportPeriod Period, Reference;
};

// Works out the slot in plain minutes, independently of the header, and compares key and text.
// Opening 06:45 (405) with 60-minute slots at 00:15: (15 - 405 + 1440) % 1440 / 60 = 17, which
// starts at (405 + 1020) % 1440 = 1425, giving "23:45 - 00:45".
TEST_F(TimeHeader, EverySecondOfTheDayFallsInItsSlot)
{
    // Moments are day fractions of whole seconds, as the tills write them: the first and the last
    // second of every minute, at an opening on the hour and one on no slot boundary.
    const int slotMinutes[] = {15, 30, 60, 360, 720};
    for (const QTime opening : {QTime(7, 0), QTime(6, 45)}) {
        Data.OpenTime = opening;
        const int open = opening.hour() * 60 + opening.minute();
        for (int level = tlQuarterHour; level <= tlTwelveHours; ++level) {
            const auto header = Make(level);
            // The level is the index, so slotMinutes must list its lengths in the order of the
            // level constants, starting from level 0.
            const int step = slotMinutes[level];
            int wrong = 0;
            for (int minute = 0; minute < 24 * 60; ++minute) {
                for (int second : {0, 59}) {
                    const double moment = Moment(2024, 3, 3, minute / 60, minute % 60, second);
                    // A day is added before the remainder is taken because % keeps the sign in
                    // C++: a minute before opening would otherwise give a negative slot.
                    const int expected = (minute - open + 24 * 60) % (24 * 60) / step;
                    const int start = (open + expected * step) % (24 * 60), stop = (start + step) % (24 * 60);
                    const QString range = QString::asprintf("%02d:%02d - %02d:%02d", start / 60, start % 60, stop / 60, stop % 60);
                    // The text is asked for with the key the header returned, not the expected
                    // one, so both calls are checked as a pair.
                    const QVariant key = header->GetKeyValue(moment, 0);
                    if (key != QVariant(expected) || header->GetRangeViewValue(key) != range) {
                        // One systematic error could fail 2880 moments per level and opening. Five
                        // are printed in full; the count is checked once after the loop.
                        if (++wrong <= 5)
                            ADD_FAILURE() << "level " << level << " opening " << open << " at " << minute << ":" << second
                                          << " key " << KeyText(key).toStdString() << " expected " << expected << " "
                                          << header->GetRangeViewValue(key).toStdString() << " expected "
                                          << range.toStdString();
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << "level " << level << " opening " << open;
        }
    }
}

// The cases rest on a 07:00 opening. 06:59 on 3 March is 23 hours and 59 minutes after the opening
// of 2 March, hence slot 23 and, counted from 1 March, day 1. One minute later both move on, to
// slot 0 and day 2.
TEST_F(TimeHeader, OpeningTimeStartsTheBusinessDay)
{
    SetPeriod(ReportDay(2024, 3, 1), ReportDay(2024, 3, 31));
    const auto hours = Make(tlHour);
    const auto days = Make(tlDay);
    struct TCase {
        double moment;
        int slot;
        const char *range;
        int day;
    };
    const TCase cases[] = {
        {Moment(2024, 3, 3, 6, 59), 23, "06:00 - 07:00", 1},        // 2 March's business day
        {Moment(2024, 3, 3, 6, 59, 59), 23, "06:00 - 07:00", 1},
        {Moment(2024, 3, 3, 7, 0), 0, "07:00 - 08:00", 2},
        {Moment(2024, 3, 3, 0, 15), 17, "00:00 - 01:00", 1},
    };
    for (const TCase &c : cases) {
        const QVariant slot = hours->GetKeyValue(c.moment, 0);
        EXPECT_EQ(slot, QVariant(c.slot)) << c.range;
        EXPECT_EQ(hours->GetRangeViewValue(slot), QString::fromLatin1(c.range));
        EXPECT_EQ(days->GetKeyValue(c.moment, 0).toInt(), c.day) << c.range;
    }
    // Slot 7 starts 7 * 15 = 105 minutes after 07:00, at 08:45.
    EXPECT_EQ(Make(tlQuarterHour)->GetRangeViewValue(7), QStringLiteral("08:45 - 09:00"));
    // 00:15 by quarter hours opens slot 69 itself, not the one before.
    EXPECT_EQ(Make(tlQuarterHour)->GetKeyValue(Moment(2024, 3, 3, 0, 15), 0), QVariant(69));
}

// Offsets count calendar units from the one holding the period's first day, while the texts are
// cut to the period at both ends. Week 0 is the week of Monday 5 February but reads from the 7th;
// week 13 starts 91 days later, on 6 May, and stops at the 10th.
TEST_F(TimeHeader, PeriodOffsetsAndTheirRanges)
{
    // Wednesday 7 February to Friday 10 May 2024; the second period from Monday 15 August 2022.
    struct TCase {
        int level;
        double from, until;
        double moment;
        const char *key;
        const char *range;
    };
    const double feb7 = ReportDay(2024, 2, 7), may10 = ReportDay(2024, 5, 10);
    const double aug15 = ReportDay(2022, 8, 15), mar31 = ReportDay(2024, 3, 31);
    // The business day is settled before the unit: 1 May at 06:00 still counts as 30 April, so
    // month 2. Half-years count across years, from the second of 2022 (0) to the first of 2024
    // (3). A moment before the period gets -1 by day, but no key in the earlier-unit cases for
    // weeks, months and years.
    const TCase cases[] = {
        {tlDay, feb7, may10, Moment(2024, 2, 7, 7, 0), "0", "07/02/24"},
        {tlDay, feb7, may10, Moment(2024, 2, 8, 6, 59), "0", "07/02/24"},
        {tlDay, feb7, may10, Moment(2024, 3, 3, 6, 59), "24", "02/03/24"},
        {tlDay, feb7, may10, Moment(2024, 2, 6, 12, 0), "-1", "06/02/24"},
        {tlWeek, feb7, may10, Moment(2024, 2, 7, 12, 0), "0", "07/02/24 - 11/02/24"},
        {tlWeek, feb7, may10, Moment(2024, 2, 12, 8, 0), "1", "12/02/24 - 18/02/24"},
        {tlWeek, feb7, may10, Moment(2024, 2, 12, 6, 0), "0", "07/02/24 - 11/02/24"},   // Sunday's business day
        {tlWeek, feb7, may10, Moment(2024, 5, 10, 20, 0), "13", "06/05/24 - 10/05/24"},
        {tlWeek, feb7, may10, Moment(2024, 2, 4, 12, 0), "-", ""},
        {tlMonth, feb7, may10, Moment(2024, 2, 7, 9, 0), "0", "07/02/24 - 29/02/24"},
        {tlMonth, feb7, may10, Moment(2024, 5, 1, 6, 0), "2", "01/04/24 - 30/04/24"},
        {tlMonth, feb7, may10, Moment(2024, 1, 31, 9, 0), "-", ""},
        {tlQuarter, feb7, may10, Moment(2024, 2, 20, 9, 0), "0", "07/02/24 - 31/03/24"},
        {tlQuarter, feb7, may10, Moment(2024, 5, 2, 9, 0), "1", "01/04/24 - 10/05/24"},
        {tlHalfYear, feb7, may10, Moment(2024, 5, 2, 9, 0), "0", "07/02/24 - 10/05/24"},
        {tlHalfYear, aug15, mar31, Moment(2024, 3, 1, 9, 0), "3", "01/01/24 - 31/03/24"},
        {tlHalfYear, aug15, mar31, Moment(2022, 12, 31, 9, 0), "0", "15/08/22 - 31/12/22"},
        {tlYear, aug15, mar31, Moment(2024, 3, 1, 9, 0), "2", "01/01/24 - 31/03/24"},
        {tlYear, aug15, mar31, Moment(2022, 8, 15, 9, 0), "0", "15/08/22 - 31/12/22"},
        {tlYear, aug15, mar31, Moment(2021, 12, 31, 9, 0), "-", ""},
    };
    for (const TCase &c : cases) {
        SetPeriod(c.from, c.until);
        const auto header = Make(c.level);
        const QVariant key = header->GetKeyValue(c.moment, 0);
        EXPECT_EQ(KeyText(key), QString::fromLatin1(c.key)) << "level " << c.level << " range " << c.range;
        // A null key must come back as an empty text, which is what the cases with "-" expect.
        EXPECT_EQ(header->GetRangeViewValue(key), QString::fromLatin1(c.range)) << "level " << c.level;
    }
}

// The period's title and the header's texts must agree on the date form, including one without
// leading zeros ("2.3.24").
TEST_F(TimeHeader, PeriodTitlesAndHeadsFollowTheProgramDateForm)
{
    // Wednesday 7 February to Friday 10 May 2024; day 24 is 2 March, week 1 from Monday 12 February.
    struct TCase {
        const char *form;
        QChar separator;
        const char *title, *day, *week;
    };
    const TCase cases[] = {
        {"dd/mm/yyyy", u'/', "07/02/2024 - 10/05/2024", "02/03/2024", "12/02/2024 - 18/02/2024"},
        {"yyyy-mm-dd", u'-', "2024-02-07 - 2024-05-10", "2024-03-02", "2024-02-12 - 2024-02-18"},
        {"d.m.yy", u'.', "7.2.24 - 10.5.24", "2.3.24", "12.2.24 - 18.2.24"},
        {"mm/dd/yyyy", u'-', "02-07-2024 - 05-10-2024", "03-02-2024", "02-12-2024 - 02-18-2024"},
    };
    SetPeriod(ReportDay(2024, 2, 7), ReportDay(2024, 5, 10));
    Period.SetUsed(true);
    for (const TCase &c : cases) {
        // The slash in a form stands for the separator: "mm/dd/yyyy" with '-' gives "02-07-2024".
        // The form is set before the headers are made, and they are made anew for each case.
        SetDateForm(c.form, c.separator);
        EXPECT_EQ(Period.Title(), QString::fromLatin1(c.title)) << c.form;
        EXPECT_EQ(Make(tlDay)->GetRangeViewValue(24), QString::fromLatin1(c.day)) << c.form;
        EXPECT_EQ(Make(tlWeek)->GetRangeViewValue(1), QString::fromLatin1(c.week)) << c.form;
    }
}

// 11 April is offset 10 in both years because each moment is counted from the start of the period
// it is asked for. That shared key is what lets the two years be compared side by side.
TEST_F(TimeHeader, ReferencePeriodsCountFromTheirOwnStart)
{
    SetPeriod(ReportDay(2024, 4, 1), ReportDay(2024, 4, 30));
    Reference.SetFromDate(ReportDay(2023, 4, 1));
    Reference.SetUntilDate(ReportDay(2023, 4, 30));
    HeaderReportPeriod[1] = &Reference;
    const auto days = Make(tlDay);
    EXPECT_EQ(days->GetKeyValue(Moment(2023, 4, 11, 12, 0), 1).toInt(), 10);
    EXPECT_EQ(days->GetKeyValue(Moment(2024, 4, 11, 12, 0), 0).toInt(), 10);
    // The text always counts from the report period.
    EXPECT_EQ(days->GetRangeViewValue(10), QStringLiteral("11/04/24"));
    // Without a period there is nothing to count from.
    EXPECT_TRUE(days->GetKeyValue(Moment(2024, 4, 11, 12, 0), 2).isNull());
}

// The padding counts digits and leaves the sign out, so -3 becomes "-03"; longer numbers are not
// cut, and a null key gives an empty text.
TEST_F(TimeHeader, OffsetTextHasAtLeastTwoDigits)
{
    const struct {
        int key;
        const char *text;
    } cases[] = {{0, "00"}, {3, "03"}, {42, "42"}, {123, "123"}, {-3, "-03"}};
    for (const auto &c : cases)
        EXPECT_EQ(TTimeHeader::GetOffsetViewValue(c.key), QString::fromLatin1(c.text)) << c.key;
    EXPECT_EQ(TTimeHeader::GetOffsetViewValue(QVariant()), QString());
}

// Five records make four cells, as 12:30 comes twice. With a 07:00 opening the hours 12, 3, 7 and
// 6 get keys 5, 20, 0 and 23, and KeyIndex 0 to 3 in that order of arrival.
TEST_F(TimeHeader, CellsAreMadeOnceInKeyOrder)
{
    SetPeriod(ReportDay(2024, 3, 1), ReportDay(2024, 3, 31));
    const auto header = Make(tlHour);
    std::vector<int> indexes;
    for (const int hour : {12, 3, 12, 7, 6})
        EXPECT_EQ(header->GetValueIndexes(header->GetKeyValue(Moment(2024, 3, 5, hour, 30), 0), indexes), 1);
    // A null key yields no index and must not add a cell, which the count below confirms.
    EXPECT_EQ(header->GetValueIndexes(QVariant(), indexes), 0);
    ASSERT_EQ(header->Count(), 4);
    QStringList cells;
    for (int i = 0; i < header->Count(); ++i)
        cells << header->Items(i)->Values[0].toString() + u'|' + header->Items(i)->Values[1].toString() + u'|'
                     + QString::number(header->Items(i)->KeyIndex);
    // Cube positions follow the order the records came in; the list follows the keys.
    EXPECT_EQ(cells.join(u','), QStringLiteral("07:00 - 08:00|00|2,12:00 - 13:00|05|0,03:00 - 04:00|20|1,06:00 - 07:00|23|3"));
    EXPECT_EQ(header->GroupDepth(), 0);
    EXPECT_EQ(header->GetViewLevel(), vlItems);
}

// Sales and payments take the time of their ticket, the other records their own. The till record
// at 02:00 on 7 March falls before opening, so it lands on 6 March, offset 5. A stock ticket gets
// no key.
TEST_F(TimeHeader, EachKindOfRecordKeysItsMoment)
{
    SetPeriod(ReportDay(2024, 3, 1), ReportDay(2024, 3, 31));
    TTimeHeader header;
    header.Create(tlDay, nullptr);
    TTicket ticket;
    ticket.TicketHeader.dDateTime = Moment(2024, 3, 4, 10, 0);
    TCheckRecord check;
    check.DateTime = Moment(2024, 3, 5, 10, 0);
    TEntranceAction entrance;
    entrance.ActionDate = Moment(2024, 3, 6, 10, 0);
    TCheckRecordEx till;
    till.dtDateIn = Moment(2024, 3, 7, 2, 0);
    EXPECT_EQ(header.GetSaleKeyValue(TProduct(), ticket, 0).toInt(), 3);
    EXPECT_EQ(header.GetFinKeyValue(TPayment(), ticket, 0).toInt(), 3);
    EXPECT_EQ(header.GetCheckKeyValue(check, 0).toInt(), 4);
    EXPECT_EQ(header.GetEntranceKeyValue(entrance, 0).toInt(), 5);
    EXPECT_EQ(header.GetCheckExKeyValue(till, 0).toInt(), 5);
    EXPECT_TRUE(header.GetStockKeyValue(TStockTicket(), 0).isNull());

    // Worked time counts on its business day, whatever period the record came with.
    check.DayStamp = ReportDay(2024, 3, 9);
    // The day stamp alone is not enough: the key stays null until the record is marked as worked
    // time. Period 1 is not registered here, yet the marked record still gets its key.
    EXPECT_TRUE(header.GetPerconnelKeyValue(check, 1).isNull());
    check.WorkTimeRecord = true;
    EXPECT_EQ(header.GetPerconnelKeyValue(check, 1).toInt(), 8);
    TTimeHeader hours;
    hours.Create(tlHour, nullptr);
    // The stamp is a whole day and belongs to the start of its business day, slot 0. Read as an
    // ordinary moment, midnight would fall 17 hours into the day before.
    EXPECT_EQ(hours.GetPerconnelKeyValue(check, 0).toInt(), 0);
}

// The first call lists levels 0 to 10; with -1 the five slot levels go and the list starts at
// level 5, by day. The same list is passed twice, so a call must replace its content: 6 entries,
// not 17.
TEST_F(TimeHeader, ViewLevelsAndPeriodBounds)
{
    TLabeledValues levels;
    TTimeHeader::GetViewLevels(0, levels);
    ASSERT_EQ(levels.size(), 11);
    EXPECT_EQ(levels.first(), (TLabeledValue{QStringLiteral("by 15 minutes"), 0}));
    EXPECT_EQ(levels.last(), (TLabeledValue{QStringLiteral("by year"), 10}));
    TTimeHeader::GetViewLevels(-1, levels);
    ASSERT_EQ(levels.size(), 6);
    EXPECT_EQ(levels.first(), (TLabeledValue{QStringLiteral("by day"), 5}));

    const double wednesday = Moment(2024, 2, 7, 15, 30);
    struct TCase {
        int level;
        double start, end;
    };
    // Hours start at the moment itself, longer levels at their calendar start. From months up the
    // end is counted from the moment, not from that start: 7 February 15:30 gives 7 March 15:30.
    const TCase cases[] = {
        {tlHour, wednesday, wednesday + 1 / 24.0},
        {tlDay, ReportDay(2024, 2, 7), ReportDay(2024, 2, 8)},
        {tlWeek, ReportDay(2024, 2, 5), ReportDay(2024, 2, 12)},
        {tlMonth, ReportDay(2024, 2, 1), Moment(2024, 3, 7, 15, 30)},
        {tlQuarter, ReportDay(2024, 1, 1), Moment(2024, 5, 7, 15, 30)},
        {tlHalfYear, ReportDay(2024, 1, 1), Moment(2024, 8, 7, 15, 30)},
        {tlYear, ReportDay(2024, 1, 1), Moment(2025, 2, 7, 15, 30)},
    };
    for (const TCase &c : cases) {
        const auto header = Make(c.level);
        EXPECT_DOUBLE_EQ(header->StartOfPeriod(wednesday), c.start) << c.level;
        // Ends come from adding day fractions, so they get a tolerance of 1e-9 day, under a tenth
        // of a millisecond.
        EXPECT_NEAR(header->EndOfPeriod(wednesday), c.end, 1e-9) << c.level;
    }
}

} // namespace TimeHeaderTests
