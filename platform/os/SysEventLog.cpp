#include "platform/os/SysEventLog.h"

#include <QMutex>
#include <syslog.h>

namespace SysEventLog {

namespace {

// openlog keeps the identity pointer until closelog: one event at a time.
QMutex SysLogLock;

int Priority(int eventType)
{
    switch (eventType) {
    case 1: return LOG_ERR;
    case 2: return LOG_WARNING;
    case 16: return LOG_WARNING;
    case 4: return LOG_INFO;
    default: return LOG_NOTICE;
    }
}

} // namespace

void ReportEvent(const QString &source, int eventType, const QString &text)
{
    const QByteArray ident = source.toLocal8Bit();
    const QByteArray message = text.toUtf8();
    QMutexLocker locker(&SysLogLock);
    openlog(ident.constData(), LOG_PID, LOG_USER);
    syslog(Priority(eventType), "%s", message.constData());
    closelog();
}

} // namespace SysEventLog
