#pragma once
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QUdpSocket;

// Short text messages between the computers of the installation, and the list of those online
// with the same box. A box is a UDP port (one box name per port, set by the caller); a message is
// one datagram of CR LF lines:
//
//   type ("COMMAND_MSG", "LINE_MSG", "MEMO_MSG"), the sender's time, the sender's computer name,
//   the text (the command or the line), for a memo its lines, "END_MESSAGE".
//
// Only datagrams from the allowed addresses (the installation's stations) are read; one that is
// larger than MaxMessageSize or not in that form is dropped, and reported once per sender through
// OnError. Everything runs on the thread that owns the messenger. No operation raises: failures
// go to OnError with their text and leave the state as it was.
class TCustomMessenger : public QObject {
public:
    using TNELineArrival = std::function<void(TCustomMessenger &sender, const QString &origin, const QString &line, const QString &time)>;
    using TNEMemoArrival = std::function<void(TCustomMessenger &sender, const QString &origin, const QStringList &lines, const QString &time)>;
    using TNEUserListChange = std::function<void(TCustomMessenger &sender, const QStringList &compList)>;
    using TNEError = std::function<void(TCustomMessenger &sender, const QString &error)>;
    // Between the message bytes and their text (Latin-1 unless set).
    using TDecodeText = std::function<QString(const QByteArray &bytes)>;
    using TEncodeText = std::function<QByteArray(const QString &text)>;

    static constexpr int MaxMessageSize = 8192;
    static constexpr int MaxReportedSenders = 1024;

    explicit TCustomMessenger(QObject *parent = nullptr);
    ~TCustomMessenger() override;   // closes an active messenger first

    QString Computer;   // this computer's name (the host name)
    QString User;       // the process owner's login name; not sent

    const QString &BoxName() const { return FBoxName; }
    // Another box while active closes the messenger and opens it on the new box.
    void SetBoxName(const QString &name);
    // The UDP port of a box (names without regard to case); 0: not known, the box cannot open.
    void SetBoxPort(const QString &box, quint16 port);
    quint16 BoxPort(const QString &box) const;
    // The local address the box listens on (default: every address).
    QHostAddress BindAddress{QHostAddress::Any};

    // The addresses messages are read from and broadcasts go to.
    void SetAllowedAddresses(const QList<QHostAddress> &addresses);
    void AllowAddress(const QHostAddress &address);
    bool IsAllowed(const QHostAddress &address) const;
    const QList<QHostAddress> &AllowedAddresses() const { return FAllowed; }

    void SetTextCodec(TDecodeText decode, TEncodeText encode);

    bool Active() const { return FActive; }
    // Opens the box and broadcasts "ONLINE_NOTIFY".
    void Open();
    // Closes the box and broadcasts "OFFLINE_NOTIFY".
    void Close();

    // The lines of the next message; sent and cleared by SendOutStrings.
    QStringList OutStrings;
    // OutStrings becomes a message of `type` with `text` (and the memo lines) from this computer.
    void FormatMessage(const QString &type, const QString &text, const QStringList &memo = {});
    // "*": every allowed address; else the computer of that name (the address it last wrote
    // from, an address written as text, or its host name). A message that cannot go out keeps
    // the lines.
    void SendOutStrings(const QString &recipient);
    void SendCommand(const QString &recipient, const QString &command);

    // The computers online with this box, in the order they came.
    const QStringList &UserList() const { return FUserList; }

    // The last message read.
    QString MessageType, MessageTime, MessageSender, MessageText;
    QStringList MemoLines;

    TNELineArrival OnNewLine;
    TNEMemoArrival OnNewMemo;
    TNEUserListChange OnUserListChange;
    TNEError OnError;

protected:
    virtual void DoLineArrival(const QString &origin, const QString &line, const QString &time);
    virtual void DoMemoArrival(const QString &origin, const QStringList &lines, const QString &time);
    virtual void DoUserListChange();
    virtual void DoErrorReport(const QString &error);

    // One message of the box, already read from an allowed address.
    void ReadMessage(const QByteArray &datagram, const QHostAddress &from);
    void ProcessCommand();
    void AddUser(const QString &name);
    void DeleteUser(const QString &name);

private:
    void ReadPendingDatagrams();
    void Drop(const QHostAddress &from, const QString &reason);
    bool Send(const QList<QHostAddress> &targets, quint16 port);
    QList<QHostAddress> Resolve(const QString &recipient) const;

    QString FBoxName = QStringLiteral("IPC_BOX");
    QHash<QString, quint16> FBoxPorts;       // box name in lower case -> port
    QList<QHostAddress> FAllowed;
    QHash<QString, QHostAddress> FKnownComputers;   // name -> the address it last wrote from
    QSet<QString> FReportedSenders;
    QStringList FUserList;
    QUdpSocket *FSocket = nullptr;           // a child bound to the box while active
    std::unique_ptr<QUdpSocket> FSendSocket;
    bool FActive = false;
    TDecodeText FDecode;
    TEncodeText FEncode;
};

class TMessenger : public TCustomMessenger {
public:
    using TCustomMessenger::TCustomMessenger;
};
