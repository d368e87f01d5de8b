#include "platform/db/DbError.h"
#include "platform/db/DbfTableFile.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/db/tests/HoldRecordLock.h"
#include "testing/TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <unistd.h>

// Child: holds the table lock of args[0] until told to let go.
TALLRIC_TEST_HELPER(HoldTableLock)
{
    TTableOpenOptions options;
    auto file = TDbfTableFile::Open(args[0], options);
    if (!file->TryLockTable())
        return 2;
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    file->UnlockTable();
    return 0;
}

// Child: appends args[3] records with IDs from args[2] on.
TALLRIC_TEST_HELPER(AppendMany)
{
    auto table = DbTest::OpenTable(args[0], args[1]);
    const int first = args[2].toInt();
    const int count = args[3].toInt();
    for (int i = 0; i < count; ++i) {
        table->Append();
        table->FieldByName("ID").SetAsInteger(first + i);
        table->FieldByName("NAME").SetAsString(QStringLiteral("n%1").arg(first + i));
        table->Post();
    }
    return 0;
}

// Child: takes the table lock of args[0] again and again, holding it 30 ms and letting go for 2 ms
// (a till's brief locks), until the file args[1] exists.
TALLRIC_TEST_HELPER(FlickerTableLock)
{
    TTableOpenOptions options;
    auto file = TDbfTableFile::Open(args[0], options);
    bool told = false;
    while (!QFileInfo::exists(args[1])) {
        file->LockTableWaiting(10000);
        if (!std::exchange(told, true))
            std::cout << "locked" << std::endl;
        ::usleep(30000);
        file->UnlockTable();
        ::usleep(2000);
    }
    return 0;
}

using TestSupport::WaitForOutput;

namespace {

// The type of lock another open file description holds on one byte, F_UNLCK when none.
int LockOn(const QString &path, qint64 offset)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(offset);
    lock.l_len = 1;
    ::fcntl(fd, F_OFD_GETLK, &lock);
    ::close(fd);
    return lock.l_type;
}

} // namespace

TEST(Locks, RecordLockHeldByAnotherProgramUntilItPosts)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "L.DBF", {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}});
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", dir.path(), "L", "2"});
    QByteArray seen;
    ASSERT_TRUE(WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();

    // The lock is the byte the Windows engine uses for record 2.
    const QString path = dir.filePath("L.DBF");
    EXPECT_EQ(LockOn(path, TDbfTableFile::TableLockOffset - 2), F_WRLCK);
    EXPECT_EQ(LockOn(path, TDbfTableFile::TableLockOffset - 3), F_UNLCK);

    auto table = DbTest::OpenTable(dir.path(), "L");
    table->SetRecNo(2);
    try {
        table->Edit();
        ADD_FAILURE() << "edited a locked record";
    } catch (const EDBEngineError &error) {
        EXPECT_EQ(error.ErrorCode(), TDbErrorCode::RecordLocked);
        EXPECT_TRUE(error.Message().startsWith(QLatin1String(RecordLockedText))) << error.what();
    }
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_THROW(table->Delete(), EDBEngineError);
    table->SetRecNo(3);
    table->Edit();   // other records stay free
    table->Cancel();

    child.write("post\n");
    ASSERT_TRUE(WaitForOutput(child, "posted", seen));
    table->SetRecNo(2);
    table->Edit();   // reads the record again, under its lock
    EXPECT_EQ(table->FieldByName("NAME").AsString(), QStringLiteral("child"));
    table->FieldByName("NAME").SetAsString("parent");
    table->Post();
    child.write("exit\n");
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(Locks, AppendWaitsForTheTableLock)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "A.DBF", {{1, "a", 1}});
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "HoldTableLock", dir.filePath("A.DBF")});
    QByteArray seen;
    ASSERT_TRUE(WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();
    EXPECT_EQ(LockOn(dir.filePath("A.DBF"), TDbfTableFile::TableLockOffset), F_WRLCK);

    TSession session("AppendWaits");
    session.SetLockWaitMs(100);
    TTable table(&session);
    table.SetDatabaseName(dir.path());
    table.SetTableName("A");
    table.Open();
    table.Append();
    table.FieldByName("ID").SetAsInteger(2);
    EXPECT_THROW(table.Post(), EDBEngineError);
    EXPECT_EQ(table.State(), dsInsert);   // nothing lost: the record can be posted again
    child.write("go\n");
    ASSERT_TRUE(child.waitForFinished(60000));
    table.Post();
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(DbTest::Ids(table), (QList<int>{1, 2}));
}

TEST(Locks, TwoProgramsAppendingLoseNoRecord)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "C.DBF", {{1, "first", 1}});
    const int perChild = 150;
    QProcess one;
    QProcess two;
    one.start(TestSupport::TestBinary(), {"--helper", "AppendMany", dir.path(), "C", "1000", QString::number(perChild)});
    two.start(TestSupport::TestBinary(), {"--helper", "AppendMany", dir.path(), "C", "2000", QString::number(perChild)});
    ASSERT_TRUE(one.waitForFinished(120000));
    ASSERT_TRUE(two.waitForFinished(120000));
    EXPECT_EQ(one.exitCode(), 0) << one.readAllStandardError().constData();
    EXPECT_EQ(two.exitCode(), 0) << two.readAllStandardError().constData();

    auto table = DbTest::OpenTable(dir.path(), "C");
    EXPECT_EQ(table->RecordCount(), 1 + 2 * perChild);
    QSet<int> ids;
    for (table->First(); !table->Eof(); table->Next())
        ids.insert(table->FieldByName("ID").AsInteger());
    EXPECT_EQ(ids.size(), 1 + 2 * perChild);
    for (int i = 0; i < perChild; ++i)
        EXPECT_TRUE(ids.contains(1000 + i) && ids.contains(2000 + i)) << i;
    const QByteArray bytes = DbTest::ReadFile(dir.filePath("C.DBF"));
    EXPECT_EQ(bytes.size(), 129 + (1 + 2 * perChild) * 42 + 1);
    EXPECT_EQ(bytes.back(), '\x1A');
}

TEST(Locks, TableLockKeepsAnotherConnectionOutUntilReleased)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "T.DBF", {{1, "a", 1}});
    TSession session("TableLockTwoConnections");
    session.SetLockWaitMs(50);
    auto open = [&] {
        auto table = std::make_unique<TTable>(&session);
        table->SetDatabaseName(dir.path());
        table->SetTableName("T");
        table->Open();
        return table;
    };
    auto writer = open();
    auto other = open();

    writer->LockTable();
    writer->LockTable();    // held already: no second lock to undo
    EXPECT_TRUE(writer->TableLocked());
    EXPECT_EQ(LockOn(dir.filePath("T.DBF"), TDbfTableFile::TableLockOffset), F_WRLCK);
    for (int id : {2, 3}) {
        writer->Append();
        writer->FieldByName("ID").SetAsInteger(id);
        writer->Post();
    }
    EXPECT_TRUE(writer->TableLocked());    // appends under a held lock keep it
    EXPECT_THROW(other->LockTable(), EDBEngineError);
    EXPECT_FALSE(other->TableLocked());
    other->Append();
    other->FieldByName("ID").SetAsInteger(4);
    EXPECT_THROW(other->Post(), EDBEngineError);

    writer->UnlockTable();
    other->Post();
    other->LockTable();
    other->Close();     // closing lets go
    writer->LockTable();
    writer->UnlockTable();
    writer->Refresh();
    EXPECT_EQ(DbTest::Ids(*writer), (QList<int>{1, 2, 3, 4}));
}

TEST(Locks, RecordsHeldBeforeTheyAreWrittenStayLockedUntilPostedOrLetGo)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "H.DBF", {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}});
    auto writer = DbTest::OpenTable(dir.path(), "H");
    auto other = DbTest::OpenTable(dir.path(), "H");
    const QString path = dir.filePath("H.DBF");
    auto locked = [&](qint64 recNo) { return LockOn(path, TDbfTableFile::TableLockOffset - recNo) == F_WRLCK; };

    writer->LockRecord(1);
    writer->LockRecord(2);
    writer->LockRecord(2);   // held already
    EXPECT_TRUE(locked(1));
    EXPECT_TRUE(locked(2));
    EXPECT_FALSE(locked(3));
    other->SetRecNo(2);
    EXPECT_THROW(other->Edit(), EDBEngineError);
    EXPECT_THROW(other->LockRecord(1), EDBEngineError);

    // Written through the holder: the lock lasts until the post.
    writer->SetRecNo(2);
    writer->Edit();
    writer->FieldByName("NAME").SetAsString("B");
    EXPECT_TRUE(locked(2));
    writer->Post();
    EXPECT_FALSE(locked(2));
    EXPECT_TRUE(locked(1));
    writer->UnlockRecord(2);   // posted already: nothing left to let go
    EXPECT_TRUE(locked(1));

    // A deleted held record lets go with the delete; one never written with UnlockRecord.
    writer->LockRecord(3);
    writer->SetRecNo(3);
    writer->Delete();
    EXPECT_FALSE(locked(3));
    writer->UnlockRecord(1);
    EXPECT_FALSE(locked(1));
    other->SetRecNo(1);
    other->Edit();
    other->Cancel();

    // Closing lets go of every held record.
    writer->LockRecord(1);
    writer->Close();
    EXPECT_FALSE(locked(1));
}

// A kept record stays locked across its edits, a cancelled edit, a change that writes and one
// that deletes it, until it is released or the table closes; another holder's lock refuses it.
TEST(Locks, AKeptRecordStaysLockedAcrossItsChangesUntilReleased)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "K.DBF", {{1, "a", 1}, {2, "b", 2}});
    auto writer = DbTest::OpenTable(dir.path(), "K");
    auto other = DbTest::OpenTable(dir.path(), "K");
    const QString path = dir.filePath("K.DBF");
    auto locked = [&](qint64 recNo) { return LockOn(path, TDbfTableFile::TableLockOffset - recNo) == F_WRLCK; };

    writer->KeepRecord(1);
    writer->KeepRecord(1);   // kept already
    EXPECT_TRUE(locked(1));
    other->SetRecNo(1);
    EXPECT_THROW(other->Edit(), EDBEngineError);
    EXPECT_THROW(other->KeepRecord(1), EDBEngineError);

    writer->SetRecNo(1);
    writer->Edit();
    writer->Cancel();
    EXPECT_TRUE(locked(1));
    writer->Edit();
    writer->FieldByName("NAME").SetAsString("A");
    writer->Post();
    EXPECT_TRUE(locked(1));
    {
        TTableChange change;
        change.Begin({writer.get()});
        writer->SetRecNo(1);
        writer->Edit();
        writer->FieldByName("NAME").SetAsString("AA");
        change.Post(*writer);
        change.Commit();
    }
    EXPECT_TRUE(locked(1));
    writer->LockRecord(1);
    writer->UnlockRecord(1);
    EXPECT_TRUE(locked(1));
    writer->ReleaseRecord(1);
    EXPECT_FALSE(locked(1));
    other->SetRecNo(1);
    other->Edit();
    EXPECT_EQ(other->FieldByName("NAME").AsString(), "AA");
    other->Cancel();

    // Released while an edit of it is under way: the edit's post lets go.
    writer->KeepRecord(2);
    writer->SetRecNo(2);
    writer->Edit();
    writer->ReleaseRecord(2);
    EXPECT_TRUE(locked(2));
    writer->Post();
    EXPECT_FALSE(locked(2));

    // Deleted by a change, then closed: the close lets go.
    writer->KeepRecord(2);
    {
        TTableChange change;
        change.Delete(*writer, 2);
        change.Commit();
    }
    EXPECT_TRUE(locked(2));
    writer->Close();
    EXPECT_FALSE(locked(2));
}

// Beside a program that takes the table lock for moments, again and again, every append gets it
// in one of the gaps: the wait is woken when the lock goes, not by a poll that may miss the gap.
TEST(Locks, AppendsGetTheTableLockBetweenAnotherProgramsBriefLocks)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "B.DBF", {{1, "a", 1}});
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "FlickerTableLock", dir.filePath("B.DBF"), dir.filePath("stop")});
    QByteArray seen;
    ASSERT_TRUE(WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();

    TSession session("BriefLocks");
    session.SetLockWaitMs(3000);
    TTable table(&session);
    table.SetDatabaseName(dir.path());
    table.SetTableName("B");
    table.Open();
    int failed = 0;
    for (int id = 2; id <= 11; ++id) {
        table.Append();
        table.FieldByName("ID").SetAsInteger(id);
        try {
            table.Post();
        } catch (const EDBEngineError &) {
            ++failed;
            table.Cancel();
        }
    }
    DbTest::WriteFile(dir.filePath("stop"), QByteArray());
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(table.RecordCount(), 11);
}
