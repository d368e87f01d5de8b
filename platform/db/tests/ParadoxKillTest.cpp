#include "platform/db/ParadoxFormat.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <new>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// A writer of a keyed Paradox table with memos and a secondary index, killed again and again in a
// random one of its writes (of the table, its memos or its index files), that write cut short at a
// random page boundary: after every kill the table opens with every record it had before the change under way, whole,
// and that change done or not done; pxlib reads it, and the index files are mended by a repair or
// by the next write.
namespace ParadoxKillTests {

// In the writer child: the number of positioned writes still to make before the kill (-1: none),
// and where the killing write is cut off.
std::atomic<long> WritesBeforeKill{-1};
quint32 TearChoice = 0;

} // namespace ParadoxKillTests

// Every positioned write of this test binary passes here. In the writer child the chosen write is
// cut at one of the page boundaries it crosses (or not made at all), as a kill in the middle of
// the system call leaves it, and the process is killed.
extern "C" ssize_t pwrite(int fd, const void *buffer, size_t length, off_t offset)
{
    using TWrite = ssize_t (*)(int, const void *, size_t, off_t);
    static const auto write = reinterpret_cast<TWrite>(dlsym(RTLD_NEXT, "pwrite"));
    if (ParadoxKillTests::WritesBeforeKill.load() >= 0 && ParadoxKillTests::WritesBeforeKill.fetch_sub(1) == 0) {
        constexpr off_t Page = 4096;
        const off_t firstBoundary = (offset / Page + 1) * Page;
        const off_t boundaries = firstBoundary < offset + off_t(length) ? (offset + off_t(length) - 1 - firstBoundary) / Page + 1 : 0;
        const off_t chosen = off_t(ParadoxKillTests::TearChoice % quint32(boundaries + 1));
        if (chosen > 0)
            write(fd, buffer, size_t(firstBoundary + (chosen - 1) * Page - offset), offset);
        raise(SIGKILL);
    }
    return write(fd, buffer, length, offset);
}

namespace ParadoxKillTests {

// The changes a writer of run `run` makes, in order: two inserts of scattered keys, then a delete
// of the first of them or a key change of the second, over and over. Each run has keys of its own.
struct TKillChange {
    enum TKind { Insert, Delete, Move } Kind;
    int Key;
    int NewKey;
};

int KillKey(int run, int i)
{
    return (i * 7919 % 10007) * 100 + run;
}

TKillChange KillChange(int run, int i)
{
    if (i % 3 != 2)
        return {TKillChange::Insert, KillKey(run, i), 0};
    if (i % 6 == 2)
        return {TKillChange::Delete, KillKey(run, i - 2), 0};
    return {TKillChange::Move, KillKey(run, i - 1), KillKey(run, i - 1) + 50};
}

struct TKillRecord {
    QString Name;
    QString Note;
    bool operator==(const TKillRecord &) const = default;
};
using TKillState = QMap<int, TKillRecord>;

QString KillNote(int key)
{
    return QStringLiteral("memo of %1; ").arg(key).repeated(20);     // longer than the leader: in the .MB
}

void Apply(TKillState &state, const TKillChange &change)
{
    switch (change.Kind) {
    case TKillChange::Insert:
        state.insert(change.Key, {QStringLiteral("name %1").arg(change.Key), KillNote(change.Key)});
        break;
    case TKillChange::Delete:
        state.remove(change.Key);
        break;
    case TKillChange::Move: {
        TKillRecord record = state.take(change.Key);
        record.Name = QStringLiteral("moved %1").arg(change.NewKey);
        state.insert(change.NewKey, record);
        break;
    }
    }
}

// Makes the changes of run `run` to the table in `folder` in a child forked from the test, which
// is killed in its `writesBeforeKill`th write, cut as `tear` chooses. A fork, not a new start of
// the test program: a start under the sanitizers cost a busy core seconds, thirty times over.
// Returns the last change the child finished (-1: none); fails the test when it ended otherwise.
int WriteUntilKilled(const QString &folder, int run, long writesBeforeKill, quint32 tear)
{
    // The child counts its finished changes where the test reads them after it died.
    void *shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        ADD_FAILURE() << "mmap failed";
        return -1;
    }
    auto *done = new (shared) std::atomic<int>(-1);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            auto table = DbTest::OpenTable(folder, "KILL");
            TearChoice = tear;
            WritesBeforeKill = writesBeforeKill;
            for (int i = 0;; ++i) {
                const TKillChange change = KillChange(run, i);
                if (change.Kind == TKillChange::Insert) {
                    table->Append();
                    table->FieldByName("ID").SetAsInteger(change.Key);
                    table->FieldByName("NAME").SetAsString(QStringLiteral("name %1").arg(change.Key));
                    table->FieldByName("NOTE").SetAsString(KillNote(change.Key));
                    table->Post();
                } else {
                    if (!table->Locate("ID", {change.Key})) {
                        std::fprintf(stderr, "key %d not found\n", change.Key);
                        ::_exit(3);
                    }
                    if (change.Kind == TKillChange::Delete) {
                        table->Delete();
                    } else {
                        table->Edit();
                        table->FieldByName("ID").SetAsInteger(change.NewKey);
                        table->FieldByName("NAME").SetAsString(QStringLiteral("moved %1").arg(change.NewKey));
                        table->Post();
                    }
                }
                done->store(i);
            }
        } catch (const std::exception &error) {
            std::fprintf(stderr, "the writer failed: %s\n", error.what());
        }
        std::fflush(nullptr);
        ::_exit(3);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0) {
    }
    const int last = done->load();
    ::munmap(shared, sizeof(std::atomic<int>));
    EXPECT_TRUE(child > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "run " << run << ": status " << status;
    return last;
}

TKillState ReadState(const QString &folder)
{
    TKillState state;
    auto table = DbTest::OpenTable(folder, "KILL");
    int previous = std::numeric_limits<int>::min();
    for (table->First(); !table->Eof(); table->Next()) {
        const int key = table->FieldByName("ID").AsInteger();
        EXPECT_GT(key, previous) << "records out of key order";
        previous = key;
        state.insert(key, {table->FieldByName("NAME").AsString(), table->FieldByName("NOTE").AsString()});
    }
    return state;
}

TEST(ParadoxKill, AKilledWriterLeavesEveryOtherRecordWhole)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("ID", ftInteger);
    fields.Add("NAME", ftString, 20);
    fields.Add("NOTE", ftMemo, 10);
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    indexes.Add("NAME", "NAME");
    DbTest::CreateTable(dir.path(), "KILL.DB", fields, 7, indexes);

    DbTest::TDbLogCapture log;          // what the kills left is logged as the table opens
    QRandomGenerator random(2718);
    TKillState state;
    int damagedIndexes = 0;
    constexpr int Runs = 30;            // each with keys of its own: at most 49
    for (int run = 1; run <= Runs; ++run) {
        const long writesBeforeKill = long(random.bounded(1, 400));
        const int done = WriteUntilKilled(dir.path(), run, writesBeforeKill, random.generate()) + 1;
        ASSERT_FALSE(HasFailure());

        // The table holds every change the writer finished, and the one under way whole or not at all.
        TKillState before = state;
        for (int i = 0; i < done; ++i)
            Apply(before, KillChange(run, i));
        TKillState after = before;
        const TKillChange next = KillChange(run, done);
        Apply(after, next);
        // A key change between distant blocks adds the record under its new key before it takes
        // it away under the old one.
        TKillState twice = after;
        if (next.Kind == TKillChange::Move)
            twice.insert(next.Key, before.value(next.Key));
        const TKillState found = ReadState(dir.path());
        ASSERT_TRUE(found == before || found == after || found == twice)
            << "run " << run << ", " << done << " changes done: " << found.size() << " records, " << before.size() << " or "
            << after.size() << " expected";
        state = found;

        // pxlib reads it through its header, which may lag one record behind the blocks.
        const DbTest::TPxDump dump = DbTest::PxDump(dir.filePath("KILL.DB"));
        ASSERT_GE(dump.Rows.size(), found.size() - 1) << run;
        auto it = found.cbegin();
        for (const QStringList &row : dump.Rows) {
            ASSERT_NE(it, found.cend()) << run;
            EXPECT_EQ(row.value(0).toInt(), it.key()) << run;
            EXPECT_EQ(row.value(1), it->Name) << run;
            ++it;
        }

        // What the kill left of the index files is mended by a repair, or else by the next write.
        auto table = DbTest::OpenTable(dir.path(), "KILL");
        if (!table->CheckIndexFiles().isEmpty()) {
            ++damagedIndexes;
            if (run % 2) {
                table->RepairIndexFiles();
                EXPECT_EQ(table->CheckIndexFiles(), QStringList()) << run;
            }
        }
    }
    std::printf("%d of %d kills left index files to mend\n", damagedIndexes, Runs);

    // The next write mends what the last kill left, and the file keeps no more blocks than it uses.
    auto table = DbTest::OpenTable(dir.path(), "KILL");
    table->Append();
    table->FieldByName("ID").SetAsInteger(-1);
    table->Post();
    EXPECT_EQ(table->CheckIndexFiles(), QStringList());
    table->Close();
    const DbTest::TPxDump dump = DbTest::PxDump(dir.filePath("KILL.DB"), dir.filePath("KILL.PX"));
    EXPECT_EQ(dump.Rows.size(), state.size() + 1);
    const QByteArray file = DbTest::ReadFile(dir.filePath("KILL.DB"));
    const int headerSize = Px::U16(file.constData() + Px::HHeaderSize);
    const int blockSize = quint8(file[Px::HBlockKiB]) * 1024;
    const qint64 used = qint64(Px::ReadPrimaryIndex(dir.filePath("KILL.PX"), 4).size());
    EXPECT_LE((file.size() - headerSize) / blockSize, used + 3);
}

} // namespace ParadoxKillTests
