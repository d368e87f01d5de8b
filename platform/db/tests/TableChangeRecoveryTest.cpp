#include "platform/db/TableChange.h"
#include "platform/db/TableChangeRecord.h"

#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "platform/db/tests/DbTestUtil.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>
#include <unistd.h>

// What a killed change leaves is read as outside input and finished beside the tills: a record
// that does not add up is set aside and writes nothing; a till that acts on the document between
// the kill and the recovery keeps its write, and the document is whole.
namespace TableChangeRecoveryTests {

using DbTest::TDbLogCapture;
using namespace TableChangeDetail;

// The store: a header with a state, its lines and a keyed Paradox stock in `data`.
void CreateStore(const QString &data)
{
    QDir().mkpath(data);
    TFieldDefs header;
    header.Add(QStringLiteral("ID"), ftInteger);
    header.Add(QStringLiteral("NAME"), ftString, 20);
    header.Add(QStringLiteral("STATE"), ftSmallint);
    DbTest::CreateTable(data, QStringLiteral("HEAD.DBF"), header);
    TFieldDefs lines;
    lines.Add(QStringLiteral("DOC"), ftInteger);
    lines.Add(QStringLiteral("PLU"), ftInteger);
    lines.Add(QStringLiteral("QTY"), ftInteger);
    lines.Add(QStringLiteral("NOTE"), ftString, 10);
    DbTest::CreateTable(data, QStringLiteral("LINES.DBF"), lines);
    TFieldDefs stock;
    stock.Add(QStringLiteral("PLU"), ftInteger);
    stock.Add(QStringLiteral("QTY"), ftInteger);
    TIndexDefs key;
    key.Add(QString(), QStringLiteral("PLU"), ixPrimary);
    DbTest::CreateTable(data, QStringLiteral("STOCK.DB"), stock, 7, key);

    auto head = DbTest::OpenTable(data, QStringLiteral("HEAD.DBF"));
    for (int id : {1, 2}) {
        head->Append();
        head->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        head->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Count %1").arg(id));
        head->FieldByName(QStringLiteral("STATE")).SetAsInteger(0);
        head->Post();
    }
    auto line = DbTest::OpenTable(data, QStringLiteral("LINES.DBF"));
    for (const auto &[doc, plu, qty] : {std::tuple{1, 100, 5}, {1, 200, 7}, {2, 300, 9}, {1, 400, 1}}) {
        line->Append();
        line->FieldByName(QStringLiteral("DOC")).SetAsInteger(doc);
        line->FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
        line->FieldByName(QStringLiteral("QTY")).SetAsInteger(qty);
        line->FieldByName(QStringLiteral("NOTE")).SetAsString(QStringLiteral("stored"));
        line->Post();
    }
    auto stockTable = DbTest::OpenTable(data, QStringLiteral("STOCK.DB"));
    for (const auto &[plu, qty] : {std::pair{100, 50}, {200, 70}}) {
        stockTable->Append();
        stockTable->FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
        stockTable->FieldByName(QStringLiteral("QTY")).SetAsInteger(qty);
        stockTable->Post();
    }
}

// Document 1 accepted: two new lines, line 100's quantity, a new stock row, the state last.
void AcceptDocument(const QString &root)
{
    const QString data = root + QStringLiteral("/data");
    auto head = DbTest::OpenTable(data, QStringLiteral("HEAD.DBF"));
    auto lines = DbTest::OpenTable(data, QStringLiteral("LINES.DBF"));
    auto stock = DbTest::OpenTable(data, QStringLiteral("STOCK.DB"));
    TTableChange change(QStringLiteral("document 1 accepted"));
    for (const int plu : {500, 600}) {
        lines->Append();
        lines->FieldByName(QStringLiteral("DOC")).SetAsInteger(1);
        lines->FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
        lines->FieldByName(QStringLiteral("QTY")).SetAsInteger(plu / 100);
        lines->FieldByName(QStringLiteral("NOTE")).SetAsString(QStringLiteral("new"));
        change.Post(*lines);
    }
    lines->First();
    lines->Edit();
    lines->FieldByName(QStringLiteral("QTY")).SetAsInteger(8);
    change.Post(*lines);
    stock->Append();
    stock->FieldByName(QStringLiteral("PLU")).SetAsInteger(500);
    stock->FieldByName(QStringLiteral("QTY")).SetAsInteger(5);
    change.Post(*stock);
    head->First();
    head->Edit();
    head->FieldByName(QStringLiteral("STATE")).SetAsInteger(1);
    change.Post(*head);
    change.Commit();
}

// --- a till beside the recovery, through plain handles -------------------------------------------

struct TDbfLayout {
    int HeaderLength = 0;
    int RecordLength = 0;
    quint32 Count = 0;
    QMap<QString, QPair<int, int>> Fields;     // offset in the record, length
};

TDbfLayout Layout(const QByteArray &bytes)
{
    TDbfLayout layout;
    layout.Count = qFromLittleEndian<quint32>(bytes.constData() + 4);
    layout.HeaderLength = qFromLittleEndian<quint16>(bytes.constData() + 8);
    layout.RecordLength = qFromLittleEndian<quint16>(bytes.constData() + 10);
    int offset = 1;
    for (int at = 32; at + 32 <= layout.HeaderLength && bytes[at] != '\r'; at += 32) {
        const int length = quint8(bytes[at + 16]);
        layout.Fields.insert(QString::fromLatin1(bytes.constData() + at), {offset, length});
        offset += length;
    }
    return layout;
}

QByteArray Value(const TDbfLayout &layout, const QString &field, const QByteArray &text, bool number)
{
    const int length = layout.Fields.value(field).second;
    return number ? text.rightJustified(length, ' ') : text.leftJustified(length, ' ');
}

// A till writes a field of record `recNo` as its engine does: the record's whole buffer, read under
// the record's lock, written back with the field changed.
void TillWritesField(const QString &table, qint64 recNo, const QString &field, const QByteArray &text, bool number)
{
    TestSupport::TTillRecordLock lock(table, recNo);
    ASSERT_TRUE(lock.Held);
    const QByteArray bytes = DbTest::ReadFile(table);
    const TDbfLayout layout = Layout(bytes);
    QByteArray record = bytes.mid(layout.HeaderLength + (recNo - 1) * layout.RecordLength, layout.RecordLength);
    record.replace(layout.Fields.value(field).first, layout.Fields.value(field).second, Value(layout, field, text, number));
    ASSERT_EQ(::pwrite(lock.Fd, record.constData(), size_t(record.size()), layout.HeaderLength + (recNo - 1) * layout.RecordLength),
              record.size());
}

// A till appends a line under the table's lock: the record and the end mark, then the count.
void TillAppendsLine(const QString &table, int doc, int plu, int qty, const QByteArray &note)
{
    TestSupport::TTillRecordLock lock(table, 0);
    ASSERT_TRUE(lock.Held);
    const QByteArray bytes = DbTest::ReadFile(table);
    const TDbfLayout layout = Layout(bytes);
    const QByteArray record = " " + Value(layout, "DOC", QByteArray::number(doc), true) + Value(layout, "PLU", QByteArray::number(plu), true)
                              + Value(layout, "QTY", QByteArray::number(qty), true) + Value(layout, "NOTE", note, false);
    ASSERT_EQ(record.size(), layout.RecordLength);
    const qint64 at = layout.HeaderLength + qint64(layout.Count) * layout.RecordLength;
    ASSERT_EQ(::pwrite(lock.Fd, (record + '\x1a').constData(), size_t(record.size() + 1), at), record.size() + 1);
    char count[4];
    qToLittleEndian(layout.Count + 1, count);
    ASSERT_EQ(::pwrite(lock.Fd, count, 4, 4), 4);
}

quint32 CountOf(const QString &table)
{
    return Layout(DbTest::ReadFile(table)).Count;
}

bool RecordPending(const QString &data)
{
    return !QDir(TableChanges::RecordFolder(data)).entryList({QStringLiteral("*.chg")}).isEmpty();
}

const QStringList StoreTables{QStringLiteral("DATA/HEAD.DBF"), QStringLiteral("DATA/LINES.DBF"), QStringLiteral("DATA/STOCK.DB")};

std::vector<KillHarness::TSnapshot> Seen(const QStringList &roots)
{
    std::vector<KillHarness::TSnapshot> seen = KillHarness::ReadTables(roots);
    for (auto &snapshot : seen)
        snapshot = KillHarness::Only(snapshot, StoreTables);
    return seen;
}

class TableChangeBesideATill : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Fixture.isValid());
        CreateStore(Fixture.filePath(QStringLiteral("data")));
    }
    QTemporaryDir Fixture;
};

// The document as accepted, and the same with the till's edit of a new line.
const QStringList NewLines{"1|100|8|stored", "1|200|7|stored", "2|300|9|stored", "1|400|1|stored", "1|500|5|new", "1|600|6|new"};

// A till sets the quantity of a keyed Paradox row through pxlib, in place; false when the table
// holds no row of that key.
bool TillSetsStock(const QString &table, int plu, int qty)
{
    QProcess pxdump;
    pxdump.start(QStringLiteral(PXDUMP_PATH), {QStringLiteral("--set"), table, QString::number(plu), QStringLiteral("1"), QString::number(qty)});
    return pxdump.waitForFinished(30000) && pxdump.exitStatus() == QProcess::NormalExit && pxdump.exitCode() == 0;
}

// A till edits rows the change appended, after the kill (a dBASE line as raw bytes under its
// lock, a keyed Paradox row through pxlib): the recovery finds each as the change's own, keeps
// the till's edit and never appends it again.
TEST_F(TableChangeBesideATill, ATillEditsNewRowsAfterTheKill)
{
    QTemporaryDir work;
    const auto runs = KillHarness::AtEveryWrite(Fixture.path(), work.path(), AcceptDocument);
    ASSERT_GT(runs.size(), 4u);
    QStringList roots;
    QList<bool> lineEdited, stockEdited;
    for (const auto &run : runs) {
        const QString data = run.Folder + QStringLiteral("/data");
        if (!RecordPending(data))
            continue;
        const QString lines = QDir(data).filePath(QStringLiteral("LINES.DBF"));
        lineEdited << (CountOf(lines) >= 5);
        if (lineEdited.back())
            TillWritesField(lines, 5, QStringLiteral("NOTE"), "till", false);
        stockEdited << TillSetsStock(QDir(data).filePath(QStringLiteral("STOCK.DB")), 500, 9);
        TDbLogCapture log;
        EXPECT_EQ(TableChanges::RecoverFolder(data), 1) << run.KilledBefore << ": " << log.Text().toStdString();
        roots << run.Folder;
    }
    for (const QList<bool> &edited : {lineEdited, stockEdited}) {
        EXPECT_TRUE(edited.contains(true));
        EXPECT_TRUE(edited.contains(false));
    }
    const auto seen = Seen(roots);
    QStringList tillLine = NewLines;
    tillLine[4] = QStringLiteral("1|500|5|till");
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].value(QStringLiteral("DATA/LINES.DBF")), lineEdited[qsizetype(i)] ? tillLine : NewLines) << roots[qsizetype(i)].toStdString();
        EXPECT_EQ(seen[i].value(QStringLiteral("DATA/HEAD.DBF")), (QStringList{"1|Count 1|1", "2|Count 2|0"}));
        EXPECT_EQ(seen[i].value(QStringLiteral("DATA/STOCK.DB")),
                  (QStringList{"100|50", "200|70", stockEdited[qsizetype(i)] ? "500|9" : "500|5"}))
            << roots[qsizetype(i)].toStdString();
    }
}

// A till appends a line where the change's new lines were to go; the recovery is killed at each of
// its own writes and the next start finishes it: the change's lines come once, behind the till's,
// whatever the kill.
TEST_F(TableChangeBesideATill, ATillAppendsAndTheRecoveryIsKilledAtEachWrite)
{
    QTemporaryDir work;
    const auto runs = KillHarness::AtEveryWrite(Fixture.path(), QDir(work.path()).filePath(QStringLiteral("writer")), AcceptDocument);
    // The last kill with the record written and the new lines not.
    QString killed;
    for (const auto &run : runs)
        if (RecordPending(run.Folder + QStringLiteral("/data"))
            && CountOf(run.Folder + QStringLiteral("/data/LINES.DBF")) == 4)
            killed = run.Folder;
    ASSERT_FALSE(killed.isEmpty());
    TillAppendsLine(killed + QStringLiteral("/data/LINES.DBF"), 9, 900, 1, "till");

    const auto recoveries = KillHarness::AtEveryWrite(killed, QDir(work.path()).filePath(QStringLiteral("recovery")),
                                                      [](const QString &root) { TableChanges::RecoverFolder(root + QStringLiteral("/data")); });
    ASSERT_GT(recoveries.size(), 3u);
    QStringList roots;
    for (const auto &run : recoveries) {
        TableChanges::RecoverFolder(run.Folder + QStringLiteral("/data"));   // the next start
        EXPECT_FALSE(RecordPending(run.Folder + QStringLiteral("/data"))) << run.KilledBefore;
        roots << run.Folder;
    }
    QStringList lines = NewLines;
    lines.insert(4, QStringLiteral("9|900|1|till"));
    const auto seen = Seen(roots);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].value(QStringLiteral("DATA/LINES.DBF")), lines) << "recovery killed before write " << recoveries[i].KilledBefore;
        EXPECT_EQ(seen[i].value(QStringLiteral("DATA/HEAD.DBF")), (QStringList{"1|Count 1|1", "2|Count 2|0"}));
        EXPECT_EQ(seen[i].value(QStringLiteral("DATA/STOCK.DB")), (QStringList{"100|50", "200|70", "500|5"}));
    }
}

// A till holds the header's row across the recovery and writes its buffer back: the recovery
// waits for the row, then finishes the change around the till's write.
TEST_F(TableChangeBesideATill, ARowATillHoldsIsWaitedFor)
{
    QTemporaryDir work;
    const auto runs = KillHarness::AtEveryWrite(Fixture.path(), work.path(), AcceptDocument);
    QString killed;
    for (const auto &run : runs)
        if (killed.isEmpty() && RecordPending(run.Folder + QStringLiteral("/data")))
            killed = run.Folder;
    ASSERT_FALSE(killed.isEmpty());
    const QString data = killed + QStringLiteral("/data");
    const QString head = QDir(data).filePath(QStringLiteral("HEAD.DBF"));

    TestSupport::TTillRecordLock lock(head, 1);
    ASSERT_TRUE(lock.Held);
    const QByteArray bytes = DbTest::ReadFile(head);
    const TDbfLayout layout = Layout(bytes);
    QByteArray buffer = bytes.mid(layout.HeaderLength, layout.RecordLength);
    buffer.replace(layout.Fields.value("NAME").first, layout.Fields.value("NAME").second, Value(layout, "NAME", "Till", false));

    std::atomic<bool> done{false};
    std::thread recovery([&] {
        TableChanges::RecoverFolder(data);
        done = true;
    });
    // Long enough for a recovery that does not wait to be through.
    (void)QTest::qWaitFor([&] { return done.load(); }, 500);
    ASSERT_EQ(::pwrite(lock.Fd, buffer.constData(), size_t(buffer.size()), layout.HeaderLength), buffer.size());
    ::close(lock.Fd);
    lock.Fd = -1;
    recovery.join();

    const auto seen = Seen(QStringList{killed});
    EXPECT_EQ(seen[0].value(QStringLiteral("DATA/HEAD.DBF")), (QStringList{"1|Till|1", "2|Count 2|0"}));
    EXPECT_EQ(seen[0].value(QStringLiteral("DATA/LINES.DBF")), NewLines);
    EXPECT_FALSE(RecordPending(data));
}

// A program that opened a table before the kill and takes its lock after it finishes the change
// first: holding the lock, it reads the whole document, not the half the kill left.
TEST_F(TableChangeBesideATill, ATableLockTakenAfterTheKillFinishesTheChangeFirst)
{
    // The write before which a kill leaves the new lines written and the state not.
    QTemporaryDir work;
    const auto runs = KillHarness::AtEveryWrite(Fixture.path(), work.path(), AcceptDocument);
    qint64 nth = 0;
    for (const auto &run : runs)
        if (RecordPending(run.Folder + QStringLiteral("/data")) && CountOf(run.Folder + QStringLiteral("/data/LINES.DBF")) == 6)
            nth = run.KilledBefore;
    ASSERT_GT(nth, 0);

    const QString data = Fixture.filePath(QStringLiteral("data"));
    auto lines = DbTest::OpenTable(data, QStringLiteral("LINES.DBF"));
    ASSERT_FALSE(KillHarness::RunKilledAt(Fixture.path(), nth, AcceptDocument));
    ASSERT_TRUE(RecordPending(data));
    lines->LockTable();
    EXPECT_FALSE(RecordPending(data));
    lines->Refresh();
    EXPECT_EQ(lines->RecordCount(), 6);
    EXPECT_EQ(KillHarness::ReadTables(data).value(QStringLiteral("HEAD.DBF")), (QStringList{"1|Count 1|1", "2|Count 2|0"}));
    lines->UnlockTable();
}

// Helper: commits `args[1]` changes to the store in `args[0]`, each a new line and the header's
// state, as fast as it can.
TALLRIC_TEST_HELPER(TableChangeWriterLoop)
{
    const QString data = args[0];
    auto head = DbTest::OpenTable(data, QStringLiteral("HEAD.DBF"));
    auto lines = DbTest::OpenTable(data, QStringLiteral("LINES.DBF"));
    const int changes = args[1].toInt();
    for (int i = 1; i <= changes; ++i) {
        TTableChange change(QStringLiteral("change %1").arg(i));
        lines->Append();
        lines->FieldByName(QStringLiteral("DOC")).SetAsInteger(7);
        lines->FieldByName(QStringLiteral("PLU")).SetAsInteger(1000 + i);
        change.Post(*lines);
        head->Refresh();
        head->First();
        head->Edit();
        head->FieldByName(QStringLiteral("STATE")).SetAsInteger(i);
        change.Post(*head);
        change.Commit();
    }
    return 0;
}

// Helper: looks for killed changes in `args[0]` and opens its tables until its input ends; prints
// how many changes it finished.
TALLRIC_TEST_HELPER(TableChangeRacer)
{
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::string line;
        std::getline(std::cin, line);
        stop = true;
    });
    int finished = 0;
    while (!stop) {
        finished += TableChanges::RecoverFolder(args[0]);
        DbTest::OpenTable(args[0], QStringLiteral("LINES.DBF"))->LockTable();
    }
    reader.join();
    std::cout << finished << std::endl;
    return 0;
}

// A start that looks for killed changes while a writer commits: it never finishes a change that
// its writer finished (or takes one back), and never sweeps away the writer's record as it is made.
TEST_F(TableChangeBesideATill, AStartRacingALiveWriterLeavesItsChangesAlone)
{
    const QString data = Fixture.filePath(QStringLiteral("data"));
    const int changes = 300;
    QProcess racer, writer;
    racer.start(TestSupport::TestBinary(), {"--helper", "TableChangeRacer", data});
    ASSERT_TRUE(racer.waitForStarted());
    writer.start(TestSupport::TestBinary(), {"--helper", "TableChangeWriterLoop", data, QString::number(changes)});
    ASSERT_TRUE(writer.waitForFinished(100000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().constData();
    racer.write("stop\n");
    racer.closeWriteChannel();
    ASSERT_TRUE(racer.waitForFinished(60000));
    EXPECT_EQ(racer.exitCode(), 0) << racer.readAllStandardError().constData();
    EXPECT_EQ(racer.readAllStandardOutput().trimmed(), QByteArray("0"));

    const auto seen = KillHarness::ReadTables(Fixture.path());
    const QStringList lines = seen.value(QStringLiteral("DATA/LINES.DBF"));
    ASSERT_EQ(lines.size(), 4 + changes);
    for (int i = 1; i <= changes; ++i)
        EXPECT_EQ(lines[3 + i], QStringLiteral("7|%1||").arg(1000 + i));
    EXPECT_EQ(seen.value(QStringLiteral("DATA/HEAD.DBF")).value(0), QStringLiteral("1|Count 1|%1").arg(changes));
}

// --- made-up records -----------------------------------------------------------------------------

// Every file under `root` (outside the folders of records) with its bytes.
QMap<QString, QByteArray> Files(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QStringLiteral("/.tallric-changes")))
            files.insert(QDir(root).relativeFilePath(path), DbTest::ReadFile(path));
    }
    return files;
}

// The record of a change a killed writer could have left: row 1 of the header takes state 1 and a
// third header row comes.
TStoredChange HeaderChange(const QString &data)
{
    auto head = DbTest::OpenTable(data, QStringLiteral("HEAD.DBF"));
    const int size = head->File()->RecordSize();
    TStoredChange change;
    change.Description = QStringLiteral("made up");
    change.Pid = 1;
    change.Folders << QString();
    change.Tables.push_back({0, QStringLiteral("HEAD.DBF")});
    head->First();
    head->Edit();
    const QByteArray old(head->File()->Record(1), size);
    head->FieldByName(QStringLiteral("STATE")).SetAsInteger(1);
    change.Rows.push_back({KindModify, 0, 1, old, QByteArray(head->CurrentRecord(), size)});
    head->Cancel();
    head->Append();
    head->FieldByName(QStringLiteral("ID")).SetAsInteger(3);
    head->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Count 3"));
    change.Rows.push_back({KindAppend, 0, 3, QByteArray(), QByteArray(head->CurrentRecord(), size)});
    head->Cancel();
    return change;
}

// The bytes of a record with its checksum made to match what was changed in its body.
QByteArray Sealed(QByteArray bytes)
{
    bytes.replace(16, 20, QCryptographicHash::hash(bytes.mid(36), QCryptographicHash::Sha1));
    return bytes;
}

void WriteRecord(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(TableChanges::RecordFolder(folder));
    DbTest::WriteFile(QDir(TableChanges::RecordFolder(folder)).filePath(name), bytes);
}

class TableChangeMadeUpRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        CreateStore(Root.filePath(QStringLiteral("pristine/data")));
        QDir().mkpath(Root.filePath(QStringLiteral("pristine/other")));
        QDir().mkpath(Root.filePath(QStringLiteral("pristine/outside")));
        TFieldDefs log;
        log.Add(QStringLiteral("TEXT"), ftString, 30);
        DbTest::CreateTable(Root.filePath(QStringLiteral("pristine/other")), QStringLiteral("LOG.DBF"), log);
        CreateStore(Root.filePath(QStringLiteral("pristine/outside")));
        DbTest::WriteFile(Root.filePath(QStringLiteral("pristine/outside/secret.txt")), "not a table");
    }
    QTemporaryDir Root;
};

// A record that adds up is finished, made up or not; one that does not (a name that leads out
// of its folder, a link, a folder not among the program's, an image or a number that does not
// fit its table, a table named twice, a count beyond its bytes, a record cut short, spoiled or of
// an older form, a record or a note that is a link, a note naming a file) is set aside with its
// reason, writes and renames nothing else, and leaves nothing for the next open to wait on.
TEST_F(TableChangeMadeUpRecords, WhatDoesNotAddUpIsSetAsideAndWritesNothing)
{
    struct TCase {
        const char *name;
        const char *reason;     // in the log; nullptr for a record that is finished
        std::function<QByteArray(const QString &root, TStoredChange &change)> make;
        bool note = false;      // the file is a note in the other folder
    };
    const auto encoded = [](const QString &, TStoredChange &change) { return Encode(change); };
    const TCase cases[] = {
        {"a record that adds up", nullptr, encoded},
        {"a table name that leads up", "is not a plain file name",
         [&](const QString &root, TStoredChange &change) {
             change.Tables[0].Name = QStringLiteral("../outside/HEAD.DBF");
             return encoded(root, change);
         }},
        {"an absolute table name", "is not a plain file name",
         [&](const QString &root, TStoredChange &change) {
             change.Tables[0].Name = root + QStringLiteral("/outside/HEAD.DBF");
             return encoded(root, change);
         }},
        {"a table that is a link", "is a link or not a file",
         [&](const QString &root, TStoredChange &change) {
             QFile::link(root + QStringLiteral("/outside/HEAD.DBF"), root + QStringLiteral("/data/LINK.DBF"));
             change.Tables[0].Name = QStringLiteral("LINK.DBF");
             return encoded(root, change);
         }},
        {"a folder that is a link", "not one of the program's database folders",
         [&](const QString &root, TStoredChange &change) {
             QFile::link(root + QStringLiteral("/outside"), root + QStringLiteral("/data/linked"));
             change.Folders << QStringLiteral("linked");
             change.Tables[0].Folder = 1;
             return encoded(root, change);
         }},
        {"a folder outside", "not one of the program's database folders",
         [&](const QString &root, TStoredChange &change) {
             change.Folders << QStringLiteral("../outside");
             change.Tables[0].Folder = 1;
             return encoded(root, change);
         }},
        {"a file that is not a table", "not a table of a kind",
         [&](const QString &root, TStoredChange &change) {
             change.Tables[0].Name = QStringLiteral("STOCK.PX");
             return encoded(root, change);
         }},
        {"images of another size", "bytes for the table",
         [&](const QString &root, TStoredChange &change) {
             for (TStoredRow &row : change.Rows) {
                 row.Old.chop(row.Old.isEmpty() ? 0 : 1);
                 row.New.chop(1);
             }
             return encoded(root, change);
         }},
        {"a row beyond its table", "names record 50",
         [&](const QString &root, TStoredChange &change) {
             change.Rows[0].RecNo = 50;
             return encoded(root, change);
         }},
        {"a table named twice", "names the table",
         [&](const QString &root, TStoredChange &change) {
             change.Tables.push_back({0, QStringLiteral("head.dbf")});
             change.Rows[1].Table = 1;
             return encoded(root, change);
         }},
        {"one table under two names", "names the table",
         [&](const QString &root, TStoredChange &change) {
             ::link((root + QStringLiteral("/data/HEAD.DBF")).toLocal8Bit().constData(),
                    (root + QStringLiteral("/data/SAME.DBF")).toLocal8Bit().constData());
             change.Tables.push_back({0, QStringLiteral("SAME.DBF")});
             change.Rows[1].Table = 1;
             return encoded(root, change);
         }},
        {"a count of rows beyond its bytes", "list of rows does not read",
         [&](const QString &root, TStoredChange &change) {
             change.Rows.clear();
             QByteArray bytes = Encode(change);
             bytes.replace(bytes.size() - 4, 4, QByteArray("\xff\xff\xff\xff", 4));
             return Sealed(bytes);
         }},
        {"a record cut short", "checksum",
         [&](const QString &root, TStoredChange &change) { return encoded(root, change).chopped(7); }},
        {"a spoiled record", "checksum",
         [&](const QString &root, TStoredChange &change) {
             QByteArray bytes = encoded(root, change);
             bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x55);
             return bytes;
         }},
        {"a record of an older form", "older version",
         [](const QString &, TStoredChange &) { return QByteArray("TALLRIC-CHANGE-1") + QByteArray(40, '\0'); }},
        {"a record that is a link", "is a link",
         [&](const QString &root, TStoredChange &) {
             QDir().mkpath(TableChanges::RecordFolder(root + QStringLiteral("/data")));
             QFile::link(root + QStringLiteral("/outside/secret.txt"),
                         TableChanges::RecordFolder(root + QStringLiteral("/data")) + QStringLiteral("/1-1-1.chg"));
             return QByteArray();
         }},
        {"a note naming a table", "not one of the program's database folders",
         [](const QString &, TStoredChange &) { return QByteArray("../data/HEAD.DBF"); }, true},
        {"a note naming a folder outside", "not one of the program's database folders",
         [](const QString &, TStoredChange &) { return QByteArray("../outside"); }, true},
        {"a note larger than any", "larger than any",
         [](const QString &, TStoredChange &) { return QByteArray(10000, 'x'); }, true},
    };
    for (const TCase &c : cases) {
        const QString root = Root.filePath(QString::fromLatin1(c.name).replace(u' ', u'-'));
        KillHarness::CopyFolder(Root.filePath(QStringLiteral("pristine")), root);
        TableChanges::AddKnownFolder(root + QStringLiteral("/data"));
        TableChanges::AddKnownFolder(root + QStringLiteral("/other"));
        const QString data = root + QStringLiteral("/data");
        const QString folder = c.note ? root + QStringLiteral("/other") : data;
        TStoredChange change = HeaderChange(data);
        const QByteArray bytes = c.make(root, change);
        const QString name = c.note ? QStringLiteral("1-1-1.ref") : QStringLiteral("1-1-1.chg");
        if (!bytes.isEmpty())
            WriteRecord(folder, name, bytes);
        const QMap<QString, QByteArray> before = Files(root);

        TDbLogCapture log;
        const int finished = TableChanges::RecoverFolder(folder);
        EXPECT_FALSE(TableChanges::Pending(folder)) << c.name;
        if (!c.reason) {
            EXPECT_EQ(finished, 1) << c.name << ": " << log.Text().toStdString();
            EXPECT_EQ(KillHarness::ReadTables(data).value(QStringLiteral("HEAD.DBF")),
                      (QStringList{"1|Count 1|1", "2|Count 2|0", "3|Count 3|"}))
                << c.name;
            continue;
        }
        EXPECT_EQ(finished, 0) << c.name;
        EXPECT_EQ(Files(root), before) << c.name;
        EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.reason))) << c.name << ": " << log.Text().toStdString();
        EXPECT_EQ(QDir(TableChanges::RecordFolder(folder)).entryList(QDir::Files | QDir::System | QDir::Hidden),
                  QStringList{name + QStringLiteral(".aside")})
            << c.name;
        // Looked at again, it is not read again.
        TDbLogCapture again;
        EXPECT_EQ(TableChanges::RecoverFolder(folder), 0) << c.name;
        EXPECT_TRUE(again.Text().isEmpty()) << c.name << ": " << again.Text().toStdString();
    }
}

} // namespace TableChangeRecoveryTests
