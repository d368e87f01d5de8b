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
    // The documents of the tables, each judged on its own, for a writer of several documents
    // (each old or new, whatever the others are); empty: the tables are one document.
    std::function<std::vector<TSnapshot>(const TSnapshot &)> Documents = {};
};

struct TOutcome {
    int Old = 0, New = 0;
    int Mixed = 0;    // kills that left some documents old and others new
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
// After the next open every copy must hold each document as it was or as the finished run left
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
    const auto documents = [&check](const TSnapshot &tables) {
        return check.Documents ? check.Documents(tables) : std::vector<TSnapshot>{tables};
    };
    const std::vector<TSnapshot> before = documents(seen.front()), after = documents(seen.back());
    EXPECT_NE(seen.front(), seen.back());
    QStringList retried;
    for (size_t i = 1; i + 1 < seen.size(); ++i) {
        const std::vector<TSnapshot> now = documents(seen[i]);
        bool whole = now.size() == before.size(), old = whole, finished = whole;
        for (size_t d = 0; whole && d < now.size(); ++d) {
            const bool wasOld = now[d] == before[d], isNew = now[d] == after[d];
            whole = wasOld || isNew;
            old = old && wasOld;
            finished = finished && isNew;
        }
        if (!whole)
            ADD_FAILURE() << "killed before write " << runs[i - 1].KilledBefore << ":\n"
                          << KillHarness::Describe(seen[i]).toStdString();
        outcome.Old += old;
        outcome.New += finished;
        outcome.Mixed += whole && !old && !finished;
        if (whole && (!finished || check.RetryFinished)) {
            // The kill left only files: the retry may run in this process (a fork costs more).
            try {
                check.Retry(runs[i - 1].Folder);
            } catch (const std::exception &error) {
                ADD_FAILURE() << "the retry after the kill before write " << runs[i - 1].KilledBefore << " failed: " << error.what();
            }
            retried << runs[i - 1].Folder;
        }
    }
    const std::vector<TSnapshot> again = Seen(check, retried);
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i], seen.back()) << "retried " << retried[qsizetype(i)].toStdString() << ":\n"
                                         << KillHarness::Describe(again[i]).toStdString();
    return outcome;
}

} // namespace WholeAtEveryKill
