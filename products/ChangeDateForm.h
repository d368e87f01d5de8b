#pragma once
#include <QDate>
#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;

// "Change date": asks for one day, with a prompt of the caller's. The date edit may be emptied
// (its lowest value shows blank); "Ok" is refused then and the focus goes back to the date.
class TChangeDateForm : public QDialog {
public:
    explicit TChangeDateForm(QWidget *parent = nullptr);

    // Shows the dialog modally with `labelCaption` as its prompt (already translated; empty: the
    // default prompt). `date` gets the date shown when it closes, confirmed or not (an invalid
    // date for an empty edit); true when closed with "Ok".
    static bool GetNewDate(QDate &date, const QString &labelCaption = QString(), QWidget *parent = nullptr);

    // The date in the edit; invalid when the edit is empty.
    QDate Date() const;
    void SetDate(const QDate &date);
    void TryAccept();

    QLabel *Label1;
    QDateEdit *DateEdit;
    QPushButton *cxButtonOk;
    QPushButton *cxButtonCancel;
};
