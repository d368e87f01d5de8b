#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

// Values written with the patterns of the old platform's formatting routines: FormatFloat
// ("#,##0.00;-#,##0.00;0"), Format ("%8.2f"), FormatDateTime ("dd/mm/yyyy hh:nn"). Separators,
// patterns and names come from the settings passed in: nothing here reads or changes a process-wide
// setting. Report templates and report scripts write their values through these.
namespace ValueFormat {

// Date patterns use the letters d m y h n s z ("dd/mm/yyyy", "hh:nn:ss").
struct TFormatSettings {
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    // Day and month names ("ddd", "mmmm").
    QLocale Names;
    // Writes a date-time after a pattern in place of the routine here, when set.
    std::function<QString(const QString &pattern, const QDateTime &value)> FormatDateTime;
};

// The default text of a value: numbers with up to 15 significant digits, dates by the short date
// pattern, a date-time with its time when it has one, flags as True/False, Null as "".
QString ValueText(const TFormatSettings &settings, const QVariant &value);

// A value of one of the number types (not a text that reads as a number).
bool IsNumber(const QVariant &value);
// Numbers: a number, a flag (0 or 1), or a text that reads as one; false for anything else.
bool ToNumber(const TFormatSettings &settings, const QVariant &value, double &number);
// The whole part of a number, held to the range of 64-bit integers (0 for not a number).
qint64 ToWhole(double value);
// A date-time from a date, date-time, time or day number (days since 30 December 1899).
bool ToDateTime(const QVariant &value, QDateTime &dateTime);

// Day numbers: days since 30 December 1899, the time of day as the fraction. Numbers beyond
// the years 1 to 9999 give an invalid date-time.
QDateTime DayNumberToDateTime(double days);
double DateTimeToDayNumber(const QDateTime &value);

// One part of a FormatDateTime pattern: a run of one letter (Count of them), the date separator
// "/", an am/pm marker ("am/pm", "ampm" or "a/p" in Text) or literal text (quoted, or any other
// character). "m" right after an hour is the minutes, as "n" is.
struct TDatePart {
    enum TKind { Literal, Day, Month, Year, Hour, Minute, Second, Millisecond, Time, DateTime, AmPm, DateSeparator };
    TKind Kind = Literal;
    int Count = 1;
    QString Text;
};
std::vector<TDatePart> DatePatternParts(const QString &pattern);
// The separator "/" stands for in a pattern: the first character of the short date pattern that
// is not one of its letters.
QChar DateSeparatorOf(const QString &shortDatePattern);

QString FormatFloat(const TFormatSettings &settings, const QString &pattern, double value);
// %d %u %s %f %n %m %e %g %x with index, width, precision and "-"; a specifier without an argument
// is left as it stands. Widths and precisions are taken up to 1000.
QString Format(const TFormatSettings &settings, const QString &pattern, const QVariantList &args);
QString FormatDateTime(const TFormatSettings &settings, const QString &pattern, const QDateTime &value);

// |value| rounded half away from zero to `decimals` places, from its 15 significant digits
// (so 2.345 gives "2.35", as it reads): the integer digits, and the decimals in `fraction`.
QString RoundedDigits(double value, int decimals, QString &fraction);

} // namespace ValueFormat
