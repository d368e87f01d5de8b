#pragma once
#include <QDate>

class QDateTime;

// Day numbers: whole days since 30 December 1899, the local time of day as fraction.
inline QDate DayNumberZero()
{
    return QDate(1899, 12, 30);
}
inline qint64 DateToDayNumber(const QDate &date)
{
    return DayNumberZero().daysTo(date);
}
inline QDate DayNumberToDate(qint64 day)
{
    return DayNumberZero().addDays(day);
}
// Milliseconds are rounded; a value that rounds to midnight gives the next day.
QDateTime DayNumberToDateTime(double value);
double DateTimeToDayNumber(const QDateTime &value);
// The present moment and today's date as day numbers.
double DayNumberNow();
double DayNumberToday();
