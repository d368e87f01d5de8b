#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QMap>
#include <QMutex>

namespace TestSupport {

QMap<QString, HelperFunction> &Helpers()
{
    static QMap<QString, HelperFunction> helpers;
    return helpers;
}

QString SourceDir()
{
    const QByteArray fromEnv = qgetenv("TALLRIC_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(TALLRIC_SOURCE_DIR_DEFAULT) : QString::fromLocal8Bit(fromEnv);
}

bool RegisterHelper(const char *name, HelperFunction function)
{
    Helpers().insert(QString::fromLatin1(name), std::move(function));
    return true;
}

QString TestBinary()
{
    return QCoreApplication::applicationFilePath();
}

int RunHelper(const QString &name, const QStringList &args)
{
    const auto it = Helpers().constFind(name);
    if (it == Helpers().constEnd())
        return 127;
    return (*it)(args);
}

namespace {

QMutex CaptureLock;
QStringList CapturedLines;
QtMessageHandler PreviousHandler = nullptr;

void CaptureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker locker(&CaptureLock);
    CapturedLines.append(message);
}

} // namespace

LogCapture::LogCapture()
{
    QMutexLocker locker(&CaptureLock);
    CapturedLines.clear();
    PreviousHandler = qInstallMessageHandler(CaptureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(PreviousHandler);
}

const QStringList &LogCapture::Lines() const
{
    return CapturedLines;
}

} // namespace TestSupport
