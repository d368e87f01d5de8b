#pragma once
#include <QChar>
#include <QString>

class QDate;
class QDateTime;

// Date and time patterns as the program and its settings write them: y year, m month (minutes
// right after an hour), d day, h hour, n minute, s second, z millisecond, letters in any case;
// "/" is the date separator, ":" the time separator, text in quotes is copied, "c" is the short
// date and, unless the time is midnight, a blank and the long time.
struct TFormatSettings {
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';

    // The user's locale: its short date pattern and date separator; times in 24 hours.
    static TFormatSettings System();
};

// The separator of a date pattern: its first character that is not d, m or y (any case); "/"
// when there is none.
QChar GetDateSeparator(const QString &dateFormat);

// The system settings, read once.
const TFormatSettings &DefaultFormatSettings();

// The program's own forms (the Sales.ini date format when one is set), which grids and reports
// show dates and times in; the system settings until the data module sets them. Main thread.
const TFormatSettings &ProgramFormatSettings();
void SetProgramFormatSettings(const TFormatSettings &settings);

// A date, and a date with its time, in the program's own forms: every date the program shows
// outside a print form is written by these, so a screen shows one date format.
QString ProgramDateText(const QDate &date);
QString ProgramDateTimeText(const QDateTime &moment);

// A date as a user types it, read in the day, month and year order of `settings`' short date:
// any of "/", ".", "-" and blanks between the parts, or the digits alone ("17122026", "171226");
// a year of one or two digits lies in this century unless that is more than 50 years after
// `today`; without a year, `today`'s. Invalid when the text is no such date.
QDate DateFromTypedText(const QString &text, const TFormatSettings &settings, const QDate &today);

// `value` written after `format`: "yyyy-mm-dd hh:nn:ss,zzz" gives "2024-05-02 06:59:00,042".
// Day and month names (ddd, dddd, mmm, mmmm) are the locale's.
QString FormatDateTime(const QString &format, const QDateTime &value,
                       const TFormatSettings &settings = DefaultFormatSettings());
