#include "platform/db/DbLog.h"

#include <QMutex>

namespace DbLogDetail {

QMutex &SinkLock()
{
    static QMutex lock;
    return lock;
}

TDbLogSink &Sink()
{
    static TDbLogSink sink;
    return sink;
}

} // namespace DbLogDetail

void SetDbLogSink(TDbLogSink sink)
{
    QMutexLocker locker(&DbLogDetail::SinkLock());
    DbLogDetail::Sink() = std::move(sink);
}

void DbLogError(const QString &text)
{
    TDbLogSink sink;
    {
        QMutexLocker locker(&DbLogDetail::SinkLock());
        sink = DbLogDetail::Sink();
    }
    if (sink)
        sink(text);
    else
        qWarning("%s", qPrintable(text));
}
