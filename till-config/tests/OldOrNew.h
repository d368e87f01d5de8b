#pragma once
// The check of a kill test over one save: see ExpectOldOrNew.
#include "platform/db/TableChange.h"
#include "testing/KillHarness.h"

#include <gtest/gtest.h>

// `runs`: a save ended at every single write in turn, on copies of `fixture`. Each copy, opened
// again, shows `tables` as the fixture has them or as the finished run left them; the save changed
// them, and kills after its change began were finished at the open.
inline void ExpectOldOrNew(const QString &fixture, const std::vector<KillHarness::TRun> &runs, const QStringList &tables)
{
    ASSERT_GE(runs.size(), 3u);
    ASSERT_EQ(runs.back().KilledBefore, 0);
    for (const auto &run : runs)
        TableChanges::RecoverFolder(run.Folder);   // the next open
    const auto seen = KillHarness::ReadTables(QStringList{fixture} + KillHarness::Folders(runs));
    const KillHarness::TSnapshot before = KillHarness::Only(seen.front(), tables);
    const KillHarness::TSnapshot after = KillHarness::Only(seen.back(), tables);
    ASSERT_NE(before, after);
    int old = 0, made = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        const KillHarness::TSnapshot now = KillHarness::Only(seen[i], tables);
        old += now == before;
        made += now == after;
        EXPECT_TRUE(now == before || now == after) << "killed before write " << runs[i - 1].KilledBefore << ":\n"
                                                   << KillHarness::Describe(now).toStdString();
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(made, 1) << "no kill fell after the change began";
}
