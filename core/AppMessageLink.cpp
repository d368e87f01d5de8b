/*
 * Receives one-line requests from the user's other programs over a local socket and hands them to
 * the two callbacks. Listen prepares the folder and the server, and a timer keeps calling Watch,
 * which reopens the server when it has closed. Accept admits or refuses each peer, Serve cuts the
 * incoming bytes into lines, and HandleLine acts on one line and tells Serve whether the
 * connection may stay. A connection ends through Forget, directly or by way of Drop, which keeps
 * the connection and listener lists free of closed sockets.
 */
#include "core/AppMessageLink.h"

#include "foundation/logging.h"
#include "platform/os/SharedMemory.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppMessageLinkDetail {

// The longest request line: the longest keyword, a blank and a full card slot.
constexpr qint64 MaxLine = 16 + TAppMessageLink::CardSlotSize;

// The folder exists (made when missing), is a real folder of this user and no one else may
// enter it.
bool PrivateFolder(const QString &folder, QString *why)
{
    // The result of mkdir is ignored on purpose: a folder that exists already is the usual case,
    // and the checks below judge whatever lies there. Only the last level is made, so a missing
    // parent ends in "it is no folder".
    const QByteArray path = QFile::encodeName(folder);
    mkdir(path.constData(), 0700);
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a
    // suitable folder.
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *why = QStringLiteral("it is no folder");
        return false;
    }
    if (info.st_uid != geteuid()) {
        *why = QStringLiteral("it belongs to another user");
        return false;
    }
    // Any permission for group or others is enough to refuse: 0700 passes, 0750 leaves 050 and
    // fails. An existing folder is refused and not corrected.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *why = QStringLiteral("others may open it");
        return false;
    }
    return true;
}

// The user id of the process at the other end of a connected local socket; -1 when unknown.
long PeerUid(long long socketDescriptor)
{
    // The kernel fills in these credentials, the peer does not send them. They describe the
    // process as it was when it connected.
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (socketDescriptor < 0 || getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return long(credentials.uid);
}

} // namespace AppMessageLinkDetail

// The user id is part of the name, so each user has a folder of their own: id 1000 gives
// "tallric-1000-messages".
QString TAppMessageLink::DefaultFolder()
{
    return SharedMemory::RuntimeFolder() + QStringLiteral("/tallric-") + QString::number(geteuid()) + QStringLiteral("-messages");
}

// FSocketName is built from FFolder, which works because FFolder is declared first in the class;
// members are initialised in that order. Nothing is created on disk before Listen.
TAppMessageLink::TAppMessageLink(const QString &folder)
    : AllowedUid(geteuid()), FFolder(folder.isEmpty() ? DefaultFolder() : folder),
      FSocketName(FFolder + QStringLiteral("/AppMessages.socket"))
{
}

TAppMessageLink::~TAppMessageLink()
{
    // The watch goes first, so that it cannot start listening again while the server is being
    // taken down.
    FWatch.reset();
    FListeners.clear();
    FConnections.clear();
    if (FServer) {
        // The connections go with the server; their notices must not reach this link any more.
        for (QLocalSocket *socket : FServer->findChildren<QLocalSocket *>())
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
        FServer->close();
        FServer.reset();
        QLocalServer::removeServer(FSocketName);
    }
}

// A refused folder returns before the watch is started, so that case is not tried again by itself,
// while a failed socket is.
bool TAppMessageLink::Listen()
{
    QString why;
    if (!AppMessageLinkDetail::PrivateFolder(FFolder, &why)) {
        Logger()->LogError(QStringLiteral("Messages of other programs are not received: the folder %1 is not used (%2)").arg(FFolder, why));
        return false;
    }
    if (!FServer) {
        FServer = std::make_unique<QLocalServer>();
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this] { Accept(); });
        FWatch = std::make_unique<QTimer>();
        QObject::connect(FWatch.get(), &QTimer::timeout, FWatch.get(), [this] { Watch(); });
    }
    // Started before the first attempt, so a failure there is already covered by the next tick.
    FWatch->start(RelistenMs);
    return ListenAgain();
}

bool TAppMessageLink::IsListening() const
{
    return FServer && FServer->isListening();
}

// The server closes itself when accepting a connection fails (at the descriptor limit) and says
// nothing: the watch sees it, logs it once, and listens again until that succeeds.
void TAppMessageLink::Watch()
{
    // RelistenMs is public and may change while the link runs; the new value takes effect from the
    // next tick.
    if (FWatch->interval() != RelistenMs)
        FWatch->setInterval(RelistenMs);
    if (IsListening())
        return;
    if (!FDeafLogged)
        Logger()->LogError(QStringLiteral("The link for messages of other programs stopped listening (%1); it listens again")
                               .arg(FServer->errorString()));
    // Stays set even when listening succeeds again, until Accept admits a connection. At the
    // descriptor limit the server may listen and close at every tick, and would otherwise fill the
    // log.
    FDeafLogged = true;
    ListenAgain();
}

bool TAppMessageLink::ListenAgain()
{
    // Kept before listen is called, as the server may replace its error text; it serves as the
    // reason when the new failure gives none.
    const QString lost = FServer->errorString();
    // A socket file left by an earlier run, or by the server that closed, would make listen fail
    // because the address is in use.
    QLocalServer::removeServer(FSocketName);
    if (!FServer->listen(FSocketName)) {
        if (!FDeafLogged)
            Logger()->LogError(QStringLiteral("Messages of other programs are not received for now: %1: %2; the link tries again")
                                   .arg(FSocketName, FServer->errorString().isEmpty() ? lost : FServer->errorString()));
        FDeafLogged = true;
        return false;
    }
    return true;
}

void TAppMessageLink::Accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        const long uid = AppMessageLinkDetail::PeerUid(socket->socketDescriptor());
        if (uid < 0 || uid_t(uid) != AllowedUid) {
            Logger()->Log(QStringLiteral("A message connection of user id %1 was refused").arg(uid), ltWarning);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Listeners count as well. With the limit at 32 the 33rd connection is refused, and this
        // is logged once until Forget frees a place.
        if (FConnections.size() >= MaxConnections) {
            if (!FFullLogged)
                Logger()->Log(QStringLiteral("Message connections are refused while %1 are open").arg(FConnections.size()), ltWarning);
            FFullLogged = true;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        FConnections << socket;
        if (FDeafLogged)
            Logger()->Log(QStringLiteral("Messages of other programs are received again"), ltWarning);
        FDeafLogged = false;
        // A connection that is no listener closes when it stays silent.
        auto *idle = new QTimer(socket);
        // A child of the socket, so it is deleted with it; Serve finds it again by searching the
        // socket's children.
        idle->setSingleShot(true);
        QObject::connect(idle, &QTimer::timeout, socket, [this, socket] {
            if (!FListeners.contains(socket))
                Drop(socket);
        });
        idle->start(IdleMs);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { Serve(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] { Forget(socket); });
        // Bytes that came before the signal was connected would raise no readyRead of their own,
        // so they are served here.
        if (socket->bytesAvailable() > 0)
            Serve(socket);
    }
}

void TAppMessageLink::Forget(QLocalSocket *socket)
{
    FListeners.removeAll(socket);
    // May run twice for one socket: abort in Drop can emit `disconnected`, and Drop then calls
    // this itself. The count lets the first call alone schedule the deletion. It is deferred
    // because callers further up still use the socket.
    if (FConnections.removeAll(socket) > 0) {
        FFullLogged = false;
        socket->deleteLater();
    }
}

void TAppMessageLink::Serve(QLocalSocket *socket)
{
    // A request's handler may run a dialog of its own, during which the peer may hang up and its
    // socket be deleted; meanwhile the connection is not silent.
    const QPointer<QLocalSocket> alive(socket);
    QTimer *idle = socket->findChild<QTimer *>();
    if (idle)
        idle->stop();
    // Runs on every way out of Serve. The timer is a child of the socket, so `alive` must be
    // tested before `idle` is touched.
    const auto restartIdle = qScopeGuard([alive, idle, this] {
        if (alive && idle && alive->state() == QLocalSocket::ConnectedState)
            idle->start(IdleMs);
    });
    const auto refuseLongLine = [this, socket] {
        Logger()->Log(QStringLiteral("A message longer than %1 bytes was refused").arg(AppMessageLinkDetail::MaxLine), ltWarning);
        Drop(socket);
    };
    while (alive && socket->state() == QLocalSocket::ConnectedState) {
        // An unfinished line waits for more bytes, but not beyond the limit of 1040, so a peer
        // that never ends its line cannot pile up data.
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > AppMessageLinkDetail::MaxLine)
                refuseLongLine();
            return;
        }
        // Two bytes more than the limit leave room for "\r\n": a text of 1040 bytes with its
        // ending just fits in 1042. If no line end is among them, the line is too long.
        QByteArray line = socket->readLine(AppMessageLinkDetail::MaxLine + 2);
        if (!line.endsWith('\n')) {
            refuseLongLine();
            return;
        }
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        const bool handled = HandleLine(socket, line);
        if (!alive)
            return;
        if (!handled) {
            Drop(socket);
            return;
        }
    }
}

void TAppMessageLink::Drop(QLocalSocket *socket)
{
    FListeners.removeAll(socket);
    socket->abort();
    Forget(socket);
}

// Carries out one request; true keeps the connection, false makes Serve drop it. The line is split
// at its first blank, so "COMMCR 12 34" gives the argument "12 34", with later blanks kept.
bool TAppMessageLink::HandleLine(QLocalSocket *socket, const QByteArray &line)
{
    const qsizetype blank = line.indexOf(' ');
    const QByteArray request = line.left(blank < 0 ? line.size() : blank);
    const QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1);
    if (request == "COMMCR") {
        // Counted in bytes, before the UTF-8 is decoded; a text with accented letters reaches the
        // limit with fewer characters.
        if (argument.size() > CardSlotSize) {
            Logger()->Log(QStringLiteral("A card text longer than its slot of %1 bytes was refused").arg(CardSlotSize), ltWarning);
            return false;
        }
        if (OnCardEnter)
            OnCardEnter(QString::fromUtf8(argument));
        return true;
    }
    if (request == "EDITPRODUCT") {
        bool ok = false;
        // Blanks around the number are allowed, other characters are not: " 42 " gives 42, "4x" is
        // refused.
        const int product = argument.trimmed().toInt(&ok);
        if (!ok) {
            Logger()->Log(QStringLiteral("A product-edit request without a product number was refused"), ltWarning);
            return false;
        }
        const QPointer<QLocalSocket> alive(socket);
        // Without a handler the answer is "0", as for a product that was not changed.
        const bool changed = OnEditProduct && OnEditProduct(product);
        if (alive && socket->state() == QLocalSocket::ConnectedState) {   // the asker may have gone meanwhile
            socket->write(changed ? "1\n" : "0\n");
            socket->flush();
        }
        return true;
    }
    // Repeating the request does not add the socket twice, so each notice is sent once. From here
    // on the idle timer spares this connection.
    if (request == "LISTEN" && argument.isEmpty()) {
        if (!FListeners.contains(socket))
            FListeners << socket;
        return true;
    }
    Logger()->Log(QStringLiteral("An unknown message was refused"), ltWarning);
    return false;
}

void TAppMessageLink::NotifyActivated()
{
    // A listener that has hung up fails its write and leaves the list at once: walk a copy.
    const QList<QLocalSocket *> listeners = FListeners;
    for (QLocalSocket *socket : listeners) {
        // Compares the pointer without using the socket, so an entry that left the list during
        // this loop is skipped.
        if (!FListeners.contains(socket))
            continue;
        socket->write("CARDENORDIS 1\n");
        socket->flush();
    }
}
