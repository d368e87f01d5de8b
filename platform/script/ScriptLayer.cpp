#include "platform/script/ScriptLayer.h"

#include <QMutex>

namespace ScriptLayerDetail {

QMutex &SinkLock()
{
    static QMutex lock;
    return lock;
}

ScriptLayer::TLogSink &Sink()
{
    static ScriptLayer::TLogSink sink;
    return sink;
}

} // namespace ScriptLayerDetail

namespace ScriptLayer {

const char *Name() { return "platform_script"; }

void SetLogSink(TLogSink sink)
{
    QMutexLocker locker(&ScriptLayerDetail::SinkLock());
    ScriptLayerDetail::Sink() = std::move(sink);
}

void Log(const QString &text)
{
    TLogSink sink;
    {
        QMutexLocker locker(&ScriptLayerDetail::SinkLock());
        sink = ScriptLayerDetail::Sink();
    }
    if (sink)
        sink(text);
    else
        qWarning("%s", qPrintable(text));
}

} // namespace ScriptLayer
