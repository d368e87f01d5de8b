#include "platform/os/Messenger.h"

#include "platform/os/UserName.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTime>
#include <QUdpSocket>

namespace MessengerDetail {

const QString CommandMsg = QStringLiteral("COMMAND_MSG");
const QString LineMsg = QStringLiteral("LINE_MSG");
const QString MemoMsg = QStringLiteral("MEMO_MSG");
const QString EndMessage = QStringLiteral("END_MESSAGE");
const QString OnlineNotify = QStringLiteral("ONLINE_NOTIFY");
const QString OnlineResponse = QStringLiteral("ONLINE_RESPONSE");
const QString OfflineNotify = QStringLiteral("OFFLINE_NOTIFY");

// The lines of a message text: CR LF, LF or CR end a line; a break at the end makes no empty line.
QStringList SplitLines(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace MessengerDetail

TCustomMessenger::TCustomMessenger(QObject *parent)
    : QObject(parent),
      Computer(QSysInfo::machineHostName()),
      User(OsLoginName()),
      FDecode([](const QByteArray &bytes) { return QString::fromLatin1(bytes); }),
      FEncode([](const QString &text) { return text.toLatin1(); })
{
}

TCustomMessenger::~TCustomMessenger()
{
    if (FActive)
        Close();
}

void TCustomMessenger::SetBoxName(const QString &name)
{
    if (name == FBoxName)
        return;
    if (!FActive) {
        FBoxName = name;
        return;
    }
    Close();
    FBoxName = name;
    Open();
}

void TCustomMessenger::SetBoxPort(const QString &box, quint16 port)
{
    FBoxPorts.insert(box.toLower(), port);
}

quint16 TCustomMessenger::BoxPort(const QString &box) const
{
    return FBoxPorts.value(box.toLower(), 0);
}

void TCustomMessenger::SetAllowedAddresses(const QList<QHostAddress> &addresses)
{
    FAllowed.clear();
    for (const QHostAddress &address : addresses)
        AllowAddress(address);
}

void TCustomMessenger::AllowAddress(const QHostAddress &address)
{
    if (!address.isNull() && !IsAllowed(address))
        FAllowed.append(address);
}

bool TCustomMessenger::IsAllowed(const QHostAddress &address) const
{
    for (const QHostAddress &allowed : FAllowed)
        if (allowed.isEqual(address, QHostAddress::TolerantConversion))
            return true;
    return false;
}

void TCustomMessenger::SetTextCodec(TDecodeText decode, TEncodeText encode)
{
    FDecode = std::move(decode);
    FEncode = std::move(encode);
}

void TCustomMessenger::Open()
{
    if (FActive) {
        DoErrorReport(QStringLiteral("You tried to Activate an active TMessenger component"));
        return;
    }
    const quint16 port = BoxPort(FBoxName);
    auto *socket = new QUdpSocket(this);
    if (port == 0 || !socket->bind(BindAddress, port)) {
        delete socket;
        DoErrorReport(QStringLiteral("Could not Create Mail Slot"));
        return;
    }
    FSocket = socket;
    connect(FSocket, &QUdpSocket::readyRead, this, [this] { ReadPendingDatagrams(); });
    FActive = true;
    SendCommand(QStringLiteral("*"), MessengerDetail::OnlineNotify);
}

void TCustomMessenger::Close()
{
    if (!FActive) {
        DoErrorReport(QStringLiteral("Cannot Deactivate an Inactive TMessenger Component"));
        return;
    }
    // Close may run inside the socket's own read signal: the socket goes once that has returned.
    FSocket->disconnect(this);
    FSocket->close();
    FSocket->deleteLater();
    FSocket = nullptr;
    FActive = false;
    SendCommand(QStringLiteral("*"), MessengerDetail::OfflineNotify);
}

void TCustomMessenger::FormatMessage(const QString &type, const QString &text, const QStringList &memo)
{
    OutStrings = QStringList{type, QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), Computer, text};
    OutStrings += memo;
    OutStrings << MessengerDetail::EndMessage;
}

void TCustomMessenger::SendCommand(const QString &recipient, const QString &command)
{
    FormatMessage(MessengerDetail::CommandMsg, command);
    SendOutStrings(recipient);
}

QList<QHostAddress> TCustomMessenger::Resolve(const QString &recipient) const
{
    if (recipient == u'*')
        return FAllowed;
    if (const auto known = FKnownComputers.constFind(recipient); known != FKnownComputers.constEnd())
        return {*known};
    if (QHostAddress address(recipient); !address.isNull())
        return {address};
    return QHostInfo::fromName(recipient).addresses();
}

void TCustomMessenger::SendOutStrings(const QString &recipient)
{
    QString text;
    for (const QString &line : std::as_const(OutStrings))
        text += line + QStringLiteral("\r\n");
    const QByteArray bytes = FEncode(text);
    const QList<QHostAddress> targets = Resolve(recipient);
    const quint16 port = BoxPort(FBoxName);
    bool sent = port != 0 && bytes.size() <= MaxMessageSize && (recipient == u'*' || !targets.isEmpty());
    if (sent && !targets.isEmpty()) {
        if (!FSendSocket) {
            FSendSocket = std::make_unique<QUdpSocket>();
            // A box bound to one address writes from it too, so its answers come from where it listens.
            if (BindAddress != QHostAddress::Any && BindAddress != QHostAddress::AnyIPv4 && BindAddress != QHostAddress::AnyIPv6)
                FSendSocket->bind(BindAddress, 0);
        }
        // A broadcast has gone out when one station could be written to.
        int written = 0;
        for (const QHostAddress &target : targets)
            written += FSendSocket->writeDatagram(bytes, target, port) == bytes.size() ? 1 : 0;
        sent = recipient == u'*' ? written > 0 : written == targets.size();
    }
    if (!sent) {
        DoErrorReport(QStringLiteral("Could not Open a Remote Mail Slot"));
        return;
    }
    OutStrings.clear();
}

void TCustomMessenger::ReadPendingDatagrams()
{
    // Every datagram waiting is taken, so a flood of refused ones cannot stall the box. A handler
    // may close or free the messenger.
    const QPointer<TCustomMessenger> alive(this);
    while (alive && FSocket && FSocket->hasPendingDatagrams()) {
        const qint64 size = FSocket->pendingDatagramSize();
        const QNetworkDatagram datagram = FSocket->receiveDatagram(qMin<qint64>(size, MaxMessageSize + 1));
        const QHostAddress from = datagram.senderAddress();
        if (!IsAllowed(from))
            Drop(from, QStringLiteral("not from a station of the installation"));
        else if (size > MaxMessageSize)
            Drop(from, QStringLiteral("longer than %1 bytes").arg(MaxMessageSize));
        else
            ReadMessage(datagram.data(), from);
    }
}

void TCustomMessenger::Drop(const QHostAddress &from, const QString &reason)
{
    // Senders are remembered up to a bound, so a flood of forged addresses cannot fill the memory.
    const QString sender = from.toString();
    if (FReportedSenders.contains(sender) || FReportedSenders.size() >= MaxReportedSenders)
        return;
    FReportedSenders.insert(sender);
    DoErrorReport(QStringLiteral("A message from %1 was dropped: %2").arg(sender, reason));
}

void TCustomMessenger::ReadMessage(const QByteArray &datagram, const QHostAddress &from)
{
    using namespace MessengerDetail;
    const QStringList lines = SplitLines(FDecode(datagram));
    // Type, time, sender, text and the end line at least; the last message stays otherwise.
    if (lines.size() < 5 || lines.constLast() != EndMessage || !(lines[0] == CommandMsg || lines[0] == LineMsg || lines[0] == MemoMsg)) {
        Drop(from, QStringLiteral("not a message"));
        return;
    }
    MessageType = lines[0];
    MessageTime = lines[1];
    MessageSender = lines[2];
    MessageText = lines[3];
    MemoLines = lines.mid(4, lines.size() - 5);
    FKnownComputers.insert(MessageSender, from);
    if (MessageType == CommandMsg)
        ProcessCommand();
    else if (MessageType == LineMsg)
        DoLineArrival(MessageSender, MessageText, MessageTime);
    else
        DoMemoArrival(MessageSender, MemoLines, MessageTime);
}

void TCustomMessenger::ProcessCommand()
{
    using namespace MessengerDetail;
    if (MessageSender == Computer)
        return;   // this computer's own broadcast
    if (MessageText == OnlineNotify) {
        AddUser(MessageSender);
        SendCommand(MessageSender, OnlineResponse);
    } else if (MessageText == OnlineResponse) {
        AddUser(MessageSender);
    } else if (MessageText == OfflineNotify) {
        DeleteUser(MessageSender);
    }
}

void TCustomMessenger::AddUser(const QString &name)
{
    if (FUserList.contains(name))
        return;
    FUserList.append(name);
    DoUserListChange();
}

void TCustomMessenger::DeleteUser(const QString &name)
{
    if (!FUserList.removeOne(name))
        return;
    DoUserListChange();
}

void TCustomMessenger::DoLineArrival(const QString &origin, const QString &line, const QString &time)
{
    if (OnNewLine)
        OnNewLine(*this, origin, line, time);
}

void TCustomMessenger::DoMemoArrival(const QString &origin, const QStringList &lines, const QString &time)
{
    if (OnNewMemo)
        OnNewMemo(*this, origin, lines, time);
}

void TCustomMessenger::DoUserListChange()
{
    if (OnUserListChange)
        OnUserListChange(*this, FUserList);
}

void TCustomMessenger::DoErrorReport(const QString &error)
{
    if (OnError)
        OnError(*this, error);
}
