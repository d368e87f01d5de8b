#include "Version.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/ModuleVersionInfoU.h"
#include "foundation/logging.h"
#include "testing/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <vector>

namespace {

QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct TRecordingLogger : TLogger {
    using TLogger::TLogger;
    void WriteToEventLog(const QString &text, int eventType) override { Events.push_back({text, eventType}); }
    std::vector<std::pair<QString, int>> Events;
};

} // namespace

class LoggerFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString LogFile() const { return Dir.filePath("tallric.log"); }
    QTemporaryDir Dir;
};

TEST(FormatDateTime, Patterns)
{
    const QDateTime at(QDate(2024, 5, 2), QTime(6, 7, 8, 42));
    TFormatSettings settings;
    settings.ShortDateFormat = "dd.mm.yyyy";
    settings.DateSeparator = '.';
    struct Case { const char *format, *expected; };
    const Case cases[] = {
        {"yyyy-mm-dd hh:nn:ss,zzz", "2024-05-02 06:07:08,042"},
        {"YYYY-MM-DD hh:nn:ss", "2024-05-02 06:07:08"},
        {"d/m/yy h:n:s z", "2.5.24 6:7:8 42"},
        {"hh:mm", "06:07"},                       // m right after an hour is the minute
        {"[c]", "[02.05.2024 06:07:08]"},
        {"'at' \"hh\" hh", "at hh 06"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatDateTime(c.format, at, settings), c.expected) << c.format;
    EXPECT_EQ(FormatDateTime("c", QDateTime(QDate(2024, 5, 2), QTime(0, 0)), settings), "02.05.2024");
    EXPECT_EQ(GetDateSeparator("yyyy-mm-dd"), '-');
    EXPECT_EQ(GetDateSeparator("DDMMYY"), '/');
}

TEST(DateFromTypedText, TheProgramsOrderWithCommonVariants)
{
    const QDate today(2026, 12, 17);
    struct Case { const char *pattern, *typed; QDate expected; };
    const Case cases[] = {
        {"dd/mm/yyyy", "17/12/2026", {2026, 12, 17}},
        {"dd/mm/yyyy", "17.12.26", {2026, 12, 17}},
        {"dd/mm/yyyy", " 7-1-2027 ", {2027, 1, 7}},
        {"dd/mm/yyyy", "17 12 2026", {2026, 12, 17}},
        {"dd/mm/yyyy", "17122026", {2026, 12, 17}},
        {"dd/mm/yyyy", "171226", {2026, 12, 17}},
        {"dd/mm/yyyy", "17/12", {2026, 12, 17}},                 // no year: this year
        {"dd/mm/yyyy", "2026-12-17", {2026, 12, 17}},            // a year first reads as y-m-d
        {"dd/mm/yyyy", "1/1/80", {1980, 1, 1}},                  // not more than 50 years ahead
        {"dd/mm/yyyy", "1/1/76", {2076, 1, 1}},
        {"m/d/yy", "12/17/26", {2026, 12, 17}},
        {"m/d/yy", "12.17", {2026, 12, 17}},
        {"yyyy-mm-dd", "26.12.17", {2026, 12, 17}},
        {"yyyy-mm-dd", "20261217", {2026, 12, 17}},
        {"dd/mm/yyyy", "31/02/2026", {}},
        {"dd/mm/yyyy", "12/17/2026", {}},
        {"dd/mm/yyyy", "17/12/2026/1", {}},
        {"dd/mm/yyyy", "1712202", {}},
        {"dd/mm/yyyy", "17th of December", {}},
        {"dd/mm/yyyy", "", {}},
        {"yyyy-mm-dd", "12-17", {2026, 12, 17}},
    };
    for (const auto &c : cases) {
        TFormatSettings settings;
        settings.ShortDateFormat = QString::fromLatin1(c.pattern);
        EXPECT_EQ(DateFromTypedText(QString::fromLatin1(c.typed), settings, today), c.expected) << c.pattern << " " << c.typed;
    }
}

TEST_F(LoggerFixture, LinesOfManyThreadsNeverInterleave)
{
    TLogger logger(LogFile());
    EXPECT_EQ(logger.CustomDateTimeFormat(), "[" + DefaultFormatSettings().ShortDateFormat + " hh:nn:ss,zzz] ");
    logger.SetCustomDateTimeFormat("[yyyy-mm-dd hh:nn:ss,zzz] ");
    constexpr int Threads = 8, Lines = 250;
    const QString padding(400, u'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < Lines; ++n) {
                const QString text = QStringLiteral("thread %1 line %2 %3").arg(t).arg(n).arg(padding);
                if (n % 2)
                    logger.LogError(text);
                else
                    logger.Log(text, ltWarning);
            }
        });
    for (auto &thread : threads)
        thread.join();

    const QStringList lines = QString::fromUtf8(ReadAll(LogFile())).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), Threads * Lines);
    const QRegularExpression form(
        QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}\] (?:WARNING: |ERROR: Pid=\[\d+\],Tid=\[(\d+)\] )thread (\d+) line (\d+) x{400}$)"));
    std::map<int, int> nextLine;
    std::map<int, QString> tidOf;
    for (const QString &line : lines) {
        const auto match = form.match(line);
        ASSERT_TRUE(match.hasMatch()) << qPrintable(line.left(120));
        const int thread = match.captured(2).toInt();
        EXPECT_EQ(match.captured(3).toInt(), nextLine[thread]++);   // each thread's lines in its order
        if (!match.captured(1).isEmpty()) {
            if (tidOf.count(thread)) {
                EXPECT_EQ(tidOf[thread], match.captured(1));
            }
            tidOf[thread] = match.captured(1);
        }
    }
    EXPECT_EQ(nextLine.size(), std::size_t(Threads));
}

TEST_F(LoggerFixture, LevelWordsAndInfo)
{
    TLogger logger(LogFile());
    logger.UseTime = false;
    const QString info = TLogger::FormatLogInfo();
    EXPECT_TRUE(QRegularExpression(R"(^Pid=\[\d+\],Tid=\[\d+\]$)").match(info).hasMatch()) << qPrintable(info);

    logger.Log("plain");
    logger.Log("careful", ltWarning);
    logger.LogError("failed");
    logger.LogErrorFmt("Can not open %1 (%2)", QStringLiteral("PRODUCT.DBF"), 3);
    logger.Trace("step");
    logger.DebugLog("hidden");
    logger.DebugLogError("hidden too");
    logger.DebugMode = true;
    logger.DebugLog("shown");
    logger.DebugLog("detail", ltDebug3);
    logger.DebugLogError("bad");
    logger.Log("", ltNormal);

    const QByteArray expected = QStringLiteral("plain\nWARNING: careful\nERROR: %1 failed\nERROR: %1 Can not open PRODUCT.DBF (3)\n"
                                               "TRACE: %1 step\nDEBUG: %1 shown\nDEBUG: %1 detail\nERROR: DEBUG: %1 bad\n\n")
                                    .arg(info)
                                    .toUtf8();
    EXPECT_EQ(ReadAll(LogFile()), expected);
}

TEST_F(LoggerFixture, StampsAndLineBreaks)
{
    TLogger logger(LogFile());
    logger.SetCustomDateTimeFormat("[yyyy] ");
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_EQ(logger.Log(""), "");                                       // no stamp on an empty line
    EXPECT_EQ(logger.Log("one\r\ntwo\nthree"), "[" + year + "] one\r\n       two\n       three");
    logger.LogToOneLine = true;
    logger.Log("a\r\nb\nc");
    EXPECT_EQ(ReadAll(LogFile()), QStringLiteral("\n[%1] one\r\n       two\n       three\n[%1] abc\n").arg(year).toUtf8());
}

TEST_F(LoggerFixture, DisabledUnwritableAndListeners)
{
    TLogger logger(LogFile());
    logger.UseTime = false;
    struct Listener : ILogListener {
        void OnLog(const QString &text, TLogType kind) override { Seen << QStringLiteral("%1:%2").arg(kind).arg(text); }
        QStringList Seen;
    } first, second;
    logger.RegisterListener(&first);
    logger.RegisterListener(&second);

    logger.Enabled = false;
    EXPECT_EQ(logger.Log("off", ltWarning), "WARNING: off");   // not written, still heard
    logger.Enabled = true;
    logger.DebugMode = true;
    logger.DebugLog("quiet");                                     // debug lines stay out of the listeners
    logger.GuiDebugMode = true;
    logger.DebugLog("loud", ltDebug2);
    logger.NoFileLog = true;
    EXPECT_EQ(logger.Log("formed only"), "formed only");
    logger.UnregisterListener(&second);
    logger.NoFileLog = false;
    logger.Log("last");

    EXPECT_EQ(first.Seen, QStringList({"1:WARNING: off", "4:DEBUG: " + TLogger::FormatLogInfo() + " loud", "0:formed only",
                                       "0:last"}));
    EXPECT_EQ(second.Seen, first.Seen.mid(0, 3));
    EXPECT_EQ(ReadAll(LogFile()), QStringLiteral("DEBUG: %1 quiet\nDEBUG: %1 loud\nlast\n").arg(TLogger::FormatLogInfo()).toUtf8());

    TLogger lost(Dir.filePath("no such folder/x.log"));
    lost.SetCustomDateTimeFormat("[hh] ");
    EXPECT_EQ(lost.Log("dropped", ltError), "ERROR: dropped");   // the text alone, nothing raised
}

TEST_F(LoggerFixture, UnattendedModeCopiesWarningsAndErrorsToTheEventLog)
{
    TRecordingLogger logger(LogFile());
    logger.Log("quiet", ltWarning);
    logger.UnattendedMode = true;
    logger.Log("note");
    logger.Log("careful", ltWarning);
    logger.Log("bad", ltError);
    logger.Trace("step");
    ASSERT_EQ(logger.Events.size(), 2u);
    EXPECT_EQ(logger.Events[0], std::make_pair(QStringLiteral("WARNING: careful"), 2));
    EXPECT_EQ(logger.Events[1], std::make_pair(QStringLiteral("ERROR: bad"), 1));
    EXPECT_EQ(logger.GetEventLogSourceGroupName(), "Quarro");
}

// The program's log lives in the user's state folder (an installed program can not write beside
// itself), unless a library is told otherwise.
TEST(LogFileName, InTheUsersStateFolderUnlessALibraryIsToldOtherwise)
{
    const QByteArray savedLog = qgetenv("SysLogFileName");
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    struct TCase {
        const char *State;   // XDG_STATE_HOME
        const char *Module;
        bool Library;
        const char *SysLog;
        QString Expected;
    };
    const QString home = QDir::homePath();
    const TCase cases[] = {
        {"/srv/state", "/opt/tallric/tallric", false, "/var/log/shop/all.log", "/srv/state/tallric/tallric.log"},
        {"/srv/state/", "/opt/v1.2/plugin.so", false, "", "/srv/state/tallric/plugin.log"},
        {"/srv/state", "/opt/v1.2/plugin.so", true, "/var/log/shop/all.log", "/var/log/shop/all.log"},
        {"/srv/state", "/opt/v1.2/plugin.so", true, "", "/srv/state/tallric/plugin.log"},
        {"", "/opt/tallric/tallric", false, "", home + "/.local/state/tallric/tallric.log"},
        {"relative/state", "/opt/tallric/tallric", false, "", home + "/.local/state/tallric/tallric.log"},   // not valid: unset
    };
    for (const TCase &c : cases) {
        qputenv("XDG_STATE_HOME", c.State);
        qputenv("SysLogFileName", c.SysLog);
        EXPECT_EQ(LogFileNameFor(c.Module, c.Library), c.Expected) << c.State << " " << c.Module;
    }
    qputenv("SysLogFileName", savedLog);
    qputenv("XDG_STATE_HOME", savedState);
}

// Moving the log: the old file says where it went, the new one opens with the header; a file that
// cannot be written leaves the log where it was, with a warning there.
TEST(ProgramLog, MovesOnlyWhereItCanWrite)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.log");
    const QString moved = dir.filePath("LOG/tallric.log");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("LOG")));
    TLogger logger(first);
    logger.Log("before");
    EXPECT_TRUE(logger.MoveTo(moved));
    EXPECT_EQ(logger.GetFileName(), moved);
    logger.Log("after");
    EXPECT_TRUE(ReadAll(first).contains("] The log of this run continues in " + moved.toUtf8()));
    const QByteArray movedLog = ReadAll(moved);
    EXPECT_TRUE(movedLog.contains("TRACE: Pid=") && movedLog.contains("Log started for ") && movedLog.contains(" - command line: "));
    EXPECT_TRUE(movedLog.contains("] after\n"));
    EXPECT_FALSE(ReadAll(first).contains("after"));

    EXPECT_FALSE(logger.MoveTo(dir.filePath("missing/tallric.log")));
    EXPECT_EQ(logger.GetFileName(), moved);
    EXPECT_TRUE(ReadAll(moved).contains("WARNING: The program log can not be written to " + dir.filePath("missing/tallric.log").toUtf8()));
}

TEST(ModuleVersionInfo, TheProgramCarriesTheBuildVersion)
{
    const TqModuleVersionInfo &version = ExeVersion();
    EXPECT_EQ(version.Signature, VersionBlockSignature);
    EXPECT_EQ(version.MajorVersion, TALLRIC_VERSION_MAJOR);
    EXPECT_EQ(version.MinorVersion, TALLRIC_VERSION_MINOR);
    EXPECT_EQ(version.ReleaseNumber, TALLRIC_VERSION_PATCH);
    EXPECT_EQ(version.BuildNumber, TALLRIC_VERSION_BUILD);
    EXPECT_EQ(version.VersionString, QStringLiteral(TALLRIC_VERSION) + "." + QString::number(TALLRIC_VERSION_BUILD));
    EXPECT_EQ(version.ProductVersionMS, std::uint32_t(TALLRIC_VERSION_MAJOR) << 16 | TALLRIC_VERSION_MINOR);
    EXPECT_TRUE(version.CreationDate.isValid());
    EXPECT_EQ(&DllVersion(), &version);

    QTemporaryDir dir;
    QFile other(dir.filePath("other.so"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    for (const QString &path : {other.fileName(), dir.filePath("missing.so")}) {
        TqModuleVersionInfo info;
        info.VersionString = "stale";
        GetModuleInfo(path, info);
        EXPECT_EQ(info.MajorVersion, 65535);
        EXPECT_EQ(info.BuildNumber, 65535);
        EXPECT_EQ(info.Signature, 0xFFFFFFFFu);
        EXPECT_TRUE(info.VersionString.isEmpty());
        EXPECT_FALSE(info.CreationDate.isValid());
    }
}

TALLRIC_TEST_HELPER(StartProgramLog)
{
    Logger()->Log("helper ran");
    return TraceMode() ? 1 : 0;
}

TEST(ProgramLog, EveryStartAppendsAHeader)
{
    const QString fileName = Logger()->GetFileName();
    EXPECT_EQ(fileName, UserLogFolder() + "/" + QFileInfo(ModuleFileName()).fileName() + ".log");
    const int before = int(ReadAll(fileName).count("Log started for "));
    for (const QStringList &extra : {QStringList(), QStringList({"-notrace", "-UserPassword=s3cret"})}) {
        QProcess child;
        child.start(TestSupport::TestBinary(), QStringList({"--helper", "StartProgramLog"}) + extra);
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitCode(), extra.isEmpty() ? 1 : 0);   // trace mode unless "notrace"
    }
    const QByteArray log = ReadAll(fileName);
    EXPECT_EQ(int(log.count("Log started for ")), before + 2);
    const QByteArray header = "TRACE: Pid=";
    EXPECT_TRUE(log.contains(("Log started for " + ModuleFileName() + " version: " + ExeVersion().VersionString + " build date: ").toUtf8()));
    EXPECT_TRUE(log.contains(" - command line: "));
    EXPECT_TRUE(log.contains("--helper StartProgramLog -notrace -UserPassword=***"));
    EXPECT_FALSE(log.contains("s3cret"));
    EXPECT_TRUE(log.contains(header));
}
