#pragma once
#include <QString>
#include <QStringList>

// The program's run: one of three modes from the command line.
//   "GetOutlookBar" alone: the main window only exports the navigation bar's default layout.
//   "MakeHistoryOrder" anywhere: the data module and the order-from-history batch, no window.
//   otherwise: the single-instance check, the splash, the data module, the main window and the
//   message loop.
// Returns the process's exit code: 0, or 1 when the start failed (the reason has been shown).
struct TStartOptions {
    QString AloneID = QStringLiteral("Tallric alone");   // the name of the single-instance lock
};
int RunTallric(const QStringList &arguments, const TStartOptions &options = {});
