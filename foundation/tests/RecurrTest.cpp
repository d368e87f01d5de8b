#include "foundation/DBQUtils.h"
#include "foundation/DayNumber.h"
#include "foundation/Recurr.h"
#include "foundation/ValueStream.h"
#include "platform/db/Table.h"
#include "testing/LogCapture.h"

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

double Day(int y, int m, int d)
{
    return double(DateToDayNumber(QDate(y, m, d)));
}

double At(int y, int m, int d, int h, int n = 0)
{
    return Day(y, m, d) + (h * 60 + n) / 1440.0;
}

QString DayText(double day)
{
    return DayNumberToDate(qint64(std::floor(day))).toString(Qt::ISODate);
}

// A pattern's six integers: selector, every x, day, first/last, weekday, month.
struct TSix {
    int Selector, EveryX, Day, FirstLast, Weekday, Month;
};

void SetPattern(TRecurrence &rule, int index, const TSix &six)
{
    TRecPattern &p = *rule.GetPattern(index);
    p.SetSelector(six.Selector);
    p.SetEveryX(six.EveryX);
    p.SetDay(six.Day);
    p.SetFirstLast(six.FirstLast);
    p.SetWeekday(six.Weekday);
    p.SetMonth(six.Month);
    rule.SetActivePattern(index);
}

QByteArray Binary(const TRecurrence &rule)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    rule.SaveToStream(buffer);
    return buffer.data();
}

// The next whole-day occurrence on or after `from`, searched over four years.
TEST(Recurrence, NextOccurrenceOfEveryPatternKind)
{
    enum { DayP, WeekP, MonthP, YearP };
    struct Case {
        const char *what;
        int pattern;
        TSix six;
        QDate rangeStart, from;
        const char *expected;   // nullptr: no occurrence
    };
    const QDate jan1(2025, 1, 1), mon(2025, 1, 6);
    const Case cases[] = {
        {"every 3 days, between two", DayP, {0, 3, 0, 0, 0, 0}, mon, QDate(2025, 1, 8), "2025-01-09"},
        {"every 3 days, on one", DayP, {0, 3, 0, 0, 0, 0}, mon, QDate(2025, 1, 9), "2025-01-09"},
        {"every weekday from Saturday", DayP, {1, 1, 0, 0, 0, 0}, mon, QDate(2025, 1, 11), "2025-01-13"},
        {"every 0 days", DayP, {0, 0, 0, 0, 0, 0}, mon, mon, nullptr},
        {"every -2 days", DayP, {0, -2, 0, 0, 0, 0}, mon, mon, nullptr},
        {"Mon+Fri every 2 weeks, week 2 skipped", WeekP, {0, 2, 2 + 32, 0, 0, 0}, jan1, QDate(2025, 1, 4), "2025-01-13"},
        {"Mon+Fri every 2 weeks, Friday", WeekP, {0, 2, 2 + 32, 0, 0, 0}, jan1, QDate(2025, 1, 14), "2025-01-17"},
        {"Sunday, first week", WeekP, {0, 1, 1, 0, 0, 0}, jan1, jan1, "2025-01-05"},
        {"no day of the week", WeekP, {0, 1, 0, 0, 0, 0}, jan1, jan1, nullptr},
        {"every 0 weeks", WeekP, {0, 0, 127, 0, 0, 0}, jan1, jan1, nullptr},
        {"day 31, April runs into May", MonthP, {0, 1, 31, 0, 0, 0}, jan1, QDate(2025, 4, 2), "2025-05-01"},
        {"day 31, February 2025", MonthP, {0, 1, 31, 0, 0, 0}, jan1, QDate(2025, 2, 1), "2025-03-03"},
        {"day 31, February 2024 (leap)", MonthP, {0, 1, 31, 0, 0, 0}, QDate(2024, 1, 1), QDate(2024, 2, 1), "2024-03-02"},
        {"day 15 every 3 months", MonthP, {0, 3, 15, 0, 0, 0}, QDate(2025, 1, 10), QDate(2025, 1, 16), "2025-04-15"},
        {"day 5 every 2 months from the range month", MonthP, {0, 2, 5, 0, 0, 0}, QDate(2025, 2, 20), QDate(2025, 3, 1), "2025-04-05"},
        {"every 0 months", MonthP, {0, 0, 5, 0, 0, 0}, jan1, jan1, nullptr},
        {"day 0 of the month", MonthP, {0, 1, 0, 0, 0, 0}, jan1, jan1, nullptr},
        {"last weekday, Friday 31 January", MonthP, {1, 1, 0, 5, 2, 1}, jan1, QDate(2025, 1, 30), "2025-01-31"},
        {"last weekday, May ends on Saturday", MonthP, {1, 1, 0, 5, 2, 1}, jan1, QDate(2025, 5, 1), "2025-05-30"},
        {"last day, February 2024", MonthP, {1, 1, 0, 5, 1, 1}, QDate(2024, 1, 1), QDate(2024, 2, 1), "2024-02-29"},
        {"last day, February 2025", MonthP, {1, 1, 0, 5, 1, 1}, jan1, QDate(2025, 2, 1), "2025-02-28"},
        {"second Tuesday", MonthP, {1, 1, 0, 2, 6, 1}, jan1, QDate(2025, 3, 1), "2025-03-11"},
        {"fourth weekday", MonthP, {1, 1, 0, 4, 2, 1}, jan1, QDate(2025, 3, 1), "2025-03-06"},
        {"first weekend day", MonthP, {1, 1, 0, 1, 3, 1}, jan1, QDate(2025, 6, 1), "2025-06-01"},
        {"last Sunday", MonthP, {1, 1, 0, 5, 4, 1}, jan1, QDate(2025, 3, 1), "2025-03-30"},
        {"last Saturday every 6 months", MonthP, {1, 0, 0, 5, 10, 6}, jan1, QDate(2025, 2, 1), "2025-07-26"},
        {"first/last 0", MonthP, {1, 1, 0, 0, 2, 1}, jan1, jan1, nullptr},
        {"weekday 11", MonthP, {1, 1, 0, 1, 11, 1}, jan1, jan1, nullptr},
        {"every 0 months by weekday", MonthP, {1, 1, 0, 1, 2, 0}, jan1, jan1, nullptr},
        {"29 February in a leap year", YearP, {0, 2, 29, 0, 0, 0}, QDate(2024, 1, 1), QDate(2024, 1, 1), "2024-02-29"},
        {"29 February in 2025 is 1 March", YearP, {0, 2, 29, 0, 0, 0}, QDate(2024, 1, 1), QDate(2024, 3, 1), "2025-03-01"},
        {"month 13", YearP, {0, 13, 1, 0, 0, 0}, jan1, jan1, nullptr},
        {"last day of February 2025", YearP, {1, 0, 0, 5, 1, 2}, QDate(2024, 1, 1), jan1, "2025-02-28"},
        {"last day of February 2028", YearP, {1, 0, 0, 5, 1, 2}, QDate(2024, 1, 1), QDate(2027, 3, 1), "2028-02-29"},
        {"first Monday of September", YearP, {1, 0, 0, 1, 5, 9}, jan1, jan1, "2025-09-01"},
        {"month 0 by weekday", YearP, {1, 0, 0, 1, 5, 0}, jan1, jan1, nullptr},
    };
    for (const auto &c : cases) {
        TRecurrence rule(Day(2025, 1, 1));
        rule.SetRangeStart(double(DateToDayNumber(c.rangeStart)));
        SetPattern(rule, c.pattern, c.six);
        double from = double(DateToDayNumber(c.from));
        double to = from + 4 * 366;
        const bool found = rule.GetPattern(c.pattern)->GetNearest(from, to);
        if (!c.expected) {
            EXPECT_FALSE(found) << c.what << ": found " << DayText(from).toStdString();
            continue;
        }
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(DayText(from), QLatin1String(c.expected)) << c.what;
        EXPECT_DOUBLE_EQ(to, from + 1) << c.what;
    }
}

TEST(Recurrence, AccessibleMoments)
{
    struct Case {
        const char *what;
        std::function<void(TRecurrence &)> setup;
        double moment;
        bool accessible;
    };
    const double today = Day(2025, 3, 10);   // a Monday
    const auto window = [](TRecurrence &rule, int hour, int minutes) {
        rule.SetAccessTimeStart(hour / 24.0);
        rule.SetAccessTimeDuration(MinutesToDateTime(minutes));
    };
    const auto nightly = [&](TRecurrence &rule) { window(rule, 22, 240); };
    const auto weekdays = [&](TRecurrence &rule) {
        window(rule, 22, 240);
        SetPattern(rule, 0, {1, 1, 0, 0, 0, 0});
    };
    const auto tenToEleven = [&](TRecurrence &rule) { window(rule, 10, 60); };
    const Case cases[] = {
        {"new rule, first second of today", {}, today + 1.5 / 86400, true},
        {"new rule, today at noon", {}, today + 0.5, true},
        {"new rule, today's last second", {}, today + 86399.0 / 86400, true},
        {"new rule, midnight itself", {}, today, false},
        {"new rule, yesterday", {}, today - 0.5, false},
        {"just after the start", tenToEleven, today + 10 / 24.0 + 0.000005, false},
        {"just before the end", tenToEleven, today + 11 / 24.0 - 0.000005, false},
        {"inside the window", tenToEleven, today + 10 / 24.0 + 0.00002, true},
        {"22:00 for 4 hours, 01:00 next day", nightly, today + 1 + 1 / 24.0, true},
        {"22:00 for 4 hours, 03:00 next day", nightly, today + 1 + 3 / 24.0, false},
        {"every weekday 22:00, Saturday 01:00", weekdays, Day(2025, 3, 15) + 1 / 24.0, true},
        {"every weekday 22:00, Sunday 01:00", weekdays, Day(2025, 3, 16) + 1 / 24.0, false},
        {"every 3 days from Monday, Thursday", [](TRecurrence &r) { SetPattern(r, 0, {0, 3, 0, 0, 0, 0}); },
         Day(2025, 3, 13) + 0.5, true},
        {"every 3 days from Monday, Tuesday", [](TRecurrence &r) { SetPattern(r, 0, {0, 3, 0, 0, 0, 0}); },
         Day(2025, 3, 11) + 0.5, false},
        {"Mon+Fri every 2 weeks, next week's Monday",
         [](TRecurrence &r) { SetPattern(r, 1, {0, 2, 2 + 32, 0, 0, 0}); }, Day(2025, 3, 17) + 0.5, false},
        {"Mon+Fri every 2 weeks, the Monday after",
         [](TRecurrence &r) { SetPattern(r, 1, {0, 2, 2 + 32, 0, 0, 0}); }, Day(2025, 3, 24) + 0.5, true},
        {"three-day window from Friday, Sunday",
         [&](TRecurrence &r) { weekdays(r); window(r, 10, 4320); }, Day(2025, 3, 16) + 0.5, true},
        {"three-day window on Saturdays, the Monday after",
         [&](TRecurrence &r) { SetPattern(r, 1, {0, 1, 64, 0, 0, 0}); window(r, 10, 4320); },
         Day(2025, 3, 17) + 9 / 24.0, true},
        {"range end tomorrow, today 10:00", [&](TRecurrence &r) { r.SetRangeType(2); r.SetRangeEnd(today + 1); },
         today + 10 / 24.0, true},
        {"range end tomorrow, tomorrow 10:00", [&](TRecurrence &r) { r.SetRangeType(2); r.SetRangeEnd(today + 1); },
         today + 1 + 10 / 24.0, false},
        {"3 occurrences every 3 days, the third",
         [](TRecurrence &r) { SetPattern(r, 0, {0, 3, 0, 0, 0, 0}); r.SetRangeType(1); r.SetRangeCount(3); },
         today + 6.5, true},
        {"3 occurrences every 3 days, the fourth",
         [](TRecurrence &r) { SetPattern(r, 0, {0, 3, 0, 0, 0, 0}); r.SetRangeType(1); r.SetRangeCount(3); },
         today + 9.5, false},
        {"0 occurrences", [](TRecurrence &r) { r.SetRangeType(1); r.SetRangeCount(0); }, today + 0.5, false},
        {"last weekday, range from 1 January",
         [](TRecurrence &r) { r.SetRangeStart(Day(2025, 1, 1)); SetPattern(r, 2, {1, 1, 0, 5, 2, 1}); },
         Day(2025, 1, 31) + 0.5, true},
        {"last weekday, Thursday before",
         [](TRecurrence &r) { r.SetRangeStart(Day(2025, 1, 1)); SetPattern(r, 2, {1, 1, 0, 5, 2, 1}); },
         Day(2025, 1, 30) + 0.5, false},
        {"no pattern active", [](TRecurrence &r) { r.SetActivePattern(4); }, today + 0.5, false},
        {"range start far beyond the calendar", [](TRecurrence &r) { r.SetRangeStart(-1e300); }, today + 0.5, false},
    };
    for (const auto &c : cases) {
        TRecurrence rule(today);
        if (c.setup)
            c.setup(rule);
        EXPECT_EQ(rule.IsAccessible(c.moment, c.moment), c.accessible) << c.what;
    }
    TRecurrence rule(today);
    EXPECT_FALSE(rule.IsAccessible(std::nan(""), std::nan("")));
}

TEST(Recurrence, RangeAndOccurrenceCount)
{
    TRecurrence rule(Day(2025, 1, 6));
    rule.SetAccessTimeStart(10 / 24.0);
    rule.SetAccessTimeDuration(MinutesToDateTime(60));
    const TRecPattern &daily = *rule.GetPattern(0);
    double from = Day(2025, 1, 6);
    double to = At(2025, 1, 9, 10, 30);
    ASSERT_TRUE(daily.GetRange(from, to));
    EXPECT_DOUBLE_EQ(from, At(2025, 1, 6, 10));
    EXPECT_DOUBLE_EQ(to, At(2025, 1, 9, 11));

    SetPattern(rule, 0, {0, 3, 0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(daily.CalcOccurrences(3, rule.RangeStart()), At(2025, 1, 12, 11));
    EXPECT_DOUBLE_EQ(daily.CalcOccurrences(0, rule.RangeStart()), rule.RangeStart());
    SetPattern(rule, 0, {0, 0, 0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(daily.CalcOccurrences(3, rule.RangeStart()), rule.RangeStart());
    // A count that runs past the last day searched leaves the range open.
    SetPattern(rule, 0, {0, 1, 0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(daily.CalcOccurrences(std::numeric_limits<int>::max(), rule.RangeStart()), Day(10000, 1, 1));
}

TEST(Recurrence, WindowSetters)
{
    TRecurrence rule(Day(2025, 1, 1));
    EXPECT_EQ(rule.Duration(), 1440);
    EXPECT_EQ(rule.AccessTimeEnd(), 1.0);
    EXPECT_EQ(rule.RangeEnd(), Day(2025, 2, 1));
    QList<double> ends, durations;
    rule.OnAccessEndChange = [&](TRecurrence *, double end) { ends << end; };
    rule.OnAccessDurationChange = [&](TRecurrence *, double span) { durations << span; };

    rule.SetAccessTimeStart(0.75);
    EXPECT_EQ(rule.Duration(), 1440);
    EXPECT_DOUBLE_EQ(rule.AccessTimeEnd(), 0.75);
    EXPECT_EQ(ends.size(), 1);
    EXPECT_TRUE(durations.isEmpty());

    rule.SetAccessTimeStart(22 / 24.0);
    rule.SetAccessTimeDuration(MinutesToDateTime(240));
    EXPECT_EQ(rule.Duration(), 240);
    EXPECT_EQ(DateTimeToMinutes(rule.AccessTimeEnd()), 120);
    rule.SetAccessTimeEnd(3 / 24.0);
    EXPECT_EQ(rule.Duration(), 300);
    EXPECT_EQ(DateTimeToMinutes(rule.GetAccessTimeDuration()), 300);
}

TEST(Recurrence, DurationTexts)
{
    const std::pair<int, const char *> texts[] = {
        {0, "0 minutes"},     {1, "1 minute"},   {59, "59 minutes"}, {60, "1 hour"},      {65, "65 minutes"},
        {66, "1.1 hours"},    {90, "1.5 hours"}, {1080, "18 hours"}, {1440, "1 day"},     {1500, "25 hours"},
        {2160, "1.5 days"},   {11520, "8 days"}, {10080, "1 week"},  {15120, "1.5 weeks"}, {20160, "2 weeks"},
        {10081, "10081 minutes"},
    };
    for (const auto &[minutes, text] : texts)
        EXPECT_EQ(GetDurationAsText(MinutesToDateTime(minutes)), QLatin1String(text)) << minutes;

    const std::pair<const char *, int> parsed[] = {
        {"0 hours", 0},      {"hours", 0},         {"", 0},          {"  2  ", 120},   {"90 m", 90},
        {"1.5 hours", 90},   {"2 D", 2880},        {"3 weeks", 30240}, {"5 minutes", 5}, {"5 x", 300},
        {"1 minutes extra", 60}, {"12345 minutes", 1234 * 60}, {"1.5 days", 2160},
    };
    for (const auto &[text, minutes] : parsed)
        EXPECT_EQ(DateTimeToMinutes(DurationTextToDateTime(QLatin1String(text))), minutes) << text;

    for (const int minutes : PreDuration)
        EXPECT_EQ(DateTimeToMinutes(DurationTextToDateTime(GetDurationAsText(MinutesToDateTime(minutes)))), minutes);
}

TRecurrence *MakeChangedRule(TRecurrence &rule)
{
    rule.SetAccessTimeStart(22 / 24.0);
    rule.SetAccessTimeDuration(MinutesToDateTime(240));
    rule.SetRangeType(1);
    rule.SetRangeCount(100000);
    SetPattern(rule, 1, {0, 2, 2 + 32, 0, 0, 0});
    SetPattern(rule, 2, {1, 1, -5, 5, 2, 300});
    return &rule;
}

TEST(Recurrence, BinaryForm)
{
    TRecurrence rule(Day(2025, 1, 1));
    const QByteArray fresh = Binary(rule);
    // Window start 0, window end 1.0, duration 1440 in two bytes, range start 45658.
    EXPECT_EQ(fresh.left(23).toHex(' '),
              QByteArray("11 00 00 00 00 00 00 00 00 11 00 00 00 00 00 00 f0 3f 03 a0 05 11 00"));
    EXPECT_EQ(fresh.size(), 9 + 9 + 3 + 9 + 2 + 2 + 9 + 2 + 4 * 6 * 2);

    MakeChangedRule(rule);
    const QByteArray changed = Binary(rule);
    EXPECT_TRUE(changed.contains(QByteArray::fromHex("04a0860100")));   // range count 100000
    EXPECT_TRUE(changed.contains(QByteArray::fromHex("02fb")));         // day -5
    EXPECT_TRUE(changed.contains(QByteArray::fromHex("032c01")));       // month 300

    TRecurrence loaded(Day(2030, 6, 6));
    QBuffer buffer;
    buffer.setData(changed);
    buffer.open(QIODevice::ReadOnly);
    loaded.LoadFromStream(buffer);
    EXPECT_EQ(Binary(loaded), changed);
    EXPECT_EQ(loaded.ActivePattern(), 2);
    EXPECT_EQ(loaded.SaveToJsonText(), rule.SaveToJsonText());

    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    loaded.LoadFromStream(empty);
    EXPECT_EQ(Binary(loaded), changed);

    for (const QByteArray &damaged : {QByteArray(changed).replace(18, 1, "\x05"), changed.left(40)}) {
        TRecurrence target(Day(2025, 1, 1));
        QBuffer in;
        in.setData(damaged);
        in.open(QIODevice::ReadOnly);
        EXPECT_THROW(target.LoadFromStream(in), EReadError);
        EXPECT_EQ(Binary(target), fresh);
    }
}

QStringList Jq(const QString &json, const QString &filter)
{
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-r"), filter});
    if (!jq.waitForStarted())
        return {QStringLiteral("jq did not start")};
    jq.write(json.toUtf8());
    jq.closeWriteChannel();
    jq.waitForFinished();
    return QString::fromUtf8(jq.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(Recurrence, JsonForm)
{
    TRecurrence rule(Day(2025, 1, 1));
    MakeChangedRule(rule);
    const QString json = rule.SaveToJsonText();
    EXPECT_TRUE(json.startsWith(QLatin1String("{\n    \"AccessTimeStart\": ")));
    EXPECT_TRUE(json.contains(QLatin1String("\n    \"Patterns\": {\n        \"Pattern1\": {\n            \"Selector\": 0,\n")));
    EXPECT_TRUE(json.endsWith(QLatin1String("        }\n    }\n}\n")));

    const QStringList lines = Jq(json, QStringLiteral(
        "(keys_unsorted | join(\",\")), (.Patterns | keys_unsorted | join(\",\")),"
        "(.Patterns.Pattern3 | keys_unsorted | join(\",\")),"
        "([.Duration, .RangeStart, .RangeType, .RangeCount, .RangeEnd, .ActivePattern] | @csv),"
        "(.Patterns.Pattern3 | [.Selector, .EveryX, .Day, .FirstLast, .Weekday, .Month] | @csv),"
        "(.AccessTimeStart * 24 | round)"));
    const QStringList expected = {
        QStringLiteral("AccessTimeStart,AccessTimeEnd,Duration,RangeStart,RangeType,RangeCount,RangeEnd,ActivePattern,Patterns"),
        QStringLiteral("Pattern1,Pattern2,Pattern3,Pattern4"),
        QStringLiteral("Selector,EveryX,Day,FirstLast,Weekday,Month"),
        QStringLiteral("240,45658,1,100000,45689,2"),
        QStringLiteral("1,1,-5,5,2,300"),
        QStringLiteral("22"),
    };
    EXPECT_EQ(lines, expected);

    TRecurrence loaded(Day(2030, 6, 6));
    loaded.LoadFromJson(json);
    EXPECT_EQ(Binary(loaded), Binary(rule));

    // Older text without the active pattern keeps the one the rule has.
    QString older = json;
    older.remove(QRegularExpression(QStringLiteral("\\n *\"ActivePattern\": \\d+,")));
    TRecurrence fromOlder(Day(2025, 1, 1));
    fromOlder.LoadFromJson(older);
    EXPECT_EQ(fromOlder.ActivePattern(), 0);
    EXPECT_EQ(fromOlder.Duration(), 240);
}

TEST(Recurrence, JsonInAMemoField)
{
    QTemporaryDir dir;
    TTable table;
    table.SetDatabaseName(dir.path());
    table.SetTableName(QStringLiteral("USERS"));
    table.FieldDefs().Add(QStringLiteral("SCHEDULE"), ftMemo);
    CreateDBFTable(table);
    table.Open();
    table.Append();
    TRecurrence rule(Day(2025, 1, 1));
    MakeChangedRule(rule);
    rule.SaveToJson(table.FieldByName(QStringLiteral("SCHEDULE")));
    table.Post();
    table.Close();
    table.Open();
    TRecurrence loaded(Day(2030, 6, 6));
    loaded.LoadFromJson(table.FieldByName(QStringLiteral("SCHEDULE")).AsString());
    EXPECT_EQ(Binary(loaded), Binary(rule));
}

TEST(Recurrence, DamagedJsonKeepsWhatWasRead)
{
    struct Case {
        const char *what;
        const char *json;
        int duration;
        int pattern1EveryX;
    };
    const Case cases[] = {
        {"not JSON", "{\"Duration\": 30,", 1440, 1},
        {"an array", "[1, 2]", 1440, 1},
        {"no patterns", "{\"Duration\": 30}", 30, 1},
        {"patterns not an object", "{\"Duration\": 30, \"Patterns\": 4}", 30, 1},
        {"a text for a number", "{\"Duration\": \"30\", \"Patterns\": {}}", 1440, 1},
        {"a fraction for an integer", "{\"Duration\": 30.5}", 1440, 1},
        {"a pattern missing",
         "{\"Duration\": 30, \"Patterns\": {\"Pattern1\": {\"EveryX\": 4}, \"Pattern2\": {}, \"Pattern4\": {}}}", 30, 4},
    };
    for (const auto &c : cases) {
        TestSupport::LogCapture log;
        TRecurrence rule(Day(2025, 1, 1));
        rule.LoadFromJson(QLatin1String(c.json));
        EXPECT_EQ(rule.Duration(), c.duration) << c.what;
        EXPECT_EQ(rule.GetPattern(0)->EveryX(), c.pattern1EveryX) << c.what;
        EXPECT_TRUE(log.Text().contains(QLatin1String("LoadFromJson Error: "))) << c.what;
    }
}

} // namespace
