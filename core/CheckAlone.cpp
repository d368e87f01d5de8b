#include "core/CheckAlone.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/os/CmdLine.h"
#include "platform/os/SharedMemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QThread>

int TSingleInstance::TakeOverWait = 10000;

namespace CheckAloneDetail {
constexpr int AnswerWait = 3000;
const QByteArray Activate = QByteArrayLiteral("activate\n");
const QByteArray End = QByteArrayLiteral("end\n");
const QByteArray Done = QByteArrayLiteral("ok\n");
// The first copy has no window to bring forward yet.
const QByteArray NoWindow = QByteArrayLiteral("no window\n");
} // namespace CheckAloneDetail

TAloneMode AloneMode(const QStringList &arguments)
{
    QString value;
    if (!CmdLine::FindCmdLineSwitchValue(arguments, QStringLiteral("Alone"), &value))
        return crNone;
    bool ok = false;
    const int mode = value.trimmed().toInt(&ok);
    return ok && mode >= crOld && mode <= crAsk ? TAloneMode(mode) : crNone;
}

TSingleInstance::TSingleInstance(const QString &AppID)
    : FAppID(AppID),
      FSocketName(SharedMemory::RuntimeFolder() + u'/' + QString::fromLatin1(SharedMemory::ObjectName(AppID).mid(1)) + QStringLiteral(".socket")),
      FLock(std::make_unique<TNamedLock>(AppID))
{
}

TSingleInstance::~TSingleInstance()
{
    if (FServer)
        FServer->close();
}

bool TSingleInstance::BecomeFirst()
{
    if (!FLock->TryLockExclusive())
        return false;
    // The lock is ours, so a socket file left by a copy that crashed can go.
    QLocalServer::removeServer(FSocketName);
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FSocketName))
        Logger()->Log(QStringLiteral("Can not listen for other copies on %1: %2").arg(FSocketName, FServer->errorString()), ltWarning);
    QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this] { Serve(); });
    return true;
}

void TSingleInstance::Serve()
{
    while (QLocalSocket *socket = FServer ? FServer->nextPendingConnection() : nullptr) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray command = socket->readLine(64);
            if (command == CheckAloneDetail::Activate) {
                socket->write(OnActivate ? CheckAloneDetail::Done : CheckAloneDetail::NoWindow);
                socket->flush();
                if (OnActivate) {
                    Logger()->Log(QStringLiteral("Another copy of the program was started; this window came forward"));
                    OnActivate();
                }
            } else if (command == CheckAloneDetail::End) {
                if (TraceMode())
                    Logger()->Trace(QStringLiteral("LiveNewProcess"));
                // Give the place up at once, so the new copy need not wait for our shut-down.
                FServer->close();
                FLock->Unlock();
                socket->write(CheckAloneDetail::Done);
                socket->flush();
                socket->waitForBytesWritten(CheckAloneDetail::AnswerWait);
                if (OnEnd)
                    OnEnd();
            }
        });
    }
}

bool TSingleInstance::SendToFirst(const QByteArray &command)
{
    QLocalSocket socket;
    socket.connectToServer(FSocketName);
    if (!socket.waitForConnected(CheckAloneDetail::AnswerWait))
        return false;
    socket.write(command);
    if (!socket.waitForBytesWritten(CheckAloneDetail::AnswerWait))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(CheckAloneDetail::AnswerWait))
            return false;
    return socket.readLine(64) == CheckAloneDetail::Done;
}

bool TSingleInstance::Activate()
{
    if (SendToFirst(CheckAloneDetail::Activate)) {
        Logger()->Log(QStringLiteral("The program already runs for this user; its window was brought forward and this copy ends"));
        return false;
    }
    Logger()->Log(QStringLiteral("The program already runs for this user; its window could not be brought forward and this copy ends"),
                  ltWarning);
    MessageBoxes::ShowInformation(Translate(QStringLiteral("The program is already running.")), QMessageBox::Ok);
    return false;
}

bool TSingleInstance::TakeOver()
{
    if (!SendToFirst(CheckAloneDetail::End)) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not open previous copy of application!")), QMessageBox::Ignore);
        return false;
    }
    const QDeadlineTimer deadline(TakeOverWait);
    while (!BecomeFirst()) {
        if (deadline.hasExpired()) {
            MessageBoxes::ShowError(Translate(QStringLiteral("Can not terminate previous copy of application!")), QMessageBox::Ignore);
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

bool TSingleInstance::CheckAlone(TAloneMode mode)
{
    if (BecomeFirst())
        return true;
    if (!FLock->Usable()) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Shared memory error!!")), QMessageBox::Ok);
        return true;
    }
    switch (mode) {
    case crNone:
        Logger()->Log(QStringLiteral("The program already runs for this user; this copy ends (switch Alone 0 or none)"));
        return false;
    case crOld:
        return Activate();
    case crNew:
        return TakeOver();
    case crAsk:
        break;
    }
    const int answer = MessageBoxes::AskPreviousCopy(Translate(QStringLiteral("Previous copy of application still active!"))
                                                     + u'\n' + Translate(QStringLiteral(" What do You want to do with it?")));
    if (answer == QMessageBox::Abort)
        return TakeOver();
    if (answer == QMessageBox::Retry)
        return Activate();
    // Ignore runs both copies; a box closed without an answer ends this copy and leaves the
    // other alone.
    return answer == QMessageBox::Ignore;
}
