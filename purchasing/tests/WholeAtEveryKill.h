#pragma once
#include "platform/db/TableChange.h"
#include "testing/KillHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// A document writer ended before each of its writes in turn, as independent readers then see
// its tables.
namespace WholeAtEveryKill {

using KillHarness::TSnapshot;
using TOperation = std::function<void(const QString &root)>;

struct TCheck {
    QStringList Folders;    // folders of the fixture opened again after a kill ("stock")
    QStringList Tables;     // the document's tables ("STOCK/TRANSFER.DB")
    // Takes out what differs from run to run (the time of a save); may be empty.
    std::function<void(TSnapshot &)> Normalise;
    // The user's next try after a kill, also where the kill left the document finished.
    TOperation Retry;
    bool RetryFinished = true;
};

struct TOutcome {
    int Old = 0, New = 0;
};

inline std::vector<TSnapshot> Seen(const TCheck &check, const QStringList &roots)
{
    std::vector<TSnapshot> seen = KillHarness::ReadTables(roots);
    for (TSnapshot &snapshot : seen) {
        snapshot = KillHarness::Only(snapshot, check.Tables);
        // A table without rows is no document: a detail table made for a change that never began.
        for (QStringList &rows : snapshot)
            if (rows.isEmpty())
                rows = QStringList{QStringLiteral("<absent>")};
        if (check.Normalise)
            check.Normalise(snapshot);
    }
    return seen;
}

// Runs `operation` on copies of `fixture`, each ended before its next write, until one finishes.
// After the next open every copy must hold the document as it was or as the finished run left
// it, never a mix, with no change record left; the retry must then leave it as the finished run
// did: nothing written twice.
inline TOutcome Expect(const QString &fixture, const TOperation &operation, const TCheck &check)
{
    TOutcome outcome;
    QTemporaryDir work;
    const std::vector<KillHarness::TRun> runs = KillHarness::AtEveryWrite(fixture, work.path(), operation);
    if (runs.empty() || runs.back().KilledBefore != 0) {
        ADD_FAILURE() << "the operation never finished";
        return outcome;
    }
    for (const KillHarness::TRun &run : runs)
        for (const QString &folder : check.Folders) {
            const QString path = QDir(run.Folder).filePath(folder);
            TableChanges::RecoverFolder(path);
            EXPECT_FALSE(QFileInfo::exists(TableChanges::RecordFolder(path))) << "killed before write " << run.KilledBefore;
        }
    const std::vector<TSnapshot> seen = Seen(check, QStringList{fixture} + KillHarness::Folders(runs));
    const TSnapshot &before = seen.front(), &after = seen.back();
    EXPECT_NE(before, after);
    QStringList retried;
    for (size_t i = 1; i + 1 < seen.size(); ++i) {
        const bool old = seen[i] == before, finished = seen[i] == after;
        if (!old && !finished)
            ADD_FAILURE() << "killed before write " << runs[i - 1].KilledBefore << ":\n"
                          << KillHarness::Describe(seen[i]).toStdString();
        outcome.Old += old;
        outcome.New += finished;
        if (old || (finished && check.RetryFinished)) {
            EXPECT_TRUE(KillHarness::RunKilledAt(runs[i - 1].Folder, 0, check.Retry)) << runs[i - 1].KilledBefore;
            retried << runs[i - 1].Folder;
        }
    }
    const std::vector<TSnapshot> again = Seen(check, retried);
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i], after) << "retried " << retried[qsizetype(i)].toStdString() << ":\n"
                                   << KillHarness::Describe(again[i]).toStdString();
    return outcome;
}

} // namespace WholeAtEveryKill
