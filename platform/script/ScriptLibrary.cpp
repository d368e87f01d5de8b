#include "platform/script/ScriptLibrary.h"

#include "platform/script/ScriptOps.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ScriptLibraryDetail {

using ScriptLibrary::TContext;
using ScriptTree::TKind;

constexpr double MsPerDay = 86400000.0;

[[noreturn]] void Fail(const QString &message)
{
    throw EScriptFault(message);
}

[[noreturn]] void Expected(const char *what, const TScriptValue &found)
{
    Fail(QStringLiteral("%1 expected but %2 found").arg(QLatin1String(what), QLatin1String(TScriptValue::TypeName(found.Type()))));
}

const QString &Text(const TScriptValue &value)
{
    if (value.Type() != TScriptType::String)
        Expected("String", value);
    return value.Text();
}

qint64 Whole(const TScriptValue &value)
{
    if (value.Type() != TScriptType::Integer)
        Expected("Integer", value);
    return value.Integer();
}

double Number(const TScriptValue &value)
{
    if (!value.IsNumber())
        Expected("Number", value);
    return value.ToDouble();
}

TScriptValue Checked(double value)
{
    if (!std::isfinite(value))
        Fail(QStringLiteral("Invalid floating point operation"));
    return TScriptValue::FromFloat(value);
}

TScriptValue Str(QString text)
{
    return TScriptValue::FromString(std::move(text));
}

TScriptValue Int(qint64 value)
{
    return TScriptValue::FromInteger(value);
}

// A 1-based position or count of a text as a qsizetype clamped to [0, limit].
qsizetype Clamped(qint64 value, qsizetype limit)
{
    return value < 0 ? 0 : value > limit ? limit : qsizetype(value);
}

QDateTime Moment(const TScriptValue &value)
{
    const QDateTime moment = ValueFormat::DayNumberToDateTime(Number(value));
    if (!moment.isValid())
        Fail(QStringLiteral("Invalid date"));
    return moment;
}

TScriptValue DayNumber(const QDate &date, qint64 msOfDay = 0)
{
    return TScriptValue::FromDateTime(double(QDate(1899, 12, 30).daysTo(date)) + double(msOfDay) / MsPerDay);
}

QString DecimalText(const TContext &context, const QString &text)
{
    QString out = text.trimmed();
    if (context.Settings.DecimalSeparator != u'.')
        out.replace(context.Settings.DecimalSeparator, u'.');
    return out;
}

bool ParseInteger(const QString &text, qint64 &value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty() || !t.at(0).isLetterOrNumber())
        return false;
    bool ok = false;
    const quint64 magnitude = t.toULongLong(&ok, base);
    if (!ok || magnitude > quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0))
        return false;
    value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

bool ParseFloat(const TContext &context, const QString &text, double &value)
{
    const QString t = DecimalText(context, text);
    if (t.isEmpty() || !(t.at(0).isDigit() || t.at(0) == u'-' || t.at(0) == u'+' || t.at(0) == u'.'))
        return false;   // no "inf" or "nan"
    bool ok = false;
    value = t.toDouble(&ok);
    return ok && std::isfinite(value);
}

// "-12.3456" with the settings' decimal separator as raw money; more than four decimals round to
// the nearest, ties to even.
bool ParseMoney(const TContext &context, const QString &text, qint64 &raw)
{
    const QString t = DecimalText(context, text);
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+'))
        negative = t.at(i++) == u'-';
    __int128 value = 0;
    int decimals = 0, digits = 0;
    bool point = false, roundUp = false, sticky = false;
    int firstDropped = -1;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (!c.isDigit() || c.unicode() > '9')
            return false;
        ++digits;
        const int d = c.unicode() - '0';
        if (point && decimals == 4) {
            if (firstDropped < 0)
                firstDropped = d;
            else if (d != 0)
                sticky = true;
            continue;
        }
        value = value * 10 + d;
        if (value > __int128(std::numeric_limits<qint64>::max()))
            return false;
        if (point)
            ++decimals;
    }
    if (digits == 0)
        return false;
    for (; decimals < 4; ++decimals)
        value *= 10;
    if (firstDropped > 5 || (firstDropped == 5 && (sticky || value % 2 != 0)))
        roundUp = true;
    if (roundUp)
        ++value;
    if (value > __int128(std::numeric_limits<qint64>::max()))
        return false;
    raw = negative ? -qint64(value) : qint64(value);
    return true;
}

QString MoneyText(const TContext &context, qint64 raw)
{
    const bool negative = raw < 0;
    const quint64 magnitude = negative ? 0 - quint64(raw) : quint64(raw);
    QString text = QString::number(magnitude / 10000);
    QString fraction = QString::number(magnitude % 10000).rightJustified(4, u'0');
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += context.Settings.DecimalSeparator + fraction;
    return negative ? u'-' + text : text;
}

QVariant FormatArgument(const TScriptValue &value)
{
    switch (value.Type()) {
    case TScriptType::Integer:
        return QVariant(value.Integer());
    case TScriptType::Money:
    case TScriptType::Float:
    case TScriptType::DateTime:
        return QVariant(value.ToDouble());
    case TScriptType::Boolean:
        return QVariant(value.Boolean());
    case TScriptType::String:
        return QVariant(value.Text());
    default:
        return {};
    }
}

// The numbers of a date text in the order of the short date pattern.
bool ParseDate(const TContext &context, const QString &text, QDate &date)
{
    QList<int> numbers;
    int current = -1;
    for (QChar c : text.trimmed() + u' ') {
        if (c.isDigit() && c.unicode() <= '9') {
            current = (current < 0 ? 0 : current) * 10 + (c.unicode() - '0');
            if (current > 99999)
                return false;
        } else if (current >= 0) {
            numbers << current;
            current = -1;
        }
    }
    if (numbers.size() < 2 || numbers.size() > 3)
        return false;
    QString order;
    for (QChar c : context.Settings.ShortDateFormat.toLower())
        if ((c == u'd' || c == u'm' || c == u'y') && !order.contains(c))
            order += c;
    if (order.size() != 3)
        order = QStringLiteral("dmy");
    int day = 0, month = 0, year = QDate::currentDate().year();
    int n = 0;
    for (QChar c : order) {
        if (c == u'y' && numbers.size() == 2)
            continue;
        const int value = numbers.value(n++);
        if (c == u'd')
            day = value;
        else if (c == u'm')
            month = value;
        else
            year = value < 100 ? (value < 50 ? 2000 + value : 1900 + value) : value;
    }
    date = QDate(year, month, day);
    return date.isValid() && year >= 1 && year <= 9999;
}

// The functions, one each.

TScriptValue Length(const TScriptValue *a, int, const TContext &)
{
    return Int(Text(a[0]).size());
}

TScriptValue Copy(const TScriptValue *a, int n, const TContext &)
{
    const QString &s = Text(a[0]);
    const qint64 index = Whole(a[1]);
    const qsizetype from = index <= 1 ? 0 : Clamped(index - 1, s.size());
    const qsizetype count = n > 2 ? Clamped(Whole(a[2]), s.size() - from) : s.size() - from;
    return Str(s.mid(from, count));
}

TScriptValue Pos(const TScriptValue *a, int, const TContext &)
{
    const QString &sub = Text(a[0]);
    return Int(sub.isEmpty() ? 0 : Text(a[1]).indexOf(sub) + 1);
}

TScriptValue UpperCase(const TScriptValue *a, int, const TContext &)
{
    return Str(Text(a[0]).toUpper());
}

TScriptValue LowerCase(const TScriptValue *a, int, const TContext &)
{
    return Str(Text(a[0]).toLower());
}

// Blanks and control characters, as the old routines trim.
bool IsTrimmed(QChar c)
{
    return c.unicode() <= u' ';
}

TScriptValue Trim(const TScriptValue *a, int, const TContext &)
{
    const QString &s = Text(a[0]);
    qsizetype from = 0, to = s.size();
    while (from < to && IsTrimmed(s.at(from)))
        ++from;
    while (to > from && IsTrimmed(s.at(to - 1)))
        --to;
    return Str(s.mid(from, to - from));
}

TScriptValue TrimLeft(const TScriptValue *a, int, const TContext &)
{
    const QString &s = Text(a[0]);
    qsizetype from = 0;
    while (from < s.size() && IsTrimmed(s.at(from)))
        ++from;
    return Str(s.mid(from));
}

TScriptValue TrimRight(const TScriptValue *a, int, const TContext &)
{
    const QString &s = Text(a[0]);
    qsizetype to = s.size();
    while (to > 0 && IsTrimmed(s.at(to - 1)))
        --to;
    return Str(s.left(to));
}

TScriptValue IntToStr(const TScriptValue *a, int, const TContext &)
{
    return Str(QString::number(Whole(a[0])));
}

TScriptValue StrToInt(const TScriptValue *a, int n, const TContext &)
{
    qint64 value = 0;
    if (ParseInteger(Text(a[0]), value))
        return Int(value);
    if (n > 1)
        return Int(Whole(a[1]));
    Fail(QStringLiteral("'%1' is not a valid integer value").arg(Text(a[0]).left(40)));
}

TScriptValue FloatToStr(const TScriptValue *a, int, const TContext &c)
{
    return Str(ValueFormat::FormatFloat(c.Settings, QString(), Number(a[0])));
}

TScriptValue StrToFloat(const TScriptValue *a, int n, const TContext &c)
{
    double value = 0;
    if (ParseFloat(c, Text(a[0]), value))
        return TScriptValue::FromFloat(value);
    if (n > 1)
        return TScriptValue::FromFloat(Number(a[1]));
    Fail(QStringLiteral("'%1' is not a valid floating point value").arg(Text(a[0]).left(40)));
}

TScriptValue CurrToStr(const TScriptValue *a, int, const TContext &c)
{
    return Str(MoneyText(c, ScriptOps::Convert(a[0], {TKind::Money}).MoneyRaw()));
}

TScriptValue StrToCurr(const TScriptValue *a, int n, const TContext &c)
{
    qint64 raw = 0;
    if (ParseMoney(c, Text(a[0]), raw))
        return TScriptValue::FromMoneyRaw(raw);
    if (n > 1)
        return ScriptOps::Convert(a[1], {TKind::Money});
    Fail(QStringLiteral("'%1' is not a valid currency value").arg(Text(a[0]).left(40)));
}

TScriptValue FormatFloat(const TScriptValue *a, int, const TContext &c)
{
    return Str(ValueFormat::FormatFloat(c.Settings, Text(a[0]), Number(a[1])));
}

TScriptValue Format(const TScriptValue *a, int n, const TContext &c)
{
    const QString &pattern = Text(a[0]);
    if (pattern.size() > 10000)
        Fail(QStringLiteral("Format pattern too long"));
    QVariantList args;
    for (int i = 1; i < n; ++i)
        args << FormatArgument(a[i]);
    return Str(ValueFormat::Format(c.Settings, pattern, args));
}

TScriptValue Chr(const TScriptValue *a, int, const TContext &)
{
    const qint64 code = Whole(a[0]);
    if (code < 0 || code > 0xFFFF)
        Fail(QStringLiteral("Character code %1 out of range").arg(code));
    return Str(QString(QChar(char16_t(code))));
}

TScriptValue Ord(const TScriptValue *a, int, const TContext &)
{
    switch (a[0].Type()) {
    case TScriptType::Integer:
        return a[0];
    case TScriptType::Boolean:
        return Int(a[0].Boolean() ? 1 : 0);
    default:
        if (Text(a[0]).size() != 1)
            Fail(QStringLiteral("Ord: one character expected"));
        return Int(a[0].Text().at(0).unicode());
    }
}

TScriptValue StringOfChar(const TScriptValue *a, int, const TContext &)
{
    const QString &c = Text(a[0]);
    const qint64 count = Whole(a[1]);
    if (c.size() != 1)
        Fail(QStringLiteral("StringOfChar: one character expected"));
    ScriptOps::CheckTextLength(qsizetype(std::clamp<qint64>(count, 0, qint64(ScriptTree::MaxTextLength) + 1)));
    return Str(QString(qsizetype(std::max<qint64>(count, 0)), c.at(0)));
}

int Sign(int compared)
{
    return compared < 0 ? -1 : compared > 0 ? 1 : 0;
}

TScriptValue CompareText(const TScriptValue *a, int, const TContext &)
{
    return Int(Sign(Text(a[0]).compare(Text(a[1]), Qt::CaseInsensitive)));
}

TScriptValue CompareStr(const TScriptValue *a, int, const TContext &)
{
    return Int(Sign(Text(a[0]).compare(Text(a[1]))));
}

TScriptValue SameText(const TScriptValue *a, int, const TContext &)
{
    return TScriptValue::FromBoolean(Text(a[0]).compare(Text(a[1]), Qt::CaseInsensitive) == 0);
}

TScriptValue QuotedStr(const TScriptValue *a, int, const TContext &)
{
    QString s = Text(a[0]);
    s.replace(u'\'', QStringLiteral("''"));
    return Str(u'\'' + s + u'\'');
}

TScriptValue Abs(const TScriptValue *a, int, const TContext &)
{
    switch (a[0].Type()) {
    case TScriptType::Integer:
    case TScriptType::Money:
        return ScriptOps::Binary(ScriptTree::TOp::Lt, a[0], Int(0)).Boolean() ? ScriptOps::Negate(a[0]) : a[0];
    default:
        return TScriptValue::FromFloat(std::fabs(Number(a[0])));
    }
}

TScriptValue Round(const TScriptValue *a, int, const TContext &)
{
    if (a[0].Type() == TScriptType::Integer || a[0].Type() == TScriptType::Money)
        return ScriptOps::Convert(a[0], {TKind::Integer});
    return Int(ScriptOps::DoubleToInteger(Number(a[0])));
}

TScriptValue Trunc(const TScriptValue *a, int, const TContext &)
{
    if (a[0].Type() == TScriptType::Integer)
        return a[0];
    if (a[0].Type() == TScriptType::Money)
        return Int(a[0].MoneyRaw() / 10000);
    return Int(ScriptOps::DoubleToInteger(std::trunc(Number(a[0]))));
}

TScriptValue IntPart(const TScriptValue *a, int, const TContext &)
{
    return TScriptValue::FromFloat(std::trunc(Number(a[0])));
}

TScriptValue Frac(const TScriptValue *a, int, const TContext &)
{
    const double x = Number(a[0]);
    return TScriptValue::FromFloat(x - std::trunc(x));
}

TScriptValue Ceil(const TScriptValue *a, int, const TContext &)
{
    return Int(ScriptOps::DoubleToInteger(std::ceil(Number(a[0]))));
}

TScriptValue Floor(const TScriptValue *a, int, const TContext &)
{
    return Int(ScriptOps::DoubleToInteger(std::floor(Number(a[0]))));
}

TScriptValue Sqr(const TScriptValue *a, int, const TContext &)
{
    if (!a[0].IsNumber())
        Expected("Number", a[0]);
    return ScriptOps::Binary(ScriptTree::TOp::Mul, a[0], a[0]);
}

TScriptValue Sqrt(const TScriptValue *a, int, const TContext &)
{
    return Checked(std::sqrt(Number(a[0])));
}

TScriptValue Power(const TScriptValue *a, int, const TContext &)
{
    return Checked(std::pow(Number(a[0]), Number(a[1])));
}

TScriptValue Exp(const TScriptValue *a, int, const TContext &)
{
    return Checked(std::exp(Number(a[0])));
}

TScriptValue Ln(const TScriptValue *a, int, const TContext &)
{
    const double x = Number(a[0]);
    if (x <= 0)
        Fail(QStringLiteral("Invalid floating point operation"));
    return Checked(std::log(x));
}

TScriptValue Pi(const TScriptValue *, int, const TContext &)
{
    return TScriptValue::FromFloat(std::numbers::pi);
}

// Min and Max give the chosen value in the wider type of the two.
TScriptValue Pick(const TScriptValue *a, bool smaller)
{
    if (!a[0].IsNumber())
        Expected("Number", a[0]);
    if (!a[1].IsNumber())
        Expected("Number", a[1]);
    const bool firstSmaller = ScriptOps::Binary(ScriptTree::TOp::Le, a[0], a[1]).Boolean();
    const TScriptValue &chosen = firstSmaller == smaller ? a[0] : a[1];
    const TScriptType x = a[0].Type(), y = a[1].Type();
    const TKind wider = x == y                                            ? ScriptOps::KindOf(x)
                      : x == TScriptType::Integer || y == TScriptType::Integer
                          ? ScriptOps::KindOf(x == TScriptType::Integer ? y : x)
                          : TKind::Float;
    return ScriptOps::Convert(chosen, {wider});
}

TScriptValue Min(const TScriptValue *a, int, const TContext &)
{
    return Pick(a, true);
}

TScriptValue Max(const TScriptValue *a, int, const TContext &)
{
    return Pick(a, false);
}

TScriptValue Now(const TScriptValue *, int, const TContext &)
{
    const QDateTime now = QDateTime::currentDateTime();
    return DayNumber(now.date(), now.time().msecsSinceStartOfDay());
}

TScriptValue Today(const TScriptValue *, int, const TContext &)
{
    return DayNumber(QDate::currentDate());
}

TScriptValue TimeOfDay(const TScriptValue *, int, const TContext &)
{
    return TScriptValue::FromDateTime(double(QTime::currentTime().msecsSinceStartOfDay()) / MsPerDay);
}

TScriptValue EncodeDate(const TScriptValue *a, int, const TContext &)
{
    const qint64 y = Whole(a[0]), m = Whole(a[1]), d = Whole(a[2]);
    const QDate date = (y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31) ? QDate(int(y), int(m), int(d)) : QDate();
    if (!date.isValid())
        Fail(QStringLiteral("Invalid argument to date encode"));
    return DayNumber(date);
}

TScriptValue EncodeTime(const TScriptValue *a, int, const TContext &)
{
    const qint64 h = Whole(a[0]), n = Whole(a[1]), s = Whole(a[2]), ms = Whole(a[3]);
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        Fail(QStringLiteral("Invalid argument to time encode"));
    return TScriptValue::FromDateTime(double(((h * 60 + n) * 60 + s) * 1000 + ms) / MsPerDay);
}

TScriptValue YearOf(const TScriptValue *a, int, const TContext &)
{
    return Int(Moment(a[0]).date().year());
}

TScriptValue MonthOf(const TScriptValue *a, int, const TContext &)
{
    return Int(Moment(a[0]).date().month());
}

TScriptValue DayOf(const TScriptValue *a, int, const TContext &)
{
    return Int(Moment(a[0]).date().day());
}

TScriptValue HourOf(const TScriptValue *a, int, const TContext &)
{
    return Int(Moment(a[0]).time().hour());
}

TScriptValue MinuteOf(const TScriptValue *a, int, const TContext &)
{
    return Int(Moment(a[0]).time().minute());
}

TScriptValue SecondOf(const TScriptValue *a, int, const TContext &)
{
    return Int(Moment(a[0]).time().second());
}

// 1 for Sunday to 7 for Saturday.
TScriptValue DayOfWeek(const TScriptValue *a, int, const TContext &)
{
    return Int(Moment(a[0]).date().dayOfWeek() % 7 + 1);
}

TScriptValue IncDay(const TScriptValue *a, int n, const TContext &)
{
    return ScriptOps::Binary(ScriptTree::TOp::Add, TScriptValue::FromDateTime(Number(a[0])), n > 1 ? Int(Whole(a[1])) : Int(1));
}

TScriptValue IncMonth(const TScriptValue *a, int n, const TContext &)
{
    const QDateTime moment = Moment(a[0]);
    const qint64 months = n > 1 ? Whole(a[1]) : 1;
    if (months < -120000 || months > 120000)
        Fail(QStringLiteral("Invalid date"));
    const QDate date = moment.date().addMonths(int(months));
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        Fail(QStringLiteral("Invalid date"));
    return DayNumber(date, moment.time().msecsSinceStartOfDay());
}

TScriptValue DaysBetween(const TScriptValue *a, int, const TContext &)
{
    return Int(ScriptOps::DoubleToInteger(std::floor(std::fabs(Number(a[0]) - Number(a[1])) + 0.5 / MsPerDay)));
}

TScriptValue FormatDateTime(const TScriptValue *a, int, const TContext &c)
{
    return Str(ValueFormat::FormatDateTime(c.Settings, Text(a[0]), Moment(a[1])));
}

TScriptValue DateToStr(const TScriptValue *a, int, const TContext &c)
{
    return Str(ValueFormat::FormatDateTime(c.Settings, c.Settings.ShortDateFormat, Moment(a[0])));
}

TScriptValue TimeToStr(const TScriptValue *a, int, const TContext &c)
{
    return Str(ValueFormat::FormatDateTime(c.Settings, c.Settings.LongTimeFormat, Moment(a[0])));
}

TScriptValue DateTimeToStr(const TScriptValue *a, int, const TContext &c)
{
    return Str(ValueFormat::ValueText(c.Settings, QVariant(Moment(a[0]))));
}

TScriptValue StrToDate(const TScriptValue *a, int, const TContext &c)
{
    QDate date;
    if (!ParseDate(c, Text(a[0]), date))
        Fail(QStringLiteral("'%1' is not a valid date").arg(Text(a[0]).left(40)));
    return DayNumber(date);
}

TScriptValue Assigned(const TScriptValue *a, int, const TContext &)
{
    if (a[0].IsNull())
        return TScriptValue::FromBoolean(false);
    if (a[0].Type() != TScriptType::Object)
        Expected("Object", a[0]);
    return TScriptValue::FromBoolean(a[0].Object() != nullptr);
}

TScriptValue VarIsNull(const TScriptValue *a, int, const TContext &)
{
    return TScriptValue::FromBoolean(a[0].IsNull());
}

using ScriptLibrary::TEntry;
constexpr TKind V = TKind::Variant, I = TKind::Integer, F = TKind::Float, M = TKind::Money, B = TKind::Boolean,
                S = TKind::String, D = TKind::DateTime;

const TEntry Entries[] = {
    // Texts
    {"Length", 1, 1, I, false, false, Length},
    {"Copy", 2, 3, S, false, false, Copy},
    {"Pos", 2, 2, I, false, false, Pos},
    {"UpperCase", 1, 1, S, false, false, UpperCase},
    {"LowerCase", 1, 1, S, false, false, LowerCase},
    {"AnsiUpperCase", 1, 1, S, false, false, UpperCase},
    {"AnsiLowerCase", 1, 1, S, false, false, LowerCase},
    {"Trim", 1, 1, S, false, false, Trim},
    {"TrimLeft", 1, 1, S, false, false, TrimLeft},
    {"TrimRight", 1, 1, S, false, false, TrimRight},
    {"IntToStr", 1, 1, S, false, false, IntToStr},
    {"StrToInt", 1, 1, I, false, false, StrToInt},
    {"StrToIntDef", 2, 2, I, false, false, StrToInt},
    {"FloatToStr", 1, 1, S, false, false, FloatToStr},
    {"StrToFloat", 1, 1, F, false, false, StrToFloat},
    {"StrToFloatDef", 2, 2, F, false, false, StrToFloat},
    {"CurrToStr", 1, 1, S, false, false, CurrToStr},
    {"StrToCurr", 1, 1, M, false, false, StrToCurr},
    {"StrToCurrDef", 2, 2, M, false, false, StrToCurr},
    {"FormatFloat", 2, 2, S, false, false, FormatFloat},
    {"Format", 1, 2, S, true, true, Format},
    {"Chr", 1, 1, S, false, false, Chr},
    {"Ord", 1, 1, I, false, false, Ord},
    {"StringOfChar", 2, 2, S, false, false, StringOfChar},
    {"CompareText", 2, 2, I, false, false, CompareText},
    {"CompareStr", 2, 2, I, false, false, CompareStr},
    {"SameText", 2, 2, B, false, false, SameText},
    {"QuotedStr", 1, 1, S, false, false, QuotedStr},
    // Numbers
    {"Abs", 1, 1, V, false, false, Abs},
    {"Round", 1, 1, I, false, false, Round},
    {"Trunc", 1, 1, I, false, false, Trunc},
    {"Int", 1, 1, F, false, false, IntPart},
    {"Frac", 1, 1, F, false, false, Frac},
    {"Ceil", 1, 1, I, false, false, Ceil},
    {"Floor", 1, 1, I, false, false, Floor},
    {"Sqr", 1, 1, V, false, false, Sqr},
    {"Sqrt", 1, 1, F, false, false, Sqrt},
    {"Power", 2, 2, F, false, false, Power},
    {"Exp", 1, 1, F, false, false, Exp},
    {"Ln", 1, 1, F, false, false, Ln},
    {"Pi", 0, 0, F, false, false, Pi},
    {"Min", 2, 2, V, false, false, Min},
    {"Max", 2, 2, V, false, false, Max},
    // Dates
    {"Now", 0, 0, D, false, false, Now, true},
    {"Date", 0, 0, D, false, false, Today, true},
    {"Time", 0, 0, D, false, false, TimeOfDay, true},
    {"EncodeDate", 3, 3, D, false, false, EncodeDate},
    {"EncodeTime", 4, 4, D, false, false, EncodeTime},
    {"YearOf", 1, 1, I, false, false, YearOf},
    {"MonthOf", 1, 1, I, false, false, MonthOf},
    {"DayOf", 1, 1, I, false, false, DayOf},
    {"HourOf", 1, 1, I, false, false, HourOf},
    {"MinuteOf", 1, 1, I, false, false, MinuteOf},
    {"SecondOf", 1, 1, I, false, false, SecondOf},
    {"DayOfWeek", 1, 1, I, false, false, DayOfWeek},
    {"IncDay", 1, 2, D, false, false, IncDay},
    {"IncMonth", 1, 2, D, false, false, IncMonth},
    {"DaysBetween", 2, 2, I, false, false, DaysBetween},
    {"FormatDateTime", 2, 2, S, false, false, FormatDateTime},
    {"DateToStr", 1, 1, S, false, false, DateToStr},
    {"TimeToStr", 1, 1, S, false, false, TimeToStr},
    {"DateTimeToStr", 1, 1, S, false, false, DateTimeToStr},
    {"StrToDate", 1, 1, D, false, false, StrToDate},
    // Objects and empty values
    {"Assigned", 1, 1, B, false, true, Assigned},
    {"VarIsNull", 1, 1, B, false, true, VarIsNull},
};

} // namespace ScriptLibraryDetail

namespace ScriptLibrary {

int Find(const QString &lowerName)
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < int(std::size(ScriptLibraryDetail::Entries)); ++i)
            h.insert(QString::fromLatin1(ScriptLibraryDetail::Entries[i].Name).toLower(), i);
        return h;
    }();
    return index.value(lowerName, -1);
}

const TEntry &At(int index)
{
    return ScriptLibraryDetail::Entries[index];
}

} // namespace ScriptLibrary
