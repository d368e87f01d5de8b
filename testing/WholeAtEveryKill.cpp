#include "testing/WholeAtEveryKill.h"

#include "platform/db/TableChange.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace WholeAtEveryKill {

std::vector<TSnapshot> Seen(const TCheck &check, const QStringList &roots)
{
    std::vector<TSnapshot> seen = KillHarness::ReadTables(roots);
    for (TSnapshot &snapshot : seen) {
        snapshot = KillHarness::Only(snapshot, check.Tables);
        for (QStringList &rows : snapshot)
            if (rows.isEmpty())
                rows = QStringList{QStringLiteral("<absent>")};
        if (check.Normalise)
            check.Normalise(snapshot);
    }
    return seen;
}

TOutcome Expect(const QString &fixture, const TOperation &operation, const TCheck &check, const QString &workRoot)
{
    TOutcome outcome;
    std::unique_ptr<QTemporaryDir> own;
    QString work = workRoot;
    if (work.isEmpty()) {
        own = std::make_unique<QTemporaryDir>();
        work = own->path();
    }
    outcome.Runs = KillHarness::AtEveryWrite(fixture, work, operation);
    const std::vector<KillHarness::TRun> &runs = outcome.Runs;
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
                          << KillHarness::Describe(seen[i]).toStdString() << "before:\n"
                          << KillHarness::Describe(seen.front()).toStdString() << "after:\n"
                          << KillHarness::Describe(seen.back()).toStdString();
        outcome.Old += old;
        outcome.New += finished;
        outcome.Mixed += whole && !old && !finished;
        if (check.Retry && whole && (!finished || check.RetryFinished)) {
            // The kill left only files: the retry may run in this process (a fork costs more).
            try {
                check.Retry(runs[i - 1].Folder);
            } catch (const std::exception &error) {
                ADD_FAILURE() << "the retry after the kill before write " << runs[i - 1].KilledBefore << " failed: " << error.what();
            }
            retried << runs[i - 1].Folder;
        }
    }
    if (retried.isEmpty())
        return outcome;
    const std::vector<TSnapshot> again = Seen(check, retried);
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i], seen.back()) << "retried " << retried[qsizetype(i)].toStdString() << ":\n"
                                         << KillHarness::Describe(again[i]).toStdString();
    return outcome;
}

} // namespace WholeAtEveryKill
