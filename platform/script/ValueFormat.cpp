#include "platform/script/ValueFormat.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>

namespace ValueFormatDetail {

using ValueFormat::TFormatSettings;

int RunLength(const QString &text, int from, QChar letter)
{
    int n = 0;
    while (from + n < text.size() && text.at(from + n).toLower() == letter)
        ++n;
    return n;
}

QString TwoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

// Puts thousand separators into a run of integer digits.
QString Grouped(const TFormatSettings &settings, const QString &digits)
{
    const QChar separator = settings.ThousandSeparator;
    if (separator.isNull())
        return digits;
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return out;
}

// One section of a FormatFloat pattern applied to a magnitude (value >= 0).
QString FloatSection(const TFormatSettings &settings, const QString &section, double value, bool negativeSign)
{
    QString prefix, suffix;
    int intZeros = 0, minDecimals = 0, maxDecimals = 0;
    bool thousands = false, seenPoint = false, seenDigit = false, afterDigits = false;
    bool scientific = false;
    QString exponentForm;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'"' || c == u'\'') {
            const int end = section.indexOf(c, i + 1);
            const QString literal = section.mid(i + 1, end < 0 ? -1 : end - i - 1);
            (seenDigit ? suffix : prefix) += literal;
            if (seenDigit)
                afterDigits = true;
            i = end < 0 ? int(section.size()) : end;
            continue;
        }
        if ((c == u'E' || c == u'e') && seenDigit && i + 1 < section.size()
            && (section.at(i + 1) == u'+' || section.at(i + 1) == u'-')) {
            scientific = true;
            int j = i + 2;
            while (j < section.size() && section.at(j) == u'0')
                ++j;
            exponentForm = section.mid(i, j - i);
            i = j - 1;
            afterDigits = true;
            continue;
        }
        if ((c == u'0' || c == u'#') && !afterDigits) {
            seenDigit = true;
            if (seenPoint) {
                ++maxDecimals;
                if (c == u'0')
                    minDecimals = maxDecimals;
            } else if (c == u'0') {
                ++intZeros;
            }
            continue;
        }
        if (c == u'.' && !seenPoint && !afterDigits) {
            seenPoint = true;
            seenDigit = true;
            continue;
        }
        if (c == u',' && seenDigit && !seenPoint && !afterDigits) {
            thousands = true;
            continue;
        }
        if (seenDigit) {
            afterDigits = true;
            suffix += c;
        } else {
            prefix += c;
        }
    }
    if (!seenDigit)
        return prefix;   // a pattern without digits prints as it stands

    QString number;
    if (scientific) {
        int exponent = value == 0 ? 0 : int(std::floor(std::log10(value)));
        double mantissa = value / std::pow(10.0, exponent);
        QString fraction;
        QString integer = ValueFormat::RoundedDigits(mantissa, maxDecimals, fraction);
        if (integer == QLatin1String("10")) {
            ++exponent;
            integer = ValueFormat::RoundedDigits(value / std::pow(10.0, exponent), maxDecimals, fraction);
        }
        number = integer;
        if (!fraction.isEmpty())
            number += settings.DecimalSeparator + fraction;
        const int digits = std::max(1, int(exponentForm.size()) - 2);
        QString exponentText = QString::number(std::abs(exponent)).rightJustified(digits, u'0');
        number += exponentForm.left(1) + (exponent < 0 ? QStringLiteral("-") : exponentForm.mid(1, 1) == u'+' ? QStringLiteral("+") : QString())
                + exponentText;
    } else {
        QString fraction;
        QString integer = ValueFormat::RoundedDigits(value, maxDecimals, fraction);
        while (fraction.size() > minDecimals && fraction.endsWith(u'0'))
            fraction.chop(1);
        if (integer == QLatin1String("0") && intZeros == 0)
            integer.clear();
        integer = integer.rightJustified(intZeros, u'0');
        if (thousands)
            integer = Grouped(settings, integer);
        number = integer;
        if (!fraction.isEmpty())
            number += settings.DecimalSeparator + fraction;
        if (number.isEmpty())
            number = QStringLiteral("0");
    }
    return prefix + (negativeSign ? QStringLiteral("-") : QString()) + number + suffix;
}

// A number cut to a whole one, held to the 64-bit range (0 for what is no number).
qint64 WholeOf(double value)
{
    constexpr double Limit = 9223372036854775808.0;   // 2^63
    if (std::isnan(value))
        return 0;
    if (value >= Limit)
        return std::numeric_limits<qint64>::max();
    if (value < -Limit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

QStringList Sections(const QString &pattern)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

// `depth` counts the patterns that "c", "t" and "ddddd" open inside one another, so settings whose
// date pattern names itself end.
QString DateTimeText(const TFormatSettings &settings, const QString &pattern, const QDateTime &value, int depth)
{
    using ValueFormat::TDatePart;
    if (depth > 2)
        return QString();
    const QDate date = value.date();
    const QTime time = value.time();
    const QLocale &locale = settings.Names;
    const std::vector<TDatePart> parts = ValueFormat::DatePatternParts(pattern);
    const bool twelveHours = std::any_of(parts.begin(), parts.end(), [](const TDatePart &part) { return part.Kind == TDatePart::AmPm; });
    QString out;
    for (const TDatePart &part : parts) {
        const int n = part.Count;
        switch (part.Kind) {
        case TDatePart::Literal:
            out += part.Text;
            break;
        case TDatePart::Day:
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += TwoDigits(date.day());
            else if (n == 3)
                out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else if (n == 4)
                out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            else if (n == 5)
                out += DateTimeText(settings, settings.ShortDateFormat, value, depth + 1);
            else
                out += DateTimeText(settings, QStringLiteral("dddd, d mmmm yyyy"), value, depth + 1);
            break;
        case TDatePart::Month:
            if (n == 1)
                out += QString::number(date.month());
            else if (n == 2)
                out += TwoDigits(date.month());
            else
                out += locale.monthName(date.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case TDatePart::Year:
            out += n <= 2 ? TwoDigits(date.year() % 100) : QString::number(date.year()).rightJustified(4, u'0');
            break;
        case TDatePart::Hour: {
            int hour = time.hour();
            if (twelveHours) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += n == 1 ? QString::number(hour) : TwoDigits(hour);
            break;
        }
        case TDatePart::Minute:
            out += n == 1 ? QString::number(time.minute()) : TwoDigits(time.minute());
            break;
        case TDatePart::Second:
            out += n == 1 ? QString::number(time.second()) : TwoDigits(time.second());
            break;
        case TDatePart::Millisecond:
            out += n >= 3 ? QString::number(time.msec()).rightJustified(3, u'0') : QString::number(time.msec());
            break;
        case TDatePart::Time:
            out += DateTimeText(settings, n == 1 ? QStringLiteral("hh:nn") : settings.LongTimeFormat, value, depth + 1);
            break;
        case TDatePart::DateTime:
            out += DateTimeText(settings, settings.ShortDateFormat, value, depth + 1);
            if (time != QTime(0, 0))
                out += u' ' + DateTimeText(settings, settings.LongTimeFormat, value, depth + 1);
            break;
        case TDatePart::AmPm: {
            const bool morning = time.hour() < 12;
            out += part.Text == QLatin1String("am/pm") ? (morning ? QStringLiteral("am") : QStringLiteral("pm"))
                 : part.Text == QLatin1String("a/p")   ? (morning ? QStringLiteral("a") : QStringLiteral("p"))
                                                       : (morning ? QStringLiteral("AM") : QStringLiteral("PM"));
            break;
        }
        case TDatePart::DateSeparator:
            out += ValueFormat::DateSeparatorOf(settings.ShortDateFormat);
            break;
        }
    }
    return out;
}

} // namespace ValueFormatDetail

namespace ValueFormat {

qint64 ToWhole(double value)
{
    return ValueFormatDetail::WholeOf(value);
}

using namespace ValueFormatDetail;

QChar DateSeparatorOf(const QString &pattern)
{
    for (QChar c : pattern) {
        const QChar lower = c.toLower();
        if (lower != u'd' && lower != u'm' && lower != u'y')
            return c;
    }
    return u'/';
}

std::vector<TDatePart> DatePatternParts(const QString &pattern)
{
    static constexpr QLatin1String AmPmForms[] = {QLatin1String("am/pm"), QLatin1String("ampm"), QLatin1String("a/p")};
    std::vector<TDatePart> parts;
    const auto literal = [&parts](const QString &text) {
        if (!parts.empty() && parts.back().Kind == TDatePart::Literal)
            parts.back().Text += text;
        else
            parts.push_back({TDatePart::Literal, 1, text});
    };
    bool afterHour = false;   // "m" right after an hour is the minutes
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        const QChar lower = c.toLower();
        if (c == u'"' || c == u'\'') {
            const int end = pattern.indexOf(c, i + 1);
            literal(pattern.mid(i + 1, end < 0 ? -1 : end - i - 1));
            i = end < 0 ? int(pattern.size()) : end + 1;
            continue;
        }
        const int n = RunLength(pattern, i, lower);
        TDatePart::TKind kind = TDatePart::Literal;
        switch (lower.unicode()) {
        case 'd': kind = TDatePart::Day; afterHour = false; break;
        case 'm': kind = afterHour && n <= 2 ? TDatePart::Minute : TDatePart::Month; afterHour = false; break;
        case 'y': kind = TDatePart::Year; afterHour = false; break;
        case 'h': kind = TDatePart::Hour; afterHour = true; break;
        case 'n': kind = TDatePart::Minute; break;
        case 's': kind = TDatePart::Second; break;
        case 'z': kind = TDatePart::Millisecond; break;
        case 't': kind = TDatePart::Time; break;
        case 'c': kind = TDatePart::DateTime; break;
        case 'a': {
            const auto form = std::find_if(std::begin(AmPmForms), std::end(AmPmForms), [&](QLatin1String f) {
                return pattern.mid(i, f.size()).compare(f, Qt::CaseInsensitive) == 0;
            });
            if (form == std::end(AmPmForms))
                break;
            parts.push_back({TDatePart::AmPm, 1, *form});
            i += int(form->size());
            continue;
        }
        case '/':
            parts.push_back({TDatePart::DateSeparator, 1, {}});
            ++i;
            continue;
        default:
            break;
        }
        if (kind == TDatePart::Literal) {
            literal(QString(c));
            ++i;
            continue;
        }
        parts.push_back({kind, n, {}});
        i += n;
    }
    return parts;
}

QString RoundedDigits(double value, int decimals, QString &fraction)
{
    decimals = std::clamp(decimals, 0, 30);
    fraction = QString(decimals, u'0');
    value = std::fabs(value);
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    QByteArray digits;
    const char *p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    int pointPos = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;   // digits before the decimal point
    const int keep = pointPos + decimals;
    if (keep < 0)
        return QStringLiteral("0");
    if (keep < digits.size()) {
        const bool up = digits.at(keep) >= '5';
        digits.truncate(keep);
        if (up) {
            int i = keep - 1;
            for (; i >= 0; --i) {
                if (digits[i] == '9') {
                    digits[i] = '0';
                } else {
                    ++digits[i];
                    break;
                }
            }
            if (i < 0) {
                digits.prepend('1');
                ++pointPos;
            }
        }
    }
    QString all = QString::fromLatin1(digits);
    if (pointPos <= 0) {
        all.prepend(QString(-pointPos, u'0'));
        pointPos = 0;
    }
    while (all.size() < pointPos + decimals)
        all += u'0';
    QString integer = all.left(pointPos);
    while (integer.size() > 1 && integer.startsWith(u'0'))
        integer.remove(0, 1);
    if (integer.isEmpty())
        integer = QStringLiteral("0");
    fraction = all.mid(pointPos, decimals);
    return integer;
}

bool IsNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool ToNumber(const TFormatSettings &settings, const QVariant &value, double &number)
{
    if (IsNumber(value)) {
        number = value.toDouble();
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        number = value.toBool() ? 1 : 0;
        return true;
    case QMetaType::QString: {
        bool ok = false;
        QString text = value.toString().trimmed();
        number = text.toDouble(&ok);
        if (!ok && settings.DecimalSeparator != u'.')
            number = text.replace(settings.DecimalSeparator, u'.').toDouble(&ok);
        return ok;
    }
    default:
        return false;
    }
}

bool ToDateTime(const QVariant &value, QDateTime &dateTime)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        dateTime = QDateTime(value.toDate(), QTime(0, 0));
        return value.toDate().isValid();
    case QMetaType::QDateTime:
        dateTime = value.toDateTime();
        return dateTime.isValid();
    case QMetaType::QTime:
        dateTime = QDateTime(QDate(1899, 12, 30), value.toTime());
        return value.toTime().isValid();
    case QMetaType::Bool:
        dateTime = DayNumberToDateTime(value.toBool() ? 1 : 0);
        return true;
    default:
        if (!IsNumber(value))
            return false;
        dateTime = DayNumberToDateTime(value.toDouble());
        return dateTime.isValid();
    }
}

QDateTime DayNumberToDateTime(double days)
{
    // 1 January 0001 and 31 December 9999 as day numbers.
    if (!std::isfinite(days) || days < -693593.0 || days >= 2958466.0)
        return QDateTime();
    qint64 whole = qint64(std::floor(days));
    qint64 ms = std::llround((days - double(whole)) * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        ++whole;
    }
    // Made from the date and the time of day, so a day of a clock change keeps its hours.
    return QDateTime(QDate(1899, 12, 30).addDays(whole), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

double DateTimeToDayNumber(const QDateTime &value)
{
    const QDate base(1899, 12, 30);
    const double days = double(base.daysTo(value.date()));
    return days + double(value.time().msecsSinceStartOfDay()) / 86400000.0;
}

QString FormatFloat(const TFormatSettings &settings, const QString &pattern, double value)
{
    if (!std::isfinite(value))
        return QString();
    if (pattern.isEmpty()) {
        QString fraction;
        QString integer = RoundedDigits(value, 15, fraction);
        while (fraction.endsWith(u'0'))
            fraction.chop(1);
        QString text = integer;
        if (!fraction.isEmpty())
            text += settings.DecimalSeparator + fraction;
        return (value < 0 && text != QLatin1String("0") ? QStringLiteral("-") : QString()) + text;
    }
    // A section prints the magnitude; the sign is the chosen section's or added here.
    const double magnitude = std::fabs(value);
    const QStringList sections = Sections(pattern);
    if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty())
        return FloatSection(settings, sections.at(1), magnitude, false);
    if (value == 0 && sections.size() >= 3 && !sections.at(2).isEmpty())
        return FloatSection(settings, sections.at(2), magnitude, false);
    // A negative number that rounds to 0 loses its sign.
    QString text = FloatSection(settings, sections.at(0), magnitude, false);
    if (value < 0) {
        const QString positive = text;
        bool nonZero = false;
        for (QChar c : positive)
            if (c.isDigit() && c != u'0')
                nonZero = true;
        if (nonZero)
            text = FloatSection(settings, sections.at(0), magnitude, true);
    }
    return text;
}

QString Format(const TFormatSettings &settings, const QString &pattern, const QVariantList &args)
{
    QString out;
    int next = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern.at(i + 1) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        int j = i + 1;
        auto number = [&](int &target) {
            const int start = j;
            while (j < pattern.size() && pattern.at(j).isDigit())
                ++j;
            if (j > start)
                target = std::min(pattern.mid(start, j - start).toInt(), 1000);
            return j > start;
        };
        int index = -1, width = -1, precision = -1;
        bool left = false;
        int first = -1;
        if (number(first) && j < pattern.size() && pattern.at(j) == u':') {
            index = first;
            ++j;
            first = -1;
        }
        if (first < 0) {
            if (j < pattern.size() && pattern.at(j) == u'-') {
                left = true;
                ++j;
            }
            number(width);
        } else {
            width = first;
        }
        if (j < pattern.size() && pattern.at(j) == u'.') {
            ++j;
            precision = 0;
            number(precision);
        }
        if (j >= pattern.size()) {
            out += pattern.mid(i);
            break;
        }
        const QChar type = pattern.at(j).toLower();
        const int argIndex = index >= 0 ? index : next;
        if (argIndex >= args.size()) {
            out += pattern.mid(i, j - i + 1);
            i = j;
            continue;
        }
        next = argIndex + 1;
        const QVariant &arg = args.at(argIndex);
        double value = 0;
        const bool numeric = ToNumber(settings, arg, value);
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            const qint64 whole = numeric ? WholeOf(value) : 0;
            text = QString::number(whole < 0 ? 0 - quint64(whole) : quint64(whole));
            if (precision > 0)
                text = text.rightJustified(precision, u'0');
            if (whole < 0)
                text.prepend(u'-');
            break;
        }
        case 'f':
        case 'n':
        case 'm': {
            QString fraction;
            QString integer = RoundedDigits(value, precision < 0 ? 2 : precision, fraction);
            if (type != u'f')
                integer = Grouped(settings, integer);
            text = integer + (fraction.isEmpty() ? QString() : settings.DecimalSeparator + fraction);
            if (value < 0 && (integer != QLatin1String("0") || fraction.count(u'0') != fraction.size()))
                text.prepend(u'-');
            break;
        }
        case 'e':
            text = QString::number(value, 'E', precision < 0 ? 14 : std::max(0, precision - 1));
            break;
        case 'g':
            text = QString::number(value, 'g', precision < 0 ? 15 : std::max(1, precision));
            text.replace(u'.', settings.DecimalSeparator);
            break;
        case 'x':
            text = QString::number(quint64(WholeOf(value)), 16).toUpper();
            if (precision > 0)
                text = text.rightJustified(precision, u'0');
            break;
        default:
            text = ValueText(settings, arg);
            if (precision >= 0)
                text.truncate(precision);
            break;
        }
        if (width > text.size())
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
        i = j;
    }
    return out;
}

QString FormatDateTime(const TFormatSettings &settings, const QString &pattern, const QDateTime &value)
{
    if (settings.FormatDateTime)
        return settings.FormatDateTime(pattern, value);
    return DateTimeText(settings, pattern, value, 0);
}

QString ValueText(const TFormatSettings &settings, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatFloat(settings, QString(), value.toDouble());
    case QMetaType::QDate:
        return FormatDateTime(settings, settings.ShortDateFormat, QDateTime(value.toDate(), QTime(0, 0)));
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        QString text = FormatDateTime(settings, settings.ShortDateFormat, dateTime);
        if (dateTime.time() != QTime(0, 0))
            text += u' ' + FormatDateTime(settings, settings.LongTimeFormat, dateTime);
        return text;
    }
    case QMetaType::QTime:
        return FormatDateTime(settings, settings.LongTimeFormat, QDateTime(QDate(1899, 12, 30), value.toTime()));
    case QMetaType::QByteArray:
        return QString();
    default:
        return value.toString();
    }
}

} // namespace ValueFormat
