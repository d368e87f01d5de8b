#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;

// A message that closes itself after a number of seconds, or on OK: the end of the working time.
class TformTimedMessage : public QDialog {
public:
    // Shows `AMessage` under `ACaption` for `MaxValue` milliseconds (one bar step a second),
    // keeping the program responsive, and frees the window on every way out.
    static void ShowMessage(const QString &ACaption, const QString &AMessage, bool Modal, int MaxValue);

    // The length of one step; tests shorten it. 1000 ms in the program.
    static int TickInterval;
    // Told of each message as it is shown; tests use it.
    static std::function<void(TformTimedMessage &)> OnShow;

    QString Message() const;
    int Ticks() const { return FTicks; }
    QProgressBar *ProgressBar() const { return FBar; }
    void PressOk();

private:
    TformTimedMessage();
    void DoProgress(bool Modal, int MaxValue);
    void Tick();

    QPlainTextEdit *FText;
    QProgressBar *FBar;
    QTimer *CloseTimer;
    double FPosition = 0, FMaximum = 0;
    int FTicks = 0;
    bool FDone = false;
};

// A borderless "Wait a moment..." note for short blocking work; one at a time.
class TFrmWaitMsg : public QDialog {
public:
    TFrmWaitMsg();
    void SetMsg(const QString &msg);
    QString Msg() const;

private:
    QLabel *FLabel;
};

// Shows the wait note; the text is set only when this call makes the note.
void ShowWaitingMsg(const QString &AMsg);
// Closes the wait note, when there is one.
void CloseWaitingMsg();
TFrmWaitMsg *FrmWaitMsg();

// A borderless loading bar for long loads that report progress.
class TLoadingForm : public QDialog {
public:
    TLoadingForm();
    // Label `ACaption` ("Loading..." when empty), the bar at 0 of `Value`; shown and painted.
    void Init(int Value, const QString &ACaption = QString());
    // Moves the bar to `Value` and repaints it, when it is not there already.
    void Progress(int Value);
    QLabel *Label() const { return FLabel; }
    QProgressBar *Bar() const { return FBar; }
    int Repaints() const { return FRepaints; }

private:
    QLabel *FLabel;
    QProgressBar *FBar;
    int FRepaints = 0;
};

// A loader's progress in `form`, made on the first call: `value` 0 starts a load of `max` steps,
// any other value is the step reached.
void ShowLoadingProgress(std::unique_ptr<TLoadingForm> &form, int max, int value);
