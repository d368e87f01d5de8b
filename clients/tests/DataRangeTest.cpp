/*
 * Checks a search range over dates, texts, integers and amounts against single values, and the
 * frame in which a user edits such a range. Range builds the value under test with a fixed today,
 * so relative date parts give the same answer whenever the tests run. The table tests copy a
 * prepared range, call IsEmpty first, because that call also drops a connector whose second value
 * is blank, and then look at InRange or at the connector. The remaining tests take the decoding of
 * date texts into parts, and the buttons and edits of the frame.
 */
#include "clients/DataRange.h"
#include "clients/DataRangeFrame.h"
#include "foundation/DayNumber.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace DataRangeTesting {

// Sunday 15 March 2026.
const QDate Today(2026, 3, 15);

// Gives a moment as a day number with the hour as its fraction. 14:00 adds 14 / 24, about 0.583,
// so it compares above midnight of the same day; the full-date cases below depend on this.
double Day(int year, int month, int day, int hour = 0)
{
    return double(DateToDayNumber(QDate(year, month, day))) + hour / 24.0;
}

// With three arguments this is a single comparison: ceNone leaves the second half out, and its
// empty text and peEqual are mere fillers. Today is set here so that a part like "0//" counts from
// 15 March 2026 and not from the clock.
TDataRange Range(TDataType type, const char *from, TPeriodExpression first, TConnectExpression connect = ceNone,
                 const char *to = "", TPeriodExpression second = peEqual)
{
    TDataRange range(type);
    range.DataFrom = QString::fromUtf8(from);
    range.Expression1 = first;
    range.Expression3 = connect;
    range.DataTo = QString::fromUtf8(to);
    range.Expression2 = second;
    range.Today = Today;
    return range;
}

TEST(DataRange, RangesAgainstValues)
{
    struct Case {
        const char *what;
        TDataRange range;
        QVariant value;
        bool expected;
    };
    // Whether the boundary itself counts depends on what was entered. For integers, amounts and a
    // day with a month, "more then" takes it in: 3 is in "from 3" and 10 March is in "10/3/". For
    // a month or a year alone it does not, so no day of May is after "/5/". A full date is
    // compared as a moment: 10 March at 14:00 is more than "10/3/2026" and not equal to it.
    const Case cases[] = {
        // A month alone: "more then" May is June to December of any year, none of May.
        {"after May: June", Range(peDate, "/5/", peMore), Day(1990, 6, 1), true},
        {"after May: December", Range(peDate, "/5/", peMore), Day(2030, 12, 31), true},
        {"after May: 31 May", Range(peDate, "/5/", peMore), Day(2024, 5, 31), false},
        {"after May: 1 May", Range(peDate, "/5/", peMore), Day(2024, 5, 1), false},
        {"after May: April", Range(peDate, "/5/", peMore), Day(2024, 4, 30), false},
        {"before May: April", Range(peDate, "/5/", peLess), Day(2024, 4, 30), true},
        // Relative parts: 0 is today's part, a sign counts from today.
        {"today's day", Range(peDate, "0//", peEqual), Day(1971, 8, 15), true},
        {"today's day: the 16th", Range(peDate, "0//", peEqual), Day(1971, 8, 16), false},
        {"yesterday's day", Range(peDate, "-1//", peEqual), Day(2000, 1, 14), true},
        {"yesterday's day: today's", Range(peDate, "-1//", peEqual), Day(2000, 1, 15), false},
        {"next year", Range(peDate, "//+1", peEqual), Day(2027, 7, 4), true},
        {"next year: this year", Range(peDate, "//+1", peEqual), Day(2026, 7, 4), false},
        {"last month, any day", Range(peDate, " /-1/ ", peEqual), Day(2011, 2, 3), true},
        // Two-digit years around the century cut.
        {"45 is 1945", Range(peDate, "1/1/45", peEqual), Day(1945, 1, 1), true},
        {"45 is not 2045", Range(peDate, "1/1/45", peEqual), Day(2045, 1, 1), false},
        {"29 is 2029", Range(peDate, "1/1/29", peEqual), Day(2029, 1, 1), true},
        {"30 is 1930", Range(peDate, "//30", peEqual), Day(1930, 6, 6), true},
        // A year alone: "more then" and "less then" are strict on the year.
        {"before 2000: 1999", Range(peDate, "//2000", peLess), Day(1999, 12, 31), true},
        {"before 2000: 2000", Range(peDate, "//2000", peLess), Day(2000, 6, 1), false},
        {"day and month: from the 10th", Range(peDate, "10/3/", peMore), Day(1980, 3, 10), true},
        {"day and month: the 9th", Range(peDate, "10/3/", peMore), Day(1980, 3, 9), false},
        {"not in March", Range(peDate, "/3/", peNotEq), Day(1980, 4, 1), true},
        // A full date against a date-time: a visit at 14:00 is after the day, not on it.
        {"full date, 14:00, equal", Range(peDate, "10/3/2026", peEqual), Day(2026, 3, 10, 14), false},
        {"full date, 14:00, more", Range(peDate, "10/3/2026", peMore), Day(2026, 3, 10, 14), true},
        {"full date, midnight, equal", Range(peDate, "10/3/2026", peEqual), Day(2026, 3, 10), true},
        {"full date, less", Range(peDate, "10/3/2026", peLess), Day(2026, 3, 9, 23), true},
        {"between two dates", Range(peDate, "1/1/2026", peMore, ceAnd, "31/1/2026", peLess), Day(2026, 1, 20), true},
        {"between two dates: after", Range(peDate, "1/1/2026", peMore, ceAnd, "31/1/2026", peLess), Day(2026, 2, 1), false},
        // No date is in no range, also not in "not eq.".
        {"no date, equal", Range(peDate, "/5/", peEqual), 0.0, false},
        {"no date, not eq.", Range(peDate, "/5/", peNotEq), 0.0, false},
        // Texts compare as prefixes, in any case.
        {"jan: Jansen", Range(peString, "jan", peEqual), "Jansen", true},
        {"jan: Janneke", Range(peString, "jan", peEqual), "Janneke", true},
        {"jan: Anja", Range(peString, "jan", peEqual), "Anja", false},
        {"jan: Ja", Range(peString, "jan", peEqual), "Ja", false},
        {"not jan: Anja", Range(peString, "jan", peNotEq), "Anja", true},
        {"after b: Claes", Range(peString, "b", peMore), "Claes", true},
        {"after b: Bakker", Range(peString, "b", peMore), "Bakker", false},
        {"before b: aerts", Range(peString, "B", peLess), "aerts", true},
        {"post codes 9000 or 8", Range(peString, "9000", peEqual, ceOr, "8", peEqual), "8500", true},
        // Integers: "and" joins, both ends count.
        {"3 to 5: 2", Range(peInteger, "3", peMore, ceAnd, "5", peLess), 2, false},
        {"3 to 5: 3", Range(peInteger, "3", peMore, ceAnd, "5", peLess), 3, true},
        {"3 to 5: 4", Range(peInteger, "3", peMore, ceAnd, "5", peLess), 4, true},
        {"3 to 5: 5", Range(peInteger, "3", peMore, ceAnd, "5", peLess), 5, true},
        {"3 to 5: 6", Range(peInteger, "3", peMore, ceAnd, "5", peLess), 6, false},
        {"1 or 7: 7", Range(peInteger, "1", peEqual, ceOr, "7", peEqual), 7, true},
        {"1 or 7: 4", Range(peInteger, "1", peEqual, ceOr, "7", peEqual), 4, false},
        // A cleared second value leaves a single comparison.
        {"cleared second: 3", Range(peInteger, "3", peEqual, ceAnd, "", peLess), 3, true},
        {"cleared second: 2", Range(peInteger, "3", peEqual, ceOr, "", peLess), 2, false},
        {"cleared second date", Range(peDate, "/5/", peEqual, ceOr, " / / ", peEqual), Day(2020, 6, 1), false},
        // Currency amounts.
        {"credit from 10.50: 10.50", Range(peCurrency, "10.50", peMore), QVariant::fromValue(Money::Parse(u"10.50")), true},
        {"credit from 10.50: 10.49", Range(peCurrency, "10.50", peMore), QVariant::fromValue(Money::Parse(u"10.49")), false},
        {"credit from 10,50: 11", Range(peCurrency, "10,50", peMore), 11.0, true},
    };
    for (const Case &c : cases) {
        // The table is const and IsEmpty can change the range it is called on, so each case works
        // on its own copy.
        TDataRange range = c.range;
        // An empty range here means a mistyped case, so the test stops at it; a wrong InRange
        // answer below is reported and the loop goes on.
        ASSERT_FALSE(range.IsEmpty()) << c.what;
        EXPECT_EQ(range.InRange(c.value), c.expected) << c.what;
    }
}

TEST(DataRange, EmptyRangesAndDroppedConnectors)
{
    struct Case {
        TDataRange range;
        bool empty;
        TConnectExpression connect;
    };
    // A blank second value, be it "", "//" or " / / ", counts as cleared and takes its connector
    // along. A second value that is filled but unreadable, like "five", keeps the connector and
    // makes the whole range empty, although the 3 before it is good. "/2/" is a month alone and so
    // a real second value.
    const Case cases[] = {
        {Range(peDate, "", peEqual), true, ceNone},
        {Range(peDate, " / / ", peEqual), true, ceNone},
        {Range(peInteger, "three", peEqual), true, ceNone},
        {Range(peInteger, "3", peEqual, ceAnd, "five"), true, ceAnd},
        {Range(peCurrency, "1.5.0", peEqual), true, ceNone},
        {Range(peString, "x", peEqual, ceOr, ""), false, ceNone},
        {Range(peDate, "1/1/2000", peEqual, ceAnd, "//"), false, ceNone},
        {Range(peDate, "1/1/2000", peEqual, ceAnd, "/2/"), false, ceAnd},
    };
    for (const Case &c : cases) {
        TDataRange range = c.range;
        // IsEmpty has to run before the connector is compared: Range stored ceOr in the "x" case,
        // and it reads as ceNone after this call.
        EXPECT_EQ(range.IsEmpty(), c.empty) << range.DataFrom.toStdString() << " | " << range.DataTo.toStdString();
        EXPECT_EQ(range.Expression3, c.connect) << range.DataFrom.toStdString();
    }
}

TEST(DataRange, DatePartsAndFullDates)
{
    TDateParts parts;
    // Each signed part moves on its own from 15 March 2026: day 15 + 1 is 16, month 3 - 1 is 2,
    // year 2026 - 1 is 2025. The same parts variable serves all the calls, so the zeros expected
    // further down also show that values of the call before are cleared.
    ASSERT_TRUE(DecodeDateText(QStringLiteral("+1/-1/-1"), u'/', Today, parts));
    EXPECT_EQ(parts, (TDateParts{16, 2, 2025}));
    // Relative days cross the month; the part is taken from the moved date.
    ASSERT_TRUE(DecodeDateText(QStringLiteral("+20//"), u'/', Today, parts));
    // 15 March plus 20 days is 4 April. Only the 4 is kept; the month was left blank and stays 0,
    // which stands for any month.
    EXPECT_EQ(parts, (TDateParts{4, 0, 0}));
    // A part that can not be read or is out of bounds becomes 0, the same as a blank one, and the
    // call still succeeds for the 5 in the middle.
    ASSERT_TRUE(DecodeDateText(QStringLiteral("x/5/99999"), u'/', Today, parts));
    EXPECT_EQ(parts, (TDateParts{0, 5, 0}));
    ASSERT_TRUE(DecodeDateText(QStringLiteral("1.2.2003"), u'.', Today, parts));
    EXPECT_EQ(parts, (TDateParts{1, 2, 2003}));

    TDataRange range = Range(peDate, "31/2/2024", peEqual);
    ASSERT_FALSE(range.IsEmpty());
    EXPECT_EQ(range.FromDate(), 0);      // not a date: compared by parts
    // 24 lies below the century cut at 30 and becomes 2024, a leap year, so this is a real date
    // and FromDate gives its day number.
    range = Range(peDate, "29/2/24", peEqual);
    ASSERT_FALSE(range.IsEmpty());
    EXPECT_EQ(range.FromDate(), Day(2024, 2, 29));
}

TEST(DataRangeFrame, ButtonsCycleAndClearTheSecondValue)
{
    TDataRangeFrame frame(peInteger);
    frame.SetDataRange(Range(peInteger, "3", peMore, ceAnd, "5", peLess));
    EXPECT_EQ(frame.FrData->text(), "3");
    EXPECT_EQ(frame.FrExpr->text(), "more then");
    EXPECT_EQ(frame.BwExpr->text(), "and");
    // The frame is never shown, so isVisible would be false for each of its children; isHidden
    // tells whether the frame itself hid the edit.
    EXPECT_FALSE(frame.ToData->isHidden());
    // Two clicks bring "more then" round to "equal"; the second value's button needs one click
    // from "less then".
    frame.FrExprClick();
    frame.FrExprClick();
    EXPECT_EQ(frame.DataRange().Expression1, peEqual);
    frame.ToExprClick();
    EXPECT_EQ(frame.DataRange().Expression2, peEqual);
    frame.BwExprClick();
    EXPECT_EQ(frame.BwExpr->text(), "or");
    // The connector goes from "and" to "or" to none. On none the frame hides the second edit and
    // also clears its text, so no old 5 stays behind in the range.
    frame.BwExprClick();
    EXPECT_EQ(frame.DataRange().Expression3, ceNone);
    EXPECT_TRUE(frame.DataRange().DataTo.isEmpty());
    EXPECT_TRUE(frame.ToData->isHidden());
    frame.FrData->setText(QStringLiteral("12"));
    EXPECT_EQ(frame.DataRange().DataFrom, "12");
    // The edit refuses what the type can not hold.
    int at = 0;
    // validate takes its text and cursor position by reference, hence the named variables instead
    // of literals.
    QString letters = QStringLiteral("1a");
    EXPECT_EQ(frame.FrData->validator()->validate(letters, at), QValidator::Invalid);

    TDataRangeFrame dates(peDate);
    QString partial = QStringLiteral(" /5/"), relative = QStringLiteral("-1/ /+1");
    // A half-filled date must not be Invalid, or the edit would refuse the keys on the way to a
    // full one. Acceptable or Intermediate are both good here.
    EXPECT_NE(dates.FrData->validator()->validate(partial, at), QValidator::Invalid);
    EXPECT_EQ(dates.FrData->validator()->validate(relative, at), QValidator::Acceptable);
}

} // namespace DataRangeTesting
