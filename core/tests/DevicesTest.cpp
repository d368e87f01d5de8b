#include "core/AppForm.h"
#include "core/BarCodeReader.h"
#include "core/DravikData.h"
#include "core/PhotoCamera.h"
#include "core/Services.h"
#include "foundation/QImg.h"
#include "platform/db/Table.h"
#include "platform/os/Messenger.h"
#include "platform/os/PluginLibrary.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace DevicesTests {

// A plug-in folder holding copies of the test device libraries, and a data module that names it.
class DevicesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data.PluginPath = Dir.path() + "/";
        SetDravikData(&Data);
    }
    void TearDown() override
    {
        FreeBarCodeReader();
        FreePhotoCamera();
        SetDravikData(nullptr);
    }
    QString Install(const char *built, const QString &name, QFile::Permissions extra = {})
    {
        const QString path = Dir.filePath(name);
        EXPECT_TRUE(QFile::copy(QString::fromLocal8Bit(built), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                        | QFile::ReadOther | QFile::ExeOther | extra);
        return path;
    }
    // The test's own handle on an installed library, to act as the device.
    template <typename F>
    F Control(QLibrary &library, const char *name)
    {
        auto function = reinterpret_cast<F>(library.resolve(name));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    QTemporaryDir Dir;
    TDravikData Data;
};

TEST_F(DevicesFixture, ADriverDeliversCodesToTheCurrentReceiverOnTheMainThread)
{
    QLibrary device(Install(TEST_SCANNER_DRIVER, "TestScanner.so"));
    ASSERT_TRUE(BarCodeReader()->OpenModule("testscanner.so", "#002", "#013#010"));   // found without regard to case
    ASSERT_TRUE(device.load());
    EXPECT_STREQ(Control<const char *(*)()>(device, "TestScannerStart")(), "\x02");
    EXPECT_STREQ(Control<const char *(*)()>(device, "TestScannerEnd")(), "\r\n");
    const auto opens = Control<int (*)()>(device, "TestScannerOpens");
    const auto read = Control<void (*)(const char *)>(device, "TestScannerRead");
    EXPECT_EQ(opens(), 0);   // the driver starts with the first receiver
    int finals = 0;   // counted by the driver, which the program unloads
    Control<void (*)(int *)>(device, "TestScannerCountFinalsIn")(&finals);

    QStringList page, dialog;
    bool onMainThread = true;
    ASSERT_TRUE(BarCodeReader()->OpenScanner([&page](const QString &code, int quantity) { page << QStringLiteral("%1 x%2").arg(code).arg(quantity); }));
    ASSERT_TRUE(BarCodeReader()->OpenScanner([&](const QString &code, int quantity) {
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        dialog << QStringLiteral("%1 x%2").arg(code).arg(quantity);
    }));
    EXPECT_EQ(opens(), 1);
    read("4001");
    Control<void (*)(const char *)>(device, "TestScannerReadFromThread")("4002");
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.size() == 2; }, 5000));
    Control<void (*)(int, const char *)>(device, "TestScannerSendCode")(3, "4003");
    EXPECT_EQ(dialog, QStringList({"4001 x1", "4002 x1", "4003 x3"}));
    EXPECT_TRUE(onMainThread);

    // Closing gives the scans back; with nobody left the driver keeps running and a new receiver
    // starts it again.
    BarCodeReader()->CloseScanner();
    read("4004");
    BarCodeReader()->CloseScanner();
    read("4005");
    EXPECT_EQ(page, QStringList{"4004 x1"});
    ASSERT_TRUE(BarCodeReader()->OpenScanner([](const QString &, int) {}));
    EXPECT_EQ(opens(), 2);

    // Collected data reaches the collector during the call, from any thread.
    const auto collect = Control<int (*)(void *)>(device, "TestScannerCollect");
    int collected = 0, value = 7;
    EXPECT_EQ(collect(&value), 1);   // nobody collects: ignored
    BarCodeReader()->OpenCollector([&collected](void *data) { collected = *static_cast<int *>(data); });
    EXPECT_EQ(collect(&value), 1);
    EXPECT_EQ(collected, 7);
    BarCodeReader()->CloseCollector();

    FreeBarCodeReader();
    EXPECT_EQ(finals, 1);
}

TEST_F(DevicesFixture, WithoutAUsableDriverTheKeyboardWedgeStays)
{
    Install(TEST_SCANNER_REFUSING, "refusing.so");
    Install(TEST_SCANNER_DRIVER, "open.so", QFile::WriteOther);
    ASSERT_TRUE(QDir(Dir.path()).mkdir("sub"));
    QFile::copy(QString::fromLocal8Bit(TEST_SCANNER_DRIVER), Dir.filePath("sub/deep.so"));
    TestSupport::LogCapture log;
    const struct { const char *Name, *Reason; } refused[] = {
        {"refusing.so", "not ready"},
        {"open.so", "may be changed by any user"},
        {"sub/deep.so", "is not the name of a file"},
        {"../open.so", "is not the name of a file"},
        {"missing.so", "Can not find"},
    };
    for (const auto &r : refused) {
        EXPECT_FALSE(BarCodeReader()->OpenModule(r.Name, "#002", "#013")) << r.Name;
        EXPECT_FALSE(BarCodeReader()->HasDriver()) << r.Name;
        EXPECT_TRUE(log.Text().contains(r.Reason)) << r.Name << ": " << log.Text().toStdString();
    }

    BarCodeReader()->SetSentinels("#002", "#013");
    QStringList codes;
    ASSERT_TRUE(BarCodeReader()->OpenScanner([&codes](const QString &code, int) { codes << code; }));
    QLineEdit edit;
    TestSupport::TypeText(&edit, QString(QChar(2)) + "4001234" + QChar('\r') + "x");
    EXPECT_EQ(codes, QStringList{"4001234"});
    EXPECT_EQ(edit.text(), "x");
}

TEST_F(DevicesFixture, TheMainWindowStartsTheSettingsDriverOrElseWatchesTheKeyboard)
{
    QLibrary device(Install(TEST_SCANNER_DRIVER, "testscanner.so"));
    Install(TEST_SCANNER_REFUSING, "refusing.so");
    Data.ScanPrefix = "#002";
    Data.ScanSufix = "#013";
    Data.Scanner = "refusing.so";
    {
        TAppForm form;
        QStringList codes;
        ASSERT_TRUE(BarCodeReader()->OpenScanner([&codes](const QString &code, int) { codes << code; }));
        QLineEdit edit;
        TestSupport::TypeText(&edit, QString(QChar(2)) + "123" + QChar('\r'));
        EXPECT_EQ(codes, QStringList{"123"});
        BarCodeReader()->CloseScanner();
    }
    Data.Scanner = " testscanner.so ";
    TAppForm form;
    ASSERT_TRUE(device.load());
    EXPECT_EQ(Control<int (*)()>(device, "TestScannerOpens")(), 1);   // started for the window
    EXPECT_STREQ(Control<const char *(*)()>(device, "TestScannerStart")(), "\x02");
}

TEST_F(DevicesFixture, TheCameraTakesPhotosAndRefusesDamagedOnes)
{
    QLibrary device(Install(TEST_CAMERA, "PhotoCoder.so"));
    ASSERT_TRUE(device.load());
    const auto setPhoto = Control<void (*)(const unsigned char *, int)>(device, "TestCameraSetPhoto");
    int closes = 0;   // counted by the library, which the program unloads
    Control<void (*)(int *)>(device, "TestCameraCountClosesIn")(&closes);

    TQImage source;
    source.Assign(QImage(40, 30, QImage::Format_RGB888));
    source.Compress();
    QByteArray photo = source.Data();
    photo[0] = '\0';   // the camera's data need not begin with the marker byte

    TPhotoCamera *camera = PhotoCamera();
    EXPECT_TRUE(camera->VideoPresent);
    QImage picture(5, 5, QImage::Format_RGB888);
    setPhoto(nullptr, 0);
    EXPECT_FALSE(camera->GetImage(picture));
    EXPECT_EQ(picture.size(), QSize(5, 5));
    const QByteArray cut = photo.left(photo.size() / 2);
    setPhoto(reinterpret_cast<const unsigned char *>(cut.constData()), int(cut.size()));
    EXPECT_FALSE(camera->GetImage(picture));
    EXPECT_FALSE(camera->PhotoIsHere);
    EXPECT_EQ(picture.size(), QSize(5, 5));

    setPhoto(reinterpret_cast<const unsigned char *>(photo.constData()), int(photo.size()));
    EXPECT_TRUE(camera->GetImage(picture));
    EXPECT_TRUE(camera->PhotoIsHere);
    EXPECT_EQ(picture.size(), QSize(40, 30));
    EXPECT_EQ(photo[0], '\0');   // the library's buffer stays as it was

    FreePhotoCamera();
    EXPECT_EQ(closes, 1);
}

TEST(PhotoCamera, WithoutTheLibraryThereIsNoVideo)
{
    QTemporaryDir empty;
    TPhotoCamera camera(empty.path());
    EXPECT_FALSE(camera.VideoPresent);
    QImage picture;
    EXPECT_FALSE(camera.GetImage(picture));
}

// ---- the tills' messenger of the data module ----

// An installation whose station is 127.0.0.2 (127.0.0.3 was deleted); the box listens on a port
// nothing else uses.
class StationMessengerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.filePath("user"));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, Dir.filePath("system"));
        ASSERT_TRUE(QDir().mkpath(Dir.filePath("DATA")));
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        Port = probe.localPort();
        probe.close();
        QFile ini(Dir.filePath("Sales.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[SALES]\r\nTallricID=1\r\n[PATH]\r\nSalesDir=DATA\r\n[Mailslots]\r\nPEVRANE.BOX=%1\r\n").arg(Port).toLatin1());
        ini.close();
        MakeTable("ACC_NR.DBF", {{"N_NR", ftInteger, 0}, {"C_TEXT", ftString, 32}}, {});
        MakeTable("STATIONS.DBF", {{"ID", ftInteger, 0}, {"NAME", ftString, 20}, {"DELETED", ftBoolean, 0}, {"ADDRESS", ftString, 40}},
                  {{"127.0.0.2", false}, {"127.0.0.3", true}});
    }
    struct TFieldSpec { const char *Name; TFieldType Type; int Size; };
    void MakeTable(const QString &name, std::initializer_list<TFieldSpec> fields, std::initializer_list<std::pair<const char *, bool>> stations)
    {
        TTable table;
        table.SetDatabaseName(Dir.filePath("DATA"));
        table.SetTableName(name);
        for (const TFieldSpec &field : fields)
            table.FieldDefs().Add(field.Name, field.Type, field.Size);
        table.CreateTable();
        table.Open();
        int id = 0;
        for (const auto &[address, deleted] : stations) {
            table.Append();
            table.FieldByName("ID").SetAsInteger(++id);
            table.FieldByName("ADDRESS").SetAsString(address);
            table.FieldByName("DELETED").SetAsBoolean(deleted);
            table.Post();
        }
    }
    void Send(const char *from, const QString &line)
    {
        const QByteArray message = QStringLiteral("LINE_MSG\r\n10:00:00\r\nPOS1\r\n%1\r\nEND_MESSAGE\r\n").arg(line).toLatin1();
        QUdpSocket socket;
        ASSERT_TRUE(socket.bind(QHostAddress(QString::fromLatin1(from)), 0));
        ASSERT_EQ(socket.writeDatagram(message, QHostAddress::LocalHost, Port), message.size());
    }

    QTemporaryDir Dir;
    quint16 Port = 0;
};

TEST_F(StationMessengerFixture, DayCloseFromAStationEndsTheProgram)
{
    TDravikData data;
    data.DravikDataCreate(QStringList{"tallric", "-ID=1", "-PATH=" + Dir.path()});
    ASSERT_FALSE(data.StartupError);
    ASSERT_NE(data.Messenger(), nullptr);
    ASSERT_TRUE(data.Messenger()->Active());
    QStringList closedBy;
    TSubscription dayClose = Services().DayClose.Subscribe([&closedBy](const QString &origin) { closedBy << origin; });

    // A deleted station and an address of no station are not heard; a station is.
    Send("127.0.0.3", "DAY_CLOSE");
    Send("127.0.0.4", "DAY_CLOSE");
    Send("127.0.0.2", "TOTALS DAY_CLOSE");
    Send("127.0.0.2", "DAY_CLOSE 14.12.2026");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !closedBy.isEmpty(); }, 5000));
    EXPECT_EQ(closedBy, QStringList{"POS1"});
    EXPECT_EQ(data.Messenger()->MessageText, "DAY_CLOSE 14.12.2026");
}

} // namespace DevicesTests
