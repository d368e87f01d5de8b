#include "foundation/DayNumber.h"

#include <QDateTime>
#include <cmath>

QDateTime DayNumberToDateTime(double value)
{
    double days = std::floor(value);
    qint64 ms = std::llround((value - days) * 86400000.0);
    if (ms >= 86400000) {
        days += 1;
        ms = 0;
    }
    return QDateTime(DayNumberToDate(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

double DateTimeToDayNumber(const QDateTime &value)
{
    return double(DateToDayNumber(value.date())) + value.time().msecsSinceStartOfDay() / 86400000.0;
}

double DayNumberNow()
{
    return DateTimeToDayNumber(QDateTime::currentDateTime());
}

double DayNumberToday()
{
    return double(DateToDayNumber(QDate::currentDate()));
}
