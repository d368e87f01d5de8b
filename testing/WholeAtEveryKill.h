#pragma once
#include "testing/KillHarness.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// A document writer ended before each of its writes in turn, as independent readers then see its
// tables: each kill, once the next open has finished or taken back what it left, holds every
// document as it was or as the finished run left it, never a mix.
//
//   WholeAtEveryKill::TCheck check;
//   check.Folders = {"stock"};                      // opened again after each kill
//   check.Tables = {"STOCK/TRANSFER.DB", "STOCK/TRANSDTL.DB"};
//   check.Retry = save;                             // the user's next try after the kill
//   const auto outcome = WholeAtEveryKill::Expect(fixture, save, check);
//   EXPECT_GT(outcome.Old, 0);
//   EXPECT_GT(outcome.New, 0);
namespace WholeAtEveryKill {

using KillHarness::TSnapshot;
using TOperation = std::function<void(const QString &root)>;

struct TCheck {
    QStringList Folders;    // folders of the fixture opened again after a kill ("stock")
    QStringList Tables;     // the document's tables ("STOCK/TRANSFER.DB")
    // Takes out what differs from run to run (the time of a save, a GUID); may be empty.
    std::function<void(TSnapshot &)> Normalise;
    // The user's next try after a kill, also where the kill left the document finished; it must
    // leave the tables as the finished run did: nothing written twice. Empty: no retry.
    TOperation Retry;
    bool RetryFinished = true;
    // The documents of the tables, each judged on its own, for a writer of several documents
    // (each old or new, whatever the others are); empty: the tables are one document.
    std::function<std::vector<TSnapshot>(const TSnapshot &)> Documents = {};
};

struct TOutcome {
    int Old = 0, New = 0;
    int Mixed = 0;    // kills that left some documents old and others new
    // The copies of the fixture, the last one finished; they lie under the caller's work folder
    // when one was given, else they are gone with the call.
    std::vector<KillHarness::TRun> Runs;
};

// The tables of `check` in each folder, as independent readers see them: a table without rows
// shows as absent (a detail table made for a change that never began is no document), then
// normalised.
std::vector<TSnapshot> Seen(const TCheck &check, const QStringList &roots);

// Runs `operation` on copies of `fixture` (KillHarness::AtEveryWrite), each ended before its next
// write, until one finishes; opens the check's folders of every copy again, which must leave no
// change record, and fails the test where a kill left a document neither old nor new, or the
// retry did not leave the tables as the finished run did. The copies lie in `workRoot`, or in a
// temporary folder of the call when it is empty.
TOutcome Expect(const QString &fixture, const TOperation &operation, const TCheck &check, const QString &workRoot = QString());

} // namespace WholeAtEveryKill
