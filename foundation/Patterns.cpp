#include "foundation/Patterns.h"

#include "foundation/DateInterval.h"
#include "foundation/DayNumber.h"
#include "foundation/Recurr.h"
#include "foundation/ValueStream.h"

#include <algorithm>
#include <cmath>

namespace PatternsDetail {

constexpr qint64 FirstDay = -693593;   // 1 January 0001
constexpr qint64 LastDay = 2958465;    // 31 December 9999

// 1 Sunday .. 7 Saturday; day 0 is a Saturday.
int DayOfWeekOf(qint64 day)
{
    const qint64 m = ((day % 7) + 7) % 7;
    return int((m + 6) % 7) + 1;
}

bool IsWorkday(qint64 day)
{
    const int dow = DayOfWeekOf(day);
    return dow >= 2 && dow <= 6;
}

qint64 FloorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The day on which a FirstLast / Weekday rule falls in a month: the n-th (1..4) or the last (5)
// day, weekday, weekend day or given day of the week (Weekday 4..10 for Sunday..Saturday).
bool DayOfMonthRule(int year, int month, int n, int w, qint64 &day)
{
    if (n < 1 || n > 5 || w < 1 || w > 10)
        return false;
    const QDate firstDate(year, month, 1);
    const qint64 first = DateToDayNumber(firstDate);
    const qint64 last = first + firstDate.daysInMonth() - 1;
    const auto matches = [w](qint64 d) {
        const int dow = DayOfWeekOf(d);
        switch (w) {
        case 1: return true;
        case 2: return dow >= 2 && dow <= 6;
        case 3: return dow == 1 || dow == 7;
        default: return dow == w - 3;
        }
    };
    if (n == 5) {
        for (qint64 d = last; d >= first; --d)
            if (matches(d)) {
                day = d;
                return true;
            }
        return false;
    }
    int seen = 0;
    for (qint64 d = first; d <= last; ++d)
        if (matches(d) && ++seen == n) {
            day = d;
            return true;
        }
    return false;
}

// Where an occurrence lies relative to its day.
struct TOccurrenceShape {
    double Start;     // time of day the window opens
    double Length;    // days
    qint64 LookBack;  // days before a moment on which an occurrence reaching it can begin

    explicit TOccurrenceShape(const TRecurrence &rule)
    {
        const double start = rule.AccessTimeStart();
        Start = std::isfinite(start) ? start - std::floor(start) : 0;
        Length = rule.Duration() / double(DAY_LEN);
        LookBack = 1 + std::max(0, rule.Duration()) / DAY_LEN;
    }
};

} // namespace PatternsDetail


TRecPattern::TRecPattern(TRecurrence *owner, double createDate) : FOwner(owner), FCreateDate(createDate) {}

TRecPattern::~TRecPattern() = default;

void TRecPattern::Write(TValueWriter &writer) const
{
    for (const int value : {FSelector, FEveryX, FDay, FFirstLast, FWeekday, FMonth})
        writer.WriteInteger(value);
}

void TRecPattern::Read(TValueReader &reader)
{
    for (int *field : {&FSelector, &FEveryX, &FDay, &FFirstLast, &FWeekday, &FMonth})
        *field = reader.ReadInteger();
}

void TRecPattern::Assign(const TRecPattern &source)
{
    FSelector = source.FSelector;
    FEveryX = source.FEveryX;
    FDay = source.FDay;
    FFirstLast = source.FFirstLast;
    FWeekday = source.FWeekday;
    FMonth = source.FMonth;
}

bool TRecPattern::RangeStartDay(qint64 &day) const
{
    const double start = std::floor(FOwner->RangeStart());
    if (!(start >= double(PatternsDetail::FirstDay) && start <= double(PatternsDetail::LastDay)))
        return false;
    day = qint64(start);
    return true;
}

bool TRecPattern::HasDayOfMonth() const
{
    if (FSelector == 0)
        return FDay >= 1 && FDay <= 31;
    return FFirstLast >= 1 && FFirstLast <= 5 && FWeekday >= 1 && FWeekday <= 10;
}

bool TRecPattern::DayInMonth(int year, int month, qint64 &day) const
{
    if (FSelector == 0)
        day = DateToDayNumber(QDate(year, month, 1)) + FDay - 1;
    else if (!PatternsDetail::DayOfMonthRule(year, month, FFirstLast, FWeekday, day))
        return false;
    return day <= PatternsDetail::LastDay;
}

bool TRecPattern::FindNearest(double from, double to, TPatternWalk &walk) const
{
    if (std::isnan(from) || std::isnan(to))
        return false;
    const PatternsDetail::TOccurrenceShape shape(*FOwner);
    const double fromDay = std::max(ChopTime(from) - double(shape.LookBack), double(PatternsDetail::FirstDay));
    if (fromDay > double(PatternsDetail::LastDay) || !GetFirst(qint64(fromDay), walk))
        return false;
    do {
        const double start = double(walk.Day) + shape.Start;
        if (start >= to)
            return false;
        if (TDateTimeInterval(start, start + shape.Length).IsCross(from, to))
            return true;
    } while (GetNext(walk));
    return false;
}

bool TRecPattern::GetNearest(double &AFrom, double &ATo) const
{
    TPatternWalk walk;
    if (!FindNearest(AFrom, ATo, walk))
        return false;
    const PatternsDetail::TOccurrenceShape shape(*FOwner);
    AFrom = double(walk.Day) + shape.Start;
    ATo = AFrom + shape.Length;
    return true;
}

bool TRecPattern::IsAccessible(double AFrom, double ATo) const
{
    TPatternWalk walk;
    return FindNearest(AFrom, ATo, walk);
}

bool TRecPattern::GetRange(double &AFrom, double &ATo) const
{
    TPatternWalk walk;
    if (!FindNearest(AFrom, ATo, walk))
        return false;
    const PatternsDetail::TOccurrenceShape shape(*FOwner);
    const double limit = ATo;
    AFrom = double(walk.Day) + shape.Start;
    double end = AFrom + shape.Length;
    while (GetNext(walk)) {
        const double start = double(walk.Day) + shape.Start;
        if (!(start < limit - 0.00001))
            break;
        end = start + shape.Length;
    }
    ATo = end;
    return true;
}

double TRecPattern::CalcOccurrences(int count, double start) const
{
    const double startDay = std::clamp(ChopTime(start), double(PatternsDetail::FirstDay), double(PatternsDetail::LastDay + 1));
    TPatternWalk walk;
    if (count < 1 || std::isnan(start) || startDay > double(PatternsDetail::LastDay) || !GetFirst(qint64(startDay), walk))
        return startDay;
    const PatternsDetail::TOccurrenceShape shape(*FOwner);
    int seen = 0;
    do {
        if (double(walk.Day) >= startDay && ++seen == count)
            return double(walk.Day) + shape.Start + shape.Length;
    } while (GetNext(walk));
    return double(PatternsDetail::LastDay + 1);
}

// --- TDayPattern ---------------------------------------------------------------------------------

TDayPattern::TDayPattern(TRecurrence *owner, double createDate) : TRecPattern(owner, createDate) {}

bool TDayPattern::GetFirst(qint64 fromDay, TPatternWalk &walk) const
{
    if (FSelector != 0) {
        walk.Day = fromDay - 1;
        return GetNext(walk);
    }
    qint64 rangeStart;
    if (FEveryX < 1 || !RangeStartDay(rangeStart))
        return false;
    // The last step on or before fromDay; before the range start the division, truncating toward
    // zero, gives the step after it.
    walk.Day = rangeStart + (fromDay - rangeStart) / FEveryX * FEveryX;
    return walk.Day <= PatternsDetail::LastDay;
}

bool TDayPattern::GetNext(TPatternWalk &walk) const
{
    if (FSelector == 0) {
        walk.Day += FEveryX;
    } else {
        do
            ++walk.Day;
        while (!PatternsDetail::IsWorkday(walk.Day));
    }
    return walk.Day <= PatternsDetail::LastDay;
}

// --- TWeekPattern --------------------------------------------------------------------------------

TWeekPattern::TWeekPattern(TRecurrence *owner, double createDate) : TRecPattern(owner, createDate)
{
    FDay = 1 << (PatternsDetail::DayOfWeekOf(qint64(std::floor(createDate))) - 1);
}

bool TWeekPattern::GetFirst(qint64 fromDay, TPatternWalk &walk) const
{
    qint64 rangeStart;
    if (FEveryX < 1 || (FDay & 0x7F) == 0 || !RangeStartDay(rangeStart))
        return false;
    const qint64 firstSunday = rangeStart - (PatternsDetail::DayOfWeekOf(rangeStart) - 1);
    const qint64 step = 7 * qint64(FEveryX);
    // Weeks that end before fromDay hold no candidate worth trying.
    const qint64 weeks = std::max<qint64>(0, -PatternsDetail::FloorDiv(-(fromDay - 6 - firstSunday), step));
    walk.Period = firstSunday + weeks * step;
    walk.Slot = -1;
    return GetNext(walk);
}

bool TWeekPattern::GetNext(TPatternWalk &walk) const
{
    for (;;) {
        while (++walk.Slot < 7)
            if (FDay & (1 << walk.Slot)) {
                walk.Day = walk.Period + walk.Slot;
                return walk.Day <= PatternsDetail::LastDay;
            }
        walk.Period += 7 * qint64(FEveryX);
        walk.Slot = -1;
        if (walk.Period > PatternsDetail::LastDay)
            return false;
    }
}

// --- TMonthPattern -------------------------------------------------------------------------------

TMonthPattern::TMonthPattern(TRecurrence *owner, double createDate) : TRecPattern(owner, createDate)
{
    const qint64 today = qint64(std::floor(createDate));
    FDay = DayNumberToDate(today).day();
    FFirstLast = (FDay + 6) / 7;
    FWeekday = PatternsDetail::DayOfWeekOf(today) + 3;
    FMonth = 1;
}

bool TMonthPattern::Resolve(TPatternWalk &walk) const
{
    return walk.Period <= 9999 * 12 + 11
        && DayInMonth(int(walk.Period / 12), int(walk.Period % 12) + 1, walk.Day);
}

bool TMonthPattern::GetFirst(qint64 fromDay, TPatternWalk &walk) const
{
    qint64 rangeStart;
    if (Step() < 1 || !HasDayOfMonth() || !RangeStartDay(rangeStart))
        return false;
    const QDate startDate = DayNumberToDate(rangeStart);
    const QDate fromDate = DayNumberToDate(fromDay);
    const qint64 firstMonth = qint64(startDate.year()) * 12 + startDate.month() - 1;
    const qint64 fromMonth = qint64(fromDate.year()) * 12 + fromDate.month() - 1;
    // A month's candidate lies before the end of the month after it, so months two or more before
    // fromDay's month are passed over.
    const qint64 skipped = fromMonth - 2 - firstMonth;
    const qint64 steps = skipped < 0 ? 0 : skipped / Step() + 1;
    walk.Period = firstMonth + steps * Step();
    return Resolve(walk);
}

bool TMonthPattern::GetNext(TPatternWalk &walk) const
{
    walk.Period += Step();
    return Resolve(walk);
}

// --- TYearPattern --------------------------------------------------------------------------------

TYearPattern::TYearPattern(TRecurrence *owner, double createDate) : TRecPattern(owner, createDate)
{
    const qint64 today = qint64(std::floor(createDate));
    const QDate date = DayNumberToDate(today);
    FDay = date.day();
    FFirstLast = (FDay + 6) / 7;
    FWeekday = PatternsDetail::DayOfWeekOf(today) + 3;
    FEveryX = date.month();
    FMonth = date.month();
}

bool TYearPattern::Resolve(TPatternWalk &walk) const
{
    return walk.Period <= 9999 && DayInMonth(int(walk.Period), TargetMonth(), walk.Day);
}

bool TYearPattern::GetFirst(qint64 fromDay, TPatternWalk &walk) const
{
    qint64 rangeStart;
    if (TargetMonth() < 1 || TargetMonth() > 12 || !HasDayOfMonth() || !RangeStartDay(rangeStart))
        return false;
    // A year's candidates lie within that year.
    walk.Period = std::max(DayNumberToDate(rangeStart).year(), DayNumberToDate(fromDay).year());
    return Resolve(walk);
}

bool TYearPattern::GetNext(TPatternWalk &walk) const
{
    ++walk.Period;
    return Resolve(walk);
}
