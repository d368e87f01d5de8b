/*
 * Checks that an operation on table files can be broken off before each of its writes without
 * leaving a half-made state. AtEveryWrite yields one folder for each write, as it stood just
 * before it, and a last one where the operation finished; it gets them by ending forked children
 * or by copying the folder during a single run. EachKillLeavesOldOrNew then runs the recovery in
 * these folders, reads their tables through ReadTables with independent readers and compares them
 * with the state before and after.
 */
#include "testing/KillHarness.h"

#include "platform/db/PosixFile.h"
#include "platform/db/TableChange.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KillHarness {

namespace {

// A plain copy: QFile::copy flushes every file to disk, which a throw-away copy does not need.
bool CopyFile(const QString &from, const QString &to)
{
    QFile source(from), target(to);
    // NewOnly makes an existing target an error, so a copy never mixes with files of an earlier
    // run. The work folder must be fresh.
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    return target.write(source.readAll()) == source.size();
}

} // namespace

// Takes hidden files and subfolders along. A file that can not be copied is reported as a test
// failure, and the rest is still copied.
void CopyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else if (!CopyFile(path, target))
            ADD_FAILURE() << "can not copy " << path.toStdString() << " to " << target.toStdString();
    }
}

// Runs the operation in a child process that is to end before write nth, and tells from the exit
// status how it went. True means that it finished without reaching that write. False means that it
// was killed there, or that something else went wrong; in that case a test failure is added, by
// which the caller tells the two apart.
bool RunKilledAt(const QString &folder, qint64 nth, const std::function<void(const QString &folder)> &operation)
{
    // fork copies buffered output and the child flushes its copy, so text still waiting here would
    // come out twice.
    fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    if (child == 0) {
        FileWrites::EndProcessBefore(nth);
        int code = 0;
        // An exception must not leave this block, or the child would carry on with the parent's
        // test code. What the child notes in its own memory does not reach the parent, so the exit
        // code has to carry the news.
        try {
            operation(folder);
        } catch (const std::exception &error) {
            fprintf(stderr, "the operation failed: %s\n", error.what());
            code = 3;
        } catch (...) {
            code = 3;
        }
        // _exit flushes no stdio buffers and runs no exit handlers or static destructors, which
        // are the parent's business, so the flush is done by hand.
        fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    // A signal can break off waitpid with an error; the loop then waits again.
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == FileWrites::KilledExitCode)
        return false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    // Code 3 from a failed operation and death by a signal both end here.
    ADD_FAILURE() << "the writer ended otherwise, killed before write " << nth << ": status " << status;
    return false;
}

namespace {

// Starts from a new copy of the fixture for each nth until the operation gets through. With three
// writes, nth 1, 2 and 3 are killed and nth 4 finishes, so KilledBefore runs 1, 2, 3, 0. maxRuns
// must therefore be at least one more than the number of writes.
std::vector<TRun> ForkAndKill(const QString &fixture, const QString &workRoot,
                              const std::function<void(const QString &folder)> &operation, int maxRuns)
{
    std::vector<TRun> runs;
    for (qint64 nth = 1; nth <= maxRuns; ++nth) {
        const QString folder = QDir(workRoot).filePath(QStringLiteral("kill-%1").arg(nth));
        CopyFolder(fixture, folder);
        // A failure from earlier in the test must not end the runs here, hence the look before the
        // child starts.
        const bool failedBefore = ::testing::Test::HasFailure();
        const bool finished = RunKilledAt(folder, nth, operation);
        if (!failedBefore && ::testing::Test::HasFailure())
            return runs;    // the child failed otherwise: no use going on
        runs.push_back({finished ? 0 : nth, folder});
        if (finished)
            return runs;
    }
    ADD_FAILURE() << "the operation never finished within " << maxRuns << " writes";
    return runs;
}

// Gives the same sequence as ForkAndKill from one run in this process. The operation works in the
// folder finished, which is copied just before each write: three writes give kill-1 to kill-3 and
// then finished with 0. No extra run is needed, so maxRuns may equal the number of writes.
std::vector<TRun> CopyBeforeEachWrite(const QString &fixture, const QString &workRoot,
                                      const std::function<void(const QString &folder)> &operation, int maxRuns)
{
    std::vector<TRun> runs;
    const QString live = QDir(workRoot).filePath(QStringLiteral("finished"));
    CopyFolder(fixture, live);
    qint64 nth = 0;
    FileWrites::LookBeforeEach([&] {
        // Past the limit no more copies are made, but the operation runs on and nth keeps
        // counting, so the overrun is reported afterwards.
        if (++nth > maxRuns)
            return;
        const QString folder = QDir(workRoot).filePath(QStringLiteral("kill-%1").arg(nth));
        CopyFolder(live, folder);
        runs.push_back({nth, folder});
    });
    // The callback refers to local variables, so it must be taken out on the early returns too.
    // Declared after them, this object is destroyed before them.
    struct TLookEnds {
        ~TLookEnds() { FileWrites::LookBeforeEach({}); }
    } lookEnds;
    try {
        operation(live);
    } catch (const std::exception &error) {
        ADD_FAILURE() << "the operation failed: " << error.what();
        return runs;
    } catch (...) {
        ADD_FAILURE() << "the operation failed";
        return runs;
    }
    if (nth > maxRuns) {
        ADD_FAILURE() << "the operation never finished within " << maxRuns << " writes";
        return runs;
    }
    // The finished folder goes last, where EachKillLeavesOldOrNew looks for the run with 0.
    runs.push_back({0, live});
    return runs;
}

} // namespace

std::vector<TRun> AtEveryWrite(const QString &fixture, const QString &workRoot,
                               const std::function<void(const QString &folder)> &operation, TMode mode, int maxRuns)
{
    // A mode given by the caller is kept. Otherwise the copying way is used unless the environment
    // variable says fork, which switches to real kills without a new build.
    if (mode == TMode::Default)
        mode = qEnvironmentVariable("TALLRIC_KILL_HARNESS") == QStringLiteral("fork") ? TMode::ForkAndKill : TMode::CopyBeforeEachWrite;
    // The copies stand for an installation's folders: a change over several of them is one the
    // recovery may finish.
    QDir().mkpath(workRoot);
    TableChanges::AddKnownFolder(workRoot);
    return mode == TMode::ForkAndKill ? ForkAndKill(fixture, workRoot, operation, maxRuns)
                                      : CopyBeforeEachWrite(fixture, workRoot, operation, maxRuns);
}

// Keeps the order of the runs, so snapshot i of ReadTables belongs to run i.
QStringList Folders(const std::vector<TRun> &runs)
{
    QStringList folders;
    for (const TRun &run : runs)
        folders << run.Folder;
    return folders;
}

// Reads the tables of the given folders in one Python process and returns one snapshot per folder,
// in the same order. Keys are upper-case paths relative to the folder, with a second key ending in
// DELETED for a DBF table when withDeleted is set. A row is its values joined by |.
std::vector<TSnapshot> ReadTables(const QStringList &folders, bool withDeleted)
{
    // DBF tables are read at once. Paradox tables are first noted by path, read together at the
    // end, and each path is then replaced by its rows. A Paradox table that does not read gets a
    // row with the error text, while an exception from dbfread ends the script and fails the whole
    // call. Folders whose names start with a dot are skipped.
    static const char *const script = R"(
import json, os, subprocess, sys
import dbfread
pxdump = sys.argv[1]
with_deleted = sys.argv[2] == '1'

def rows_of(lines):
    return ['|'.join(line.split('\t')) for line in lines[2:] if line]

# Every Paradox table in one run of pxdump; one that does not read whole there is read alone,
# for pxlib's own words.
def read_paradox(paths):
    found = {}
    out = subprocess.run([pxdump, '--each'] + paths, capture_output=True) if paths else None
    current, lines = None, []
    for line in (out.stdout.decode('utf-8', errors='replace').split('\n') if out else []):
        if line.startswith('\x01 '):
            mark = line[2:]
            if mark == 'END' and current is not None:
                found[current] = rows_of(lines)
                current = None
            else:
                current, lines = mark, []
        elif current is not None:
            lines.append(line)
    for path in paths:
        if path not in found:
            alone = subprocess.run([pxdump, path], capture_output=True)
            if alone.returncode != 0:
                found[path] = ['<pxlib can not read it: %s>' % alone.stderr.decode(errors='replace').strip()]
            else:
                found[path] = rows_of(alone.stdout.decode('utf-8', errors='replace').split('\n'))
    return found

result = []
paradox = []
for folder in sys.argv[3:]:
    tables = {}
    for root, dirs, files in os.walk(folder):
        dirs[:] = [d for d in dirs if not d.startswith('.')]
        for name in files:
            path = os.path.join(root, name)
            key = os.path.relpath(path, folder).upper()
            lower = name.lower()
            if lower.endswith('.dbf'):
                table = dbfread.DBF(path, char_decode_errors='strict', ignore_missing_memofile=True)
                # dbfread reads a dBASE IV memo 8 bytes too far, into the block's padding
                row = lambda record: '|'.join('' if v is None else str(v).rstrip('\x00') for v in record.values())
                tables[key] = [row(record) for record in table]
                if with_deleted:
                    tables[key + ' DELETED'] = [row(record) for record in table.deleted]
            elif lower.endswith('.db'):
                tables[key] = path
                paradox.append(path)
    result.append(tables)
read = read_paradox(paradox)
for tables in result:
    for key, value in tables.items():
        if isinstance(value, str):
            tables[key] = read[value]
print(json.dumps(result))
)";
    std::vector<TSnapshot> snapshots;
    if (folders.isEmpty())
        return snapshots;
    QProcess process;
    // With -c, argv[0] is -c itself, so the dump program arrives as argv[1], the flag as argv[2]
    // and the folders from argv[3] on.
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral("-c"), QString::fromLatin1(script), QStringLiteral(TALLRIC_PXDUMP),
                              withDeleted ? QStringLiteral("1") : QStringLiteral("0")} + folders);
    // The limit is ten minutes for the folders together. A script that does not start, crashes or
    // exits with an error takes the same way out.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "the independent readers failed: " << process.readAllStandardError().toStdString()
                      << process.errorString().toStdString();
        // As many empty snapshots as folders, so that a caller can still use front() or an index
        // after the failure.
        return std::vector<TSnapshot>(size_t(folders.size()));
    }
    const QJsonArray all = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    for (const QJsonValue folder : all) {
        TSnapshot snapshot;
        const QJsonObject tables = folder.toObject();
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            QStringList rows;
            for (const QJsonValue row : it.value().toArray())
                rows << row.toString();
            snapshot.insert(it.key(), rows);
        }
        snapshots.push_back(snapshot);
    }
    // Output that does not parse gives no snapshots; empty ones fill up the count, for the same
    // reason as above.
    snapshots.resize(size_t(folders.size()));
    return snapshots;
}

TSnapshot ReadTables(const QString &folder)
{
    return ReadTables(QStringList{folder}).front();
}

// A missing table gets the row <absent>, so it does not compare equal to a table that exists
// without rows.
TSnapshot Only(const TSnapshot &snapshot, const QStringList &tables)
{
    TSnapshot result;
    for (const QString &table : tables) {
        const QString key = table.toUpper();
        result.insert(key, snapshot.contains(key) ? snapshot.value(key) : QStringList{QStringLiteral("<absent>")});
    }
    return result;
}

QString Describe(const TSnapshot &snapshot)
{
    QString text;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
        text += it.key() + QStringLiteral(":\n  ") + it.value().join(QStringLiteral("\n  ")) + u'\n';
    return text;
}

// Requires that each broken-off run, once recovered, shows the named tables either as in the
// fixture or as after the finished run, and returns the finished snapshots by operation name.
QMap<QString, TSnapshot> EachKillLeavesOldOrNew(const QString &fixture, const QString &workRoot, const std::vector<TOperation> &operations,
                                                const QStringList &tables, const QStringList &subFolders)
{
    // The fixture comes first, so seen[0] is the state before, and seen[i] belongs to killed[i -
    // 1].
    QStringList folders{fixture};
    std::vector<std::pair<const TOperation *, qint64>> killed;   // of each folder after the fixture
    for (const TOperation &operation : operations) {
        // The operation's name becomes its work folder and its key in the maps below, so names
        // must be unique within one call.
        const std::vector<TRun> runs = AtEveryWrite(fixture, QDir(workRoot).filePath(operation.first), operation.second);
        EXPECT_GE(runs.size(), 2u) << operation.first.toStdString();
        EXPECT_TRUE(!runs.empty() && runs.back().KilledBefore == 0) << operation.first.toStdString();
        for (const TRun &run : runs) {
            // Recovery has to come before the tables are read: a folder as the kill left it may
            // hold a change half done.
            TableChanges::RecoverFolder(run.Folder);
            for (const QString &sub : subFolders)
                TableChanges::RecoverFolder(QDir(run.Folder).filePath(sub));
            folders << run.Folder;
            killed.emplace_back(&operation, run.KilledBefore);
        }
    }
    std::vector<TSnapshot> seen = ReadTables(folders);
    for (TSnapshot &snapshot : seen)
        snapshot = Only(snapshot, tables);
    QMap<QString, TSnapshot> finished;
    // The finished states are gathered first, because the comparison below needs them for the
    // killed runs.
    for (size_t i = 1; i < seen.size(); ++i)
        if (killed[i - 1].second == 0)
            finished.insert(killed[i - 1].first->first, seen[i]);
    QMap<QString, int> old, made;
    for (size_t i = 1; i < seen.size(); ++i) {
        const QString &name = killed[i - 1].first->first;
        // A folder counts as old or as new for its operation; a mixture of both is a failure,
        // reported with all three states.
        if (seen[i] == seen.front())
            ++old[name];
        else if (seen[i] == finished.value(name))
            ++made[name];
        else
            ADD_FAILURE() << name.toStdString() << ", killed before write " << killed[i - 1].second << ":\n"
                          << Describe(seen[i]).toStdString() << "before:\n" << Describe(seen.front()).toStdString() << "after:\n"
                          << Describe(finished.value(name)).toStdString();
    }
    for (const TOperation &operation : operations) {
        // If the operation changed nothing, old and new would be the same and the comparison would
        // prove nothing.
        EXPECT_NE(finished.value(operation.first), seen.front()) << operation.first.toStdString() << ": the operation changed nothing";
        // Some kill must have come back to the old state. For example, with three writes, kills 1
        // and 2 read as old, kill 3 as new and the finished run as new: old is 2 and made is 2,
        // which passes. Were kill 3 old as well, made would be 1 and the next check would fail.
        EXPECT_GT(old.value(operation.first), 0) << operation.first.toStdString();
        // The finished run and at least one kill after the change began.
        EXPECT_GT(made.value(operation.first), 1) << operation.first.toStdString() << ": no kill fell after the change began";
    }
    return finished;
}

} // namespace KillHarness
