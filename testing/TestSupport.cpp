#include "testing/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QElapsedTimer>
#include <QProcess>
#include <QMap>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

namespace TestSupport {

QMap<QString, HelperFunction> &Helpers()
{
    static QMap<QString, HelperFunction> helpers;
    return helpers;
}

QSet<QString> &WidgetHelpers()
{
    static QSet<QString> helpers;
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

bool RegisterWidgetHelper(const char *name, HelperFunction function)
{
    WidgetHelpers().insert(QString::fromLatin1(name));
    return RegisterHelper(name, std::move(function));
}

bool HelperNeedsWidgets(const QString &name)
{
    return WidgetHelpers().contains(name);
}

QString TestBinary()
{
    return QCoreApplication::applicationFilePath();
}

bool WaitForOutput(QProcess &process, const QByteArray &text, QByteArray &seen)
{
    QElapsedTimer timer;
    timer.start();
    while (!seen.contains(text)) {
        if (timer.elapsed() > 60000 || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(100);
        seen += process.readAllStandardOutput();
    }
    return true;
}

int RunHelper(const QString &name, const QStringList &args)
{
    const auto it = Helpers().constFind(name);
    if (it == Helpers().constEnd())
        return 127;
    return (*it)(args);
}

void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

TTillRecordLock::TTillRecordLock(const QString &file, qint64 recNo)
{
    Fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(0xEFFFFFFEll - recNo);
    lock.l_len = 1;
    Held = Fd >= 0 && ::fcntl(Fd, F_OFD_SETLK, &lock) == 0;
}

TTillRecordLock::~TTillRecordLock()
{
    if (Fd >= 0)
        ::close(Fd);
}

} // namespace TestSupport
