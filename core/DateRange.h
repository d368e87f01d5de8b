#pragma once
#include "core/FormTallricDialog.h"

#include <QDate>
#include <QDateEdit>

class QButtonGroup;
class QListWidget;
class QRadioButton;

// The quick choices of the period dialog.
enum class TPeriodChoice { Today, Yesterday, FromStartOfWeek, LastWeek, FromStartOfMonth, LastMonth, Month };

struct TDatePeriod {
    QDate From, Until;
    bool operator==(const TDatePeriod &) const = default;
};

// The period a choice stands for on `today`. Weeks begin on Monday. `month` (1 to 12) is the
// month chosen in the list, for Month; 0 is this month. A month later in the year than today's
// lies in the previous year.
TDatePeriod PeriodOfChoice(TPeriodChoice choice, QDate today, int month = 0);

struct TFormatSettings;
// A short date pattern of the program ("dd/mm/yyyy") in Qt's letters, with the settings' separator
// for "/", for the date boxes.
QString QtDateFormat(const TFormatSettings &settings);
class QDateTimeEdit;
// Lets a date box show the program's date form, with hours and minutes when asked.
void UseProgramDateFormat(QDateTimeEdit &edit, bool withTime = false);

// A date box in the program's date form that also takes a date typed whole, in that form or a
// common variant (other separators, a short year, digits alone, no year), when the user presses
// Enter or leaves the box; text that is no date gives the box's date back. In a box whose minimum
// stands for "no date" (a special value text), a cleared box takes that minimum.
class TDateBox : public QDateEdit {
public:
    explicit TDateBox(QWidget *parent = nullptr);
    explicit TDateBox(QDate date, QWidget *parent = nullptr);

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

// A date-and-time box in the program's form ("dd/mm/yyyy HH:mm") that takes a date and time typed
// whole when the user presses Enter or leaves the box: a date as the date box reads it, a time as
// hours and minutes after a colon ("14:30"). A date alone keeps the box's time, a time alone its
// date; text that is neither, or lies outside the box's range, gives the box's value back.
class TDateTimeBox : public QDateTimeEdit {
public:
    explicit TDateTimeBox(QWidget *parent = nullptr);

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

// "Select period": "From :" and "Until :" with the quick choices and a list of the months.
class TDateRange : public TFormTallricDialog {
public:
    // `today` is the day the choices count from.
    explicit TDateRange(QWidget *parent = nullptr, QDate today = QDate::currentDate());

    void SetDates(QDate from, QDate until);
    QDate FromDate() const;
    QDate UntilDate() const;
    // As the user's click on a choice; Month takes the month chosen in the list, or this month.
    void Choose(TPeriodChoice choice);
    // As choosing month 1 to 12 in the list: checks "Month".
    void ChooseMonth(int month);
    // The month chosen in the list, 0 for none.
    int ChosenMonth() const;

private:
    QDate FToday;
    QDateEdit *FFrom;
    QDateEdit *FUntil;
    QButtonGroup *FChoices;
    QListWidget *FMonths;
};

// The period dialog over `fromDate` and `toDate` (shown when both are valid); on "OK" they take
// the chosen dates, swapped when "Until" lies before "From". True for "OK".
bool GetDateRange(QDate &fromDate, QDate &toDate);
