#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;
class QTimer;

// The main window's link with the other programs of this user on this machine (the card-reader
// driver, the tills' helpers): a local socket in a folder of the runtime folder that only the user
// may open, accepting only peers of the same user. One request per line, UTF-8:
//   "COMMCR <card text>"        a card was read; the text is at most one card slot (1024 bytes)
//   "EDITPRODUCT <number>"      edit a product; answered "1" (changed) or "0" (not changed)
//   "LISTEN"                    keep this connection to receive "CARDENORDIS 1" each time the
//                               program becomes the active application
// A longer line, an unknown request or a foreign peer closes the connection. The link serves a
// limited number of connections at once and closes one that is no listener and stays silent; when
// the system stops it listening (accepting fails at the descriptor limit), it says so in the log
// and listens again.
class TAppMessageLink {
public:
    // The bytes of one card-reader slot: a card text never exceeds it.
    static constexpr int CardSlotSize = 1024;

    // `folder`: where the socket lies; the default is "<runtime folder>/tallric-<uid>-messages".
    explicit TAppMessageLink(const QString &folder = {});
    ~TAppMessageLink();
    TAppMessageLink(const TAppMessageLink &) = delete;
    TAppMessageLink &operator=(const TAppMessageLink &) = delete;

    // Makes the folder (mode 0700) and listens. False (logged) when the folder is not this
    // user's own with no access for others, or the socket cannot be made (then the link tries
    // again every RelistenMs).
    bool Listen();
    bool IsListening() const;
    QString SocketName() const { return FSocketName; }
    static QString DefaultFolder();

    std::function<void(const QString &cardText)> OnCardEnter;
    std::function<bool(int productNumber)> OnEditProduct;

    // Sends "CARDENORDIS 1" to every listener.
    void NotifyActivated();
    int ListenerCount() const { return FListeners.size(); }

    // The user whose programs are served; tests change it to stand for a foreign peer.
    uid_t AllowedUid;
    // Connections served at once, listeners included; more are refused until one ends.
    int MaxConnections = 32;
    // A connection that is no listener and sends nothing for this long is closed.
    int IdleMs = 5000;
    // How often the link makes sure that it listens.
    int RelistenMs = 1000;
    int ConnectionCount() const { return int(FConnections.size()); }

private:
    bool ListenAgain();
    void Watch();
    void Accept();
    void Serve(QLocalSocket *socket);
    bool HandleLine(QLocalSocket *socket, const QByteArray &line);
    // Closes the connection; a listener no longer hears the notices.
    void Drop(QLocalSocket *socket);
    // The connection has ended.
    void Forget(QLocalSocket *socket);

    QString FFolder;
    QString FSocketName;
    std::unique_ptr<QLocalServer> FServer;
    std::unique_ptr<QTimer> FWatch;
    QList<QLocalSocket *> FConnections;
    QList<QLocalSocket *> FListeners;
    bool FFullLogged = false;
    bool FDeafLogged = false;
};
