#include "foundation/QIni.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A hand-edited settings file as the tills keep it: CR LF, comments of both kinds, blank lines,
// lines before the first section, keys nobody here reads, Windows-1252 text (e acute, the euro
// sign and the undefined byte 0x81), blanks after "=" and a malformed header with a value under it.
const QByteArray SalesFixture =
    "; Sales.ini of the shop\r\n"
    "written by the installer\r\n"
    "\r\n"
    "[SALES]\r\n"
    "Company=Caf\xe9 \x80 Corner\r\n"
    "// the tills read this one\r\n"
    "PevraneUnknownKey=  keep the blanks\r\n"
    "Odd\x81" "Byte=1\r\n"
    "\r\n"
    "[POS1]\r\n"
    "PosName=Shop till\r\n"
    "[broken\r\n"
    "Hidden=1\r\n"
    "\r\n"
    "[PATH]\r\n"
    "SalesDir=DATA\r\n";

} // namespace

class QIniFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        FileName = Dir.filePath("Sales.ini");
    }
    QTemporaryDir Dir;
    QString FileName;
};

TEST_F(QIniFixture, RewriteGivesBackEveryByte)
{
    WriteBytes(FileName, SalesFixture);
    {
        TQIniFile ini(FileName);
        EXPECT_EQ(ini.ReadString("SALES", "Company", ""), QString::fromUtf8("Caf\u00e9 \u20ac Corner"));
        EXPECT_EQ(ini.ReadString("sales", "PEVRANEUNKNOWNKEY", ""), "  keep the blanks");
        EXPECT_FALSE(ini.Modified());
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadBytes(FileName), SalesFixture);
}

TEST_F(QIniFixture, ChangedAndAddedLinesAreTheOnlyDifference)
{
    WriteBytes(FileName, SalesFixture);
    {
        TQIniFile ini(FileName);
        ini.WriteString("SALES", "Company", "Corner Shop");
        EXPECT_EQ(ini.ReadString("SALES", "Warehouse", "1"), "1");   // missing: written back
        EXPECT_EQ(ini.ReadString("POS1", "KbdNumber", "2"), "2");
        EXPECT_EQ(ini.ReadString("Keyboard style", "BkColor", "$E5E5E5"), "$E5E5E5");
        EXPECT_EQ(ini.ReadString("broken", "Hidden", "0"), "0");      // under a malformed header
        EXPECT_TRUE(ini.Modified());
    }   // destruction saves
    QByteArray expected = SalesFixture;
    expected.replace("Company=Caf\xe9 \x80 Corner\r\n", "Company=Corner Shop\r\n");
    expected.replace("Odd\x81" "Byte=1\r\n", "Odd\x81" "Byte=1\r\nWarehouse=1\r\n");
    expected.replace("PosName=Shop till\r\n", "PosName=Shop till\r\nKbdNumber=2\r\n");
    expected += "[Keyboard style]\r\nBkColor=$E5E5E5\r\n[broken]\r\nHidden=0\r\n";
    EXPECT_EQ(ReadBytes(FileName), expected);
}

TEST_F(QIniFixture, LineEndsOfTheFileAreKept)
{
    // LF-only file whose last line has no line end: new lines take LF, the old last line gets one.
    WriteBytes(FileName, "[A]\nx=1\n\n[B]\ny=2");
    {
        TQIniFile ini(FileName);
        ini.ReadString("B", "z", "3");
        ini.ReadString("A", "w", "4");
    }
    EXPECT_EQ(ReadBytes(FileName), QByteArray("[A]\nx=1\nw=4\n\n[B]\ny=2\nz=3\n"));

    // Trailing blank lines are not written back; blank lines between sections are.
    WriteBytes(FileName, "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n\r\n");
    {
        TQIniFile ini(FileName);
        ini.WriteString("B", "y", "5");
        EXPECT_EQ(ini.GetStrings(), QStringList({"[A]", "x=1", "", "[B]", "y=5"}));
    }
    EXPECT_EQ(ReadBytes(FileName), QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=5\r\n"));
}

TEST_F(QIniFixture, NewFileIsWrittenWithWindowsLineEnds)
{
    {
        TQIniFile ini(FileName);
        EXPECT_EQ(ini.ReadInteger("SALES", "LocCoin", 1), 1);
    }
    EXPECT_EQ(ReadBytes(FileName), QByteArray("[SALES]\r\nLocCoin=1\r\n"));
}

TEST(QIni, ParsingAndWritingBack)
{
    TQIniFile ini("");
    ini.SetStrings({"[ Sales ]", "Key = value", "[]", "[  ]", "=x", "[S2]", "=y", "Empty=", ";c=1", "  [S3]  "});
    EXPECT_EQ(ini.ReadSections(), QStringList({"Sales", "S2", "S3"}));
    EXPECT_EQ(ini.ReadString("Sales", "Key", "-"), " value");
    EXPECT_EQ(ini.ReadSection("S2"), QStringList({"Empty"}));
    EXPECT_EQ(ini.ReadString("S2", "Empty", "default"), "");
    EXPECT_EQ(ini.GetStrings(),
              QStringList({"[Sales]", "Key= value", "[]", "[  ]", "=x", "[S2]", "=y", "Empty=", ";c=1", "[S3]"}));
    EXPECT_THROW(ini.Lines().Sections().Section(0)->SetLine("[ ]"), EQIniException);
}

TEST(QIni, Numbers)
{
    TQIniFile ini("");
    ini.SetStrings({"[N]", "hex=0x1F", "dollar=$1f", "blank= 12", "neg=-5", "word=abc", "short=0x",
                    "big=4294967296", "float=2.5", "comma=2,5"});
    struct Case { const char *name; int expected; };
    const Case cases[] = {{"hex", 31}, {"dollar", 31}, {"blank", 12}, {"neg", -5},
                          {"word", 7}, {"short", 7}, {"big", 7}, {"missing", 7}};
    for (const auto &c : cases)
        EXPECT_EQ(ini.ReadInteger("N", c.name, 7), c.expected) << c.name;
    EXPECT_EQ(ini.ReadString("N", "missing", "x"), "7");   // the default went in as text
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "float", 1.0), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "comma", 1.0), 1.0);
    EXPECT_TRUE(ini.ReadBool("N", "neg", false));
    EXPECT_FALSE(ini.ReadBool("N", "nobool", false));
    EXPECT_EQ(ini.ReadString("N", "nobool", "x"), "0");
}

TEST(QIni, PlacementOfNewLines)
{
    TQIniFile ini("");
    ini.SetStrings({"[A]", "; about A", "[B]", "b1=1", "; after b1", "[C]", "; about C"});
    ini.ReadString("A", "a1", "x");     // no values yet: right after the header
    ini.ReadString("B", "b2", "y");     // after the last value, before the comment that follows it
    ini.ReadString("C", "c1", "z");     // after its header, which the lines above have moved
    ini.ReadString("A", "a2", "v");
    ini.ReadString("D", "d1", "w");     // a new section at the end
    EXPECT_EQ(ini.GetStrings(), QStringList({"[A]", "a1=x", "a2=v", "; about A", "[B]", "b1=1", "b2=y",
                                             "; after b1", "[C]", "c1=z", "; about C", "[D]", "d1=w"}));
}

TEST(QIni, NamesIgnoreCaseAndTheLaterDuplicateWins)
{
    TQIniFile ini("");
    ini.SetStrings({"[Dup]", "k=1", "k=2", "[dup]", "k=3"});
    EXPECT_EQ(ini.ReadString("DUP", "K", ""), "3");
    ini.WriteString("Dup", "k", "4");
    EXPECT_EQ(ini.GetStrings(), QStringList({"[Dup]", "k=1", "k=2", "[dup]", "k=4"}));
    ini.EraseSection("dup");
    EXPECT_EQ(ini.ReadString("Dup", "k", ""), "2");
    ini.DeleteKey("Dup", "K");
    EXPECT_EQ(ini.ReadString("Dup", "k", ""), "1");
    EXPECT_TRUE(ini.ValueExists("dup", "K"));
    EXPECT_FALSE(ini.ValueExists("dup", "missing"));
}

TEST(QIni, EraseSectionKeepsTheLinesAfterItsLastValue)
{
    TQIniFile ini("");
    ini.SetStrings({"[A]", "a=1", "; inside A", "b=2", "; before B", "", "[B]", "x=1"});
    ini.EraseSection("A");
    EXPECT_EQ(ini.GetStrings(), QStringList({"; before B", "", "[B]", "x=1"}));
    EXPECT_FALSE(ini.SectionExists("A"));
    ini.EraseSection("missing");
    ini.ReadString("B", "y", "2");
    EXPECT_EQ(ini.GetStrings(), QStringList({"; before B", "", "[B]", "x=1", "y=2"}));
}

TEST(QIni, DoNotWriteDefaults)
{
    TQIniFile ini("", true);
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("S", "n", 4), 4);
    EXPECT_TRUE(ini.GetStrings().isEmpty());
}

TEST_F(QIniFixture, TextTheCodePageCannotHoldIsRefused)
{
    WriteBytes(FileName, "[S]\r\nName=old\r\n");
    {
        TQIniFile ini(FileName);
        EXPECT_THROW(ini.WriteString("S", "Name", QString::fromUtf8("\u0416")), EQIniException);
        EXPECT_EQ(ini.ReadString("S", "Name", ""), "old");
        EXPECT_FALSE(ini.Modified());
    }
    EXPECT_EQ(ReadBytes(FileName), QByteArray("[S]\r\nName=old\r\n"));
}

TEST_F(QIniFixture, SaveReplacesTheFileWhole)
{
    WriteBytes(FileName, "[S]\r\nk=old\r\n");
    QFile reader(FileName);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));   // a till that has the file open
    {
        TQIniFile ini(FileName);
        ini.WriteString("S", "k", "new");
        ini.UpdateFile();
        EXPECT_FALSE(ini.Modified());
    }
    EXPECT_EQ(reader.readAll(), QByteArray("[S]\r\nk=old\r\n"));   // its view is never half written
    EXPECT_EQ(ReadBytes(FileName), QByteArray("[S]\r\nk=new\r\n"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList({"Sales.ini"}));
}

// A save cut off before its rename leaves its copy beside the file; the next save removes such
// copies once they are old, and leaves a fresh one (another copy saving now) and other files alone.
TEST_F(QIniFixture, CopiesLeftByUnfinishedSavesGoAtTheNextSave)
{
    WriteBytes(FileName, "[S]\r\nk=1\r\n");
    const QStringList stale = {"Sales.ini.saving-Ab3dE9", "Sales.ini.saving-zzzzzz"};
    const QStringList kept = {"Sales.ini.saving-Fresh1", "Sales.ini.saving-toolong", "Sales.ini.backup", "Sales.ini.AbCdEf"};
    for (const QString &name : stale + kept) {
        WriteBytes(Dir.filePath(name), "[S]\r\nk=");
        if (!name.endsWith("Fresh1")) {
            QFile file(Dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
        }
    }
    TestSupport::LogCapture log;
    {
        TQIniFile ini(FileName);
        ini.WriteString("S", "k", "2");
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadBytes(FileName), QByteArray("[S]\r\nk=2\r\n"));
    QStringList expected = kept + QStringList{"Sales.ini"};
    expected.sort();
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_EQ(log.Text().count("did not finish"), 2) << qPrintable(log.Text());
}

// Within a save run the folder is looked at once for such copies: each file saved loses its own
// stale copies, a file not saved keeps them.
TEST_F(QIniFixture, SaveRunRemovesTheStaleCopiesOfEachFileItSaves)
{
    const QStringList stale = {"A.ini.saving-Ab3dE9", "B.ini.saving-zzzzzz", "B.ini.saving-yyyyyy"};
    const QStringList kept = {"C.ini.saving-Ab3dE9", "A.ini.saving-Fresh1"};
    for (const QString &name : stale + kept) {
        WriteBytes(Dir.filePath(name), "[S]\r\nk=");
        QFile file(Dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (!name.endsWith("Fresh1")) {
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
        }
    }
    TestSupport::LogCapture log;
    {
        const TQIniSaveRun run;
        for (const char *name : {"A.ini", "B.ini"}) {
            TQIniFile ini(Dir.filePath(name));
            ini.WriteString("S", "k", "2");
            ini.UpdateFile();
        }
        // The files the run made are found in another letter case, as without a run.
        TQIniFile again(Dir.filePath("b.INI"));
        EXPECT_EQ(again.FileName(), Dir.filePath("B.ini"));
        EXPECT_EQ(again.ReadString("S", "k", ""), "2");
    }
    QStringList expected = kept + QStringList{"A.ini", "B.ini"};
    expected.sort();
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_EQ(log.Text().count("did not finish"), 3) << qPrintable(log.Text());
}

// A settings file reached through links is saved where the links lead; the links stay.
TEST_F(QIniFixture, SaveThroughLinksReplacesTheFileTheyLeadTo)
{
    const QString real = Dir.filePath("real.ini");
    const QString middle = Dir.filePath("middle.ini");
    WriteBytes(real, "[S]\r\nk=1\r\n");
    ASSERT_TRUE(QFile::link(real, middle));
    ASSERT_TRUE(QFile::link(middle, FileName));
    {
        TQIniFile ini(FileName);
        ini.WriteString("S", "k", "2");
        ini.UpdateFile();
    }
    EXPECT_TRUE(QFileInfo(FileName).isSymLink());
    EXPECT_TRUE(QFileInfo(middle).isSymLink());
    EXPECT_EQ(ReadBytes(real), QByteArray("[S]\r\nk=2\r\n"));
}

TEST_F(QIniFixture, FailedSaveIsLoggedAndReported)
{
    const QString folder = Dir.filePath("gone");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fileName = folder + "/Sales.ini";
    WriteBytes(fileName, "[S]\r\nk=1\r\n");
    TestSupport::LogCapture log;
    {
        TQIniFile ini(fileName);
        ini.WriteString("S", "k", "2");
        ASSERT_TRUE(QDir(folder).removeRecursively());
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "a failed save passed";
        } catch (const EQIniException &error) {
            EXPECT_TRUE(error.Message().startsWith("Can not save " + fileName + ". Reason: ")) << qPrintable(error.Message());
        }
        EXPECT_TRUE(ini.Modified());
        EXPECT_EQ(log.Lines().size(), 1);
    }   // the destructor's own try fails too: logged, not thrown
    EXPECT_EQ(log.Lines().size(), 2);
    EXPECT_TRUE(log.Text().contains("Can not save"));
}

TEST_F(QIniFixture, FileNameIsFoundRegardlessOfCaseAndUnreadableFilesAreNotReplaced)
{
    WriteBytes(Dir.filePath("SALES.INI"), "[S]\r\nk=1\r\n");
    {
        TQIniFile ini(Dir.filePath("Sales.ini"));
        EXPECT_EQ(ini.FileName(), Dir.filePath("SALES.INI"));
        EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    }
    ASSERT_TRUE(QDir(Dir.path()).mkdir("Folder.ini"));
    EXPECT_THROW(TQIniFile(Dir.filePath("Folder.ini")), EQIniException);
}

namespace QIniOwnerTests {

constexpr uid_t Nobody = 65534;

struct TOwner {
    uid_t Uid;
    gid_t Gid;
    mode_t Mode;
    ino_t Inode;
};

TOwner OwnerOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return {info.st_uid, info.st_gid, mode_t(info.st_mode & 07777), info.st_ino};
}

void SetOwnerAndMode(const QString &path, uid_t uid, gid_t gid, mode_t mode)
{
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace QIniOwnerTests

// Saves `k=<value>` into section S of the file, as another user when started by root; prints the
// log lines and exits 0 when saved, 2 when the save failed.
TALLRIC_TEST_HELPER(SaveIniAsAnotherUser)
{
    if (::geteuid() == 0 && (::setgid(QIniOwnerTests::Nobody) != 0 || ::setuid(QIniOwnerTests::Nobody) != 0))
        return 3;
    TestSupport::LogCapture log;
    int result = 0;
    try {
        TQIniFile ini(args.value(0));
        ini.WriteString("S", "k", args.value(1));
        ini.UpdateFile();
    } catch (const EQIniException &) {
        result = 2;
    }
    std::printf("%s\n", qPrintable(log.Text()));
    return result;
}

// A new file takes the old one's owner, group and mode.
TEST_F(QIniFixture, SaveKeepsTheOwnerAndMode)
{
    using namespace QIniOwnerTests;
    WriteBytes(FileName, "[S]\r\nk=1\r\n");
    const bool root = ::geteuid() == 0;
    SetOwnerAndMode(FileName, root ? Nobody : ::geteuid(), root ? Nobody : ::getegid(), 0640);
    {
        TQIniFile ini(FileName);
        ini.WriteString("S", "k", "2");
        ini.UpdateFile();
    }
    const TOwner after = OwnerOf(FileName);
    EXPECT_EQ(after.Uid, root ? Nobody : ::geteuid());
    EXPECT_EQ(after.Gid, root ? Nobody : ::getegid());
    EXPECT_EQ(after.Mode, mode_t(0640));
    EXPECT_EQ(ReadBytes(FileName), QByteArray("[S]\r\nk=2\r\n"));
}

// A file that may be written in a folder that may not is written in place, under the lock that
// keeps two copies of the program apart, keeping its owner and mode; that is logged.
TEST_F(QIniFixture, FileInAReadOnlyFolderIsWrittenInPlace)
{
    using namespace QIniOwnerTests;
    const bool root = ::geteuid() == 0;
    const QString folder = Dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fileName = folder + "/Sales.ini";
    WriteBytes(fileName, "; kept\r\n[S]\r\nk=a much longer old value\r\n");
    SetOwnerAndMode(fileName, root ? Nobody : ::geteuid(), root ? Nobody : ::getegid(), 0664);
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const TOwner before = OwnerOf(fileName);

    auto save = [&](const QString &value, QByteArray *output) {
        QProcess child;
        child.start(TestSupport::TestBinary(), {"--helper", "SaveIniAsAnotherUser", fileName, value});
        EXPECT_TRUE(child.waitForFinished(30000));
        *output = child.readAllStandardOutput();
        return child.exitCode();
    };
    QByteArray output;
    {
        // Another copy writing it in place holds the lock: the save fails after its tries.
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = TQIniFile::InPlaceLockOffset;
        lock.l_len = 1;
        ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
        EXPECT_EQ(save("b", &output), 2) << output.constData();
        EXPECT_TRUE(output.contains("another copy of the program is writing it")) << output.constData();
        ::close(fd);
    }
    EXPECT_EQ(save("b", &output), 0) << output.constData();
    EXPECT_TRUE(output.contains("was written in place: its folder can not be written.")) << output.constData();
    EXPECT_EQ(ReadBytes(fileName), QByteArray("; kept\r\n[S]\r\nk=b\r\n"));
    const TOwner after = OwnerOf(fileName);
    EXPECT_EQ(after.Inode, before.Inode);
    EXPECT_EQ(after.Uid, before.Uid);
    EXPECT_EQ(after.Gid, before.Gid);
    EXPECT_EQ(after.Mode, mode_t(0664));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}
