#include "reports/framework/ReportPeriod.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "reports/framework/ReportStream.h"

#include <algorithm>
#include <cmath>

namespace ReportPeriodDetail {

std::function<QDateTime()> &Clock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

constexpr quint8 CurrentFormTag = 10;
constexpr int MinutesPerDay = 24 * 60;

// The day numbers of 1 January 0001 and 31 December 9999: what a stored date may hold.
constexpr double FirstDay = -693593;
constexpr double LastDay = 2958465;

bool ValidDate(double value)
{
    return std::isfinite(value) && value >= FirstDay && value < LastDay + 1;
}

double DayOf(const QDate &date)
{
    return double(DateToDayNumber(date));
}

QDate DateOf(double dayNumber)
{
    if (!ValidDate(dayNumber))
        return {};
    return DayNumberToDate(qint64(std::floor(dayNumber)));
}

double DatePart(double value)
{
    return std::floor(value);
}

// The fraction of a day number, always in [0, 1): just below a whole day the subtraction rounds up
// to 1.0, which would read as 24:00 and, written back, as 00:00 of the next load.
double TimePart(double value)
{
    const double fraction = value - std::floor(value);
    return fraction < 1.0 ? fraction : 0.0;
}

// The time of day of a moment as the day fraction of its millisecond, so that a time taken from a
// date-time equals the same time given alone.
double CleanTimePart(double value)
{
    return DayNumberToDateTime(TimePart(value)).time().msecsSinceStartOfDay() / 86400000.0;
}

// The whole minutes of a time of day (the fraction of a day number), seconds cut.
int TimeMinutes(double time)
{
    const qint64 ms = std::clamp<qint64>(std::llround(TimePart(time) * 86400000.0), 0, 86399999);
    return int(ms / 60000);
}

int TimeMinutes(const QTime &time)
{
    return time.msecsSinceStartOfDay() / 60000;
}

// A moment to the millisecond: a till's row (its date plus its time) and the close of a business
// day (its date plus the closing time) add up differently in the last bit of a day number.
qint64 MomentMs(double value)
{
    return std::llround(value * 86400000.0);
}

// Whether the business day runs past midnight.
bool BusinessDayCrossesMidnight()
{
    return DravikSettings().OpenTime > DravikSettings().CloseTime;
}

// The business day that the presets count from: the calendar date, or the day before while a
// business day that crosses midnight has not yet opened.
QDate PresetToday(const QDateTime &now)
{
    const QDate date = now.date();
    return BusinessDayCrossesMidnight() && now.time() < DravikSettings().OpenTime ? date.addDays(-1) : date;
}

// The whole-minute moment of a day and a time within its business day: a time before the opening
// of a business day that crosses midnight lies on the next calendar day.
qint64 BusinessMoment(double day, double time)
{
    const int minutes = TimeMinutes(time);
    const bool nextDay = BusinessDayCrossesMidnight() && minutes < TimeMinutes(DravikSettings().OpenTime);
    return (qint64(DatePart(day)) + (nextDay ? 1 : 0)) * MinutesPerDay + minutes;
}

// The date and time of a day number as they stand. A local date-time would ask the time zone for
// every ticket of a year, and move a time that falls in a summer-time gap.
QDateTime PlainMoment(double value)
{
    double days = std::floor(value);
    qint64 ms = std::llround((value - days) * 86400000.0);
    if (ms >= 86400000) {
        days += 1;
        ms = 0;
    }
    return QDateTime(DayNumberToDate(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

} // namespace ReportPeriodDetail

using namespace ReportPeriodDetail;

bool IsReportDate(double value)
{
    return ValidDate(value);
}

QString ReportPeriodName(int preset)
{
    static const char *const names[] = {
        "", "Today", "Yesterday", "From the start of week", "Last week", "From the start of month",
        "Last month", "Month", "I Quarter", "II Quarter", "III Quarter", "IV Quarter",
        "From the start of year", "Last year",
    };
    return preset >= 0 && preset < int(std::size(names)) ? QString::fromLatin1(names[preset]) : QString();
}

QDateTime ReportNow()
{
    const auto &clock = Clock();
    return clock ? clock() : QDateTime::currentDateTime();
}

void SetReportClock(std::function<QDateTime()> clock)
{
    Clock() = std::move(clock);
}

TReportPeriod::TReportPeriod()
{
    Reset();
}

void TReportPeriod::Reset()
{
    const bool onlyRange = F.OnlyRange;
    F = TFields{};
    F.OnlyRange = onlyRange;
    F.FromDate = F.UntilDate = DayOf(DayOfShift(ReportNow()));
    UpdateChanges();
}

bool TReportPeriod::Changed() const
{
    return !(F == FOrg);
}

void TReportPeriod::UpdateChanges()
{
    FOrg = F;
}

void TReportPeriod::ResetChanges()
{
    F = FOrg;
}

void TReportPeriod::Assign(const TReportPeriod &source)
{
    F = source.F;
    UpdateChanges();
}

bool TReportPeriod::LoadFromStream(TReportStream &stream)
{
    TFields read = F;
    quint8 tag = 0;
    bool ok = stream.ReadDouble(read.FromDate) && stream.ReadDouble(read.UntilDate)
              && stream.ReadInt32(read.Period) && stream.ReadInt32(read.Month) && stream.ReadByte(tag);
    if (ok && tag == CurrentFormTag) {
        ok = stream.ReadBool(read.TimeRangeUse) && stream.ReadBool(read.OnlyRange);
    } else if (ok) {
        // The older form had one flag for both.
        read.TimeRangeUse = read.OnlyRange = tag != 0;
    }
    ok = ok && stream.ReadDouble(read.FromTime) && stream.ReadDouble(read.UntilTime)
         && stream.ReadInt32(read.WeekDays);
    if (ok && !(ValidDate(read.FromDate) && ValidDate(read.UntilDate) && std::isfinite(read.FromTime)
                && std::isfinite(read.UntilTime))) {
        stream.MarkDamaged();
        ok = false;
    }
    if (!ok)
        return false;

    read.FromDate = DatePart(read.FromDate);
    read.UntilDate = DatePart(read.UntilDate);
    read.FromTime = TimePart(read.FromTime);
    read.UntilTime = TimePart(read.UntilTime);
    GetRangeFromPeriod(read.Period, read.Month, read.FromDate, read.UntilDate);
    read.Used = true;
    F = read;
    UpdateChanges();
    return true;
}

void TReportPeriod::SaveToStream(TReportStream &stream)
{
    stream.WriteDouble(F.FromDate);
    stream.WriteDouble(F.UntilDate);
    stream.WriteInt32(F.Period);
    stream.WriteInt32(F.Month);
    stream.WriteByte(CurrentFormTag);
    stream.WriteBool(F.TimeRangeUse);
    stream.WriteBool(F.OnlyRange);
    stream.WriteDouble(F.FromTime);
    stream.WriteDouble(F.UntilTime);
    stream.WriteInt32(F.WeekDays);
    UpdateChanges();
}

void TReportPeriod::GetRangeFromPeriod(int preset, int month, double &fromRange, double &toRange)
{
    const QDateTime now = ReportNow();
    const QDate calendar = now.date();
    const QDate today = PresetToday(now);
    QDate from, until;
    switch (preset) {
    case rpToday:
        from = until = today;
        break;
    case rpYesterday:
        from = until = today.addDays(-1);
        break;
    case rpFromStartOfWeek:
        from = today.addDays(1 - today.dayOfWeek());
        until = today;
        break;
    case rpLastWeek:
        from = today.addDays(1 - today.dayOfWeek() - 7);
        until = from.addDays(6);
        break;
    case rpFromStartOfMonth:
        from = QDate(today.year(), today.month(), 1);
        until = today;
        break;
    case rpLastMonth:
        from = QDate(calendar.year(), calendar.month(), 1).addMonths(-1);
        until = from.addMonths(1).addDays(-1);
        break;
    case rpMonth:
        if (month >= 0 && month <= 11) {
            const int year = today.month() < month + 1 ? today.year() - 1 : today.year();
            from = QDate(year, month + 1, 1);
            until = from.addMonths(1).addDays(-1);
        }
        break;
    case rpQuarter1:
    case rpQuarter1 + 1:
    case rpQuarter1 + 2:
    case rpQuarter4:
        from = QDate(today.year(), 1 + 3 * (preset - rpQuarter1), 1);
        if (calendar < from)
            from = from.addYears(-1);
        until = from.addMonths(3).addDays(-1);
        break;
    case rpFromStartOfYear:
        from = QDate(today.year(), 1, 1);
        until = today;
        break;
    case rpLastYear:
        // Both ends from the business day, so that before the opening on 1 January it is one year.
        from = QDate(today.year() - 1, 1, 1);
        until = QDate(today.year() - 1, 12, 31);
        break;
    default:
        break;
    }
    if (from.isValid()) {
        fromRange = DayOf(from);
        toRange = DayOf(until);
    }
    toRange = std::min(toRange, DayOf(calendar));
}

double TReportPeriod::GetUntilDate() const
{
    return std::min(F.UntilDate, DayOf(ReportNow().date()));
}

bool TReportPeriod::CheckReportData(double value) const
{
    if (!ValidDate(value))
        return false;
    if (F.WeekDays == 0 && !F.TimeRangeUse)
        return true;
    const QDateTime moment = PlainMoment(value);
    if (F.WeekDays != 0) {
        const int bit = DayOfShift(moment).dayOfWeek() - 1;   // Monday 0 to Sunday 6
        if (!(F.WeekDays & (1 << bit)))
            return false;
    }
    if (!F.TimeRangeUse)
        return true;

    const int t = TimeMinutes(moment.time());
    const int from = TimeMinutes(F.FromTime);
    const int until = TimeMinutes(F.UntilTime);
    if (F.OnlyRange) {
        if (from <= until)
            return from <= t && t <= until;
        if (!BusinessDayCrossesMidnight())
            return t >= from || t <= until;
        const int open = TimeMinutes(DravikSettings().OpenTime);
        return (t <= until || t >= open) && (t >= from || t <= open);
    }
    const qint64 at = DateToDayNumber(moment.date()) * MinutesPerDay + t;
    return at >= BusinessMoment(F.FromDate, F.FromTime) && at <= BusinessMoment(GetUntilDate(), F.UntilTime);
}

double TReportPeriod::GetCloseMoment() const
{
    const double close = DravikSettings().CloseTime.msecsSinceStartOfDay() / 86400000.0;
    return DatePart(GetUntilDate()) + close + (BusinessDayCrossesMidnight() ? 1 : 0);
}

bool TReportPeriod::InRecordWindow(double value) const
{
    if (!ValidDate(value))
        return false;
    const qint64 at = MomentMs(value);
    return at >= MomentMs(F.FromDate) && at <= MomentMs(GetCloseMoment());
}

bool TReportPeriod::ClipWorkTime(double &start, double &end) const
{
    if (!ValidDate(start) || !ValidDate(end))
        return false;
    const double close = GetCloseMoment();
    if (!(MomentMs(start) < MomentMs(close) && MomentMs(end) > MomentMs(F.FromDate)))
        return false;
    if (MomentMs(start) < MomentMs(F.FromDate))
        start = F.FromDate;
    if (MomentMs(end) > MomentMs(close))
        end = close;
    return true;
}

QString TReportPeriod::Title() const
{
    if (!F.Used)
        return {};
    const auto text = [](double day) { return ProgramDateText(DateOf(day)); };
    QString title = text(F.FromDate);
    if (F.UntilDate != F.FromDate)
        // Spaced, so that a form written with "-" still reads as two dates.
        title += QStringLiteral(" - ") + text(F.UntilDate);
    return title;
}

void TReportPeriod::SetFromDate(double value)
{
    if (ValidDate(value))
        F.FromDate = DatePart(value);
}

void TReportPeriod::SetUntilDate(double value)
{
    if (ValidDate(value))
        F.UntilDate = DatePart(value);
}

void TReportPeriod::SetFromTime(double value)
{
    if (std::isfinite(value))
        F.FromTime = CleanTimePart(value);
}

void TReportPeriod::SetUntilTime(double value)
{
    if (std::isfinite(value))
        F.UntilTime = CleanTimePart(value);
}

bool LoadPeriodArray(TReportPeriodArray &periods, TReportStream &stream)
{
    TReportPeriodArray read = periods;
    ResetPeriodArray(read);
    for (auto &period : read) {
        if (stream.AtEnd())
            break;
        if (!period.LoadFromStream(stream))
            return false;
    }
    periods = read;
    return true;
}

void SavePeriodArray(TReportPeriodArray &periods, TReportStream &stream)
{
    for (auto &period : periods) {
        if (!period.Used())
            break;
        period.SaveToStream(stream);
    }
}

void ResetPeriodArray(TReportPeriodArray &periods)
{
    for (auto &period : periods)
        period.Reset();
    periods[0].SetUsed(true);
    periods[0].SetPeriod(rpToday);
    periods[0].UpdateChanges();
}

bool PeriodArrayChanged(const TReportPeriodArray &periods)
{
    return std::any_of(periods.begin(), periods.end(), [](const TReportPeriod &p) { return p.Changed(); });
}

void AssignPeriodArray(const TReportPeriodArray &source, TReportPeriodArray &dest)
{
    for (std::size_t i = 0; i < dest.size(); ++i)
        dest[i].Assign(source[i]);
}
