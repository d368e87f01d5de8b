#pragma once
#include "core/StartOptions.h"

// The program's run: one of three modes from the command line.
//   "GetOutlookBar" alone: the main window only exports the navigation bar's default layout.
//   "MakeHistoryOrder" anywhere: the data module and the order-from-history batch, no window.
//   otherwise: the single-instance check, the splash, the data module, the main window and the
//   message loop.
// Returns the process's exit code: 0, 1 when the start failed (the reason has been shown where
// there is a screen, and logged), LogOnRefusedExitCode when the command line's user name and
// password were refused, 255 when a later copy took over.
int RunTallric(const TStartOptions &options);

constexpr int LogOnRefusedExitCode = 2;
