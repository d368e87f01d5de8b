#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// Ends a writer at every single write in turn and shows what each end left, as independent
// readers see the tables.
//
//   const auto runs = KillHarness::AtEveryWrite(fixture, work.path(), [](const QString &folder) {
//       SaveTheDocument(folder);
//   });
//   for (const auto &run : runs) TableChanges::RecoverFolder(run.Folder);   // the next open
//   const auto seen = KillHarness::ReadTables(KillHarness::Folders(runs));
//   ... each snapshot equals the one before the change or the one after it ...
//
// A killed writer leaves nothing but its files. So by default the operation runs once, on a copy
// of the fixture, and before each of its writes of a table, memo, index or change record file the
// harness copies that folder: the copy taken before write n is what a kill before write n leaves
// (n = 1, 2, ...). The forking mode shows it the long way: each run works on its own copy of the
// fixture, in a child forked from the test, which ends itself, as if killed, just before its n-th
// write, until a run gets through without reaching its limit. Both give the same states (see
// TableChangeTest.ACopyBeforeEachWriteIsWhatAKillThereLeaves); the first makes each write once,
// the second n(n+1)/2 writes and a fork per write.
// TALLRIC_KILL_HARNESS=fork in the environment runs every kill test the forking way.
namespace KillHarness {

enum class TMode { Default, CopyBeforeEachWrite, ForkAndKill };

struct TRun {
    qint64 KilledBefore = 0;    // the write the writer ended before; 0 for the run that finished
    QString Folder;             // its copy of the fixture
};

// Runs `operation` once per write it makes, as above; the copies lie in `workRoot`, which becomes
// a folder the recovery of a change over several folders trusts (TableChanges::AddKnownFolder). The last run
// is the one that finished. An operation that fails otherwise (an exception, a crash) fails the
// test and ends the series. At most `maxRuns` runs.
std::vector<TRun> AtEveryWrite(const QString &fixture, const QString &workRoot,
                               const std::function<void(const QString &folder)> &operation,
                               TMode mode = TMode::Default, int maxRuns = 2000);

// Runs `operation` on `folder` in a forked child ended before its `nth` write (0: never);
// returns true when it finished.
bool RunKilledAt(const QString &folder, qint64 nth, const std::function<void(const QString &folder)> &operation);

// The folders of the runs.
QStringList Folders(const std::vector<TRun> &runs);

// Copies a folder with everything in it.
void CopyFolder(const QString &from, const QString &to);

// Every table in a folder (and its sub-folders) as independent readers see it: dBASE tables as
// python3-dbfread reads them, Paradox tables as pxlib does; by file name relative to the folder
// (upper case), each a list of rows, the values joined by "|" (deleted rows left out). One
// reader process reads all folders. `withDeleted` adds the deleted rows of each dBASE table, as
// dbfread sees them behind their mark, under the table's name and " DELETED" ("LINES.DBF DELETED").
using TSnapshot = QMap<QString, QStringList>;
std::vector<TSnapshot> ReadTables(const QStringList &folders, bool withDeleted = false);
TSnapshot ReadTables(const QString &folder);

// The tables of a snapshot whose names are given (upper case, "RTORDERS.DBF"); a table missing
// from it shows as absent.
TSnapshot Only(const TSnapshot &snapshot, const QStringList &tables);

// A snapshot as text, for failure messages.
QString Describe(const TSnapshot &snapshot);

// Runs each named operation at every write (AtEveryWrite) on copies of `fixture` under
// `workRoot`, opens every copy again (TableChanges::RecoverFolder on the copy and on each of its
// sub-folders `subFolders` names), reads them all in one call and fails the test where a kill left
// the tables `tables` neither as the fixture holds them nor as that operation's finished run left
// them, or where no kill left either. The finished run's tables, by operation name.
using TOperation = std::pair<QString, std::function<void(const QString &folder)>>;
QMap<QString, TSnapshot> EachKillLeavesOldOrNew(const QString &fixture, const QString &workRoot, const std::vector<TOperation> &operations,
                                                const QStringList &tables, const QStringList &subFolders = {});

} // namespace KillHarness
