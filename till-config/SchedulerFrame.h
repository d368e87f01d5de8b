#pragma once
#include <QComboBox>
#include <QFrame>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class TRecurrence;

// A time box whose drop-down list is made when it opens.
class TTimeComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override;
    std::function<void()> OnDropDown;
};

// Edits an access schedule: the daily access window, the pattern of days and the range of dates.
// The frame works on its own copy of the rule: SetRecurrence hands one in, GetControls reads the
// pattern fields into it, and Recurrence() is what the caller copies back. The window, the active
// pattern and the range are written into the rule as they are edited.
class TSchedulerFrame : public QFrame {
public:
    explicit TSchedulerFrame(QWidget *parent = nullptr);
    ~TSchedulerFrame() override;

    void SetRecurrence(const TRecurrence &value);
    void GetControls();
    TRecurrence &Recurrence() const { return *FRecurrence; }

    // "Accessible time"
    QComboBox *StartTimeBox = nullptr;
    TTimeComboBox *EndTimeBox = nullptr;
    QComboBox *DurationBox = nullptr;
    // "Recurrence pattern": the tabs Daily, Weekly, Monthly, Yearly
    QTabWidget *PatternTabs = nullptr;
    QRadioButton *DailyEveryButton = nullptr, *DailyWeekdayButton = nullptr;
    QLineEdit *DailyEveryEdit = nullptr;
    QLineEdit *WeeklyEveryEdit = nullptr;
    QCheckBox *WeekDays[7] = {};   // Sunday to Saturday
    QRadioButton *MonthlyDayButton = nullptr, *MonthlyTheButton = nullptr;
    QLineEdit *MonthlyDayEdit = nullptr, *MonthlyEveryEdit = nullptr, *MonthlyTheEveryEdit = nullptr;
    QComboBox *MonthlyOrdinalBox = nullptr, *MonthlyDayKindBox = nullptr;
    QRadioButton *YearlyEveryButton = nullptr, *YearlyTheButton = nullptr;
    QComboBox *YearlyMonthBox = nullptr, *YearlyOrdinalBox = nullptr, *YearlyDayKindBox = nullptr, *YearlyOfMonthBox = nullptr;
    QLineEdit *YearlyDayEdit = nullptr;
    // "Range of recurrence"
    QDateEdit *RangeStartEdit = nullptr, *RangeEndEdit = nullptr;
    QRadioButton *NoEndButton = nullptr, *EndAfterButton = nullptr, *EndByButton = nullptr;
    QLineEdit *RangeCountEdit = nullptr;

    // Leaving the time and duration boxes, as when the focus goes elsewhere.
    void StartTimeExit();
    void EndTimeExit();
    void DurationExit();

private:
    void ShowAccessTime();
    void ShowPatterns();
    void ShowRange();
    void AttachNotifications();
    void DetachNotifications();
    void RangeStartChanged();

    std::unique_ptr<TRecurrence> FRecurrence;
    QButtonGroup *FRangeButtons = nullptr;
};
