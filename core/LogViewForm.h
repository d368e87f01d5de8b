#pragma once
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

// "Import Log": the lines of an import's log in a read-only memo.
class TLogViewForm : public QDialog {
public:
    explicit TLogViewForm(const QStringList &lines, QWidget *parent = nullptr);
    QPlainTextEdit *Memo() const { return FMemo; }

private:
    QPlainTextEdit *FMemo;
};

// Shows the lines in the "Import Log" window, modally.
void ShowMemo(const QStringList &data);
