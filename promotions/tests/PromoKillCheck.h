#pragma once
#include "testing/WholeAtEveryKill.h"

// A promotion writer on the tables of one folder, ended before each of its writes; its retry is the
// same writer again. Each kill must leave the tables as they were or as the finished run left them.
// `normalise` takes out what may differ between runs (IDs a killed run took, a gap for the retry).
inline WholeAtEveryKill::TOutcome ExpectPromoTablesWhole(const QString &folder, const WholeAtEveryKill::TOperation &write,
                                                        const QStringList &tables,
                                                        const std::function<void(WholeAtEveryKill::TSnapshot &)> &normalise = {})
{
    WholeAtEveryKill::TCheck check;
    check.Folders = {QStringLiteral(".")};
    check.Tables = tables;
    check.Retry = write;
    check.Normalise = normalise;
    const WholeAtEveryKill::TOutcome outcome = WholeAtEveryKill::Expect(folder, write, check);
    EXPECT_GT(outcome.Old, 0);
    return outcome;
}
