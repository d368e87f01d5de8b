#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;

// A one-line text query: a prompt, a text edit, "OK" and "Cancel". "OK" closes only when the edit
// holds text, or when an empty text is allowed; otherwise the edit keeps the focus and the
// program beeps.
class TInputQueryDlg : public QDialog {
public:
    TInputQueryDlg(const QString &caption, const QString &prompt, const QString &value, bool enableEmpty,
                   QWidget *parent = nullptr);

    QString Value() const;
    QLineEdit *Edit() const { return FEdit; }
    // What "OK" does: closes with the text when it may, else beeps and keeps the dialog open.
    void TryAccept();

protected:
    // The text judged and returned; the query that trims overrides it.
    virtual QString Taken(const QString &text) const { return text; }

private:
    QLabel *FPrompt;
    QLineEdit *FEdit;
    bool FEnableEmpty;
};

// The same query, judging and returning the text trimmed.
class TInputStringDialog : public TInputQueryDlg {
public:
    using TInputQueryDlg::TInputQueryDlg;

protected:
    QString Taken(const QString &text) const override { return text.trimmed(); }
};

// Asks for a text starting from `value`; true, with `value` set, when "OK" closed the dialog.
bool QueryString(const QString &caption, const QString &prompt, QString &value, bool enableEmpty);
// The same with the text trimmed, both when it is judged and when it is returned.
bool QueryStringEx(const QString &caption, const QString &prompt, QString &value, bool enableEmpty);
