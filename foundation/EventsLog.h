#pragma once
#include "foundation/DateTimeFormat.h"

#include <QString>

class QDateTime;

// The event file beside the program, "<program>.elg", in Windows-1252 as the tills' programs read
// it: per entry the date and time with the event type's words, CR LF, the message, CR LF CR LF. Event types: 0 success, 1 error, 2 warning,
// 4 information, 8 success audit, 16 failure audit. Written from the main thread only.
class TEventLog {
public:
    TEventLog();
    explicit TEventLog(const QString &fileName);

    const QString &FileName() const { return FFileName; }

    // Appends one entry stamped now; false when it could not be written.
    bool WriteLog(const QString &message, int eventType);
    bool WriteLog(const QString &message, int eventType, const QDateTime &when);

    // The bytes of one entry: the date and time in the "c" form, the type's words, the message.
    QByteArray Entry(const QString &message, int eventType, const QDateTime &when) const;

    // The date and time form of the stamps; the user's locale unless changed.
    TFormatSettings FormatSettings = DefaultFormatSettings();

private:
    QString FFileName;
};

// The program's event file.
TEventLog &EventLog();
