#pragma once
#include <QString>
#include <functional>

// The start-up's and the core's message boxes, in one place so that unattended runs and tests can
// answer them: a hook, when set, is asked instead of showing a box.
namespace MessageBoxes {

enum TBoxKind { bkError, bkConfirm, bkInformation, bkWarning };
// The buttons callers without the widget headers name (QMessageBox::StandardButton values).
constexpr int OkButton = 0x00000400;
constexpr int CancelButton = 0x00400000;
constexpr int YesButton = 0x00004000;
constexpr int NoButton = 0x00010000;
// Answers of a box: the QMessageBox::StandardButton pressed, or 0 when the box was dismissed.
using THook = std::function<int(TBoxKind kind, const QString &text, int buttons)>;
void SetHook(THook hook);

// An error box with the given buttons (QMessageBox::StandardButton values); the pressed one.
int ShowError(const QString &text, int buttons);
// A question with the buttons Yes and No; true for Yes.
bool Confirm(const QString &text);
// Asked before a table the tills read is packed: behind a file share this program can not see a
// till that has the table open, so the user must say that every till is closed. True for Yes.
bool ConfirmPackWithTillsClosed(const QString &tableName);

// A box of the caller's own making (a dialog of the program): the hook answers when set, else
// `show` runs and gives the pressed button; 0 without a GUI.
int Ask(TBoxKind kind, const QString &text, int buttons, const std::function<int()> &show);

// An information box with the given buttons; the pressed one.
int ShowInformation(const QString &text, int buttons);
// The single-instance question with the buttons Kill (Abort), Activate (Retry) and Ignore.
int AskPreviousCopy(const QString &text);

// Batch runs (the order from history, the navigation bar's export) have nobody to answer a box;
// the start-up says so before anything is loaded. Unless a hook answers, a box of a batch run is
// not shown: its text goes to the program log and the box counts as dismissed.
void SetBatchRun(bool batch);
bool BatchRun();
// Runs a dialog's save at its OK: an Exception it raises is shown in an error box (`prefix`
// before its message) and false is answered, so that the dialog stays open with what was entered.
bool SaveOrShow(const std::function<void()> &save, const QString &prefix = {});
// A failure of work that runs on its own (loaders): written to the program log as an error and,
// in an interactive run, also shown in an error box.
void ReportFailure(const QString &text);

} // namespace MessageBoxes
