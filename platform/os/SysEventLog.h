#pragma once
#include <QString>

// The system's event log (syslog): one event of `source` (the program's file name) with a
// Windows-style event type: 1 error, 2 warning, 4 information, 8 success audit, 16 failure audit.
namespace SysEventLog {

void ReportEvent(const QString &source, int eventType, const QString &text);

} // namespace SysEventLog
