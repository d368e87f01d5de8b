#include "products/ListLoader.h"

#include "core/MessageBoxes.h"
#include "foundation/logging.h"
#include "platform/db/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>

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
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(this, [this] { if (OnDone) OnDone(); }, Qt::QueuedConnection);
    const QString what = FWhat, error = FError;
    if (!error.isEmpty()) {
        const QString text = QStringLiteral("%1 could not be loaded: %2").arg(what, error);
        if (TLogger *logger = Logger())
            logger->LogError(text);
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [text] { MessageBoxes::ShowError(text, QMessageBox::Ok); },
                                      Qt::QueuedConnection);
    } else {
        if (TLogger *logger = Logger())
            logger->Trace(QStringLiteral("%1 loaded in %2 ms").arg(what).arg(timer.elapsed()));
    }
}

void WaitForLoaded(const std::function<bool()> &loaded, TListLoader *loader)
{
    if (loaded())
        return;
    if (loader && loader->isRunning())
        loader->setPriority(QThread::HighPriority);
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    while (!loaded())
        QThread::msleep(300);
    if (gui)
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
