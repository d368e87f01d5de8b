#include "foundation/EventsLog.h"

#include "foundation/ModuleVersionInfoU.h"
#include "foundation/StringUtils.h"
#include "platform/os/FileAppend.h"

#include <QDateTime>

TEventLog::TEventLog() : FFileName(ChangeFileExt(ModuleFileName(), QStringLiteral(".elg")))
{
}

TEventLog::TEventLog(const QString &fileName) : FFileName(fileName)
{
}

QByteArray TEventLog::Entry(const QString &message, int eventType, const QDateTime &when) const
{
    QString entry = FormatDateTime(QStringLiteral("c"), when, FormatSettings);
    switch (eventType) {
    case 0: entry += QStringLiteral(" -  Success event"); break;
    case 1: entry += QStringLiteral(" - Error event"); break;
    case 2: entry += QStringLiteral(" - Warning event"); break;
    case 4: entry += QStringLiteral(" - Information event"); break;
    case 8: entry += QStringLiteral(" - Success audit event"); break;
    case 16: entry += QStringLiteral(" - Failure audit event"); break;
    default: break;
    }
    entry += QStringLiteral("\r\n") + message + QStringLiteral("\r\n\r\n");
    return entry.toUtf8();
}

bool TEventLog::WriteLog(const QString &message, int eventType)
{
    return WriteLog(message, eventType, QDateTime::currentDateTime());
}

bool TEventLog::WriteLog(const QString &message, int eventType, const QDateTime &when)
{
    return AppendToFile(FFileName, Entry(message, eventType, when));
}

TEventLog &EventLog()
{
    static TEventLog eventLog;
    return eventLog;
}
