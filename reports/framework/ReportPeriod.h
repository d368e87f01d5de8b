#pragma once
#include <QDateTime>
#include <QString>
#include <array>
#include <functional>

class TReportStream;

// The last reference period: a report runs over period 0 and the reference periods 1 to 6.
constexpr int REFERENCE_COUNT = 6;

// The presets of a period; the range of each moves with the calendar.
enum TReportPeriodPreset : int {
    rpNone = 0,              // the dates as stored
    rpToday = 1,
    rpYesterday = 2,
    rpFromStartOfWeek = 3,
    rpLastWeek = 4,
    rpFromStartOfMonth = 5,
    rpLastMonth = 6,
    rpMonth = 7,             // the month Month() + 1, of this year or the one before
    rpQuarter1 = 8,          // to rpQuarter4 = 11
    rpQuarter4 = 11,
    rpFromStartOfYear = 12,
    rpLastYear = 13,
};

// The text shown for a preset (untranslated); empty for rpNone and unknown values.
QString ReportPeriodName(int preset);

// Whether a stored date is a day number a period can hold (1 January 0001 to 31 December 9999).
bool IsReportDate(double value);

// The moment that report periods take as now: the system clock unless a clock was set. Tests set
// a fixed one; an empty function goes back to the system clock.
QDateTime ReportNow();
void SetReportClock(std::function<QDateTime()> clock);

// One period of a report: a range of business days, optionally a preset that moves with the
// calendar, week days and a time-of-day window. Dates and times are day numbers (days since 30
// December 1899, the time of day as fraction); dates are whole days, times are the fraction only.
//
// A business day runs from the data module's OpenTime to its CloseTime, on the next calendar day
// when OpenTime is later than CloseTime. The period keeps a stored copy of its fields: loading,
// saving and Assign refresh it, Changed compares with it, ResetChanges goes back to it.
class TReportPeriod {
public:
    TReportPeriod();

    // Not used, both dates the current business day, preset Today, no month, no time window, every
    // week day; OnlyRange keeps its value. Becomes the stored state.
    void Reset();
    bool Changed() const;
    void UpdateChanges();
    void ResetChanges();
    // Copies the current fields of `source`; they become the stored state.
    void Assign(const TReportPeriod &source);

    // Reads one period stream (47 bytes, or 45 in the older form). A stored preset is resolved as
    // of today; without one the stored dates stay, the end limited to today. The period becomes
    // used and its state the stored one. A stream cut short or holding impossible dates changes
    // nothing and is marked damaged; false then.
    bool LoadFromStream(TReportStream &stream);
    // Writes the current form; the state becomes the stored one.
    void SaveToStream(TReportStream &stream);

    // The range of `preset` (with `month` for rpMonth) as of now, the end limited to today's
    // calendar date. rpNone, an unknown preset and rpMonth without a valid month leave the dates
    // as given, the end limited likewise.
    static void GetRangeFromPeriod(int preset, int month, double &fromRange, double &toRange);

    // The last business day, limited to today's calendar date.
    double GetUntilDate() const;
    // Whether a moment passes the week days and the time window (the dates are the data pump's).
    bool CheckReportData(double value) const;
    // The close of the last business day: the end of the range for check records and open orders.
    double GetCloseMoment() const;
    // Whether a moment lies from the first day's start (midnight) to GetCloseMoment.
    bool InRecordWindow(double value) const;
    // A work time that overlaps the period is clipped to it (its start not before the first day,
    // its end not after GetCloseMoment) and passes; one outside the period fails, unchanged.
    bool ClipWorkTime(double &start, double &end) const;
    // The check records of the day-data modules: a plain record passes when its DateTime lies in
    // the record window; a work-time record when its shift overlaps the period, clipped to it with
    // WorkingTime recomputed.
    template <class TCheck>
    bool CheckCheckRecord(TCheck &record) const;

    // The first day in the program's short date form, with " - " and the last day when they
    // differ; empty when unused.
    QString Title() const;

    double FromDate() const { return F.FromDate; }
    // The setters keep the date (or the time) only and ignore a value that is no day number.
    void SetFromDate(double value);
    double UntilDate() const { return GetUntilDate(); }
    void SetUntilDate(double value);
    // The last day as set, before GetUntilDate limits it to today (cheap: no clock is asked).
    double StoredUntilDate() const { return F.UntilDate; }
    bool TimeRangeUse() const { return F.TimeRangeUse; }
    void SetTimeRangeUse(bool value) { F.TimeRangeUse = value; }
    double FromTime() const { return F.FromTime; }
    void SetFromTime(double value);
    double UntilTime() const { return F.UntilTime; }
    void SetUntilTime(double value);
    int Period() const { return F.Period; }
    void SetPeriod(int value) { F.Period = value; }
    int Month() const { return F.Month; }     // 0 January to 11 December, -1 none
    void SetMonth(int value) { F.Month = value; }
    // Bit 0 Monday to bit 6 Sunday; 0 is every day.
    int WeekDays() const { return F.WeekDays; }
    void SetWeekDays(int value) { F.WeekDays = value; }
    // The time window holds on every day (true) or only at the first and last moment (false).
    bool OnlyRange() const { return F.OnlyRange; }
    void SetOnlyRange(bool value) { F.OnlyRange = value; }
    bool Used() const { return F.Used; }
    void SetUsed(bool value) { F.Used = value; }

private:
    // The ten fields that make a period's state.
    struct TFields {
        bool Used = false;
        double FromDate = 0;       // first business day
        double UntilDate = 0;      // last business day, inclusive, as stored
        bool TimeRangeUse = false;
        double FromTime = 0;
        double UntilTime = 0;
        int Period = rpToday;
        int Month = -1;
        int WeekDays = 0;
        bool OnlyRange = false;
        bool operator==(const TFields &) const = default;
    };

    TFields F;      // current
    TFields FOrg;   // stored
};

template <class TCheck>
bool TReportPeriod::CheckCheckRecord(TCheck &record) const
{
    if (!record.WorkTimeRecord)
        return InRecordWindow(record.DateTime);
    if (!ClipWorkTime(record.StartShift, record.EndShift))
        return false;
    record.WorkingTime = record.EndShift - record.StartShift;
    return true;
}

// The report period 0 and the reference periods, as report filters and report books keep them.
using TReportPeriodArray = std::array<TReportPeriod, REFERENCE_COUNT + 1>;

// Resets the array, then reads periods 0, 1, ... while the stream has bytes, at most seven. A
// damaged stream leaves the array as it was and answers false.
bool LoadPeriodArray(TReportPeriodArray &periods, TReportStream &stream);
// Writes periods 0, 1, ... up to the first unused one.
void SavePeriodArray(TReportPeriodArray &periods, TReportStream &stream);
// Every period reset; period 0 used with preset Today, as stored.
void ResetPeriodArray(TReportPeriodArray &periods);
bool PeriodArrayChanged(const TReportPeriodArray &periods);
void AssignPeriodArray(const TReportPeriodArray &source, TReportPeriodArray &dest);
