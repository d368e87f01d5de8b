#pragma once
#include <QtGlobal>

class TRecurrence;
class TValueReader;
class TValueWriter;

// Where a search stands among a pattern's candidate days.
struct TPatternWalk {
    qint64 Period = 0;   // week: its Sunday; month: year * 12 + month - 1; year: the year
    int Slot = 0;        // week: day of the week, 0 Sunday .. 6 Saturday
    qint64 Day = 0;      // the candidate day
};

// One of a rule's four patterns: the days on which the rule's daily window opens. Days of the week
// are numbered 1 Sunday .. 7 Saturday. Six integers say which days; what each means depends on the
// pattern. Values that describe no day (a step below 1, no day of the week, a month outside 1..12
// ...) give no occurrence. Every search is bounded by the years 1 to 9999.
//
// The occurrence on day D runs from D + the rule's window start for the rule's duration.
class TRecPattern {
public:
    TRecPattern(TRecurrence *owner, double createDate);
    virtual ~TRecPattern();
    TRecPattern(const TRecPattern &) = delete;
    TRecPattern &operator=(const TRecPattern &) = delete;

    TRecurrence *Owner() const { return FOwner; }
    double CreateDate() const { return FCreateDate; }

    int Selector() const { return FSelector; }
    void SetSelector(int value) { FSelector = value; }
    int EveryX() const { return FEveryX; }
    void SetEveryX(int value) { FEveryX = value; }
    int Day() const { return FDay; }
    void SetDay(int value) { FDay = value; }
    int FirstLast() const { return FFirstLast; }
    void SetFirstLast(int value) { FFirstLast = value; }
    int Weekday() const { return FWeekday; }
    void SetWeekday(int value) { FWeekday = value; }
    int Month() const { return FMonth; }
    void SetMonth(int value) { FMonth = value; }

    // The six integers in field order.
    void Write(TValueWriter &writer) const;
    void Read(TValueReader &reader);
    void Assign(const TRecPattern &source);

    // Whether an occurrence crosses AFrom..ATo.
    virtual bool IsAccessible(double AFrom, double ATo) const;
    // The end of the count-th occurrence on or after the date of `start`; the date of `start` for a
    // count below 1 or a pattern without occurrences, the day after 31 December 9999 when the
    // count-th occurrence lies beyond it.
    virtual double CalcOccurrences(int count, double start) const;
    // The first occurrence that crosses AFrom..ATo: AFrom and ATo become its start and end.
    virtual bool GetNearest(double &AFrom, double &ATo) const;
    // From the nearest occurrence through the last one that starts before the ATo given: AFrom
    // becomes the first one's start, ATo the last one's end.
    virtual bool GetRange(double &AFrom, double &ATo) const;

protected:
    // The first candidate of a search, no later than the first candidate on or after fromDay;
    // false when the pattern has none.
    virtual bool GetFirst(qint64 fromDay, TPatternWalk &walk) const = 0;
    // The candidate after walk.Day; false beyond the last day searched.
    virtual bool GetNext(TPatternWalk &walk) const = 0;

    // The whole day of the owner's range start; false when it lies outside the days searched.
    bool RangeStartDay(qint64 &day) const;
    // Whether Day (selector 0) or FirstLast and Weekday (otherwise) name a day of a month.
    bool HasDayOfMonth() const;
    // A month's candidate: day Day (selector 0; beyond the month's end it falls into the next),
    // otherwise the FirstLast Weekday. False beyond the last day searched.
    bool DayInMonth(int year, int month, qint64 &day) const;

    TRecurrence *FOwner;
    double FCreateDate;
    int FSelector = 0;
    int FEveryX = 1;
    int FDay = 0;
    int FFirstLast = 0;
    int FWeekday = 0;
    int FMonth = 0;

private:
    bool FindNearest(double from, double to, TPatternWalk &walk) const;
};

// Selector 0: every EveryX days from the range start; otherwise every Monday to Friday.
class TDayPattern : public TRecPattern {
public:
    TDayPattern(TRecurrence *owner, double createDate);

protected:
    bool GetFirst(qint64 fromDay, TPatternWalk &walk) const override;
    bool GetNext(TPatternWalk &walk) const override;
};

// The days whose bits are set in Day (bit 0 Sunday .. bit 6 Saturday) of every EveryX-th week,
// weeks running Sunday to Saturday from the week of the range start.
class TWeekPattern : public TRecPattern {
public:
    TWeekPattern(TRecurrence *owner, double createDate);

protected:
    bool GetFirst(qint64 fromDay, TPatternWalk &walk) const override;
    bool GetNext(TPatternWalk &walk) const override;
};

// From the month of the range start. Selector 0: day Day of every EveryX months (a day beyond the
// month's end falls into the next month); otherwise the FirstLast Weekday of every Month months.
class TMonthPattern : public TRecPattern {
public:
    TMonthPattern(TRecurrence *owner, double createDate);

protected:
    bool GetFirst(qint64 fromDay, TPatternWalk &walk) const override;
    bool GetNext(TPatternWalk &walk) const override;

private:
    int Step() const { return FSelector == 0 ? FEveryX : FMonth; }
    bool Resolve(TPatternWalk &walk) const;
};

// From the year of the range start, every year. Selector 0: day Day of month EveryX; otherwise the
// FirstLast Weekday of month Month.
class TYearPattern : public TRecPattern {
public:
    TYearPattern(TRecurrence *owner, double createDate);

protected:
    bool GetFirst(qint64 fromDay, TPatternWalk &walk) const override;
    bool GetNext(TPatternWalk &walk) const override;

private:
    int TargetMonth() const { return FSelector == 0 ? FEveryX : FMonth; }
    bool Resolve(TPatternWalk &walk) const;
};
