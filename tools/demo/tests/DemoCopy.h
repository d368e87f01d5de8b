#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The demo installation in `folder` for a case that reads it: a copy of the installation CTest
// writes once before the demo cases (TALLRIC_SHARED_DEMO), else written there anew. A copy takes a
// fraction of a second where writing takes seconds; the case may change its copy as it likes.
void CopyDemoInstallation(const QString &folder);

// The day before which the journals of CopyDemoJournal end: Monday 18 March 2024.
inline constexpr int DemoJournalYear = 2024, DemoJournalMonth = 3, DemoJournalDay = 18;

// The demo's journals of the fortnight before that day (WriteDemoJournal with its defaults) in
// `dataFolder`, beside what it holds: a copy of the ones CTest writes once before the demo cases
// (in the folder TALLRIC_SHARED_DEMO names, with "-journal" added), else written there anew.
void CopyDemoJournal(const QString &dataFolder);

// Every file below `folder` by its path relative to it, with a hash of its bytes: two of them
// differ where a file was written, added or removed.
QMap<QString, QByteArray> FileHashes(const QString &folder);
// The paths whose files differ between two of them, each with " (added)" or " (removed)" where so.
QStringList ChangedFiles(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after);
