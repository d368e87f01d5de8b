#pragma once
#include "foundation/Patterns.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>

class QIODevice;
class TField;

inline constexpr int MINUTE_LEN = 1;
inline constexpr int HOUR_LEN = 60;
inline constexpr int DAY_LEN = 1440;
inline constexpr int WEEK_LEN = 10080;

// The words of durations: singular, then plural, for minute, hour, day and week.
inline constexpr const char *DurationNames[8] = {"minute", "hour", "day", "week",
                                                 "minutes", "hours", "days", "weeks"};
// The words for a pattern's FirstLast 1 to 5.
inline constexpr const char *DaysNrNames[5] = {"first", "second", "third", "fourth", "last"};
// The words for a pattern's Weekday 1 to 3; 4 to 10 are the locale's day names Sunday to Saturday.
inline constexpr const char *DaysNames[3] = {"day", "weekday", "weekend day"};
// The durations, in minutes, that the schedule editor offers.
inline constexpr int PreDuration[24] = {0,   5,   10,  15,  30,  60,  120,  180,  240,  300,  360,  420,
                                        480, 540, 600, 660, 720, 1080, 1440, 2880, 4320, 5760, 10080, 20160};

// The date part of a date-time; a moment less than 0.00001 days before midnight counts for the next day.
double ChopTime(double value);
// Whole minutes of a span (seconds dropped, the span first rounded to milliseconds).
int DateTimeToMinutes(double value);
double MinutesToDateTime(int minutes);
// "25 hours", "1.5 days", "1 minute": the largest of week, day and hour that gives a whole tenth.
QString GetDurationAsText(double value);
// A number, a decimal fraction being allowed, and the beginning of a unit word ("90 m", "1.5 hours",
// "2 d"); a bare number means hours, no number or 0 gives 0.
double DurationTextToDateTime(const QString &text);

// When something is accessible: a daily window (a start time and a duration) on the days of one
// of four patterns, within a range of dates. Date-times are day numbers. The rule owns all four
// patterns; the active pattern only selects among them, and both stored forms hold all four.
class TRecurrence {
public:
    // A new rule: the whole day, every day, from today with no end.
    TRecurrence();
    // The same with `today` (a day number) in place of the present date.
    explicit TRecurrence(double today);
    ~TRecurrence();
    TRecurrence(const TRecurrence &) = delete;
    TRecurrence &operator=(const TRecurrence &) = delete;

    // The window keeps end = start + duration (modulo one day); an end before the start is a
    // window across midnight. Each setter fires its event when its value changes.
    double AccessTimeStart() const { return FAccessTimeStart; }
    void SetAccessTimeStart(double value);
    double AccessTimeEnd() const { return FAccessTimeEnd; }
    void SetAccessTimeEnd(double value);
    // The duration as a span of days.
    double GetAccessTimeDuration() const;
    void SetAccessTimeDuration(double value);
    int Duration() const { return FDuration; }

    double RangeStart() const { return FRangeStart; }
    void SetRangeStart(double value);
    // 0 no end, 1 end after RangeCount occurrences, 2 end by RangeEnd.
    int RangeType() const { return FRangeType; }
    void SetRangeType(int value) { FRangeType = value; }
    int RangeCount() const { return FRangeCount; }
    void SetRangeCount(int value) { FRangeCount = value; }
    double RangeEnd() const { return FRangeEnd; }
    void SetRangeEnd(double value);
    // 0 daily, 1 weekly, 2 monthly, 3 yearly.
    int ActivePattern() const { return FActivePattern; }
    void SetActivePattern(int value) { FActivePattern = value; }
    // The pattern of that index; nullptr for an index outside 0..3.
    TRecPattern *GetPattern(int index) const;

    // The binary form; loading an empty stream changes nothing, and a stream that does not hold a
    // whole rule raises EReadError and leaves the rule unchanged.
    void SaveToStream(QIODevice &stream) const;
    void LoadFromStream(QIODevice &stream);
    // The JSON form, indented, one member per line.
    QString SaveToJsonText() const;
    void SaveToJson(TField &field) const;
    // Members that are missing keep their fields. A failure stops the reading, keeps what was read
    // and is written to the program log; the caller sees no error.
    void LoadFromJson(const QString &text);

    // Whether the span from AFrom to ATo is accessible.
    bool IsAccessible(double AFrom, double ATo) const;
    // Everything but the events.
    void Assign(const TRecurrence &source);

    std::function<void(TRecurrence *sender, double newEnd)> OnAccessEndChange;
    std::function<void(TRecurrence *sender, double newDuration)> OnAccessDurationChange;

private:
    void ReadJson(const QString &text);

    double FAccessTimeStart = 0;
    double FAccessTimeEnd = 1.0;
    int FDuration = DAY_LEN;
    double FRangeStart = 0;
    int FRangeType = 0;
    int FRangeCount = 10;
    double FRangeEnd = 0;
    int FActivePattern = 0;
    std::array<std::unique_ptr<TRecPattern>, 4> FPatterns;
};
