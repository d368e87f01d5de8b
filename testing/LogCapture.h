#pragma once
#include "foundation/logging.h"

#include <QMutex>
#include <QStringList>

namespace TestSupport {

// Collects the lines the program log writes while it lives (for binaries that link the foundation).
class LogCapture : public ILogListener {
public:
    LogCapture() { Logger()->RegisterListener(this); }
    ~LogCapture() override { Logger()->UnregisterListener(this); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    void OnLog(const QString &text, TLogType) override
    {
        QMutexLocker locker(&FLock);
        FLines << text;
    }
    QStringList Lines() const
    {
        QMutexLocker locker(&FLock);
        return FLines;
    }
    QString Text() const { return Lines().join(u'\n'); }

private:
    mutable QMutex FLock;
    QStringList FLines;
};

} // namespace TestSupport
