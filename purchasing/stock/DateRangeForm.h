#pragma once
#include "core/FormTallricDialog.h"

#include <QDate>

class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;

// The question of the stock-document pages' previews: "All active" documents or those of a date
// range. Not the period dialog of the reports (TDateRange).
class TDateRangeForm : public TFormTallricDialog {
public:
    // Starts on "All active", from the first day of `today`'s month until `today`.
    explicit TDateRangeForm(const QString &caption, QWidget *parent = nullptr, QDate today = QDate::currentDate());

    bool AllActive() const;
    void SetAllActive(bool allActive);
    QDate FromDate() const;
    QDate UntilDate() const;
    void SetDates(QDate from, QDate until);

    // "OK": a range whose until date lies before its from date is refused with a beep and the form
    // stays open.
    void Confirm();

    QRadioButton *RangeButton() const { return FRange; }
    QRadioButton *AllButton() const { return FAll; }
    QPushButton *OkButton() const { return FOk; }
    QPushButton *CancelButton() const { return FCancel; }

private:
    void UpdateEnabled();
    QRadioButton *FRange, *FAll;
    QLabel *FFromLabel, *FUntilLabel;
    QDateEdit *FFrom, *FUntil;
    QPushButton *FOk, *FCancel;
};

// Asks for a range under `caption`. On OK: true, with both dates null for "All active", else the
// two dates of the form. On Cancel: false, the dates as they were.
bool AskDateRange(const QString &caption, QDate &from, QDate &until, QWidget *parent = nullptr);
