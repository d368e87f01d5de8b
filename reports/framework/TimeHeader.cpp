#include "reports/framework/TimeHeader.h"

#include "core/DravikData.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/ReportPeriod.h"
#include "tickets/JournalTicket.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>

namespace TimeHeaderDetail {

constexpr int MinutesPerDay = 24 * 60;
constexpr qint64 MsPerDay = 86'400'000;

// The minutes of one slot of the levels 0 to 4.
constexpr std::array<int, 5> SlotMinutes{15, 30, 60, 360, 720};

const char *const LevelTexts[] = {
    "by 15 minutes", "by 30 minutes", "by 1 hour", "by 6 hours", "by 12 hours", "by day",
    "by week", "by month", "by quarter", "by term", "by year",
};

const std::array<TCellProperty, 2> &TimeProperties()
{
    static const std::array<TCellProperty, 2> properties{{
        {QStringLiteral("DateTime range"), u'R', 200},
        {QStringLiteral("Offset"), u'I', 70},
    }};
    return properties;
}

int OpenMinute()
{
    return DravikSettings().OpenTime.msecsSinceStartOfDay() / 60'000;
}

// The day and the minute of the day of a moment, its milliseconds rounded as a date-time shows
// them; false for a value no date can hold.
bool DayAndMinute(double moment, qint64 &day, int &minute)
{
    if (!IsReportDate(moment))
        return false;
    const double whole = std::floor(moment);
    day = qint64(whole);
    qint64 ms = std::llround((moment - whole) * double(MsPerDay));
    if (ms >= MsPerDay) {
        ++day;
        ms = 0;
    }
    minute = int(ms / 60'000);
    return true;
}

QDate FirstOfQuarter(const QDate &date)
{
    return QDate(date.year(), (date.month() - 1) / 3 * 3 + 1, 1);
}

QDate FirstOfHalfYear(const QDate &date)
{
    return QDate(date.year(), date.month() <= 6 ? 1 : 7, 1);
}

int MonthsBetween(const QDate &from, const QDate &to)
{
    return 12 * (to.year() - from.year()) + to.month() - from.month();
}

// The date of a period's start at a level of 5 or more.
QDate StartDate(int level, const QDate &date)
{
    switch (level) {
    case tlWeek: return date.addDays(1 - date.dayOfWeek());
    case tlMonth: return QDate(date.year(), date.month(), 1);
    case tlQuarter: return FirstOfQuarter(date);
    case tlHalfYear: return FirstOfHalfYear(date);
    case tlYear: return QDate(date.year(), 1, 1);
    default: return date;
    }
}

// The start of the next period at a level of 5 or more.
QDate NextStartDate(int level, const QDate &date)
{
    switch (level) {
    case tlDay: return date.addDays(1);
    case tlWeek: return date.addDays(8 - date.dayOfWeek());
    case tlMonth: return date.addMonths(1);
    case tlQuarter: return date.addMonths(3);
    case tlHalfYear: return date.addMonths(6);
    case tlYear: return date.addYears(1);
    default: return date;
    }
}

QDate DateOfDay(double dayNumber)
{
    return DayNumberToDate(qint64(std::floor(dayNumber)));
}

const TReportPeriod *Period(int refID)
{
    return refID >= 0 && refID < int(HeaderReportPeriod.size()) ? HeaderReportPeriod[std::size_t(refID)] : nullptr;
}

QString DateText(const QDate &date)
{
    return ProgramDateText(date);
}

QString MinuteText(int minute)
{
    const int inDay = ((minute % MinutesPerDay) + MinutesPerDay) % MinutesPerDay;
    return FormatDateTime(QStringLiteral("hh:nn"), QDateTime(QDate(2000, 1, 1), QTime(inDay / 60, inDay % 60)),
                          ProgramFormatSettings());
}

} // namespace TimeHeaderDetail

using namespace TimeHeaderDetail;

int TTimeHeader::GetViewLevels(int axis, TLabeledValues &strings)
{
    strings.clear();
    for (int level = axis < 0 ? tlDay : tlQuarterHour; level <= tlYear; ++level)
        strings << TLabeledValue{Translate(QString::fromLatin1(LevelTexts[level])), level};
    return 0;
}

void TTimeHeader::GetValuesList(TLabeledValues &strings)
{
    CellPropertyLabels(TimeProperties(), strings);
}

const TCellProperty *TTimeHeader::GetValueProperty(int id)
{
    return CellPropertyOf(TimeProperties(), id);
}

const TDimensionClass &TTimeHeader::Class() const
{
    return DimensionClassOf<TTimeHeader>();
}

void TTimeHeader::Clear()
{
    FCellsByKey.clear();
    TDimensionHeader::Clear();
}

int TTimeHeader::GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray)
{
    indexArray.clear();
    qint64 key = 0;
    if (!DimensionWholeKey(keyValue, key))
        return 0;
    TDimensionCell *&cell = FCellsByKey[key];
    if (!cell) {
        auto made = std::make_unique<TDimensionCell>();
        made->FKeyValue = keyValue;
        made->AddValue(GetRangeViewValue(keyValue));
        made->AddValue(GetOffsetViewValue(keyValue));
        cell = made.get();
        AddItem(std::move(made), true);
    }
    return IndexChain(cell, indexArray);
}

QVariant TTimeHeader::KeyOfMinute(qint64 day, int minuteOfDay, int refID) const
{
    const int open = OpenMinute();
    const bool beforeOpening = minuteOfDay < open;
    if (LevelID >= tlQuarterHour && LevelID <= tlTwelveHours) {
        const int sinceOpening = beforeOpening ? minuteOfDay + MinutesPerDay - open : minuteOfDay - open;
        return sinceOpening / SlotMinutes[std::size_t(LevelID)];
    }
    if (LevelID < tlDay || LevelID > tlYear)
        return {};
    const TReportPeriod *period = Period(refID);
    if (!period || !IsReportDate(period->FromDate()))
        return {};
    const QDate shiftDay = DayNumberToDate(beforeOpening ? day - 1 : day);
    const QDate start = StartDate(LevelID, DateOfDay(period->FromDate()));
    switch (LevelID) {
    case tlDay:
        return start.daysTo(shiftDay);
    case tlWeek: {
        const QDate monday = StartDate(tlWeek, shiftDay);
        if (monday < start)
            return {};
        return int((start.daysTo(monday) + 6) / 7);
    }
    default:
        break;
    }
    if (start > shiftDay)
        return {};
    switch (LevelID) {
    case tlMonth: return MonthsBetween(start, shiftDay);
    case tlQuarter: return MonthsBetween(start, FirstOfQuarter(shiftDay)) / 3;
    case tlHalfYear: return MonthsBetween(start, FirstOfHalfYear(shiftDay)) / 6;
    default: return shiftDay.year() - start.year();
    }
}

QVariant TTimeHeader::GetKeyValue(double moment, int refID) const
{
    const int open = OpenMinute();
    const TReportPeriod *period = LevelID >= tlDay ? Period(refID) : nullptr;
    const double periodStart = period ? period->FromDate() : 0;
    if (moment == FLastMoment && refID == FLastRefID && open == FLastOpenMinute && LevelID == FLastLevel
        && periodStart == FLastPeriodStart)
        return FLastKey;
    qint64 day = 0;
    int minute = 0;
    FLastKey = DayAndMinute(moment, day, minute) ? KeyOfMinute(day, minute, refID) : QVariant();
    FLastMoment = moment;
    FLastRefID = refID;
    FLastOpenMinute = open;
    FLastLevel = LevelID;
    FLastPeriodStart = periodStart;
    return FLastKey;
}

QVariant TTimeHeader::GetSaleKeyValue(const TProduct &, const TTicket &ticket, int refID)
{
    return GetKeyValue(ticket.TicketHeader.dDateTime, refID);
}

QVariant TTimeHeader::GetFinKeyValue(const TPayment &, const TTicket &ticket, int refID)
{
    return GetKeyValue(ticket.TicketHeader.dDateTime, refID);
}

QVariant TTimeHeader::GetCheckKeyValue(const TCheckRecord &checkInfo, int refID)
{
    return GetKeyValue(checkInfo.DateTime, refID);
}

QVariant TTimeHeader::GetPerconnelKeyValue(const TCheckRecord &checkInfo, int)
{
    // Worked time counts on its business day, a minute after the opening.
    if (!checkInfo.WorkTimeRecord || !IsReportDate(checkInfo.DayStamp))
        return {};
    const int minute = OpenMinute() + 1;
    const qint64 day = qint64(std::floor(checkInfo.DayStamp)) + minute / MinutesPerDay;
    return KeyOfMinute(day, minute % MinutesPerDay, 0);
}

QVariant TTimeHeader::GetEntranceKeyValue(const TEntranceAction &data, int refID)
{
    return GetKeyValue(data.ActionDate, refID);
}

QVariant TTimeHeader::GetCheckExKeyValue(const TCheckRecordEx &data, int refID)
{
    return GetKeyValue(data.dtDateIn, refID);
}

QString TTimeHeader::GetRangeViewValue(const QVariant &keyValue) const
{
    qint64 key = 0;
    if (!DimensionWholeKey(keyValue, key))
        return {};
    if (LevelID >= tlQuarterHour && LevelID <= tlTwelveHours) {
        const qint64 step = SlotMinutes[std::size_t(LevelID)];
        const int start = int((OpenMinute() + (key % MinutesPerDay) * step) % MinutesPerDay);
        return MinuteText(start) + QStringLiteral(" - ") + MinuteText(int(start + step));
    }
    const TReportPeriod *period = Period(0);
    if (LevelID < tlDay || LevelID > tlYear || !period || !IsReportDate(period->FromDate()))
        return {};
    const QDate from = DateOfDay(period->FromDate());
    const QDate origin = StartDate(LevelID, from);
    if (LevelID == tlDay)
        return DateText(origin.addDays(key));
    const int count = int(std::clamp<qint64>(key, -100'000, 100'000));
    QDate start;
    switch (LevelID) {
    case tlWeek: start = origin.addDays(7 * qint64(count)); break;
    case tlMonth: start = origin.addMonths(count); break;
    case tlQuarter: start = origin.addMonths(3 * count); break;
    case tlHalfYear: start = origin.addMonths(6 * count); break;
    default: start = origin.addYears(count); break;
    }
    // The last day of the period, not the first of the next, so that a whole period reads as
    // one cut short by the report's dates does.
    QDate stop = NextStartDate(LevelID, start).addDays(-1);
    const QDate until = DateOfDay(period->GetUntilDate());
    start = std::max(start, from);
    if (until.isValid())
        stop = std::min(stop, until);
    return DateText(start) + QStringLiteral(" - ") + DateText(stop);
}

QString TTimeHeader::GetOffsetViewValue(const QVariant &keyValue)
{
    qint64 key = 0;
    if (!DimensionWholeKey(keyValue, key))
        return {};
    const QString digits = QStringLiteral("%1").arg(key < 0 ? -key : key, 2, 10, QLatin1Char('0'));
    return key < 0 ? u'-' + digits : digits;
}

double TTimeHeader::StartOfPeriod(double date) const
{
    if (LevelID < tlDay || LevelID > tlYear || !IsReportDate(date))
        return date;
    return double(DateToDayNumber(StartDate(LevelID, DateOfDay(date))));
}

double TTimeHeader::EndOfPeriod(double date) const
{
    if (LevelID >= tlQuarterHour && LevelID <= tlTwelveHours)
        return date + SlotMinutes[std::size_t(LevelID)] / double(MinutesPerDay);
    if (LevelID > tlYear || !IsReportDate(date))
        return date;
    const double whole = std::floor(date);
    const QDate next = NextStartDate(LevelID, DateOfDay(date));
    return double(DateToDayNumber(next)) + (LevelID == tlDay || LevelID == tlWeek ? 0 : date - whole);
}
