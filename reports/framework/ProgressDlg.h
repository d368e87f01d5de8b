#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

// "Progress": the small modeless window of long report loops (many days read, an export written).
// The loop advances it a step at a time, which keeps the program responsive, and asks Stop after
// each step. Cancel, Escape and the close box only ask the loop to stop; the loop's owner closes
// and frees the window.
class TProgressDlg : public QDialog {
public:
    explicit TProgressDlg(QWidget *parent = nullptr);

    // Position 0 of `maxValue`, an empty label; shows the window and lets pending events run.
    void StartProgress(int maxValue);
    // One step on; the label shows `text`, or with an empty text "position : maximum", or with
    // "%" the position as a percentage of the maximum (empty for a maximum of 0). Lets pending
    // events run.
    void IncProgress(const QString &text = QString());
    bool GetStop() const { return FStop; }
    bool Stop() const { return FStop; }

    QLabel *CurrentDataLabel() const { return FCurrentDataLabel; }
    QProgressBar *ProgressBar() const { return FProgressBar; }
    QPushButton *CancelBtn() const { return FCancelBtn; }
    int Position() const { return FPosition; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QGroupBox *cxGroupBox1;
    QLabel *FCurrentDataLabel;
    QProgressBar *FProgressBar;
    QPushButton *FCancelBtn;
    int FPosition = 0;
    int FMaximum = 0;
    bool FStop = false;
};
