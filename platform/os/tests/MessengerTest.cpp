#include "platform/os/Messenger.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace MessengerTests {

const QString Box = QStringLiteral("PEVRANE.BOX");

// A port that nothing on this machine uses right now.
quint16 FreePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

QByteArray Message(const QStringList &lines)
{
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
}

// A box on one loopback address that records what it hears.
struct TListener {
    TMessenger Messenger;
    QStringList Lines, Errors;
    QList<QStringList> Memos;

    TListener(const QString &computer, const QString &address, quint16 port, const QList<QHostAddress> &allowed)
    {
        Messenger.Computer = computer;
        Messenger.BindAddress = QHostAddress(address);
        Messenger.SetBoxPort(Box, port);
        Messenger.SetBoxName(Box);
        Messenger.SetAllowedAddresses(allowed);
        Messenger.OnNewLine = [this](TCustomMessenger &, const QString &origin, const QString &line, const QString &) { Lines << origin + ": " + line; };
        Messenger.OnNewMemo = [this](TCustomMessenger &, const QString &, const QStringList &lines, const QString &) { Memos << lines; };
        Messenger.OnError = [this](TCustomMessenger &, const QString &error) { Errors << error; };
    }
};

// Writes one datagram to the box from a loopback address of the test's choice.
void SendFrom(const QString &address, quint16 port, const QByteArray &bytes)
{
    QUdpSocket socket;
    ASSERT_TRUE(socket.bind(QHostAddress(address), 0));
    ASSERT_EQ(socket.writeDatagram(bytes, QHostAddress::LocalHost, port), bytes.size());
}

TEST(Messenger, StationsFindEachOtherAndExchangeLinesAndMemos)
{
    const quint16 port = FreePort();
    const QList<QHostAddress> stations{QHostAddress("127.0.0.1"), QHostAddress("127.0.0.2")};
    TListener office("office", "127.0.0.1", port, stations);
    TListener till("till", "127.0.0.2", port, stations);
    office.Messenger.Open();
    ASSERT_TRUE(office.Messenger.Active()) << office.Errors.join('\n').toStdString();
    till.Messenger.Open();
    ASSERT_TRUE(till.Messenger.Active()) << till.Errors.join('\n').toStdString();

    // The till's announcement reaches the office (and the till's own box, which ignores it); the
    // office answers the till alone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !till.Messenger.UserList().isEmpty(); }, 5000));
    EXPECT_EQ(office.Messenger.UserList(), QStringList{"till"});
    EXPECT_EQ(till.Messenger.UserList(), QStringList{"office"});

    till.Messenger.FormatMessage("LINE_MSG", "DAY_CLOSE 14.12.2026");
    till.Messenger.SendOutStrings("office");
    EXPECT_TRUE(till.Messenger.OutStrings.isEmpty());
    till.Messenger.FormatMessage("MEMO_MSG", "Subject", {"only line"});
    till.Messenger.SendOutStrings("office");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !office.Memos.isEmpty(); }, 5000));
    EXPECT_EQ(office.Lines, QStringList{"till: DAY_CLOSE 14.12.2026"});
    EXPECT_EQ(office.Memos, QList<QStringList>{{"only line"}});   // the text line is no memo line

    till.Messenger.Close();
    EXPECT_FALSE(till.Messenger.Active());
    EXPECT_TRUE(QTest::qWaitFor([&] { return office.Messenger.UserList().isEmpty(); }, 5000));
    EXPECT_TRUE(office.Errors.isEmpty()) << office.Errors.join('\n').toStdString();
}

TEST(Messenger, ReadsOnlyWellFormedMessagesFromTheStations)
{
    const quint16 port = FreePort();
    TListener office("office", "127.0.0.1", port, {QHostAddress("127.0.0.2"), QHostAddress("127.0.0.4")});
    office.Messenger.Open();
    ASSERT_TRUE(office.Messenger.Active());
    const QByteArray dayClose = Message({"LINE_MSG", "10:00:00", "till", "DAY_CLOSE", "END_MESSAGE"});

    // Another address is refused, and said so once, however often it writes.
    SendFrom("127.0.0.3", port, dayClose);
    SendFrom("127.0.0.3", port, dayClose);
    SendFrom("127.0.0.2", port, dayClose);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !office.Lines.isEmpty(); }, 5000));
    EXPECT_EQ(office.Lines, QStringList{"till: DAY_CLOSE"});
    ASSERT_EQ(office.Errors.size(), 1);
    EXPECT_TRUE(office.Errors[0].contains("127.0.0.3")) << office.Errors[0].toStdString();

    // Cut short, too long, an unknown type, no end line: dropped, the last message stays.
    const struct { const char *From; QByteArray Bytes; } bad[] = {
        {"127.0.0.2", Message({"LINE_MSG", "10:00:01", "till", "DAY_CLOSE"})},
        {"127.0.0.4", QByteArray(TCustomMessenger::MaxMessageSize + 1, 'x')},
    };
    for (const auto &b : bad)
        SendFrom(b.From, port, b.Bytes);
    EXPECT_TRUE(QTest::qWaitFor([&] { return office.Errors.size() == 3; }, 5000)) << office.Errors.join('\n').toStdString();
    EXPECT_EQ(office.Messenger.MessageTime, "10:00:00");
    SendFrom("127.0.0.2", port, Message({"PING_MSG", "10:00:02", "till", "x", "END_MESSAGE"}));
    SendFrom("127.0.0.2", port, Message({"LINE_MSG", "10:00:03", "till", "x", "y"}));
    SendFrom("127.0.0.2", port, Message({"LINE_MSG", "10:00:04", "till", "later", "END_MESSAGE"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return office.Lines.size() == 2; }, 5000));
    EXPECT_EQ(office.Lines.last(), "till: later");
    EXPECT_EQ(office.Errors.size(), 3);   // a sender is reported once
}

TEST(Messenger, StateErrorsAndBoxChanges)
{
    const quint16 port = FreePort();
    TListener office("office", "127.0.0.1", port, {QHostAddress("127.0.0.2")});
    office.Messenger.Close();
    office.Messenger.SetBoxName("UNKNOWN.BOX");
    office.Messenger.Open();
    EXPECT_FALSE(office.Messenger.Active());
    office.Messenger.SetBoxName(Box);
    office.Messenger.Open();
    office.Messenger.Open();
    EXPECT_EQ(office.Errors, QStringList({"Cannot Deactivate an Inactive TMessenger Component", "Could not Create Mail Slot",
                                          "You tried to Activate an active TMessenger component"}));

    // A computer nobody can find keeps the lines for another try.
    office.Errors.clear();
    office.Messenger.FormatMessage("LINE_MSG", "hello");
    office.Messenger.SendOutStrings("no-such-computer.invalid");
    EXPECT_EQ(office.Errors, QStringList{"Could not Open a Remote Mail Slot"});
    EXPECT_EQ(office.Messenger.OutStrings.size(), 5);

    // The same box changes nothing; another box reopens on its own port.
    office.Messenger.SetBoxName(Box);
    EXPECT_TRUE(office.Messenger.Active());
    const quint16 otherPort = FreePort();
    office.Messenger.SetBoxPort("OTHER.BOX", otherPort);
    office.Messenger.SetBoxName("OTHER.BOX");
    EXPECT_TRUE(office.Messenger.Active());
    SendFrom("127.0.0.2", otherPort, Message({"LINE_MSG", "10:00:00", "till", "moved", "END_MESSAGE"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return office.Lines == QStringList{"till: moved"}; }, 5000));
}

} // namespace MessengerTests
