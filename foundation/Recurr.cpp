#include "foundation/Recurr.h"

#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/ValueStream.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace RecurrDetail {

constexpr qint64 MsPerDay = 86400000;

// The time of day of a date-time in milliseconds, 0 .. one day less a millisecond.
qint64 TimeMs(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::llround((value - std::floor(value)) * double(MsPerDay)) % MsPerDay;
}

// The time of day `minutes` after `start`, counted in milliseconds so that the window it gives
// back yields the same duration again.
double WindowEndAfter(double start, int minutes)
{
    const qint64 inDay = ((qint64(minutes) % 1440) + 1440) % 1440;
    return double((TimeMs(start) + inDay * 60000) % MsPerDay) / double(MsPerDay);
}

// A window end as given: 1.0 stays a whole day (24:00), other values count by their time of day.
qint64 EndMs(double value)
{
    if (value >= 0 && value <= 1)
        return std::llround(value * double(MsPerDay));
    return TimeMs(value);
}

struct TDurationWord {
    const char *Word;
    int Length;
};

// In the order in which a typed unit is matched against them.
constexpr TDurationWord DurationWords[8] = {{"minute", MINUTE_LEN}, {"minutes", MINUTE_LEN}, {"hour", HOUR_LEN},
                                            {"hours", HOUR_LEN},    {"day", DAY_LEN},         {"days", DAY_LEN},
                                            {"week", WEEK_LEN},     {"weeks", WEEK_LEN}};

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

int DigitAt(const QString &text, qsizetype i)
{
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9' ? text[i].unicode() - u'0' : -1;
}

void ReadJsonNumber(const QJsonObject &object, const char *name, double &field)
{
    const QString key = QLatin1String(name);
    if (!object.contains(key))
        return;
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        throw Exception(QStringLiteral("\"%1\" is not a number").arg(key));
    field = value.toDouble();
}

void ReadJsonInteger(const QJsonObject &object, const char *name, int &field)
{
    const QString key = QLatin1String(name);
    if (!object.contains(key))
        return;
    const QJsonValue value = object.value(key);
    const double number = value.toDouble();
    if (!value.isDouble() || number != std::trunc(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        throw Exception(QStringLiteral("\"%1\" is not an integer").arg(key));
    field = int(number);
}

struct TPatternMember {
    const char *Name;
    int (TRecPattern::*Get)() const;
    void (TRecPattern::*Set)(int);
};

constexpr TPatternMember PatternMembers[6] = {
    {"Selector", &TRecPattern::Selector, &TRecPattern::SetSelector},
    {"EveryX", &TRecPattern::EveryX, &TRecPattern::SetEveryX},
    {"Day", &TRecPattern::Day, &TRecPattern::SetDay},
    {"FirstLast", &TRecPattern::FirstLast, &TRecPattern::SetFirstLast},
    {"Weekday", &TRecPattern::Weekday, &TRecPattern::SetWeekday},
    {"Month", &TRecPattern::Month, &TRecPattern::SetMonth}};

QJsonObject RequireJsonObject(const QJsonObject &parent, const QString &key)
{
    const QJsonValue value = parent.value(key);
    if (!value.isObject())
        throw Exception(QStringLiteral("\"%1\" is missing or not an object").arg(key));
    return value.toObject();
}

// A number as Qt's JSON writer spells it.
QString JsonNumber(double value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// Members in a fixed order, laid out as Qt's indented JSON: four blanks a level, one per line.
class TJsonLines {
public:
    void Open(const QString &name = {})
    {
        Member(name);
        FText += QStringLiteral("{");
        FFirst = true;
        ++FLevel;
    }
    void Close()
    {
        --FLevel;
        FText += u'\n' + QString(FLevel * 4, u' ') + u'}';
        FFirst = false;
    }
    void Number(const QString &name, double value)
    {
        Member(name);
        FText += JsonNumber(value);
    }
    QString Text() const { return FText + u'\n'; }

private:
    void Member(const QString &name)
    {
        if (FLevel == 0)
            return;
        if (!FFirst)
            FText += u',';
        FText += u'\n' + QString(FLevel * 4, u' ') + u'"' + name + QStringLiteral("\": ");
        FFirst = false;
    }
    QString FText;
    int FLevel = 0;
    bool FFirst = true;
};

} // namespace RecurrDetail


double ChopTime(double value)
{
    return std::floor(value + 0.00001);
}

int DateTimeToMinutes(double value)
{
    if (!std::isfinite(value))
        return 0;
    if (value < 0)
        return -DateTimeToMinutes(-value);
    constexpr int Max = std::numeric_limits<int>::max();
    const double days = std::floor(value);
    if (days >= double(Max / DAY_LEN))
        return Max;
    const qint64 minutes = qint64(days) * DAY_LEN + std::llround((value - days) * double(RecurrDetail::MsPerDay)) / 60000;
    return int(std::min<qint64>(minutes, Max));
}

double MinutesToDateTime(int minutes)
{
    if (minutes < 0)
        return -MinutesToDateTime(int(std::min(-qint64(minutes), qint64(std::numeric_limits<int>::max()))));
    return double(minutes / DAY_LEN) + double(minutes % DAY_LEN) * 60000 / double(RecurrDetail::MsPerDay);
}

QString GetDurationAsText(double value)
{
    const int minutes = DateTimeToMinutes(value);
    // Week, day, hour: the first unit of which the duration is a whole number of tenths.
    for (int unit = 3; unit >= 1; --unit) {
        const int length = RecurrDetail::DurationWords[2 * unit].Length;
        if (unit == 3 ? minutes <= WEEK_LEN - 1 : minutes < length)
            continue;
        const int whole = minutes / length;
        const int rest = minutes % length;
        if (rest * 10 % length != 0)
            continue;
        const int tenth = rest * 10 / length;
        const QString word = Translate(QLatin1String(DurationNames[whole == 1 && tenth == 0 ? unit : unit + 4]));
        return tenth == 0 ? QStringLiteral("%1 %2").arg(whole).arg(word)
                          : QStringLiteral("%1.%2 %3").arg(whole).arg(tenth).arg(word);
    }
    return QStringLiteral("%1 %2").arg(minutes).arg(Translate(QLatin1String(minutes == 1 ? "minute" : "minutes")));
}

double DurationTextToDateTime(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && RecurrDetail::IsBlank(text[end - 1]))
        --end;
    const QString trimmed = text.left(end);
    qsizetype i = 0;
    while (i < trimmed.size() && RecurrDetail::IsBlank(trimmed[i]))
        ++i;
    int number = 0;
    bool digits = false;
    for (int digit; number < 1000 && (digit = RecurrDetail::DigitAt(trimmed, i)) >= 0; ++i) {
        number = number * 10 + digit;
        digits = true;
    }
    // A fraction, so that the texts written by GetDurationAsText ("1.5 hours") read back.
    double fraction = 0;
    if (digits && number < 1000 && i < trimmed.size() && trimmed[i] == u'.' && RecurrDetail::DigitAt(trimmed, i + 1) >= 0) {
        double scale = 0.1;
        for (int digit; (digit = RecurrDetail::DigitAt(trimmed, ++i)) >= 0; scale /= 10)
            fraction += digit * scale;
    }
    if (!digits || (number == 0 && fraction == 0))
        return 0;
    while (i < trimmed.size() && RecurrDetail::IsBlank(trimmed[i]))
        ++i;
    const QString rest = trimmed.mid(i);
    int length = HOUR_LEN;
    if (!rest.isEmpty()) {
        // The English words first, then the words as the user reads them.
        bool found = false;
        for (int pass = 0; pass < 2 && !found; ++pass)
            for (const auto &word : RecurrDetail::DurationWords) {
                const QString name = pass == 0 ? QLatin1String(word.Word) : Translate(QLatin1String(word.Word));
                if (name.startsWith(rest, Qt::CaseInsensitive)) {
                    length = word.Length;
                    found = true;
                    break;
                }
            }
    }
    return MinutesToDateTime(int(std::llround((number + fraction) * length)));
}

// --- TRecurrence ---------------------------------------------------------------------------------

TRecurrence::TRecurrence() : TRecurrence(DayNumberToday()) {}

TRecurrence::TRecurrence(double today)
{
    const double day = std::isfinite(today) && std::abs(today) < 2958466 ? std::floor(today) : DayNumberToday();
    FRangeStart = day;
    FRangeEnd = double(DateToDayNumber(DayNumberToDate(qint64(day)).addMonths(1)));
    FPatterns[0] = std::make_unique<TDayPattern>(this, day);
    FPatterns[1] = std::make_unique<TWeekPattern>(this, day);
    FPatterns[2] = std::make_unique<TMonthPattern>(this, day);
    FPatterns[3] = std::make_unique<TYearPattern>(this, day);
}

TRecurrence::~TRecurrence() = default;

TRecPattern *TRecurrence::GetPattern(int index) const
{
    return index >= 0 && index < int(FPatterns.size()) ? FPatterns[size_t(index)].get() : nullptr;
}

void TRecurrence::SetAccessTimeStart(double value)
{
    FAccessTimeStart = value;
    SetAccessTimeEnd(RecurrDetail::WindowEndAfter(FAccessTimeStart, FDuration));
}

void TRecurrence::SetAccessTimeEnd(double value)
{
    if (value == FAccessTimeEnd)
        return;
    FAccessTimeEnd = value;
    if (OnAccessEndChange)
        OnAccessEndChange(this, value);
    const qint64 start = RecurrDetail::TimeMs(FAccessTimeStart);
    const qint64 end = RecurrDetail::EndMs(value);
    const qint64 span = end >= start ? end - start : end + RecurrDetail::MsPerDay - start;
    SetAccessTimeDuration(double(FDuration / DAY_LEN) + double(span) / double(RecurrDetail::MsPerDay));
}

void TRecurrence::SetAccessTimeDuration(double value)
{
    const int minutes = DateTimeToMinutes(value);
    if (minutes == FDuration)
        return;
    FDuration = minutes;
    if (OnAccessDurationChange)
        OnAccessDurationChange(this, value);
    SetAccessTimeEnd(RecurrDetail::WindowEndAfter(FAccessTimeStart, minutes));
}

double TRecurrence::GetAccessTimeDuration() const
{
    return MinutesToDateTime(FDuration);
}

void TRecurrence::SetRangeStart(double value)
{
    FRangeStart = std::floor(value);
}

void TRecurrence::SetRangeEnd(double value)
{
    FRangeEnd = std::floor(value);
}

bool TRecurrence::IsAccessible(double AFrom, double ATo) const
{
    if (ATo < FRangeStart)
        return false;
    const TRecPattern *pattern = GetPattern(FActivePattern);
    if (!pattern)
        return false;
    if (FRangeType == 1) {
        if (FRangeCount < 1 || pattern->CalcOccurrences(FRangeCount, FRangeStart) < AFrom)
            return false;
    } else if (FRangeType == 2) {
        if (AFrom > FRangeEnd)
            return false;
    }
    return pattern->IsAccessible(AFrom, ATo);
}

void TRecurrence::Assign(const TRecurrence &source)
{
    FAccessTimeStart = source.FAccessTimeStart;
    FAccessTimeEnd = source.FAccessTimeEnd;
    FDuration = source.FDuration;
    FRangeStart = source.FRangeStart;
    FRangeType = source.FRangeType;
    FRangeCount = source.FRangeCount;
    FRangeEnd = source.FRangeEnd;
    FActivePattern = source.FActivePattern;
    for (size_t i = 0; i < FPatterns.size(); ++i)
        FPatterns[i]->Assign(*source.FPatterns[i]);
}

void TRecurrence::SaveToStream(QIODevice &stream) const
{
    TValueWriter writer(stream);
    writer.WriteDate(FAccessTimeStart);
    writer.WriteDate(FAccessTimeEnd);
    writer.WriteInteger(FDuration);
    writer.WriteDate(FRangeStart);
    writer.WriteInteger(FRangeType);
    writer.WriteInteger(FRangeCount);
    writer.WriteDate(FRangeEnd);
    writer.WriteInteger(FActivePattern);
    for (const auto &pattern : FPatterns)
        pattern->Write(writer);
}

void TRecurrence::LoadFromStream(QIODevice &stream)
{
    if (stream.size() == 0)
        return;
    // Read whole before anything changes, so a damaged stream leaves the rule as it was.
    TRecurrence loaded(0.0);
    TValueReader reader(stream);
    loaded.FAccessTimeStart = reader.ReadDate();
    loaded.FAccessTimeEnd = reader.ReadDate();
    loaded.FDuration = reader.ReadInteger();
    loaded.FRangeStart = reader.ReadDate();
    loaded.FRangeType = reader.ReadInteger();
    loaded.FRangeCount = reader.ReadInteger();
    loaded.FRangeEnd = reader.ReadDate();
    loaded.FActivePattern = reader.ReadInteger();
    for (const auto &pattern : loaded.FPatterns)
        pattern->Read(reader);
    Assign(loaded);
}

QString TRecurrence::SaveToJsonText() const
{
    RecurrDetail::TJsonLines json;
    json.Open();
    json.Number(QStringLiteral("AccessTimeStart"), FAccessTimeStart);
    json.Number(QStringLiteral("AccessTimeEnd"), FAccessTimeEnd);
    json.Number(QStringLiteral("Duration"), FDuration);
    json.Number(QStringLiteral("RangeStart"), FRangeStart);
    json.Number(QStringLiteral("RangeType"), FRangeType);
    json.Number(QStringLiteral("RangeCount"), FRangeCount);
    json.Number(QStringLiteral("RangeEnd"), FRangeEnd);
    // Not read by older programs, which ignore it; without it the active pattern is lost.
    json.Number(QStringLiteral("ActivePattern"), FActivePattern);
    json.Open(QStringLiteral("Patterns"));
    for (size_t i = 0; i < FPatterns.size(); ++i) {
        const TRecPattern &pattern = *FPatterns[i];
        json.Open(QStringLiteral("Pattern%1").arg(i + 1));
        for (const auto &member : RecurrDetail::PatternMembers)
            json.Number(QLatin1String(member.Name), (pattern.*member.Get)());
        json.Close();
    }
    json.Close();
    json.Close();
    return json.Text();
}

void TRecurrence::SaveToJson(TField &field) const
{
    field.SetAsString(SaveToJsonText());
}

void TRecurrence::LoadFromJson(const QString &text)
{
    try {
        ReadJson(text);
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("LoadFromJson Error: %1").arg(error.Message()));
    }
}

void TRecurrence::ReadJson(const QString &text)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw Exception(parseError.errorString());
    if (!document.isObject())
        throw Exception(QStringLiteral("the text is not a JSON object"));
    const QJsonObject root = document.object();
    RecurrDetail::ReadJsonNumber(root, "AccessTimeStart", FAccessTimeStart);
    RecurrDetail::ReadJsonNumber(root, "AccessTimeEnd", FAccessTimeEnd);
    RecurrDetail::ReadJsonInteger(root, "Duration", FDuration);
    RecurrDetail::ReadJsonNumber(root, "RangeStart", FRangeStart);
    RecurrDetail::ReadJsonInteger(root, "RangeType", FRangeType);
    RecurrDetail::ReadJsonInteger(root, "RangeCount", FRangeCount);
    RecurrDetail::ReadJsonNumber(root, "RangeEnd", FRangeEnd);
    RecurrDetail::ReadJsonInteger(root, "ActivePattern", FActivePattern);
    const QJsonObject patterns = RecurrDetail::RequireJsonObject(root, QStringLiteral("Patterns"));
    for (size_t i = 0; i < FPatterns.size(); ++i) {
        const QJsonObject object = RecurrDetail::RequireJsonObject(patterns, QStringLiteral("Pattern%1").arg(i + 1));
        TRecPattern &pattern = *FPatterns[i];
        for (const auto &member : RecurrDetail::PatternMembers) {
            int value = (pattern.*member.Get)();
            RecurrDetail::ReadJsonInteger(object, member.Name, value);
            (pattern.*member.Set)(value);
        }
    }
}
