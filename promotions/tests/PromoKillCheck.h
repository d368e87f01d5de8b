#pragma once
#include "purchasing/tests/WholeAtEveryKill.h"

// A promotion writer on the tables of one folder, ended before each of its writes; its retry is the
// same writer again. Each kill must leave the tables as they were or as the finished run left them.
inline WholeAtEveryKill::TOutcome ExpectPromoTablesWhole(const QString &folder, const WholeAtEveryKill::TOperation &write,
                                                        const QStringList &tables)
{
    WholeAtEveryKill::TCheck check;
    check.Folders = {QStringLiteral(".")};
    check.Tables = tables;
    check.Retry = write;
    const WholeAtEveryKill::TOutcome outcome = WholeAtEveryKill::Expect(folder, write, check);
    EXPECT_GT(outcome.Old, 0);
    return outcome;
}
