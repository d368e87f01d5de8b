#include "platform/db/TableChange.h"

#include "platform/db/DbError.h"
#include "platform/db/PosixFile.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "platform/db/WriteObserver.h"
#include "platform/db/tests/DbTestUtil.h"
#include "testing/KillHarness.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

// A change over several rows and tables: written whole or not at all, also when the writer ends
// at any single write; what a killed writer left is finished at the next open.
namespace TableChangeTests {

using DbTest::TDbLogCapture;

// The document the tests change: a dBASE header with a state, its dBASE lines (with a memo and a
// production index) and a keyed Paradox table of the same lines' stock, in the folder given;
// a second folder, when given, holds a log table the change writes too.
struct TStore {
    QString Folder;
    QString Other;

    void Create() const
    {
        TFieldDefs header;
        header.Add(QStringLiteral("ID"), ftInteger);
        header.Add(QStringLiteral("NAME"), ftString, 20);
        header.Add(QStringLiteral("STATE"), ftSmallint);
        DbTest::CreateTable(Folder, QStringLiteral("HEAD.DBF"), header);
        TFieldDefs lines;
        lines.Add(QStringLiteral("DOC"), ftInteger);
        lines.Add(QStringLiteral("PLU"), ftInteger);
        lines.Add(QStringLiteral("QTY"), ftInteger);
        lines.Add(QStringLiteral("NOTE"), ftMemo);
        TIndexDefs tags;
        tags.Add(QStringLiteral("PLU"), QStringLiteral("PLU"), 0);
        DbTest::CreateTable(Folder, QStringLiteral("LINES.DBF"), lines, 4, tags);
        TFieldDefs stock;
        stock.Add(QStringLiteral("PLU"), ftInteger);
        stock.Add(QStringLiteral("QTY"), ftInteger);
        TIndexDefs key;
        key.Add(QString(), QStringLiteral("PLU"), ixPrimary);
        DbTest::CreateTable(Folder, QStringLiteral("STOCK.DB"), stock, 7, key);
        if (!Other.isEmpty()) {
            TFieldDefs log;
            log.Add(QStringLiteral("TEXT"), ftString, 30);
            DbTest::CreateTable(Other, QStringLiteral("LOG.DBF"), log);
        }

        auto head = DbTest::OpenTable(Folder, QStringLiteral("HEAD.DBF"));
        for (int id : {1, 2}) {
            head->Append();
            head->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
            head->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Count %1").arg(id));
            head->FieldByName(QStringLiteral("STATE")).SetAsInteger(0);
            head->Post();
        }
        auto line = DbTest::OpenTable(Folder, QStringLiteral("LINES.DBF"));
        for (const auto &[doc, plu, qty] : {std::tuple{1, 100, 5}, {1, 200, 7}, {2, 300, 9}, {1, 400, 1}}) {
            line->Append();
            line->FieldByName(QStringLiteral("DOC")).SetAsInteger(doc);
            line->FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
            line->FieldByName(QStringLiteral("QTY")).SetAsInteger(qty);
            line->FieldByName(QStringLiteral("NOTE")).SetAsString(QStringLiteral("stored %1").arg(plu));
            line->Post();
        }
        auto stockTable = DbTest::OpenTable(Folder, QStringLiteral("STOCK.DB"));
        for (const auto &[plu, qty] : {std::pair{100, 50}, {200, 70}, {400, 10}}) {
            stockTable->Append();
            stockTable->FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
            stockTable->FieldByName(QStringLiteral("QTY")).SetAsInteger(qty);
            stockTable->Post();
        }
    }
};

// Document 1 is saved and accepted as one change: line 200 gets a new quantity and note, line 400
// goes, two lines come, the stock follows (a new key, a changed row, a deleted key), a log row
// goes to the other folder, and the header's state is written last.
void SaveDocument(const QString &folder, const QString &other)
{
    auto head = DbTest::OpenTable(folder, QStringLiteral("HEAD.DBF"));
    auto lines = DbTest::OpenTable(folder, QStringLiteral("LINES.DBF"));
    auto stock = DbTest::OpenTable(folder, QStringLiteral("STOCK.DB"));
    stock->SetIndexFieldNames(QStringLiteral("PLU"));
    std::unique_ptr<TTable> log;
    TTableChange change(QStringLiteral("document 1"));
    if (!other.isEmpty()) {
        log = DbTest::OpenTable(other, QStringLiteral("LOG.DBF"));
        log->Append();
        log->FieldByName(QStringLiteral("TEXT")).SetAsString(QStringLiteral("document 1 accepted"));
        change.Post(*log);
    }
    for (lines->First(); !lines->Eof(); lines->Next()) {
        const int plu = lines->FieldByName(QStringLiteral("PLU")).AsInteger();
        if (plu == 200) {
            lines->Edit();
            lines->FieldByName(QStringLiteral("QTY")).SetAsInteger(8);
            lines->FieldByName(QStringLiteral("NOTE")).SetAsString(QStringLiteral("counted again"));
            change.Post(*lines);
        } else if (plu == 400) {
            change.Delete(*lines, lines->RecNo());
        }
    }
    for (const int plu : {500, 600}) {
        lines->Append();
        lines->FieldByName(QStringLiteral("DOC")).SetAsInteger(1);
        lines->FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
        lines->FieldByName(QStringLiteral("QTY")).SetAsInteger(plu / 100);
        lines->FieldByName(QStringLiteral("NOTE")).SetAsString(QStringLiteral("new %1").arg(plu));
        change.Post(*lines);
    }
    stock->Append();
    stock->FieldByName(QStringLiteral("PLU")).SetAsInteger(500);
    stock->FieldByName(QStringLiteral("QTY")).SetAsInteger(5);
    change.Post(*stock);
    if (!stock->FindKey({200}))
        throw Exception(QStringLiteral("stock 200 is gone"));
    stock->Edit();
    stock->FieldByName(QStringLiteral("QTY")).SetAsInteger(71);
    change.Post(*stock);
    if (!stock->FindKey({400}))
        throw Exception(QStringLiteral("stock 400 is gone"));
    change.Delete(*stock);
    head->First();
    head->Edit();
    head->FieldByName(QStringLiteral("STATE")).SetAsInteger(1);
    change.Post(*head);
    change.Commit();
}

// The tables of a store under `root`, as independent readers see them; one reader for all roots.
const QStringList DocumentTables{QStringLiteral("DATA/HEAD.DBF"), QStringLiteral("DATA/LINES.DBF"), QStringLiteral("DATA/STOCK.DB"),
                                 QStringLiteral("LOG/LOG.DBF")};

std::vector<KillHarness::TSnapshot> Seen(const QStringList &roots)
{
    std::vector<KillHarness::TSnapshot> seen = KillHarness::ReadTables(roots);
    for (auto &snapshot : seen)
        snapshot = KillHarness::Only(snapshot, DocumentTables);
    return seen;
}

KillHarness::TSnapshot Seen(const QString &root)
{
    return Seen(QStringList{root}).front();
}

class TableChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // The folders of the tests stand for the program's database folders.
        TableChanges::AddKnownFolder(Dir.path());
        Store.Folder = Dir.filePath(QStringLiteral("data"));
        Store.Other = Dir.filePath(QStringLiteral("log"));
        QDir().mkpath(Store.Folder);
        QDir().mkpath(Store.Other);
        Store.Create();
    }

    QTemporaryDir Dir;
    TStore Store;
};

TEST_F(TableChangeTest, WritesEveryRowAndTellsTheObservers)
{
    struct TCollector : TWriteObserver {
        QStringList Seen;
        void RecordWritten(const TWriteEvent &event) override
        {
            Seen << QStringLiteral("%1 %2 %3").arg(QFileInfo(event.TableFile).fileName()).arg(int(event.Kind)).arg(event.RecNo);
        }
    } collector;
    WriteObservers::Add(&collector);
    SaveDocument(Store.Folder, Store.Other);
    WriteObservers::Remove(&collector);

    const KillHarness::TSnapshot seen = Seen(Dir.path());
    EXPECT_EQ(seen.value("DATA/HEAD.DBF"), (QStringList{"1|Count 1|1", "2|Count 2|0"}));
    EXPECT_EQ(seen.value("DATA/LINES.DBF"), (QStringList{"1|100|5|stored 100", "1|200|8|counted again", "2|300|9|stored 300",
                                                    "1|500|5|new 500", "1|600|6|new 600"}));
    EXPECT_EQ(seen.value("DATA/STOCK.DB"), (QStringList{"100|50", "200|71", "500|5"}));
    EXPECT_EQ(seen.value("LOG/LOG.DBF"), QStringList{"document 1 accepted"});
    EXPECT_EQ(collector.Seen.size(), 9) << collector.Seen.join(u',').toStdString();
    // The production index took the new keys and lost none.
    auto lines = DbTest::OpenTable(Store.Folder, QStringLiteral("LINES.DBF"));
    EXPECT_TRUE(lines->CheckIndexFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(TableChanges::RecordFolder(Store.Folder)));
}

// A writer that holds a table's lock around several changes (a number taken, then its rows)
// keeps it after each commit: another program can not come in between.
TEST_F(TableChangeTest, ALockHeldAroundTheChangeStaysWithItsHolder)
{
    auto lines = DbTest::OpenTable(Store.Folder, QStringLiteral("LINES.DBF"));
    auto head = DbTest::OpenTable(Store.Folder, QStringLiteral("HEAD.DBF"));
    ASSERT_TRUE(lines->File()->TryLockTable());
    for (const bool withRecord : {false, true}) {
        TTableChange change;
        lines->Append();
        lines->FieldByName(QStringLiteral("DOC")).SetAsInteger(3);
        change.Post(*lines);
        if (withRecord) {
            head->First();
            head->Edit();
            head->FieldByName(QStringLiteral("STATE")).SetAsInteger(1);
            change.Post(*head);
        }
        change.Commit();
        EXPECT_TRUE(lines->File()->TableLocked()) << withRecord;
        EXPECT_FALSE(DbTest::OpenTable(Store.Folder, QStringLiteral("LINES.DBF"))->File()->TryLockTable()) << withRecord;
        EXPECT_FALSE(head->File()->TableLocked()) << withRecord;   // the change's own lock goes
    }
    lines->File()->UnlockTable();
    EXPECT_TRUE(DbTest::OpenTable(Store.Folder, QStringLiteral("LINES.DBF"))->File()->TryLockTable());
    EXPECT_EQ(lines->RecordCount(), 6);
}

// A change begun holds its tables' locks from Begin to the end: nobody appends between what was
// read under them and the rows written. A text longer than its field refuses the value while it
// lasts (and is cut again after, as the engine does). A change made inside it joins it: its rows
// are written by the outer commit, with the outer's.
TEST_F(TableChangeTest, ABegunChangeHoldsItsTablesAndTakesTheChangesMadeInsideIt)
{
    auto head = DbTest::OpenTable(Store.Folder, QStringLiteral("HEAD.DBF"));
    auto lines = DbTest::OpenTable(Store.Folder, QStringLiteral("LINES.DBF"));
    const auto lockable = [&](const char *name) {
        return DbTest::OpenTable(Store.Folder, QString::fromLatin1(name))->File()->TryLockTable();
    };
    int afterInner = 0;
    {
        TTableChange change(QStringLiteral("document 3"));
        change.Begin({head.get(), lines.get()});
        EXPECT_FALSE(lockable("HEAD.DBF"));
        EXPECT_FALSE(lockable("LINES.DBF"));
        head->Append();
        head->FieldByName(QStringLiteral("ID")).SetAsInteger(3);
        EXPECT_THROW(head->FieldByName(QStringLiteral("NAME")).SetAsString(QString(21, u'x')), EDBEngineError);
        head->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Count 3"));
        change.Post(*head);
        {
            TTableChange inner(QStringLiteral("a line of document 3"));
            EXPECT_TRUE(inner.Joined());
            lines->Append();
            lines->FieldByName(QStringLiteral("DOC")).SetAsInteger(3);
            lines->FieldByName(QStringLiteral("PLU")).SetAsInteger(700);
            inner.Post(*lines);
            inner.AfterCommit([&] { ++afterInner; });
            inner.Commit();
        }
        EXPECT_EQ(afterInner, 0);
        EXPECT_EQ(KillHarness::ReadTables(Store.Folder).value(QStringLiteral("LINES.DBF")).size(), 4);
        change.Commit();
    }
    EXPECT_EQ(afterInner, 1);
    EXPECT_TRUE(lockable("HEAD.DBF"));
    EXPECT_TRUE(lockable("LINES.DBF"));
    const auto seen = KillHarness::ReadTables(Store.Folder);
    EXPECT_EQ(seen.value(QStringLiteral("HEAD.DBF")).value(2), QStringLiteral("3|Count 3|"));
    EXPECT_EQ(seen.value(QStringLiteral("LINES.DBF")).value(4), QStringLiteral("3|700||"));
    // Outside a begun change a text is cut as the engine cuts it.
    head->Append();
    EXPECT_NO_THROW(head->FieldByName(QStringLiteral("NAME")).SetAsString(QString(21, u'x')));
    head->Cancel();
}

// Whatever stops a change before its first write leaves every table as it was, byte for byte: a
// value its field can not hold, a row another program holds, a table it keeps locked, a key the
// keyed table already has. Work meant for after the commit runs neither then nor after a change
// that was dropped.
TEST_F(TableChangeTest, ARefusedChangeWritesNothing)
{
    const auto files = [&] {
        QMap<QString, QByteArray> bytes;
        for (const QString &folder : {Store.Folder, Store.Other})
            for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
                bytes.insert(file.fileName(), DbTest::ReadFile(file.filePath()));
        return bytes;
    };
    const QMap<QString, QByteArray> before = files();

    struct TCase {
        const char *name;
        std::function<void(TTableChange &, TTable &lines, TTable &stock, TTable &head)> stage;
    };
    const TCase cases[] = {
        {"a quantity too wide",
         [](TTableChange &change, TTable &lines, TTable &, TTable &) {
             lines.First();
             change.Delete(lines);
             lines.Append();
             lines.FieldByName(QStringLiteral("QTY")).SetAsInteger(123456789012345LL);
         }},
        {"a line held by another program",
         [&](TTableChange &change, TTable &lines, TTable &, TTable &) {
             lines.First();
             change.Delete(lines);
             auto other = DbTest::OpenTable(Store.Folder, QStringLiteral("LINES.DBF"));
             other->Last();
             other->Edit();
             lines.Last();
             change.Delete(lines);
         }},
        {"a table locked elsewhere",
         [&](TTableChange &change, TTable &lines, TTable &, TTable &head) {
             lines.First();
             change.Delete(lines);
             head.Edit();
             head.FieldByName(QStringLiteral("STATE")).SetAsInteger(1);
             change.Post(head);
             static std::unique_ptr<TTable> other;
             other = DbTest::OpenTable(Store.Folder, QStringLiteral("HEAD.DBF"));
             other->LockTable();
             change.Commit();
             other.reset();
         }},
        {"a key the table has",
         [](TTableChange &change, TTable &lines, TTable &stock, TTable &) {
             lines.First();
             change.Delete(lines);
             stock.Append();
             stock.FieldByName(QStringLiteral("PLU")).SetAsInteger(200);
             change.Post(stock);
             change.Commit();
         }},
    };
    for (const TCase &c : cases) {
        auto lines = DbTest::OpenTable(Store.Folder, QStringLiteral("LINES.DBF"));
        auto stock = DbTest::OpenTable(Store.Folder, QStringLiteral("STOCK.DB"));
        auto head = DbTest::OpenTable(Store.Folder, QStringLiteral("HEAD.DBF"));
        TSession::Default().SetLockWaitMs(50);
        int afterCommit = 0;
        try {
            TTableChange change;
            change.AfterCommit([&] { ++afterCommit; });
            c.stage(change, *lines, *stock, *head);
            change.Commit();
            ADD_FAILURE() << c.name << ": the change went through";
        } catch (const EDatabaseError &) {
        }
        TSession::Default().SetLockWaitMs(5000);
        EXPECT_EQ(files(), before) << c.name;
        // Nothing stays locked: the next change goes through.
        lines->First();
        TTableChange next;
        next.AfterCommit([&] { ++afterCommit; });
        next.Delete(*lines);
        next.Cancel();
        next.Commit();
        EXPECT_EQ(afterCommit, 0) << c.name;
    }
}

// The writer ends at every single write in turn; after the next open each end leaves the
// document as it was or as it became, never a mix, and the record of the change is gone.
TEST_F(TableChangeTest, AKillAtAnyWriteLeavesTheOldOrTheNewDocument)
{
    QTemporaryDir work;
    TableChanges::AddKnownFolder(work.path());
    const auto runs = KillHarness::AtEveryWrite(Dir.path(), work.path(), [](const QString &root) {
        SaveDocument(root + QStringLiteral("/data"), root + QStringLiteral("/log"));
    });
    ASSERT_GT(runs.size(), 10u);
    ASSERT_EQ(runs.back().KilledBefore, 0);

    TDbLogCapture log;
    QStringList roots{Dir.path()};
    for (const auto &run : runs) {
        // The next open of a table of the change, in either folder; then of the other folder,
        // which may hold what a writer ended before its change began.
        const bool logFirst = run.KilledBefore % 2;
        const QString first = run.Folder + (logFirst ? QStringLiteral("/log") : QStringLiteral("/data"));
        const QString second = run.Folder + (logFirst ? QStringLiteral("/data") : QStringLiteral("/log"));
        DbTest::OpenTable(first, logFirst ? QStringLiteral("LOG.DBF") : QStringLiteral("HEAD.DBF"));
        EXPECT_TRUE(QDir(TableChanges::RecordFolder(first)).entryList({QStringLiteral("*.chg")}).isEmpty());
        DbTest::OpenTable(second, logFirst ? QStringLiteral("HEAD.DBF") : QStringLiteral("LOG.DBF"));
        EXPECT_FALSE(QFileInfo::exists(TableChanges::RecordFolder(first))) << run.KilledBefore;
        EXPECT_FALSE(QFileInfo::exists(TableChanges::RecordFolder(second))) << run.KilledBefore;
        auto lines = DbTest::OpenTable(run.Folder + QStringLiteral("/data"), QStringLiteral("LINES.DBF"));
        EXPECT_EQ(lines->CheckIndexFiles(), QStringList()) << run.KilledBefore;
        roots << run.Folder;
    }
    const auto seen = Seen(roots);
    const KillHarness::TSnapshot &before = seen.front(), &after = seen.back();
    ASSERT_NE(before, after);
    int finished = 0, old = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        if (seen[i] == after)
            ++finished;
        else if (seen[i] == before)
            ++old;
        else
            ADD_FAILURE() << "killed before write " << runs[i - 1].KilledBefore << ":\n" << KillHarness::Describe(seen[i]).toStdString();
    }
    EXPECT_GT(finished, 1);
    EXPECT_GT(old, 1);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("is finished"))) << log.Text().toStdString();
}

// The kill harness's copy taken before write n holds what a writer killed before write n leaves:
// every table file byte for byte (a change record differs only in the writer's process and time),
// and the same tables once the next open finished or took back the change.
TEST_F(TableChangeTest, ACopyBeforeEachWriteIsWhatAKillThereLeaves)
{
    const auto tableFiles = [](const QString &root) {
        QMap<QString, QByteArray> files;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!path.contains(QStringLiteral("/.tallric-changes/")) && file.open(QIODevice::ReadOnly))
                files.insert(QDir(root).relativeFilePath(path), file.readAll());
        }
        return files;
    };
    // A small change over both folders: a Paradox row, a log row in the other folder, the header.
    const auto save = [](const QString &root) {
        auto stock = DbTest::OpenTable(root + QStringLiteral("/data"), QStringLiteral("STOCK.DB"));
        auto head = DbTest::OpenTable(root + QStringLiteral("/data"), QStringLiteral("HEAD.DBF"));
        auto log = DbTest::OpenTable(root + QStringLiteral("/log"), QStringLiteral("LOG.DBF"));
        TTableChange change(QStringLiteral("document 1"));
        stock->First();
        stock->Edit();
        stock->FieldByName(QStringLiteral("QTY")).SetAsInteger(71);
        change.Post(*stock);
        log->Append();
        log->FieldByName(QStringLiteral("TEXT")).SetAsString(QStringLiteral("document 1 accepted"));
        change.Post(*log);
        head->First();
        head->Edit();
        head->FieldByName(QStringLiteral("STATE")).SetAsInteger(1);
        change.Post(*head);
        change.Commit();
    };
    QTemporaryDir copied, killed;
    TableChanges::AddKnownFolder(copied.path());
    TableChanges::AddKnownFolder(killed.path());
    const auto copies = KillHarness::AtEveryWrite(Dir.path(), copied.path(), save, KillHarness::TMode::CopyBeforeEachWrite);
    const auto kills = KillHarness::AtEveryWrite(Dir.path(), killed.path(), save, KillHarness::TMode::ForkAndKill);
    ASSERT_EQ(copies.size(), kills.size());
    ASSERT_GT(kills.size(), 4u);
    QStringList roots;
    for (size_t i = 0; i < kills.size(); ++i) {
        EXPECT_EQ(copies[i].KilledBefore, kills[i].KilledBefore);
        EXPECT_EQ(tableFiles(copies[i].Folder), tableFiles(kills[i].Folder)) << "killed before write " << kills[i].KilledBefore;
        for (const auto &run : {copies[i], kills[i]}) {
            TableChanges::RecoverFolder(run.Folder + QStringLiteral("/data"));
            TableChanges::RecoverFolder(run.Folder + QStringLiteral("/log"));
            roots << run.Folder;
        }
    }
    const auto seen = Seen(roots);
    for (size_t i = 0; i + 1 < seen.size(); i += 2)
        EXPECT_EQ(seen[i], seen[i + 1]) << "killed before write " << kills[i / 2].KilledBefore;
}

// Another program may write a row of the change after the kill. Where it wrote other fields than
// the change, the change is finished around them. Where it wrote the same ones (a till moves the
// state the change writes last), the order of the writes tells on which document it acted: when
// every row before that one was written, on the new one, and the change is finished; else on the
// old one, and what of the change was written is taken back. Either way the other program's write
// stays and the document is whole. A change whose writer still runs is left alone.
TEST_F(TableChangeTest, RecoveryKeepsAnotherProgramsWriteAndLeavesALiveChangeAlone)
{
    QTemporaryDir work;
    TableChanges::AddKnownFolder(work.path());
    const auto runs = KillHarness::AtEveryWrite(Dir.path(), work.path(), [](const QString &root) {
        SaveDocument(root + QStringLiteral("/data"), root + QStringLiteral("/log"));
    });
    ASSERT_FALSE(runs.empty());
    QStringList roots{Dir.path(), runs.back().Folder};
    struct TOutcome {
        bool SameField;
        bool Finished;
        qint64 KilledBefore;
    };
    QList<TOutcome> outcomes;
    for (const auto &run : runs) {
        const QString data = run.Folder + QStringLiteral("/data");
        const QString records = TableChanges::RecordFolder(data);
        const QStringList pending = QDir(records).entryList({QStringLiteral("*.chg")});
        if (pending.isEmpty())
            continue;
        // Its writer is alive as long as someone holds the record's lock.
        const int fd = ::open(QDir(records).filePath(pending.first()).toLocal8Bit().constData(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
        EXPECT_EQ(TableChanges::RecoverFolder(data), 0);
        ::close(fd);

        // A till renames document 1, or sets its state, through a plain handle.
        const bool sameField = outcomes.size() % 2 == 1;
        const QString head = QDir(data).filePath(QStringLiteral("HEAD.DBF"));
        QByteArray bytes = DbTest::ReadFile(head);
        const int at = (quint8(bytes[8]) | quint8(bytes[9]) << 8) + 1 + 11;
        if (sameField)
            bytes.replace(at + 20, 6, QByteArray("     2"));
        else
            bytes.replace(at, 20, QByteArray("Till").leftJustified(20, ' '));
        DbTest::WriteFile(head, bytes);

        TDbLogCapture log;
        EXPECT_EQ(TableChanges::RecoverFolder(data), 1) << run.KilledBefore;
        const bool finished = log.Text().contains(QStringLiteral("is finished"));
        EXPECT_TRUE(finished || (sameField && log.Text().contains(QStringLiteral("is taken back"))))
            << run.KilledBefore << ": " << log.Text().toStdString();
        EXPECT_FALSE(QFileInfo::exists(records));
        roots << run.Folder;
        outcomes << TOutcome{sameField, finished, run.KilledBefore};
    }
    ASSERT_GT(outcomes.size(), 3);
    const auto seen = Seen(roots);
    KillHarness::TSnapshot renamed = seen[1], stateOverNew = seen[1], stateOverOld = seen[0];
    renamed["DATA/HEAD.DBF"][0] = QStringLiteral("1|Till|1");
    stateOverNew["DATA/HEAD.DBF"][0] = QStringLiteral("1|Count 1|2");
    stateOverOld["DATA/HEAD.DBF"][0] = QStringLiteral("1|Count 1|2");
    int overNew = 0, overOld = 0;
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        const TOutcome &outcome = outcomes[i];
        EXPECT_EQ(seen[size_t(i) + 2], !outcome.SameField ? renamed : outcome.Finished ? stateOverNew : stateOverOld)
            << "killed before write " << outcome.KilledBefore << ":\n" << KillHarness::Describe(seen[size_t(i) + 2]).toStdString();
        if (outcome.SameField) {
            // The rows are written in order: once a kill leaves every row before the state, so
            // does every later one.
            EXPECT_TRUE(outcome.Finished || overNew == 0) << "killed before write " << outcome.KilledBefore;
            (outcome.Finished ? overNew : overOld)++;
        }
    }
    EXPECT_GT(overNew, 0);
    EXPECT_GT(overOld, 0);
}

// In a keyed table a row deleted and a new one of the same key in one change is the row written
// over, at every kill; a change that gives one row a key another row gives up is refused unwritten.
TEST_F(TableChangeTest, AKeyGivenUpAndTakenAgainInOneChange)
{
    const auto replace = [](const QString &root) {
        auto stock = DbTest::OpenTable(root + QStringLiteral("/data"), QStringLiteral("STOCK.DB"));
        stock->SetIndexFieldNames(QStringLiteral("PLU"));
        TTableChange change(QStringLiteral("stock replaced"));
        for (const int plu : {100, 200}) {
            if (!stock->FindKey({plu}))
                throw Exception(QStringLiteral("no stock %1").arg(plu));
            change.Delete(*stock);
        }
        for (const auto &[plu, qty] : {std::pair{200, 21}, {100, 11}}) {
            stock->Append();
            stock->FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
            stock->FieldByName(QStringLiteral("QTY")).SetAsInteger(qty);
            change.Post(*stock);
        }
        change.Commit();
    };
    QTemporaryDir work;
    const auto runs = KillHarness::AtEveryWrite(Dir.path(), work.path(), replace);
    ASSERT_FALSE(runs.empty());
    QStringList roots;
    for (const auto &run : runs) {
        TableChanges::RecoverFolder(run.Folder + QStringLiteral("/data"));
        roots << run.Folder;
    }
    const auto seen = Seen(roots);
    const QStringList before{"100|50", "200|70", "400|10"}, after{"100|11", "200|21", "400|10"};
    EXPECT_EQ(seen.back().value(QStringLiteral("DATA/STOCK.DB")), after);
    for (size_t i = 0; i < seen.size(); ++i) {
        const QStringList rows = seen[i].value(QStringLiteral("DATA/STOCK.DB"));
        EXPECT_TRUE(rows == before || rows == after) << runs[i].KilledBefore << ": " << rows.join(u' ').toStdString();
    }

    // Row 200 takes key 500 and a new row takes 200: refused, nothing written.
    const QByteArray bytes = DbTest::ReadFile(QDir(Store.Folder).filePath(QStringLiteral("STOCK.DB")));
    auto stock = DbTest::OpenTable(Store.Folder, QStringLiteral("STOCK.DB"));
    stock->SetIndexFieldNames(QStringLiteral("PLU"));
    TTableChange change;
    ASSERT_TRUE(stock->FindKey({200}));
    stock->Edit();
    stock->FieldByName(QStringLiteral("PLU")).SetAsInteger(500);
    change.Post(*stock);
    stock->Append();
    stock->FieldByName(QStringLiteral("PLU")).SetAsInteger(200);
    change.Post(*stock);
    EXPECT_THROW(change.Commit(), EDBEngineError);
    EXPECT_EQ(DbTest::ReadFile(QDir(Store.Folder).filePath(QStringLiteral("STOCK.DB"))), bytes);
}

// New rows of one dBASE table alone (a journal ticket) go in with one write and one count: a
// reader sees all of them or none, at every kill.
TEST_F(TableChangeTest, NewRowsOfOneTableAppearAllOrNone)
{
    const auto appendTicket = [](const QString &root) {
        auto lines = DbTest::OpenTable(root + QStringLiteral("/data"), QStringLiteral("LINES.DBF"));
        TTableChange change(QStringLiteral("ticket"));
        for (int i = 1; i <= 5; ++i) {
            lines->Append();
            lines->FieldByName(QStringLiteral("DOC")).SetAsInteger(9);
            lines->FieldByName(QStringLiteral("PLU")).SetAsInteger(900 + i);
            change.Post(*lines);
        }
        change.Commit();
    };
    QTemporaryDir work;
    const auto runs = KillHarness::AtEveryWrite(Dir.path(), work.path(), appendTicket);
    ASSERT_GE(runs.size(), 2u);
    QStringList folders;
    for (const auto &run : runs)
        folders << run.Folder + QStringLiteral("/data");
    const auto seen = KillHarness::ReadTables(folders);
    for (size_t i = 0; i < runs.size(); ++i) {
        const int rows = int(seen[i].value(QStringLiteral("LINES.DBF")).size());
        EXPECT_TRUE(rows == 4 || rows == 9) << "killed before write " << runs[i].KilledBefore << ": " << rows << " rows";
        EXPECT_FALSE(QFileInfo::exists(TableChanges::RecordFolder(folders[int(i)])));
    }
    EXPECT_EQ(seen.back().value(QStringLiteral("LINES.DBF")).size(), 9);
    // A kill between the rows and their keys leaves the production index short: the next write
    // builds it again, so the tills' lookups find every row.
    for (const QString &folder : folders) {
        auto lines = DbTest::OpenTable(folder, QStringLiteral("LINES.DBF"));
        lines->Append();
        lines->FieldByName(QStringLiteral("PLU")).SetAsInteger(999);
        lines->Post();
        EXPECT_EQ(lines->CheckIndexFiles(), QStringList()) << folder.toStdString();
    }
}

// Rows deleted with values stamped on them (who deleted them): a dBASE row keeps the values behind
// its mark, a Paradox row leaves its file; a kill at any write leaves the rows as they were or
// deleted with their values, never stamped and still there.
TEST_F(TableChangeTest, RowsDeletedWithTheirValuesAsOneChange)
{
    const auto deleteDocument = [](const QString &root) {
        const QString folder = root + QStringLiteral("/data");
        auto head = DbTest::OpenTable(folder, QStringLiteral("HEAD.DBF"));
        auto lines = DbTest::OpenTable(folder, QStringLiteral("LINES.DBF"));
        auto stock = DbTest::OpenTable(folder, QStringLiteral("STOCK.DB"));
        stock->SetIndexFieldNames(QStringLiteral("PLU"));
        TTableChange change(QStringLiteral("document 1 deleted"));
        for (lines->First(); !lines->Eof(); lines->Next()) {
            if (lines->FieldByName(QStringLiteral("DOC")).AsInteger() != 1)
                continue;
            lines->Edit();
            lines->FieldByName(QStringLiteral("QTY")).SetAsInteger(-1);
            change.PostDeleted(*lines);
        }
        ASSERT_TRUE(stock->FindKey({400}));
        stock->Edit();
        stock->FieldByName(QStringLiteral("QTY")).SetAsInteger(0);
        change.PostDeleted(*stock);
        head->First();
        head->Edit();
        head->FieldByName(QStringLiteral("STATE")).SetAsInteger(2);
        change.Post(*head);
        change.Commit();
    };
    QTemporaryDir work;
    const auto runs = KillHarness::AtEveryWrite(Dir.path(), work.path(), deleteDocument);
    ASSERT_GT(runs.size(), 3u);
    ASSERT_EQ(runs.back().KilledBefore, 0);
    QStringList roots{Dir.path()};
    for (const auto &run : runs) {
        TableChanges::RecoverFolder(run.Folder + QStringLiteral("/data"));
        auto lines = DbTest::OpenTable(run.Folder + QStringLiteral("/data"), QStringLiteral("LINES.DBF"));
        EXPECT_EQ(lines->CheckIndexFiles(), QStringList()) << run.KilledBefore;
        roots << run.Folder;
    }
    const QStringList tables{QStringLiteral("DATA/HEAD.DBF"), QStringLiteral("DATA/LINES.DBF"), QStringLiteral("DATA/LINES.DBF DELETED"),
                             QStringLiteral("DATA/STOCK.DB")};
    std::vector<KillHarness::TSnapshot> seen = KillHarness::ReadTables(roots, true);
    for (auto &snapshot : seen)
        snapshot = KillHarness::Only(snapshot, tables);
    const KillHarness::TSnapshot &before = seen.front(), &after = seen.back();
    EXPECT_EQ(before.value(QStringLiteral("DATA/LINES.DBF DELETED")), QStringList());
    EXPECT_EQ(after.value(QStringLiteral("DATA/LINES.DBF")), QStringList{QStringLiteral("2|300|9|stored 300")});
    EXPECT_EQ(after.value(QStringLiteral("DATA/LINES.DBF DELETED")),
              (QStringList{QStringLiteral("1|100|-1|stored 100"), QStringLiteral("1|200|-1|stored 200"),
                           QStringLiteral("1|400|-1|stored 400")}));
    EXPECT_EQ(after.value(QStringLiteral("DATA/STOCK.DB")).size(), 2);
    int old = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        old += seen[i] == before;
        if (seen[i] != before && seen[i] != after)
            ADD_FAILURE() << "killed before write " << runs[i - 1].KilledBefore << ":\n" << KillHarness::Describe(seen[i]).toStdString();
    }
    EXPECT_GT(old, 1);
}

// A deleted row takes no new memo value; the edit is refused whole and the row's lock let go.
TEST_F(TableChangeTest, ARowDeletedWithANewMemoValueIsRefused)
{
    auto lines = DbTest::OpenTable(Store.Folder, QStringLiteral("LINES.DBF"));
    lines->First();
    TTableChange change;
    lines->Edit();
    lines->FieldByName(QStringLiteral("NOTE")).SetAsString(QStringLiteral("gone"));
    EXPECT_THROW(change.PostDeleted(*lines), EDBEngineError);
    EXPECT_TRUE(change.IsEmpty());
    auto other = DbTest::OpenTable(Store.Folder, QStringLiteral("LINES.DBF"));
    other->First();
    other->Edit();      // not held any more
    other->Cancel();
    EXPECT_EQ(KillHarness::ReadTables(Store.Folder).value(QStringLiteral("LINES.DBF")).size(), 4);
}

} // namespace TableChangeTests
