/*
 * Starts the program inside the test process and in child processes, then checks what the start
 * leaves behind: open databases, rights, messages, log files, windows and exit codes.
 * StartupFixture lays out a temporary installation and sends boxes and timed messages into its own
 * lists, so a test adjusts files or registry, calls DravikDataCreate or RunTallric, and compares
 * the lists and the data module. The SecondCopy tests keep a first copy alive in a child process
 * while this process plays the later copy. Hooks, log file name and intervals are shared by the
 * whole process, so what a test changes must be put back before the next one runs.
 */
#include "foundation/KeyGen.h"
#include "core/AppForm.h"
#include "core/LogOnDlg.h"
#include "core/CheckAlone.h"
#include "core/DataModuleHooks.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/TallricStartup.h"
#include "core/WaitForms.h"
#include "foundation/logging.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/os/Registry.h"
#include "platform/os/SharedMemory.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportSettings.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>
#include <cstdio>

namespace StartupTests {

// Collects the start's error texts in order instead of showing them, so a test can demand exactly
// one message, with its exact wording, and no box waits for an answer.
class TRecordingData : public TDravikData {
public:
    QStringList Errors;

protected:
    void ShowError(const QString &text) override { Errors << text; }
};

// A fixture installation: Sales.ini naming stations 1 and 2, a data folder with the accounts
// table, a log folder; the registry kept in the test's own folder; boxes answered by the test.
class StartupFixture : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs on half an
    // installation.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // QSettings::setPath does not touch QSettings objects that already exist, so both scopes
        // are redirected before anything reads or writes settings. The machine scope needs it too:
        // one test writes machine-wide values.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.filePath("user"));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, Dir.filePath("system"));
        Root = Dir.filePath("inst");
        ASSERT_TRUE(QDir().mkpath(Root + "/DATA") && QDir().mkpath(Root + "/LOG"));
        // Empty times set no working-time window, so tests that don't care about the clock pass at
        // any hour. Tests that need another file write it again over this one.
        WriteSalesIni(QString(), QString());
        TTable accounts;
        // A start fails without this table, as MissingAccountsTableEndsTheStart shows by deleting
        // it. No rows are needed.
        MakeDataTable(accounts, "ACC_NR.DBF", {{"N_NR", ftInteger, 0}, {"C_TEXT", ftString, 32}});
        // The hook reads BoxAnswer at the moment of the call, so a test may change the answer
        // after SetUp.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return BoxAnswer;
        });
        // A thousandth of the interval that TearDown puts back, so a timed message counts down
        // almost at once.
        TformTimedMessage::TickInterval = 1;
        // Records title, text and modality as one string, for example "Closed|Your work time is
        // expired|modal". The last part separates a message shown over the main window from one
        // shown during the start, when there is no window.
        TformTimedMessage::OnShow = [this](TformTimedMessage &form) {
            Timed << form.windowTitle() + "|" + form.Message() + (form.windowModality() == Qt::ApplicationModal ? "|modal" : "");
        };
        // A fresh name for each test keeps its lock apart from those of other test processes and
        // of a program the user has running.
        AloneID = "TallricTest" + QUuid::createUuid().toString(QUuid::Id128);
        // Must be read before any start, because a successful one may move the log. TearDown and
        // the log tests go back to this name.
        ProcessLog = Logger()->GetFileName();
    }
    void TearDown() override
    {
        Logger()->SetFileName(ProcessLog);   // a start moved it into the fixture's log folder
        MessageBoxes::SetHook({});
        MessageBoxes::SetBatchRun(false);
        TformTimedMessage::OnShow = {};
        TformTimedMessage::TickInterval = 1000;
        DataModuleHooks::SetHistoryOrderBatch({});
        // The lock object is built just to learn its file name. Since no two tests share a name,
        // the files would otherwise pile up.
        QFile::remove(TNamedLock(AloneID).FileName());
    }
    // `more`: further lines of the SALES section.
    void WriteSalesIni(const QString &startAt, const QString &stopAt, const QString &more = {})
    {
        // The file is closed, and so written out, when `file` goes out of scope. A start directly
        // after this call therefore reads the complete text.
        QFile file(Root + "/Sales.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // `more` lands between the MPW line and [PATH], so each line in it must bring its own
        // \r\n; without that, the section header would be joined to the value before it. MPW is
        // the password that the command-line log-on tests give, together with an arbitrary user
        // name.
        file.write(QStringLiteral("[SALES]\r\nStartAt=%1\r\nStopAt=%2\r\nTallricID=1,2\r\nMPW=Master-7\r\n%3[PATH]\r\nSalesDir=DATA\r\nLogDir=LOG\r\n")
                       .arg(startAt, stopAt, more).toLatin1());
    }
    // A working-time window that does not hold now.
    void WriteClosedSalesIni()
    {
        // At 14:20 the window becomes 16:20 to 17:20. QTime wraps at midnight, so at 23:10 it
        // becomes 01:10 to 02:10, still two hours ahead. The distance leaves a slow test plenty of
        // time before the window opens.
        QTime start = QTime::currentTime().addSecs(2 * 3600);
        QTime stop = start.addSecs(3600);
        if (stop == QTime(0, 0) || start == QTime(0, 0))
            start = start.addSecs(120), stop = stop.addSecs(120);
        WriteSalesIni(start.toString("hh:mm"), stop.toString("hh:mm"));
    }
    // One column for MakeDataTable. Size carries the length of a string field; the other types
    // used here pass 0.
    struct TFieldSpec { const char *Name; TFieldType Type; int Size; };
    // Makes an empty table in the data folder and leaves it open.
    void MakeDataTable(TTable &table, const QString &name, std::initializer_list<TFieldSpec> fields)
    {
        // Folder, name and field definitions have to be set before CreateTable, which builds the
        // file from them. Tests that append rows close the table again before the data module
        // starts.
        table.SetDatabaseName(Root + "/DATA");
        table.SetTableName(name);
        for (const TFieldSpec &field : fields)
            table.FieldDefs().Add(field.Name, field.Type, field.Size);
        table.CreateTable();
        table.Open();
    }
    // Puts the program name first, as a real command line has it, so the switches begin at index
    // 1.
    QStringList Args(const QStringList &extra) const { return QStringList{"tallric"} + extra; }
    // The start options of a command line, with this test's own single-instance lock.
    TStartOptions Start(const QStringList &arguments) const
    {
        // Parse fills in the program's own instance name, "Tallric alone". Left in place, it would
        // make a test compete with a running program for the same lock.
        TStartOptions options = TStartOptions::Parse(arguments);
        options.AloneID = AloneID;
        return options;
    }

    // The folder is deleted with this object. gtest builds a new fixture for each test, so no
    // installation, setting or log in it carries over to the next.
    QTemporaryDir Dir;
    QString Root;
    // Boxes holds the texts passed to the message box hook, Timed the strings built in OnShow.
    // Both grow until a test clears them, so a whole-list comparison also proves that nothing else
    // was shown.
    QStringList Boxes, Timed;
    int BoxAnswer = QMessageBox::Cancel;
    QString AloneID;
    QString ProcessLog;
};

TEST_F(StartupFixture, StartOpensDravikAndEndsReadyWithoutRights)
{
    {
        // The inner block ends the data module's life early, so the last check of the test can see
        // that its databases went with it.
        TRecordingData data;
        data.DravikDataCreate(Args({"-ID=1", "-PATH=" + Root}));
        EXPECT_TRUE(data.Errors.isEmpty()) << qPrintable(data.Errors.join('\n'));
        EXPECT_FALSE(data.StartupError);
        TDatabase *dravik = TSession::Default().FindDatabase("DRAVIK");
        ASSERT_NE(dravik, nullptr);
        EXPECT_EQ(QDir(dravik->Directory()), QDir(Root + "/DATA"));
        EXPECT_NE(TSession::Default().FindDatabase("LOGDATA"), nullptr);
        ASSERT_NE(data.AccNrTable(), nullptr);
        EXPECT_TRUE(data.AccNrTable()->Active());
        // qgetenv reads this process's environment, so the start must have put the station number
        // there, as text.
        EXPECT_EQ(qgetenv("TallricStationID"), "1");
        // The fixture has no counter table: the start makes and fills it, and both generators open.
        ASSERT_NE(data.RecordKeyGen(), nullptr);
        ASSERT_NE(data.DetailRecordKeyGen(), nullptr);
        EXPECT_EQ(data.RecordKeyGen()->Table().RecordCount(), KG_LAST);
        // Nobody has logged on: no right holds.
        EXPECT_FALSE(data.HasRights());
        EXPECT_FALSE(data.IsSuperUser());
        EXPECT_FALSE(data.CanAddTicket || data.CanChangeTicket || data.CanDelTicket);
    }
    EXPECT_EQ(TSession::Default().FindDatabase("DRAVIK"), nullptr);   // closed with the module
}

// The run's data module moves the program log into the folder Sales.ini names for logs, once it
// knows it; without one (or one that does not exist) the log stays in the user's state folder.
TEST_F(StartupFixture, ProgramLogMovesIntoTheInstallationsLogFolder)
{
    struct TCase {
        const char *LogDir;
        bool RunsModule;   // the run's own data module, not one of a tool
        bool Moves;
    };
    // The first two rows name the same existing folder and differ only in the flag, so the second
    // proves that the flag alone can keep the log where it is.
    const TCase cases[] = {{"LOG", true, true}, {"LOG", false, false}, {"MISSING", true, false}, {"", true, false}};
    for (const TCase &c : cases) {
        // Written here and not through WriteSalesIni, which fixes LogDir to LOG, the very value
        // that varies. The explicit close matters because `file` lives until the end of the turn,
        // beyond the start that reads it.
        QFile file(Root + "/Sales.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[SALES]\r\nTallricID=1\r\n[PATH]\r\nSalesDir=DATA\r\nLogDir=%1\r\n").arg(c.LogDir).toLatin1());
        file.close();
        const QString inFolder = LogFileNameIn(Root + "/LOG");
        // A moved log from an earlier case would already have a first line; starting without the
        // file ties the header check below to this run.
        QFile::remove(inFolder);
        // Declared outside the block of the data module, so its text can still be read after the
        // module is gone.
        TestSupport::LogCapture log;
        {
            TRecordingData data;
            data.MoveProgramLog = c.RunsModule;
            data.DravikDataCreate(Args({"-ID=1", "-PATH=" + Root}));
            EXPECT_TRUE(data.Errors.isEmpty()) << c.LogDir << qPrintable(data.Errors.join('\n'));
            EXPECT_EQ(Logger()->GetFileName(), c.Moves ? inFolder : ProcessLog) << c.LogDir << c.RunsModule;
        }
        EXPECT_EQ(log.Text().contains("The log of this run continues in " + inFolder), c.Moves) << c.LogDir << c.RunsModule;
        if (c.Moves) {
            QFile moved(inFolder);
            ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
            EXPECT_TRUE(moved.readLine().contains("TRACE: Pid=")) << "the moved log begins with the start header";
        }
        // Without this, the case after a move would begin with the log already in the LOG folder,
        // and its comparison with ProcessLog would fail.
        Logger()->SetFileName(ProcessLog);
    }
}

TEST_F(StartupFixture, CurrencyAndLogicalPrintersComeFromTheirTables)
{
    TTable values;
    MakeDataTable(values, "VALUES.DBF", {{"ID", ftInteger, 0}, {"C_ABBREV", ftString, 5}});
    // USD is appended first but has ID 2. The test expects EUR from the row with ID 1, so a start
    // that simply took the first row would fail.
    for (const auto &[id, abbrev] : {std::pair{2, "USD"}, std::pair{1, "EUR"}}) {
        values.Append();
        values.FieldByName("ID").SetAsInteger(id);
        values.FieldByName("C_ABBREV").SetAsString(abbrev);
        values.Post();
    }
    // Closed so that the data module's own table object finds the finished file and not one this
    // test still has open.
    values.Close();
    TTable devices;
    MakeDataTable(devices, "LOGDEVICES.DBF",
                  {{"ID", ftInteger, 0}, {"NAME", ftString, 20}, {"DEV_TYPE", ftInteger, 0}, {"DELETED", ftBoolean, 0}});
    // Two rows must drop out: Display because of its DEV_TYPE 4, Old bar because it is marked
    // deleted. Kitchen and Office remain. Office has ID 4 and DEV_TYPE 3, so the expected pair
    // {"Office", 4} also shows that the list carries the ID and not the type.
    const struct { int Id; const char *Name; int Kind; bool Deleted; } rows[] = {
        {1, "Kitchen", 1, false}, {2, "Display", 4, false}, {3, "Old bar", 2, true}, {4, "Office", 3, false}};
    for (const auto &row : rows) {
        devices.Append();
        devices.FieldByName("ID").SetAsInteger(row.Id);
        devices.FieldByName("NAME").SetAsString(row.Name);
        devices.FieldByName("DEV_TYPE").SetAsInteger(row.Kind);
        devices.FieldByName("DELETED").SetAsBoolean(row.Deleted);
        devices.Post();
    }
    devices.Close();

    // A default-built QLocale holds the process's default at this moment, so it has to be taken
    // before the start to be of use in the comparison.
    const QLocale before;
    TRecordingData data;
    data.DravikDataCreate(Args({"-ID=1", "-PATH=" + Root}));
    ASSERT_FALSE(data.StartupError) << qPrintable(data.Errors.join('\n'));
    EXPECT_EQ(data.CurrencyString, "EUR");
    EXPECT_EQ(data.PrintersList, (QList<QPair<QString, int>>{{"Kitchen", 1}, {"Office", 4}}));
    EXPECT_EQ(QLocale(), before);   // the program's formats never change the process's locale
}

TEST_F(StartupFixture, ReportsWriteDatesAndNumbersAsTheProgramDoes)
{
    // Replaces the file from SetUp with one that also names a date format; 2 May 2024 must then
    // come out as 2024.05.02, with month and day filled up to two digits.
    WriteSalesIni(QString(), QString(), "DateFormat=yyyy.mm.dd\r\n");
    TRecordingData data;
    data.DravikDataCreate(Args({"-ID=1", "-PATH=" + Root}));
    ASSERT_FALSE(data.StartupError) << qPrintable(data.Errors.join('\n'));
    EXPECT_EQ(ReportFormat::ValueText(QDate(2024, 5, 2)), "2024.05.02");
    EXPECT_EQ(ReportFormat::FormatFloat("#,##0.00", 1234567.5), "1234567.50");   // no thousands grouped
    // The report formatting outlives the data module, so it is set back here; TearDown does not do
    // it.
    ReportSettings::SetFormatting({});
}

TEST_F(StartupFixture, WorkingTimeOverClosesTheMainWindow)
{
    // The data module is not started: its window of working time is set directly, which is enough
    // for the main window's check.
    TDravikData data;
    const QTime start = QTime::currentTime().addSecs(7200);
    // Drops the seconds and keeps the start off 00:00. At 22:00:30 the sum is 00:00:30, which
    // becomes 00:01, and the stop 00:11. A start of 23:50 would put the stop at exactly 00:00, the
    // case moved to 00:01 below.
    data.StartAt = QTime(start.hour(), start.minute() == 0 ? 1 : start.minute());
    data.StopAt = data.StartAt.addSecs(600);
    if (data.StopAt == QTime(0, 0))
        data.StopAt = QTime(0, 1);   // 00:00 would mean no window
    // If the time counted as working time, the window would stay open and the loop below would run
    // to its deadline, so the test stops here with a clear cause.
    ASSERT_FALSE(data.isWorktime());
    // TAppForm is given no data module, so this one is published for the whole process first. It
    // must be withdrawn before `data`, a local, is destroyed, or the global pointer would dangle.
    SetDravikData(&data);
    // The interval is a static of TAppForm, shared by later tests, so the old value is kept and
    // put back after the window is gone.
    const int interval = TAppForm::WorkTimeInterval;
    TAppForm::WorkTimeInterval = 5;
    {
        TAppForm form;
        form.show();
        // Timers fire only while events are processed, so the test turns the event loop itself.
        // The ten-second deadline is a limit for failure; normally the window closes within a few
        // turns.
        for (QDeadlineTimer deadline(10000); form.isVisible() && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        EXPECT_FALSE(form.isVisible());
    }
    TAppForm::WorkTimeInterval = interval;
    SetDravikData(nullptr);
    EXPECT_EQ(Timed, QStringList{"Closed|Your work time is expired|modal"});
}

TEST_F(StartupFixture, StationFromSwitchOverRegistryAndFolderFromRegistry)
{
    {
        // Station 3 is not among the fixture's stations 1 and 2, so the start would fail if the
        // registry won over the switch. No -PATH is given, which leaves DataDir as the source of
        // the folder. The block ends the key's life before the start reads it.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\QUARRO\\Tallric\\", true));
        reg.WriteInteger("ID", 3);
        reg.WriteString("DataDir", Root);
    }
    TRecordingData data;
    data.DravikDataCreate(Args({"-ID", "2"}));
    EXPECT_EQ(data.StationID, 2);
    EXPECT_FALSE(data.StartupError) << qPrintable(data.Errors.join('\n'));
}

TEST_F(StartupFixture, MachineRegistryFillsWhatTheUserLacksAndActionsLogOpensAtItsEnd)
{
    const QString actions = Dir.filePath("actions.log");
    {
        QFile file(actions);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Eight bytes with the line end. A position of 8 after the start therefore means that the
        // file was kept and that writing goes on behind its old content.
        file.write("earlier\n");
    }
    {
        // ID stands in both places with two valid stations, so the result 2 shows that the user's
        // value wins. DataDir and the log file stand in the machine's part alone and must be taken
        // from there.
        TRegistry user;
        ASSERT_TRUE(user.OpenKey("\\Software\\QUARRO\\Tallric\\", true));
        user.WriteInteger("ID", 2);
        TRegistry machine(TRegistry::LocalMachine);
        ASSERT_TRUE(machine.OpenKey("\\Software\\QUARRO\\Tallric\\", true));
        machine.WriteInteger("ID", 1);
        machine.WriteString("DataDir", Root);
        machine.WriteString("Actions LogFile", actions);
        machine.WriteInteger("Printer Index", 5);   // read from the user's settings only
    }
    TRecordingData data;
    // No switches at all, so station and folder can come from the registry only.
    data.DravikDataCreate(Args({}));
    EXPECT_FALSE(data.StartupError) << qPrintable(data.Errors.join('\n'));
    EXPECT_EQ(data.StationID, 2);
    EXPECT_EQ(data.AppPrinter, -1);
    ASSERT_TRUE(data.NeedLog);
    EXPECT_EQ(data.ActionsLog()->pos(), 8);
}

TEST_F(StartupFixture, FailuresEndTheStartWithTheirMessage)
{
    // The folder exists, so the failure comes from the lack of Sales.ini in it and not from a bad
    // path.
    const QString empty = Dir.filePath("empty");
    QDir().mkpath(empty);
    struct Case {
        QStringList Args;
        QString Message;
    };
    // The three station cases fail in different ways with one message: no switch while the
    // registry is empty too, a value that is no number, and a number outside TallricID=1,2.
    const Case cases[] = {
        {{"-ID=1", "-PATH=" + empty}, "Can not find SALES.INI."},
        {{"-PATH=" + Root}, "Invalid station ID"},
        {{"-ID=abc", "-PATH=" + Root}, "Invalid station ID"},
        {{"-ID=7", "-PATH=" + Root}, "Invalid station ID"},   // not a station of the installation
    };
    for (const Case &c : cases) {
        TRecordingData data;
        data.DravikDataCreate(Args(c.Args));
        EXPECT_TRUE(data.StartupError) << qPrintable(c.Args.join(' '));
        // Comparing the whole list also proves that a failed start reports once and does not go on
        // to further errors.
        EXPECT_EQ(data.Errors, QStringList{c.Message}) << qPrintable(c.Args.join(' '));
        EXPECT_EQ(TSession::Default().FindDatabase("DRAVIK"), nullptr);
    }
}

TEST_F(StartupFixture, LogDatabaseThatCannotOpenEndsTheStartWithAMessage)
{
    // Must stay open while the data module starts, hence a local declared before it. Its folder
    // exists, which leaves the name as the conflict.
    TDatabase taken;   // the name is in use, so the data module's log database cannot open
    taken.SetDatabaseName("LOGDATA");
    taken.SetParam("PATH", Root);
    taken.Open();
    TestSupport::LogCapture log;
    TRecordingData data;
    data.DravikDataCreate(Args({"-ID=1", "-PATH=" + Root}));
    EXPECT_TRUE(data.StartupError);
    // An ASSERT, because the next line reads element 0 and an empty list must not get that far.
    ASSERT_EQ(data.Errors.size(), 1);
    EXPECT_TRUE(data.Errors[0].contains("LOGDATA"));
    EXPECT_TRUE(log.Text().contains("ERROR:")) << qPrintable(log.Text());
}

TEST_F(StartupFixture, MissingAccountsTableEndsTheStart)
{
    QFile::remove(Root + "/DATA/ACC_NR.DBF");
    TRecordingData data;
    data.DravikDataCreate(Args({"-ID=1", "-PATH=" + Root}));
    EXPECT_TRUE(data.StartupError);
    EXPECT_EQ(data.Errors.size(), 1);
}

TEST_F(StartupFixture, OutsideWorkingTimeTheTimedMessageEndsTheRun)
{
    WriteClosedSalesIni();
    bool batchRan = false;
    // The hook refers to a local of this test. TearDown clears it, so it is not left for a later
    // run to call.
    DataModuleHooks::SetHistoryOrderBatch([&batchRan](TDravikData &) { batchRan = true; });
    // Once interactive and once as batch: the check of the working time has to come before both,
    // and a batch outside it must not run.
    for (const QStringList &extra : {QStringList{}, QStringList{"MakeHistoryOrder"}}) {
        Timed.clear();
        EXPECT_EQ(RunTallric(Start(Args(QStringList{"-ID=1", "-PATH=" + Root} + extra))), 0);
        // No "|modal" here, unlike in the test of the open main window. The exit code 0 above says
        // that a closed working time does not count as a failed start.
        EXPECT_EQ(Timed, QStringList{"Closed|Your work time is expired"}) << qPrintable(extra.join(' '));
        EXPECT_TRUE(Boxes.isEmpty());
        EXPECT_EQ(AppForm(), nullptr);
        EXPECT_EQ(DravikData(), nullptr);
    }
    EXPECT_FALSE(batchRan);
}

TEST_F(StartupFixture, HistoryOrderBatchRunsWithRightsAndWithoutWindow)
{
    // Both start as false and are set in the hook alone, so a batch that never ran fails the test
    // as well.
    bool rights = false, batch = false;
    DataModuleHooks::SetHistoryOrderBatch([&rights, &batch](TDravikData &data) {
        rights = data.HasRights() && data.CanAddTicket && !AppForm();
        batch = MessageBoxes::BatchRun();   // loaders' failures go to the log, not to a box
    });
    // The text may stand inside another parameter.
    EXPECT_EQ(RunTallric(Start(Args({"-ID=1", "-PATH=" + Root, "x-MakeHistoryOrder-y"}))), 0);
    EXPECT_TRUE(rights);
    EXPECT_TRUE(batch);
    // A batch that cannot start still gives its message and returns 1, so a calling script can
    // tell it from a finished one.
    EXPECT_EQ(RunTallric(Start(Args({"-PATH=" + Root, "MakeHistoryOrder"}))), 1);   // no station
    EXPECT_EQ(Boxes, QStringList{"Invalid station ID"});
}

TEST_F(StartupFixture, InteractiveRunShowsTheMainWindowUntilItCloses)
{
    // RunTallric returns only after the window has closed, so the checks run from a timer inside
    // its event loop. `rights` starts as true and proves something only together with `shown`,
    // which tells that the timer found the window.
    bool shown = false, rights = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // During the start there is no window yet and AppForm gives null; such ticks pass without
        // effect. DravikData is read before close, since the run takes the module down afterwards.
        if (TAppForm *form = AppForm(); form && form->isVisible()) {
            shown = true;
            rights = DravikData()->HasRights() && DravikData()->IsSuperUser() && DravikData()->PrivUser;
            form->close();
        }
    });
    poll.start(10);
    // The password equals MPW in Sales.ini. With it an arbitrary user name logs on, and as
    // superuser.
    EXPECT_EQ(RunTallric(Start(Args({"-ID=1", "-PATH=" + Root, "-UserName=anyone", "-UserPassword=Master-7"}))), 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(rights);
    EXPECT_TRUE(Boxes.isEmpty()) << qPrintable(Boxes.join('\n'));
}

TEST_F(StartupFixture, NoLogOnEndsTheRunWithoutMainWindow)
{
    bool dialogShown = false;
    // Stands in for running the dialog and answers as if the user had cancelled. The cast makes
    // sure it was the log-on dialog and not some other one. Cancelling is a normal end with code
    // 0.
    LogOnDialogs::SetExec([&](QDialog &dialog) {
        dialogShown = dynamic_cast<TStartDlg *>(&dialog) != nullptr;
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(RunTallric(Start(Args({"-ID=1", "-PATH=" + Root}))), 0);
    EXPECT_TRUE(dialogShown);
    // Set back because the first run left it true; the next run must leave it false.
    dialogShown = false;
    // A wrong password on the command line ends the run at once, without the dialog.
    EXPECT_EQ(RunTallric(Start(Args({"-ID=1", "-PATH=" + Root, "-UserName=anyone", "-UserPassword=wrong"}))),
              LogOnRefusedExitCode);
    EXPECT_FALSE(dialogShown);
    // TearDown does not reset this hook, and the lambda refers to a local, so it has to go before
    // the test returns.
    LogOnDialogs::SetExec({});
    EXPECT_EQ(AppForm(), nullptr);
}

} // namespace StartupTests

// Child: the program's interactive start, with the registry in folder args[0] and single-instance
// name args[1], on the command line after them; closes the main window once it shows.
TALLRIC_TEST_WIDGET_HELPER(StartTallric)
{
    // Settings paths belong to a process and are not inherited, so the child repeats the
    // redirection of the fixture with the folder it was given.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, args.value(0) + "/user");
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, args.value(0) + "/system");
    Logger();   // first, as the program's start: its header holds the command line
    // Texts go to stderr because the parent prints that stream when a check fails. Answering at
    // once keeps the child from waiting on a box nobody can close.
    MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &text, int) {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return int(QMessageBox::Cancel);
    });
    // Reaching the dialog is not expected with a log-on on the command line. Refusing it ends the
    // run instead of blocking until the parent's time limit.
    LogOnDialogs::SetExec([](QDialog &) {
        std::fprintf(stderr, "log-on dialog\n");
        return int(QDialog::Rejected);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (TAppForm *form = AppForm(); form && form->isVisible())
            form->close();
    });
    poll.start(10);
    // The first two arguments are the helper's own, folder and lock name. The rest becomes the
    // command line, behind a program name as Parse expects it.
    TStartOptions options = TStartOptions::Parse(QStringList{"tallric"} + args.mid(2));
    options.AloneID = args.value(1);
    return RunTallric(options);
}

namespace StartupTests {

// The real start in a process of its own: what its log holds of the command-line log-on, and how
// it ends for a calling script.
TEST_F(StartupFixture, CommandLineLogOnEndsWithItsExitCodeAndLogsNoSecret)
{
    // The child's log moves into the installation's log folder; its own state folder keeps only
    // the start and where the rest went.
    const QString logFile = LogFileNameIn(Root + "/LOG");
    // Worked out from this process's path, which serves for the child too because it runs the test
    // binary as well.
    const QString stateLog = LogFileNameFor(QCoreApplication::applicationFilePath(), false);
    struct TCase {
        QStringList Switches;
        int ExitCode;
        const char *Logged;
    };
    // The two rows cover both ways to write a switch: value after '=' and value as the next
    // argument, the second in capitals with a slash. In each the password must be masked and the
    // written form of the switch kept.
    const TCase cases[] = {
        {{"--UserName=anyone", "--UserPassword=Master-7"}, 0, "--UserPassword=***"},
        {{"--UserName=Typed-Secret", "/USERPASSWORD", "wrong-word"}, LogOnRefusedExitCode, "/USERPASSWORD ***"},
    };
    for (const TCase &c : cases) {
        // Both logs are appended to over the cases, so the sizes before the start mark where this
        // child's part begins. A file that does not exist yet has size 0 and is read from its
        // beginning.
        const qint64 logged = QFileInfo(logFile).size();
        const qint64 stateLogged = QFileInfo(stateLog).size();
        QProcess child;
        // Folder and lock name come first, where the helper expects them as args[0] and args[1].
        child.start(TestSupport::TestBinary(),
                    QStringList{"--helper", "StartTallric", Dir.path(), AloneID, "-ID=1", "-PATH=" + Root} + c.Switches);
        ASSERT_TRUE(child.waitForFinished(60000)) << child.readAllStandardError().constData();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << c.Logged;
        EXPECT_EQ(child.exitCode(), c.ExitCode) << c.Logged << child.readAllStandardError().constData();
        QFile file(logFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Skips what earlier runs wrote; otherwise their lines could satisfy or spoil the checks
        // of this case.
        file.seek(logged);
        const QString log = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(log.contains(c.Logged)) << qPrintable(log);
        EXPECT_FALSE(log.contains("Master-7") || log.contains("wrong-word")) << qPrintable(log);
        // The password may appear nowhere in the log, but the user name is forbidden only in lines
        // about a refusal.
        for (const QString &line : log.split('\n')) {
            if (line.contains("refused")) {
                EXPECT_FALSE(line.contains("Typed-Secret")) << qPrintable(line);
            }
        }
        // Compares two truths, so the refusal must be logged in the failing case and must be
        // absent in the successful one.
        EXPECT_EQ(log.contains("The log-on with the user name and password of the command line was refused"), c.ExitCode != 0)
            << qPrintable(log);
        QFile state(stateLog);
        ASSERT_TRUE(state.open(QIODevice::ReadOnly));
        state.seek(stateLogged);
        EXPECT_TRUE(state.readAll().contains("The log of this run continues in " + logFile.toUtf8()));
    }
}

TEST_F(StartupFixture, FailedStartEndsWithoutMainWindow)
{
    // Unlike the failure cases above, this goes through the whole run with its own data module, so
    // the text arrives in a real box call and the failure becomes exit code 1.
    EXPECT_EQ(RunTallric(Start(Args({"-ID=1", "-PATH=" + Dir.filePath("nowhere")}))), 1);
    EXPECT_EQ(Boxes, QStringList{"Can not find SALES.INI."});
}

TEST_F(StartupFixture, OnlyAGetOutlookBarAloneIsTheExportMode)
{
    // The export writes beside the running executable, outside the temporary folder. The file is
    // removed beforehand, so an old one cannot pass for a new export, and again after reading.
    const QString exported = QDir(QCoreApplication::applicationDirPath()).filePath("NavBar.ini");
    QFile::remove(exported);
    EXPECT_EQ(RunTallric(Start(QStringList{"tallric", "GetOutlookBar"})), 0);
    EXPECT_TRUE(Boxes.isEmpty());   // no data module in this mode
    EXPECT_EQ(AppForm(), nullptr);
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));   // the designed navigation bar
    const QByteArray bar = file.readAll();
    file.close();
    QFile::remove(exported);
    EXPECT_TRUE(bar.startsWith("[Layout]\r\n"));
    EXPECT_TRUE(bar.contains("[Group0]\r\nCaption=Info\r\n"));
    EXPECT_TRUE(bar.contains("Caption=Vouchers\r\n"));
    // Put back by hand: both starts share one process, and this flag is not part of the fixture
    // that gets rebuilt.
    TakeBar = false;
    // One more argument turns the export off. There is no station in it, so the station message
    // proves that the normal start was taken.
    EXPECT_EQ(RunTallric(Start(QStringList{"tallric", "GetOutlookBar", "-PATH=" + Root})), 1);   // a normal start
    EXPECT_EQ(Boxes, QStringList{"Invalid station ID"});
}

TEST(DravikData, OnlyALineBeginningWithDayCloseEndsTheProgram)
{
    TDravikData data;
    TAppForm form;
    form.show();
    // The word stands inside the line here and at its beginning in the next call. No events are
    // processed between call and check, so the window must close within the call itself.
    data.MessengerNewLine("POS1", "TOTALS DAY_CLOSE");
    EXPECT_TRUE(form.isVisible());
    data.MessengerNewLine("POS1", "DAY_CLOSE 14.12.2026");
    EXPECT_FALSE(form.isVisible());
}

TEST(DravikData, LoadingProgressReachesTheWindowsLoadingBar)
{
    TDravikData data;
    data.LoadDataProgress(50, 0);   // no window: nobody shows it
    TAppForm form;
    // The loading bar is made by the first progress report and not with the window, so its pointer
    // is null until then.
    EXPECT_EQ(form.LoadingForm(), nullptr);
    data.LoadDataProgress(50, 0);
    ASSERT_NE(form.LoadingForm(), nullptr);
    // The first argument is the total and becomes the bar's maximum, the second the position: (50,
    // 20) gives a bar at 20 of 50.
    EXPECT_EQ(form.LoadingForm()->Bar()->maximum(), 50);
    EXPECT_TRUE(form.LoadingForm()->isVisible());
    data.LoadDataProgress(50, 20);
    EXPECT_EQ(form.LoadingForm()->Bar()->value(), 20);
    data.LoadDataProgress(50, -1);   // the load ended
    EXPECT_FALSE(form.LoadingForm()->isVisible());
    // Kept to compare addresses: after the hidden bar is shown again it must be the same object,
    // set back to 0.
    TLoadingForm *bar = form.LoadingForm();
    data.LoadDataProgress(10, 0);   // the next load reuses the bar
    EXPECT_EQ(form.LoadingForm(), bar);
    EXPECT_EQ(bar->Bar()->value(), 0);
}

TEST(MessageBoxes, EscapeNeverAnswersKill)
{
    // AskPreviousCopy does not return while its box is open, so the key press comes from a timer
    // that runs inside the box's own event loop.
    bool stayed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Null until the box is up, and then the timer tries again at its next tick.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the box is touched, so a further tick cannot send a second key.
        poll.stop();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the visibility read next already shows
        // its effect. A box that stayed open is then closed with 0, the value the caller sees for
        // "no answer".
        QCoreApplication::sendEvent(box, &escape);
        stayed = box->isVisible();
        box->done(0);   // closed some other way, without a button
    });
    poll.start(10);
    EXPECT_EQ(MessageBoxes::AskPreviousCopy("Previous copy of application still active!"), 0);
    EXPECT_TRUE(stayed);
}

TEST(AloneMode, SwitchValues)
{
    struct Case { QStringList Args; TAloneMode Mode; };
    // 1, 2 and 3 choose crOld, crNew and crAsk. No switch, 0, an unknown number or text that is no
    // number all fall back to crNone. Capitals, '-' or '/', and '=' or a separate value make no
    // difference.
    const Case cases[] = {
        {{"p"}, crNone}, {{"p", "-Alone", "1"}, crOld}, {{"p", "/ALONE", "2"}, crNew}, {{"p", "-alone=3"}, crAsk},
        {{"p", "-Alone", "0"}, crNone}, {{"p", "-Alone", "7"}, crNone}, {{"p", "-Alone", "x"}, crNone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AloneMode(c.Args), c.Mode) << qPrintable(c.Args.join(' '));
}

TEST(StartOptions, ReadOnceFromTheCommandLine)
{
    const TStartOptions plain = TStartOptions::Parse({"tallric"});
    // StationID is tested as present or absent here. That is what tells a given 0 from a switch
    // without a usable number, as the two checks with -ID=0 and -ID=abc below rely on.
    EXPECT_FALSE(plain.BarExport || plain.HistoryOrder || plain.Training || plain.StationID);
    EXPECT_TRUE(plain.IniPath.isEmpty());
    EXPECT_EQ(plain.AloneID, "Tallric alone");

    const TStartOptions options =
        TStartOptions::Parse({"tallric", "/id", " 7 ", "-PATH=  /srv/shop ", "-TRAINING", "-Alone=2", "xMakeHistoryOrder"});
    EXPECT_EQ(options.StationID, 7);
    EXPECT_EQ(options.IniPath, "/srv/shop/");   // one form for every reader: trimmed, ending in '/'
    EXPECT_TRUE(options.Training);
    EXPECT_EQ(options.Alone, crNew);
    EXPECT_TRUE(options.HistoryOrder);
    // Unlike the switches, this word must match in upper and lower case.
    EXPECT_FALSE(TStartOptions::Parse({"tallric", "makehistoryorder"}).HistoryOrder);
    EXPECT_EQ(TStartOptions::Parse({"tallric", "-ID=0"}).StationID, 0);   // given: the registry's id does not count
    EXPECT_FALSE(TStartOptions::Parse({"tallric", "-ID=abc"}).StationID);
    EXPECT_TRUE(TStartOptions::Parse({"tallric", "GetOutlookBar"}).BarExport);
    EXPECT_FALSE(TStartOptions::Parse({"tallric", "GetOutlookBar", "-ID=1"}).BarExport);
    EXPECT_FALSE(plain.ReportRun);
    EXPECT_TRUE(TStartOptions::Parse({"tallric", "-PRINTREPORT=42", "-Period=6"}).ReportRun);
    EXPECT_TRUE(TStartOptions::Parse({"tallric", "/PrintGroup=3"}).ReportRun);
    // An option that merely accompanies a report does not make a report run; it takes one of the
    // two print switches above.
    EXPECT_FALSE(TStartOptions::Parse({"tallric", "-Page=69"}).ReportRun);
}

// The first copy in its own process: says "first", then "activated" or "ended" when asked. With
// args[1] "starting" it has no window to bring forward yet.
TALLRIC_TEST_HELPER(AloneFirstCopy)
{
    TSingleInstance alone(args.value(0));
    // Code 2 means the name was already taken. The parent then never reads "first" and its SetUp
    // fails.
    if (!alone.CheckAlone(crNone))
        return 2;
    // Output to a pipe is buffered, so without the flush the parent would wait for a word that
    // still sits in this process.
    auto say = [](const char *text) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    };
    if (args.value(1) != "starting")
        alone.OnActivate = [&] { say("activated"); };
    // Ends the event loop with 255, which the tests compare to know that the copy ended on request
    // and was not killed.
    alone.OnEnd = [&] {
        say("ended");
        QCoreApplication::exit(255);
    };
    say("first");
    // Ends the child by itself after a minute should the parent no longer stop it; code 3 keeps
    // that apart from the other ends.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

// Holds a running first copy in a child process, new for each test, and plays the later copy in
// this process. Output gathers what the child has printed since it was last cleared; Answer is the
// reply to the question box.
class SecondCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        Id = "TallricAloneTest" + QUuid::createUuid().toString(QUuid::Id128);
        StartFirst({});
        // The child prints this word after it has taken the lock. A second copy tried earlier
        // could win the place itself.
        ASSERT_TRUE(WaitFor("first"));
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int) {
            Boxes << text;
            // Just the question gets the test's answer. A plain notice gets a fixed one, so the
            // two can be told apart by their effect.
            return kind == MessageBoxes::bkConfirm ? Answer : int(QMessageBox::Ignore);
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        // The child is stopped before its lock file is removed, so the file does not vanish under
        // a running copy.
        StopFirst();
        QFile::remove(TNamedLock(Id).FileName());
    }
    void StartFirst(const QStringList &extra)
    {
        // Without clearing, a "first" from a copy stopped before would make WaitFor succeed at
        // once.
        Output.clear();
        First.start(TestSupport::TestBinary(), QStringList{"--helper", "AloneFirstCopy", Id} + extra);
    }
    void StopFirst()
    {
        // The child would run on until it is asked to end or its minute is over, so it is killed.
        // One that has already ended is left alone.
        if (First.state() != QProcess::NotRunning) {
            First.kill();
            First.waitForFinished(5000);
        }
    }
    bool WaitFor(const QByteArray &word)
    {
        // Up to 100 rounds of 100 ms, about ten seconds. The line end is part of the search, so a
        // word that has arrived in part does not count.
        for (int i = 0; i < 100 && !Output.contains(word + '\n'); ++i) {
            First.waitForReadyRead(100);
            Output += First.readAllStandardOutput();
        }
        return Output.contains(word + '\n');
    }
    QString Id;
    QProcess First;
    QByteArray Output;
    QStringList Boxes;
    int Answer = 0;
};

TEST_F(SecondCopy, EachModeAndAnswer)
{
    struct Case {
        TAloneMode Mode;
        int Answer;         // of the ask box
        bool Goes;          // this copy starts
        const char *First;  // what the first copy did: "", "activated" or "ended"
        const char *Logged; // what this copy's log says when it ends
    };
    // The order matters: all rows share one first copy, and the Abort row ends it, so that row has
    // to be last.
    const Case cases[] = {
        {crNone, 0, false, "", "this copy ends (switch Alone 0 or none)"},
        {crOld, 0, false, "activated", "its window was brought forward and this copy ends"},
        {crAsk, QMessageBox::Retry, false, "activated", "its window was brought forward"},
        {crAsk, QMessageBox::Ignore, true, "", ""},
        {crAsk, 0, false, "", ""},   // the box closed without an answer: this copy ends, the other stays
        {crAsk, QMessageBox::Abort, true, "ended", ""},
    };
    for (const Case &c : cases) {
        Answer = c.Answer;
        // "activated" is expected twice in a row; the old word must go so that the second one is
        // really waited for.
        Output.clear();
        TestSupport::LogCapture log;
        TSingleInstance second(Id);
        EXPECT_EQ(second.CheckAlone(c.Mode), c.Goes) << c.Mode << " " << c.Answer;
        if (*c.First) {
            EXPECT_TRUE(WaitFor(c.First)) << c.Mode << " " << c.Answer;
        } else {
            // Gives the first copy 50 ms to do something it should not, then checks that it
            // printed nothing and still runs.
            First.waitForReadyRead(50);
            EXPECT_TRUE(First.readAllStandardOutput().isEmpty());
            EXPECT_EQ(First.state(), QProcess::Running);
        }
        // An empty expected text is contained in every log, so this says nothing for the rows
        // where this copy goes on or the box was closed.
        EXPECT_TRUE(log.Text().contains(c.Logged)) << c.Mode << " " << c.Answer << qPrintable(log.Text());
        if (QByteArray(c.First) == "ended") {
            ASSERT_TRUE(First.waitForFinished(10000));
            EXPECT_EQ(First.exitCode(), 255);
        }
    }
    // Four rows use crAsk; crNone and crOld must ask nothing.
    EXPECT_EQ(Boxes.size(), 4);   // one question for each asking copy, no error box
}

// A first copy that has no window to bring forward yet (still starting, or it cannot answer): the
// later copy says in a box that the program runs, and ends.
TEST_F(SecondCopy, ActivationThatFailsSaysTheProgramRuns)
{
    // SetUp's copy can be brought forward, so it is replaced by one that sets no OnActivate. It
    // uses the same Id, which is why the old one has to be gone first.
    StopFirst();
    StartFirst({"starting"});
    ASSERT_TRUE(WaitFor("first"));
    for (const TAloneMode mode : {crOld, crAsk}) {
        Boxes.clear();
        Answer = QMessageBox::Retry;
        TestSupport::LogCapture log;
        TSingleInstance second(Id);
        EXPECT_FALSE(second.CheckAlone(mode));
        // With crOld the notice is the first box. With crAsk the question comes before it, so the
        // notice is at index 1. value() gives an empty string when there are fewer boxes, so the
        // check fails without a crash.
        EXPECT_EQ(Boxes.value(mode == crAsk ? 1 : 0), "The program is already running.") << mode;
        EXPECT_TRUE(log.Text().contains("WARNING: The program already runs for this user; its window could not be brought forward"))
            << qPrintable(log.Text());
        EXPECT_EQ(First.state(), QProcess::Running);
    }
}

TEST_F(SecondCopy, TakeOverReplacesTheFirstAndAThirdFindsTheNewOne)
{
    // Lives to the end of the test, because it has to hold the place while the third copy looks
    // for it.
    TSingleInstance second(Id);
    ASSERT_TRUE(second.CheckAlone(crNew));
    ASSERT_TRUE(WaitFor("ended"));
    ASSERT_TRUE(First.waitForFinished(10000));
    EXPECT_EQ(First.exitCode(), 255);
    bool activated = false;
    second.OnActivate = [&activated] { activated = true; };
    // A third copy in its own process asks this one, which now holds the place, to come forward.
    QProcess third;
    third.start(TestSupport::TestBinary(), {"--helper", "AloneAskToActivate", Id});
    // The third copy's request is answered from this process's event loop. Simply waiting for the
    // child to finish would leave the request unanswered, so events are processed until the
    // callback has run.
    for (QDeadlineTimer deadline(10000); !activated && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(activated);
    // The events above may already have seen it end, and waiting on an ended process answers false.
    if (third.state() != QProcess::NotRunning) {
        ASSERT_TRUE(third.waitForFinished(10000));
    }
    // 0 is the helper's code for a copy that found another one and did not start.
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(Boxes.isEmpty());
}

TALLRIC_TEST_HELPER(AloneAskToActivate)
{
    // Returns 1 if this copy would start, so a caller that expects it to find a running one sees
    // the difference in the exit code.
    TSingleInstance alone(args.value(0));
    return alone.CheckAlone(crOld) ? 1 : 0;
}

} // namespace StartupTests
