#pragma once
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QTimeEdit;
class QToolButton;
class TReportPeriod;

// The panel on which the user edits one report period: a preset, the from and until dates, the
// month of the "Month" preset, the week days and an optional time window. Every change goes
// straight into the bound period; the frame never owns it. Changes the frame makes itself happen
// inside an update, during which its change handlers do nothing.
class TReportPeriodFrame : public QWidget {
public:
    explicit TReportPeriodFrame(QWidget *owner = nullptr);

    TReportPeriod *Period() const { return FPeriod; }
    // Binds `value` (may be null) and shows it.
    void SetReportPeriod(TReportPeriod *value);
    // The preset of the selected period item; 0 when none is selected.
    int GetPeriod() const;
    static void GetRangeFromPeriod(int periodID, int monthID, double &fromRange, double &toRange);

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool UnderUpdate() const { return FUpdateCount > 0; }

    // Shows the bound period.
    void UpdateControls();
    // The time editors and "Only selected time range" on (the business day's opening and closing
    // times) or off (zero and cleared).
    void EnableTimeInterval(bool enabled);
    // The until editor turns red, with one beep, while the until date lies before the from date.
    void CheckDateRange();
    bool UntilMarkedRed() const { return FUntilRed; }

    // Flips week day `index` (0 Monday to 6 Sunday), as a click on its item does.
    void ClickWeekDay(int index);

    // Raised after the user changed the period.
    std::function<void()> OnChange;
    // The computer's beep; tests count it.
    std::function<void()> Beep;

    QGroupBox *cxGroupBox1;
    QLabel *Label7, *Label8, *FromTimeLabel, *UntilTimeLabel, *Label2, *Label1;
    QDateEdit *FromPicker, *UntilPicker;
    QTimeEdit *FromTimePicker, *UntilTimePicker;
    QCheckBox *UseTimeCheckBox, *OnlyRangeBox;
    QComboBox *PeriodComboBox, *MonthComboBox;
    QToolButton *WeekDaysComboBox;

private:
    // Stores what the user changed; the bound period may be null.
    void PeriodChanged();
    void MonthChanged();
    void DateTyped(bool from);
    void UseTimeClicked();
    void TimeChanged(bool from);
    void OnlyRangeChanged();
    void ShowWeekDays(int weekDays);
    void Changed();
    void SetDates(double from, double until);

    TReportPeriod *FPeriod = nullptr;
    int FUpdateCount = 0;
    bool FUntilRed = false;
    int FWeekDays = 0;   // the week days the combo shows
    QList<QAction *> FWeekDayActions;
};
