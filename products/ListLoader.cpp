#include "products/ListLoader.h"

#include "core/MessageBoxes.h"
#include "foundation/logging.h"
#include "platform/db/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QWaitCondition>

TListLoader::TListLoader(const QString &what, TLoad load, std::function<void()> markLoaded)
    : FWhat(what), FLoad(std::move(load)), FMarkLoaded(std::move(markLoaded))
{
}

TListLoader::~TListLoader()
{
    FTerminated = true;
    wait();
}

void TListLoader::run()
{
    static std::atomic<int> sessionNumber{0};
    QElapsedTimer timer;
    timer.start();
    try {
        TSession session(QStringLiteral("%1Loader%2").arg(FWhat).arg(++sessionNumber));
        FLoad(session, FTerminated);
    } catch (const std::exception &e) {
        FError = QString::fromUtf8(e.what());
    } catch (...) {
        FError = QStringLiteral("unknown error");
    }
    FMarkLoaded();
    NotifyLoadedChanged();
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(this, [this] { if (OnDone) OnDone(); }, Qt::QueuedConnection);
    const QString what = FWhat, error = FError;
    if (!error.isEmpty()) {
        const QString text = QStringLiteral("%1 could not be loaded: %2").arg(what, error);
        if (TLogger *logger = Logger())
            logger->LogError(text);
        if (QCoreApplication *app = QCoreApplication::instance(); app && !MessageBoxes::BatchRun())
            QMetaObject::invokeMethod(app, [text] { MessageBoxes::ShowError(text, QMessageBox::Ok); },
                                      Qt::QueuedConnection);
    } else {
        if (TLogger *logger = Logger())
            logger->Trace(QStringLiteral("%1 loaded in %2 ms").arg(what).arg(timer.elapsed()));
    }
}

namespace ListLoaderDetail {

// Loaded flags are set on the loaders' threads; waiters sleep on this condition and are woken
// each time a loader ends.
QMutex &LoadedLock()
{
    static QMutex lock;
    return lock;
}
QWaitCondition &LoadedChanged()
{
    static QWaitCondition condition;
    return condition;
}

} // namespace ListLoaderDetail

void NotifyLoadedChanged()
{
    QMutexLocker locker(&ListLoaderDetail::LoadedLock());
    ListLoaderDetail::LoadedChanged().wakeAll();
}

void WaitForLoaded(const std::function<bool()> &loaded, TListLoader *loader, int longestStepMs)
{
    if (loaded())
        return;
    if (loader && loader->isRunning())
        loader->setPriority(QThread::HighPriority);
    QCoreApplication *app = QCoreApplication::instance();
    const bool cursor = qobject_cast<QGuiApplication *>(app) && QThread::currentThread() == app->thread();
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    {
        // The flag is looked at under the lock that its notice takes: a notice can not slip in
        // between the look and the wait.
        QMutexLocker locker(&ListLoaderDetail::LoadedLock());
        while (!loaded())
            ListLoaderDetail::LoadedChanged().wait(&ListLoaderDetail::LoadedLock(), QDeadlineTimer(longestStepMs));
    }
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
}

QColor ColorFromHexText(const QString &hex, QRgb fallback)
{
    bool ok = false;
    const uint value = hex.trimmed().toUInt(&ok, 16);
    if (!ok)
        return QColor::fromRgb(fallback);
    return ColorOfWindowsValue(value);
}

quint32 ColorValueFromHexText(const QString &hex, quint32 fallback)
{
    bool ok = false;
    const uint value = hex.trimmed().toUInt(&ok, 16);
    return ok ? value : fallback;
}

QColor ColorOfWindowsValue(quint32 value)
{
    return QColor(int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF));
}

quint32 WindowsColorValue(const QColor &color)
{
    return quint32(color.blue()) << 16 | quint32(color.green()) << 8 | quint32(color.red());
}
