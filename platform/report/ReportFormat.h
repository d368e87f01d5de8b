#pragma once
#include "platform/report/ReportTemplate.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>

// How templates write values, with the patterns of the designer's language: Format ("%8.2f"),
// FormatFloat ("#,##0.00;-#,##0.00;0"), FormatDateTime ("dd/mm/yyyy hh:nn"): the routines of
// platform/script/ValueFormat.h with ReportSettings::Formatting(); nothing here changes a
// process-wide setting.
namespace ReportFormat {

// The default text of a value: numbers with up to 15 significant digits, dates by the short date
// pattern, a date-time with its time when it has one, flags as True/False, Null as "".
QString ValueText(const QVariant &value);

// A value of one of the number types (not a text that reads as a number).
bool IsNumber(const QVariant &value);
// A value of a date or time type (QDate, QDateTime, QTime), valid.
bool IsDateValue(const QVariant &value);
// The pattern a date or time value is written with when no format is given: the short date, with
// the long time when it has a time of day.
QString DefaultDatePattern(const QVariant &value);
// Numbers: a number, a flag (0 or 1), or a text that reads as one; false for anything else.
bool ToNumber(const QVariant &value, double &number);
// The whole part of a number, held to the range of 64-bit integers (0 for not a number).
qint64 ToWhole(double value);
// A date-time from a date, date-time, time or day number (days since 30 December 1899).
bool ToDateTime(const QVariant &value, QDateTime &dateTime);

QString FormatFloat(const QString &pattern, double value);
// %d %u %s %f %n %m %e %g %x with index, width, precision and "-", as Delphi's Format does;
// a specifier without an argument is left as it stands.
QString Format(const QString &pattern, const QVariantList &args);
QString FormatDateTime(const QString &pattern, const QDateTime &value);

// `value` written by a text object's display format; the default text without one.
QString ApplyDisplayFormat(const TDisplayFormat &format, const QVariant &value);

} // namespace ReportFormat
