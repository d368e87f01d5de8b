#include "foundation/DateTimeFormat.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace DateTimeFormatDetail {

QString Padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

void AppendFormatted(QString &out, const QString &format, const QDateTime &value, const TFormatSettings &settings,
                     int depth)
{
    const QDate date = value.date();
    const QTime time = value.time();
    const QLocale locale = QLocale::system();
    bool afterHour = false;   // an "m" right after an hour is a minute
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        const QChar lower = c.toLower();
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += QStringView(format).mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        qsizetype n = 1;
        if (lower.isLetter())
            while (i + n < format.size() && format[i + n].toLower() == lower)
                ++n;
        bool isHour = false;
        switch (lower.unicode()) {
        case u'y':
            out += n <= 2 ? Padded(date.year() % 100, 2) : Padded(date.year(), 4);
            break;
        case u'm':
            if (afterHour && n <= 2)
                out += Padded(time.minute(), n == 1 ? 1 : 2);
            else if (n <= 2)
                out += Padded(date.month(), n == 1 ? 1 : 2);
            else
                out += locale.monthName(date.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'd':
            if (n <= 2)
                out += Padded(date.day(), int(n));
            else if (n <= 4)
                out += locale.dayName(date.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            else if (depth == 0)
                AppendFormatted(out, settings.ShortDateFormat, value, settings, depth + 1);
            break;
        case u'h':
            out += Padded(time.hour(), n == 1 ? 1 : 2);
            isHour = true;
            break;
        case u'n':
            out += Padded(time.minute(), n == 1 ? 1 : 2);
            break;
        case u's':
            out += Padded(time.second(), n == 1 ? 1 : 2);
            break;
        case u'z':
            out += Padded(time.msec(), n >= 3 ? 3 : 1);
            break;
        case u't':
            if (depth == 0)
                AppendFormatted(out, n == 1 ? QStringLiteral("hh:nn") : settings.LongTimeFormat, value, settings,
                                depth + 1);
            break;
        case u'c':
            if (depth == 0) {
                AppendFormatted(out, settings.ShortDateFormat, value, settings, depth + 1);
                if (time != QTime(0, 0)) {
                    out += u' ';
                    AppendFormatted(out, settings.LongTimeFormat, value, settings, depth + 1);
                }
            }
            break;
        case u'/':
            out += settings.DateSeparator;
            break;
        case u':':
            out += settings.TimeSeparator;
            break;
        default:
            out += QStringView(format).mid(i, n);
            break;
        }
        if (lower.isLetter())   // separators keep an hour's claim on the next "m"
            afterHour = isHour;
        i += n;
    }
}

} // namespace DateTimeFormatDetail

TFormatSettings TFormatSettings::System()
{
    TFormatSettings settings;
    QString pattern = QLocale::system().dateFormat(QLocale::ShortFormat);
    pattern.replace(u'M', u'm');
    if (!pattern.isEmpty())
        settings.ShortDateFormat = pattern;
    settings.DateSeparator = GetDateSeparator(settings.ShortDateFormat);
    return settings;
}

QChar GetDateSeparator(const QString &dateFormat)
{
    for (const QChar c : dateFormat)
        if (!QStringLiteral("dmyDMY").contains(c))
            return c;
    return u'/';
}

const TFormatSettings &DefaultFormatSettings()
{
    static const TFormatSettings settings = TFormatSettings::System();
    return settings;
}

namespace DateTimeFormatDetail {
TFormatSettings &ProgramSettings()
{
    static TFormatSettings settings = DefaultFormatSettings();
    return settings;
}
} // namespace DateTimeFormatDetail

const TFormatSettings &ProgramFormatSettings()
{
    return DateTimeFormatDetail::ProgramSettings();
}

void SetProgramFormatSettings(const TFormatSettings &settings)
{
    DateTimeFormatDetail::ProgramSettings() = settings;
}

QString FormatDateTime(const QString &format, const QDateTime &value, const TFormatSettings &settings)
{
    QString out;
    DateTimeFormatDetail::AppendFormatted(out, format, value, settings, 0);
    return out;
}

QString ProgramDateText(const QDate &date)
{
    const TFormatSettings &settings = ProgramFormatSettings();
    return FormatDateTime(settings.ShortDateFormat, QDateTime(date, QTime(0, 0)), settings);
}

QString ProgramDateTimeText(const QDateTime &moment)
{
    const TFormatSettings &settings = ProgramFormatSettings();
    return FormatDateTime(settings.ShortDateFormat + u' ' + settings.LongTimeFormat, moment, settings);
}

namespace DateTimeFormatDetail {

// The order of day, month and year in a short date pattern, as the letters "d", "m", "y".
QString DatePartOrder(const QString &pattern)
{
    QString order;
    for (const QChar c : pattern) {
        const QChar lower = c.toLower();
        if ((lower == u'd' || lower == u'm' || lower == u'y') && !order.contains(lower))
            order += lower;
    }
    return order.size() == 3 ? order : QStringLiteral("dmy");
}

int TypedYear(const QString &digits, const QDate &today)
{
    const int year = digits.toInt();
    if (digits.size() > 2)
        return year;
    const int century = today.year() / 100 * 100;
    return century + year > today.year() + 50 ? century - 100 + year : century + year;
}

} // namespace DateTimeFormatDetail

QDate DateFromTypedText(const QString &text, const TFormatSettings &settings, const QDate &today)
{
    using namespace DateTimeFormatDetail;
    const QString typed = text.trimmed();
    const QString order = DatePartOrder(settings.ShortDateFormat);
    QStringList parts;
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    if (digitsOnly.match(typed).hasMatch()) {
        // Two digits for the day and the month, the rest for the year.
        if (typed.size() != 6 && typed.size() != 8)
            return {};
        const int yearLength = typed.size() - 4;
        int at = 0;
        for (const QChar part : order) {
            const int length = part == u'y' ? yearLength : 2;
            parts << typed.mid(at, length);
            at += length;
        }
    } else {
        static const QRegularExpression separators(QStringLiteral("[/.\\- ]+"));
        parts = typed.split(separators);
        static const QRegularExpression number(QStringLiteral("^[0-9]{1,4}$"));
        for (const QString &part : parts)
            if (!number.match(part).hasMatch())
                return {};
        if (parts.size() == 2) {
            // Day and month alone: this year's.
            const int yearAt = order.indexOf(u'y');
            if (yearAt == 1)
                return {};
            parts.insert(yearAt, QString::number(today.year()));
        }
        if (parts.size() != 3)
            return {};
    }
    // A year of four digits first is year, month, day whatever the program's order.
    const QString partOrder = parts.at(0).size() == 4 ? QStringLiteral("ymd") : order;
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QString &part = parts.at(i);
        if (partOrder.at(i) == u'y')
            year = TypedYear(part, today);
        else if (part.size() > 2)
            return {};
        else if (partOrder.at(i) == u'd')
            day = part.toInt();
        else
            month = part.toInt();
    }
    return QDate::isValid(year, month, day) ? QDate(year, month, day) : QDate();
}
