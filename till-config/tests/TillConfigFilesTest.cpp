/*
 * Checks how routing tables become the .srv and .pos files of stations and tills, how those files
 * are put in place as one set, and how the .srv files are pushed over TCP. Each fixture test
 * starts with the same DBF tables in a temporary folder; Load reads them into memory, where a test
 * may still change addresses or ports before a writer runs. TTillConfigWriter creates the files
 * and collects problems and push targets, which TConfigPush or its dialog then sends. Local
 * sockets play the stations: one that reads everything, one that never reads and one that never
 * takes the connection. Further tests stop a run midway and let FinishConfigGeneration complete or
 * drop it.
 */
#include "core/MessageBoxes.h"
#include "platform/db/Table.h"
#include "testing/KillHarness.h"
#include "testing/LogCapture.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"
#include "till-config/DmConfigData.h"
#include "till-config/PosUpdateDlg.h"
#include "till-config/TillConfigFiles.h"
#include "till-config/tests/ConfigTablesWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TillConfigFilesTests {

// A kitchen station serving a printer on a serial port, two tills routed to it (till 1 also
// drives its own display on a keyboard port), a damaged printer with and without alternative,
// function 32 including itself, a station without till number and a deleted till.
void WriteFixture(TConfigTablesWriter &t)
{
    t.Station(1, "Back office", "10.0.0.1", 1, 3500, 0);
    t.Station(2, "Kitchen", "10.0.0.20", 4, 3600, 0);
    // Port 0 here is on purpose: the profiles that point to this station are expected to carry
    // 3500 instead.
    t.Station(3, "Till 1", "10.0.0.11", 2, 0, 1);
    t.Station(4, "Till 2", "10.0.0.12", 2, 3500, 2);
    t.Station(5, "Spare till", "10.0.0.13", 2, 3500, 0);
    t.Station(6, "Old till", "10.0.0.14", 2, 3500, 3, true);
    t.Port(1, "COM1", 2, 0, {}, 9600, 8, 1, 1, 2);
    t.Port(2, "COM2", 2, 0);
    t.Port(3, "KBD", 3, 2, "wedge=1");
    t.DeviceType(1, "Printer", true, "1 2 3 6");
    t.DeviceType(2, "Display", true, "4");
    t.Device(1, "Epson TM", 1, 1);
    t.Device(2, "Star SP", 1, 2, true);
    t.Device(3, "VFD", 2, 3);
    t.Function(1, "Tickets", 1);
    t.Function(2, "Orders", 2, 1);
    t.Function(4, "Display", 4);
    // 0x80000001 has bits 31 and 0 set, which stand for functions 32 and 1, so the function
    // contains itself and whoever resolves it must not go round in circles.
    t.Function(32, "Kitchen bons", 6, qint64(0x80000001u), 1);
    t.Assignment(1, "Tickets kitchen", 1, 1, "EPSON.DLL", "TICKET.FR3");
    t.Assignment(2, "Orders", 2, 2, "STAR.DLL", "ORDER.INI");
    t.Assignment(3, "Orders backup", 2, 1, "EPSON.DLL", "ORDER.INI");
    t.Assignment(4, "Bons", 32, 2, "STAR.DLL");
    t.Assignment(5, "Customer display", 4, 3, "VFD.DLL");
    t.Assignment(6, "Bons kitchen", 32, 1, "EPSON.DLL", "BON.INI");
    t.Schema(1, "Default", true);
    t.Schema(2, "Terrace", false);
    t.SchemaRow(10, "Bar", 1, 3, 0, 0, -1);
    t.SchemaRow(11, "", 1, 3, 1, 0, 10);
    t.SchemaRow(12, "", 1, 3, 2, 3, 10);   // damaged primary: the alternative serves
    t.SchemaRow(13, "", 1, 3, 5, 0, 10);
    t.SchemaRow(14, "Terrace", 1, 3, 0, 0, -1);
    t.SchemaRow(15, "", 1, 3, 4, 0, 14);   // damaged, no alternative: left out
    t.SchemaRow(16, "Main", 1, 4, 0, 0, -1);
    t.SchemaRow(17, "", 1, 4, 1, 0, 16);
    t.SchemaRow(18, "", 1, 4, 6, 0, 16);
    t.SchemaRow(19, "Main", 1, 5, 0, 0, -1);
    t.SchemaRow(20, "", 1, 5, 1, 0, 19);
    t.SchemaRow(21, "Gone", 1, 6, 0, 0, -1);
    t.SchemaRow(22, "", 1, 6, 1, 0, 21);
    t.SchemaRow(23, "", 1, 4, 3, 0, 16, true);
    t.SchemaRow(30, "Terrace only", 2, 4, 0, 0, -1);
    t.SchemaRow(31, "", 2, 4, 5, 0, 30);
}

// The marker keeps a file that cannot be opened distinct from an empty one when contents are
// compared.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives each test its own folder with the fixture's tables and collects message boxes instead of
// showing them. Load must come after the tables are written, since it reads them from the folder.
class TillConfigFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Answers each box with OK, so that no test waits for a user, and keeps its text for the
        // checks. The hook captures this fixture, which is why TearDown removes it before the
        // object goes.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
        TConfigTablesWriter tables(Folder.path());
        WriteFixture(tables);
        if (Extra)
            Extra(tables);
    }
    void TearDown() override { MessageBoxes::SetHook({}); }

    // Reads the tables afresh and replaces the earlier data, so references into a previous result
    // are no longer valid.
    TDmConfigData &Load()
    {
        Data = std::make_unique<TDmConfigData>(Folder.path());
        return *Data;
    }
    QString Path(const QString &name) const { return QDir(Folder.path()).filePath(name); }
    static QString Golden(const QString &name)
    {
        return QDir(TestSupport::SourceDir()).filePath(QStringLiteral("till-config/tests/golden/") + name);
    }

    QTemporaryDir Folder;
    std::unique_ptr<TDmConfigData> Data;
    // Additional rows for SetUp to write. It is still empty when the test framework calls SetUp,
    // so a test that sets it has to call SetUp again before Load.
    std::function<void(TConfigTablesWriter &)> Extra;
    QStringList Boxes;
};

// Function n is bit n - 1, printed as a signed 32-bit number: 3 gives 4, and 32 gives the sign
// bit, -2147483648. The count wraps after 32, so 33 gives 1 again.
TEST(TillConfigTask, BinTaskIsTheSignedBitOfTheFunction)
{
    EXPECT_EQ(GetBinTask(1), QStringLiteral("1"));
    EXPECT_EQ(GetBinTask(3), QStringLiteral("4"));
    EXPECT_EQ(GetBinTask(32), QStringLiteral("-2147483648"));
    EXPECT_EQ(GetBinTask(33), QStringLiteral("1"));
}

TEST_F(TillConfigFiles, FilesOfTheActiveSchemaEqualTheGoldenFilesAndParse)
{
    QFile stale(Path("POS3.pos"));   // the deleted till's file goes
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    TDmConfigData &data = Load();
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    TTillConfigWriter writer(data, Folder.path());
    writer.PushEnabled = false;
    // Schema 0 stands for the one marked active in the tables, here 1. The push is switched off
    // beforehand because the targets are gathered during this call.
    ASSERT_TRUE(writer.CreateConfiguration(0));
    EXPECT_TRUE(writer.Problems().isEmpty()) << writer.Problems().join('\n').toStdString();

    const QStringList expected = {"Kitchen.srv", "Till 1.srv", "POS1.pos", "POS2.pos"};
    for (const QString &name : expected)
        EXPECT_EQ(ReadAll(Path(name)), ReadAll(Golden(name))) << name.toStdString();
    // POS3.pos belongs to the deleted till, POS0.pos would come from the spare till without a
    // number, and the back office has no port to serve.
    EXPECT_FALSE(QFile::exists(Path("POS3.pos")));
    EXPECT_FALSE(QFile::exists(Path("POS0.pos")));
    EXPECT_FALSE(QFile::exists(Path("Back office.srv")));

    // A second parser reads the files: configparser refuses duplicate sections and lines that are
    // not valid INI, which ends Python with a non-zero exit code. Interpolation is off so that a
    // percent sign stays plain text.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser, sys\n"
                                 "for path in sys.argv[1:]:\n"
                                 "    p = configparser.ConfigParser(interpolation=None)\n"
                                 "    p.optionxform = str\n"
                                 "    p.read(path, encoding='cp1252')\n"
                                 "    print(path.rsplit('/', 1)[-1], ';'.join(p.sections()))\n"),
                  Path("Kitchen.srv"), Path("Till 1.srv"), Path("POS1.pos"), Path("POS2.pos")});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Kitchen.srv has three device sections because assignments 1, 3 and 6 use the device on COM1;
    // 2 and 4 use the damaged one, so COM2 does not appear. POS1.pos has three entries from rows
    // 11, 12 and 13, since row 15 is left out. POS2.pos has two, from rows 17 and 18, as row 23 is
    // deleted.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("Kitchen.srv Settings;Devices;Device1;Device2;Device3;COM1\n"
                             "Till 1.srv Settings;Devices;Device1;KBD\n"
                             "POS1.pos Profiles;Device0.1;Device0.2;Device0.3\n"
                             "POS2.pos Profiles;Device0.1;Device0.2\n"));

    // Another schema: its profiles only; the till without profiles there keeps no file.
    ASSERT_TRUE(writer.CreateConfiguration(2));
    // Row 31 leads to assignment 5, which puts function 4 on the display of till 1: DeviceID is 5,
    // and Task is bit 3, thus 8.
    EXPECT_EQ(ReadAll(Path("POS2.pos")), QByteArray("[Profiles]\r\n0=Terrace only\r\n[Device0.1]\r\nStationID=3\r\n"
                                                    "StationName=Till 1\r\nStationAddress=10.0.0.11\r\nPort=3500\r\n"
                                                    "DeviceID=5\r\nDeviceName=Customer display\r\nTask=8\r\nTaskType=4\r\n"));
    EXPECT_FALSE(QFile::exists(Path("POS1.pos")));
}

TEST_F(TillConfigFiles, StationNamesThatGiveNoSafeOrNoOwnFileAreRefused)
{
    // Each added station gets a port, a device, an assignment and a schema row, because a station
    // that serves nothing would need no file and there would be nothing to refuse. "KITCHEN"
    // differs from "Kitchen" only in case, and "../x" would lead to the parent folder.
    Extra = [](TConfigTablesWriter &t) {
        t.Station(7, "KITCHEN", "10.0.0.21", 4, 3500, 0);
        t.Station(8, "../x", "10.0.0.22", 4, 3500, 0);
        t.Port(4, "COM1", 7, 0);
        t.Port(5, "COM1", 8, 0);
        t.Device(4, "Second Epson", 1, 4);
        t.Device(5, "Third Epson", 1, 5);
        t.Assignment(7, "Tickets 2", 1, 4, "EPSON.DLL");
        t.Assignment(8, "Tickets 3", 1, 5, "EPSON.DLL");
        t.SchemaRow(40, "", 1, 4, 7, 0, 16);
        t.SchemaRow(41, "", 1, 4, 8, 0, 16);
    };
    // Writes the tables again, now with the rows of Extra.
    SetUp();
    TDmConfigData &data = Load();
    TTillConfigWriter writer(data, Folder.path());
    writer.PushEnabled = false;
    // Refused names do not make the run fail. It returns true, writes the other stations' files
    // and reports the refusals through Problems.
    ASSERT_TRUE(writer.CreateConfiguration(0));
    // Both stations of a clashing pair go without a file, not just the second: on a file system
    // that ignores case, one would overwrite the other.
    EXPECT_FALSE(QFile::exists(Path("Kitchen.srv")));
    EXPECT_FALSE(QFile::exists(Path("KITCHEN.srv")));
    EXPECT_FALSE(QFile::exists(QDir(Folder.path()).filePath("../x.srv")));
    EXPECT_TRUE(QFile::exists(Path("Till 1.srv")));
    const QString problems = writer.Problems().join('\n');
    EXPECT_TRUE(problems.contains("Kitchen, KITCHEN")) << problems.toStdString();
    EXPECT_TRUE(problems.contains("\"../x\"")) << problems.toStdString();
}

// A peer that never reads. Its kernel either takes connections and buffers a little of what
// comes (a small receive buffer), or takes none: then the one place in its queue of pending
// connections is filled, so every further attempt is dropped and the client waits for its time-out.
class TSilentPeer {
public:
    enum TKind { TakesConnections, TakesNoConnection };
    explicit TSilentPeer(TKind kind)
    {
        const int small = 4096;
        // Set before listen, because accepted connections take their receive buffer size from the
        // listening socket.
        EXPECT_EQ(::setsockopt(FListener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
        sockaddr_in address {};
        // The port stays 0, so the kernel picks a free one. getsockname then writes the choice
        // into the same address, which the filler's connect below needs.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(FListener, reinterpret_cast<sockaddr *>(&address), length), 0);
        EXPECT_EQ(::listen(FListener, kind == TakesConnections ? 4 : 0), 0);
        EXPECT_EQ(::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        FPort = ntohs(address.sin_port);
        // The filler is never accepted, so it keeps the single place occupied until the destructor
        // closes it.
        if (kind == TakesNoConnection) {
            EXPECT_EQ(::connect(FFiller, reinterpret_cast<sockaddr *>(&address), length), 0);
        }
    }
    ~TSilentPeer()
    {
        ::close(FFiller);
        ::close(FListener);
    }
    quint16 Port() const { return FPort; }

private:
    int FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    int FFiller = ::socket(AF_INET, SOCK_STREAM, 0);
    quint16 FPort = 0;
};

// Reads whole connections: every byte a connection brought once the peer closed it.
struct TReceiver {
    QTcpServer Server;
    QList<QByteArray> Received;
    TReceiver()
    {
        EXPECT_TRUE(Server.listen(QHostAddress::LocalHost));
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *peer = Server.nextPendingConnection()) {
                // Shared by the two handlers below, so it lives as long as either of them is
                // connected.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(peer, &QTcpSocket::readyRead, [peer, buffer] { *buffer += peer->readAll(); });
                // What arrived together with the close is read here as well. The socket is only
                // scheduled for deletion, because it is still in the middle of emitting this
                // signal.
                QObject::connect(peer, &QTcpSocket::disconnected, [this, peer, buffer] {
                    *buffer += peer->readAll();
                    Received << *buffer;
                    peer->deleteLater();
                });
            }
        });
    }
};

// Looks a result up by station name, so tests do not depend on the order of the targets. The
// pointer refers to the push's own entry and is null if no target has that name.
const TConfigPushResult *ResultOf(const TConfigPush &push, const QString &station)
{
    for (int i = 0; i < push.Count(); ++i)
        if (push.Target(i).Station == station)
            return &push.Result(i);
    return nullptr;
}

TEST_F(TillConfigFiles, PushSendsLengthAndBytesToEveryStationAndNamesTheOnesItCouldNotReach)
{
    TReceiver receiver;
    // Listening and closing again yields a port number on which nobody listens now, so a
    // connection to it is refused at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusing = closed.serverPort();
    closed.close();

    TDmConfigData &data = Load();
    TStationEx &kitchen = *data.StationsList->Find(2);
    kitchen.IP = "127.0.0.1";
    kitchen.IPPort = refusing;
    TStationEx &till = *data.StationsList->Find(3);
    till.IP = "127.0.0.1";
    till.IPPort = receiver.Server.serverPort();
    TestSupport::LogCapture log;
    TTillConfigWriter writer(data, Folder.path());
    ASSERT_TRUE(writer.CreateConfiguration(0));
    ASSERT_EQ(writer.PushTargets().size(), 2u);

    TConfigPush push;
    push.Start(writer.PushTargets());
    // Waits for both sides: the receiver records its bytes only when it sees the connection
    // closed, which may come after the push has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !push.Running() && receiver.Received.size() == 1; }, 60000));
    ASSERT_EQ(ResultOf(push, "Kitchen")->State, TConfigPushState::Failed);
    EXPECT_FALSE(ResultOf(push, "Kitchen")->Reason.isEmpty());
    EXPECT_EQ(ResultOf(push, "Till 1")->State, TConfigPushState::Sent) << ResultOf(push, "Till 1")->Reason.toStdString();
    const QByteArray file = ReadAll(Path("Till 1.srv"));
    const QByteArray &received = receiver.Received[0];
    ASSERT_GE(received.size(), 4);
    // The message is a four-byte little-endian length followed by the file itself. The length
    // counts the file only: a file of 300 bytes arrives as 304 bytes that begin with 300.
    EXPECT_EQ(qFromLittleEndian<quint32>(received.constData()), quint32(file.size()));
    EXPECT_EQ(received.mid(4), file);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("station Kitchen (127.0.0.1:%1)").arg(refusing))) << log.Text().toStdString();
}

TEST(ConfigPush, AFileThePeerDoesNotTakeIsNotSent)
{
    // The connection is made by the peer's kernel, but nobody reads it: a file beyond its small
    // buffer is never acknowledged, although every byte left this program.
    TSilentPeer peer(TSilentPeer::TakesConnections);
    TConfigPush push;
    // Short, because this test has to run into the time-out. The 524288 bytes sent below are far
    // more than the peer's buffer, requested as 4096 bytes, can hold.
    push.SendTimeoutMs = 300;
    push.Start({{"Bar", "127.0.0.1", peer.Port(), QByteArray(512 * 1024, 'x')}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !push.Running(); }, 60000));
    EXPECT_EQ(push.Result(0).State, TConfigPushState::Failed);
    EXPECT_TRUE(push.Result(0).Reason.contains("did not take the file")) << push.Result(0).Reason.toStdString();
}

TEST_F(TillConfigFiles, TheWindowGoesOnWhileAStationNeverTakesTheConnection)
{
    TSilentPeer silent(TSilentPeer::TakesNoConnection);
    TReceiver receiver;
    TDmConfigData &data = Load();
    data.StationsList->Find(2)->IP = "127.0.0.1";
    data.StationsList->Find(2)->IPPort = silent.Port();
    data.StationsList->Find(3)->IP = "127.0.0.1";
    data.StationsList->Find(3)->IPPort = receiver.Server.serverPort();
    TPosUpdateDlg update(data, Folder.path());
    // Long enough for the 10 ms ticker to catch the waiting state many times, and the source of
    // the "3 s" in the expected text.
    update.PushConnectTimeoutMs = 3000;

    // A timer of the window's thread that sees the kitchen still waiting for its connection: the
    // window's events go on while the push waits.
    int ticksWhileWaiting = 0;
    QTimer ticker;
    ticker.setInterval(10);
    // Counts only while the push dialog is the active modal window and the kitchen is still
    // connecting. If the push blocked this thread, the timer could not fire in that state and the
    // count would stay 0.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        auto *dialog = dynamic_cast<TConfigPushDlg *>(QApplication::activeModalWidget());
        if (dialog && ResultOf(dialog->Push(), "Kitchen")->State == TConfigPushState::Connecting)
            ++ticksWhileWaiting;
    });
    ticker.start();
    QStringList rows;
    QString closeText;
    // Registered before RunUpdate, which does not return until the dialog is closed. The rows are
    // collected only after the push has ended, when each station has its final result.
    TestSupport::AnswerNextModal([&](QWidget *shown) {
        auto *dialog = dynamic_cast<TConfigPushDlg *>(shown);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->Push().Running(); }, 60000));
        for (int i = 0; i < dialog->ResultList()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = dialog->ResultList()->topLevelItem(i);
            rows << row->text(0) + " | " + row->text(2);
        }
        closeText = dialog->CloseButton()->text();
        dialog->reject();
    });
    // True although the kitchen was not reached: a station that cannot be reached is shown in the
    // result list and neither fails the update nor raises a message box.
    EXPECT_TRUE(update.RunUpdate());
    EXPECT_GT(ticksWhileWaiting, 0);
    EXPECT_EQ(rows, QStringList({"Kitchen | Not sent: no connection within 3 s", "Till 1 | Sent"}));
    EXPECT_EQ(closeText, "Close");
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

TEST_F(TillConfigFiles, ClosingThePushWindowCancelsTheStationsStillWaiting)
{
    TSilentPeer silent(TSilentPeer::TakesNoConnection);
    TDmConfigData &data = Load();
    data.StationsList->Find(2)->IP = "127.0.0.1";
    data.StationsList->Find(2)->IPPort = silent.Port();
    TTillConfigWriter writer(data, Folder.path());
    ASSERT_TRUE(writer.CreateConfiguration(0));
    std::vector<TConfigPushTarget> targets = writer.PushTargets();
    // Keeps only the kitchen, the first target. The till still has its address from the fixture,
    // which this test must not try to reach.
    targets.resize(1);
    // The connection may take ten minutes, while the waits below end after one. The window closing
    // in that time can therefore only come from the cancellation, not from the time-out.
    TConfigPushDlg dialog(targets, 600000);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Push().Result(0).State == TConfigPushState::Connecting; }, 60000));
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());   // until the station reports
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 60000));
    EXPECT_EQ(dialog.ResultList()->topLevelItem(0)->text(2), "Not sent: cancelled");
}

TEST_F(TillConfigFiles, AFileAboveOneMebibyteIsNamedAndNotSent)
{
    TDmConfigData &data = Load();
    // The parameters belong to the keyboard port of till 1 and end up in Till 1.srv, which 1100000
    // characters push beyond the limit of 1048576 bytes.
    data.PortsList->Find(3)->Params = QString(1100000, QLatin1Char('x'));
    TestSupport::LogCapture log;
    TTillConfigWriter writer(data, Folder.path());
    ASSERT_TRUE(writer.CreateConfiguration(0));
    const QString problems = writer.Problems().join('\n');
    EXPECT_TRUE(problems.contains("station Till 1")) << problems.toStdString();
    EXPECT_TRUE(problems.contains("more than 1048576")) << problems.toStdString();
    // One oversized file does not hold back the others: the kitchen remains a target, with exactly
    // the bytes that are on disk.
    ASSERT_EQ(writer.PushTargets().size(), 1u);
    EXPECT_EQ(writer.PushTargets()[0].Station, "Kitchen");
    EXPECT_EQ(writer.PushTargets()[0].Bytes, ReadAll(Path("Kitchen.srv")));
}

TEST_F(TillConfigFiles, WithThePushOffNothingIsSent)
{
    TDmConfigData &data = Load();
    TTillConfigWriter writer(data, Folder.path());
    writer.PushEnabled = false;
    ASSERT_TRUE(writer.CreateConfiguration(0));
    EXPECT_TRUE(QFile::exists(Path("Kitchen.srv")));
    EXPECT_TRUE(QFile::exists(Path("POS2.pos")));
    EXPECT_TRUE(writer.PushTargets().empty());
}

// The till files of the folder by name.
QMap<QString, QByteArray> TillFiles(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList({"*.srv", "*.pos"}, QDir::Files))
        files[name] = ReadAll(QDir(folder).filePath(name));
    return files;
}

// A run ended before any one of its changes of the folder (a file staged, the list of what to put
// in place stored, a file put in place or deleted) leaves, once the next run or start finishes
// it, every till on the files of the run before or every till on those of the new one.
TEST_F(TillConfigFiles, AKilledRunLeavesEveryTillOnOneRun)
{
    // Throws instead of using an assertion, because an assertion would leave only this lambda and
    // the caller would go on as if the run had succeeded.
    const auto run = [](const QString &folder, int schemaId) {
        TDmConfigData data(folder);
        TTillConfigWriter writer(data, folder);
        writer.PushEnabled = false;
        if (!writer.CreateConfiguration(schemaId) || !writer.Problems().isEmpty())
            throw std::runtime_error("the run failed: " + writer.Problems().join('\n').toStdString());
    };
    QTemporaryDir work;
    // Both directions are needed: going from schema 1 to 2 deletes POS1.pos, and going back
    // creates it, so a stop can fall before a deletion as well as before a new file.
    for (const auto &[from, to] : {std::pair{1, 2}, std::pair{2, 1}}) {
        const QString fixture = QDir(work.path()).filePath(QStringLiteral("after-%1").arg(from));
        KillHarness::CopyFolder(Folder.path(), fixture);
        run(fixture, from);
        const QMap<QString, QByteArray> before = TillFiles(fixture);
        const int target = to;   // clang 14 captures no structured binding
        const auto runs = KillHarness::AtEveryWrite(fixture, QDir(work.path()).filePath(QStringLiteral("to-%1").arg(to)),
                                                    [&](const QString &folder) { run(folder, target); });
        ASSERT_GE(runs.size(), 2u);
        // The last entry is the run that was not killed, marked by 0. Its folder supplies the
        // files of the new state.
        ASSERT_EQ(runs.back().KilledBefore, 0);
        const QMap<QString, QByteArray> after = TillFiles(runs.back().Folder);
        // If the two states were equal, the comparison below would accept a mixture as well.
        ASSERT_NE(before, after);
        int old = 0, made = 0;
        for (const KillHarness::TRun &killed : runs) {
            FinishConfigGeneration(killed.Folder);
            const QMap<QString, QByteArray> files = TillFiles(killed.Folder);
            EXPECT_TRUE(files == before || files == after)
                << from << " to " << to << ", killed before write " << killed.KilledBefore << ": " << files.keys().join(", ").toStdString();
            old += files == before;
            made += files == after;
            EXPECT_FALSE(QDir(QDir(killed.Folder).filePath(".tillconfig-new")).exists()) << killed.KilledBefore;
        }
        // Guards against a test that passes without testing: some stops must fall back to the old
        // files, and some must go forward to the new ones. The unkilled run counts among the
        // latter, so more than 2 means that at least two killed runs were completed.
        EXPECT_GT(old, 0) << from << " to " << to;
        EXPECT_GT(made, 2) << from << " to " << to << ": no kill fell while the files were put in place";
    }
}

TEST_F(TillConfigFiles, AStoppedRunIsFinishedOnlyOnceAllItsFilesWereWritten)
{
    struct Case {
        const char *name;
        QByteArray manifest;   // empty: none stored
        QStringList staged;
        QStringList inPlace;   // listed files already put in place before the stop
        QStringList expected;   // files of the folder afterwards, with their first line
    };
    // The list decides. Without it, staged files are dropped and the old ones stay. With it, the
    // rest is carried out, and a listed file that is no longer staged counts as already in place,
    // as POS1.pos in the second case. POS7.pos goes only where a remove line names it. Names that
    // lead out of the folder change nothing in it.
    const Case cases[] = {
        {"written, not listed", {}, {"POS1.pos", "POS2.pos"}, {}, {"POS1.pos=old", "POS2.pos=old", "POS7.pos=old"}},
        {"listed, one already in place", "put POS1.pos\nput POS2.pos\nremove POS7.pos\n", {"POS2.pos"},
         {"POS1.pos"}, {"POS1.pos=new", "POS2.pos=new"}},
        {"listed, none in place", "put POS1.pos\nput POS2.pos\n", {"POS1.pos", "POS2.pos"},
         {}, {"POS1.pos=new", "POS2.pos=new", "POS7.pos=old"}},
        {"a name outside the folder", "put ../POS1.pos\nremove ../POS2.pos\n", {}, {},
         {"POS1.pos=old", "POS2.pos=old", "POS7.pos=old"}},
    };
    for (const Case &c : cases) {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        const QDir staging(dir.filePath(".tillconfig-new"));
        ASSERT_TRUE(dir.mkpath(staging.path()));
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // Each file holds just "old" or "new", so the result shows for every name which run it
        // came from.
        for (const char *name : {"POS1.pos", "POS2.pos", "POS7.pos"})
            write(dir.filePath(name), c.inPlace.contains(name) ? "new" : "old");
        for (const QString &name : c.staged)
            write(staging.filePath(name), "new");
        if (!c.manifest.isEmpty())
            write(staging.filePath("put-in-place"), c.manifest);
        FinishConfigGeneration(folder.path());
        QStringList found;
        for (const QString &name : dir.entryList(QDir::Files))
            found << name + "=" + QString::fromLatin1(ReadAll(dir.filePath(name)));
        EXPECT_EQ(found, c.expected) << c.name;
        // The staging folder has to be gone in each case, whether its files were used or dropped,
        // so that the next start finds nothing left to finish.
        EXPECT_FALSE(staging.exists()) << c.name;
    }
}

TEST_F(TillConfigFiles, TheDialogMarksOneSchemaAndSaysWhenNoneIsActive)
{
    TDmConfigData &data = Load();
    TPosUpdateDlg dialog(data, Folder.path());
    QTreeWidget &tree = *dialog.Frame().SchemaTreeList();
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->checkState(0), Qt::Checked);
    tree.setCurrentItem(tree.topLevelItem(1));
    // Called directly in place of a mouse click. It moves the check mark to the current item and
    // takes it from the other one, so a single schema stays marked.
    dialog.Frame().SchemaTreeListClick();
    EXPECT_EQ(tree.topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(tree.topLevelItem(1)->checkState(0), Qt::Checked);
    {
        // A till holds the terrace's row: neither schema changes and no file is written.
        TestSupport::TTillRecordLock till(Path("SCHEMA.DBF"), 2);
        ASSERT_TRUE(till.Held);
        EXPECT_FALSE(dialog.RunUpdate());
    }
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not save the active routing schema. Reason: ")) << Boxes[0].toStdString();
    // The flags in memory must still match the file. Clearing schema 1 although schema 2 could not
    // be marked would leave no schema active.
    EXPECT_TRUE(data.SchemasList->Find(1)->Selected);
    EXPECT_FALSE(data.SchemasList->Find(2)->Selected);
    // The choice is saved before files are written, so a failed save leaves the folder without new
    // till files.
    EXPECT_FALSE(QFile::exists(Path("POS2.pos")));
    Boxes.clear();
    EXPECT_TRUE(dialog.Frame().SaveData());
    EXPECT_FALSE(data.SchemasList->Find(1)->Selected);
    EXPECT_TRUE(data.SchemasList->Find(2)->Selected);
    // Reads the flag from disk through a table of its own, because the data object would only show
    // what it holds in memory.
    TTable schemas;
    schemas.SetDatabaseName(Folder.path());
    schemas.SetTableName("SCHEMA.DBF");
    schemas.Open();
    ASSERT_TRUE(schemas.Locate("ID", {2}));
    EXPECT_TRUE(schemas.FieldByName("SELECTED").AsBoolean());

    // With no box checked, the update stops before it writes files. The one message comes from
    // this call, since the list was cleared earlier and the successful save added nothing.
    tree.topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(dialog.RunUpdate());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("No routing schema is active"));
    EXPECT_FALSE(QFile::exists(Path("POS2.pos")));
}

} // namespace TillConfigFilesTests
