/*
 * Builds the frame in which a recurrence rule is edited: a daily time window, a daily, weekly,
 * monthly or yearly pattern, and the range of dates it runs over. SetRecurrence copies a rule into
 * the frame's own FRecurrence and fills the controls from it. The time window, the active tab, the
 * range type and the range dates are written back as they change, while the fields on the pattern
 * pages and the occurrence count reach the rule only through GetControls. The rule in turn reports
 * a new end or duration through callbacks that rewrite the matching box. Signal blockers and muted
 * callbacks keep these two directions from feeding each other.
 */
#include "till-config/SchedulerFrame.h"

#include "core/DateRange.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/Recurr.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

namespace SchedulerFrameDetail {

// Days are counted from this date, so 1 January 1900 is day 2. DateOf and DayOf must share it, or
// dates would shift on their way through the rule.
const QDate DayZero(1899, 12, 30);
// The two constants belong together: 48 steps of 30 minutes are 1440 minutes, so the drop-down
// lists cover one whole day without repeating a time.
constexpr int StepMinutes = 30;
constexpr int TimeSteps = 48;

// Gives the time of day as H:mm, without a leading zero on the hour. Whole days are dropped first,
// so 1.25 reads as 0.25, which is 360 minutes or "6:00". This lets callers pass a start plus an
// offset that runs past midnight.
QString TimeText(double dayFraction)
{
    const double fraction = dayFraction - std::floor(dayFraction);
    // Rounding can lift a fraction just below 1 to a full day of minutes; the remainder turns that
    // into 0:00 instead of 24:00.
    const int minutes = int(std::lround(fraction * DAY_LEN)) % DAY_LEN;
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The time a box's text reads as, in days; none for text of another shape.
std::optional<double> ReadTime(const QString &text)
{
    // "13:30" gives 810 minutes, or 0.5625 of a day. QTime refuses "24:00", so a returned value is
    // at least 0 and below 1.
    const QTime time = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
    if (!time.isValid())
        return std::nullopt;
    return double(time.hour() * 60 + time.minute()) / DAY_LEN;
}

// The time of day is cut off by rounding down: day 2.75 is still 1 January 1900.
QDate DateOf(double day)
{
    return DayZero.addDays(qint64(std::floor(day)));
}

// The inverse of DateOf for whole days; the result has no time part.
double DayOf(const QDate &date)
{
    return double(DayZero.daysTo(date));
}

// The pattern allows up to five digits and also an empty field, for which Number returns none and
// GetControls uses its fallback. The edit has no parent until a layout places it on its page.
QLineEdit *NumberEdit()
{
    auto *edit = new QLineEdit;
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), edit));
    edit->setMaximumWidth(60);
    return edit;
}

// The field's number; none when it holds none.
std::optional<int> Number(const QLineEdit *edit)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The order of the entries matters, because the rule stores positions in the list and not texts.
QComboBox *ListBox(const QStringList &entries)
{
    auto *box = new QComboBox;
    box->addItems(entries);
    return box;
}

// The position plus one is what GetControls stores as FirstLast, so the order of DaysNrNames is
// part of the rule's meaning.
QStringList Ordinals()
{
    QStringList names;
    for (const char *name : DaysNrNames)
        names << Translate(QString::fromLatin1(name));
    return names;
}

// The entries of DaysNames come first and the seven weekdays follow. The position plus one is
// stored as the pattern's Weekday, so adding or moving an entry would change the meaning of
// existing rules.
QStringList DayKinds()
{
    QStringList names;
    for (const char *name : DaysNames)
        names << Translate(QString::fromLatin1(name));
    // QLocale numbers Monday as 1 and Sunday as 7, hence day 0 is mapped to 7 while 1 to 6 pass
    // unchanged.
    for (int day = 0; day < 7; ++day)
        names << QLocale().dayName(day == 0 ? 7 : day, QLocale::LongFormat);   // Sunday first
    return names;
}

// January is at position 0, so the month number is the position plus one.
QStringList Months()
{
    QStringList names;
    for (int month = 1; month <= 12; ++month)
        names << QLocale().monthName(month, QLocale::LongFormat);
    return names;
}

// Fills a field from the rule without the edit's signals, so that showing a value does not count
// as an edit.
void SetText(QLineEdit *edit, int value)
{
    const QSignalBlocker blocker(edit);
    edit->setText(QString::number(value));
}

// An index outside the list selects the first entry. A stored value of 0 arrives here as -1, shows
// entry 0, and is written back as 1 by GetControls.
void SetIndex(QComboBox *box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
}

} // namespace SchedulerFrameDetail

using namespace SchedulerFrameDetail;

// The hook runs before the base class opens the list, so the entries it builds are the ones shown.
void TTimeComboBox::showPopup()
{
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

// Creates the controls with their lists and layouts first and connects them last, so filling the
// boxes here does not write to the rule. The final SetRecurrence brings controls and rule into
// agreement.
TSchedulerFrame::TSchedulerFrame(QWidget *parent)
    : QFrame(parent), FRecurrence(std::make_unique<TRecurrence>())
{
    // Accepts 0:00 to 23:59, with or without a leading zero on the hour. Both time boxes share it,
    // and the frame owns it.
    auto *timeValidator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("([01]?\\d|2[0-3]):[0-5]\\d")), this);
    StartTimeBox = new QComboBox;
    // Making the box editable creates its line edit, which the validator and the editingFinished
    // connection below depend on, so this has to come first.
    StartTimeBox->setEditable(true);
    StartTimeBox->setValidator(timeValidator);
    for (int step = 0; step < TimeSteps; ++step)
        StartTimeBox->addItem(TimeText(double(step * StepMinutes) / DAY_LEN));
    EndTimeBox = new TTimeComboBox;
    EndTimeBox->setEditable(true);
    EndTimeBox->setValidator(timeValidator);
    DurationBox = new QComboBox;
    DurationBox->setEditable(true);
    for (const int minutes : PreDuration)
        DurationBox->addItem(GetDurationAsText(MinutesToDateTime(minutes)));
    auto *timeBox = new QGroupBox(Translate(QStringLiteral("Accessible time")));
    auto *timeLayout = new QHBoxLayout(timeBox);
    for (const auto &[caption, box] : {std::pair<const char *, QComboBox *>{"S&tart:", StartTimeBox}, {"E&nd:", EndTimeBox},
                                       {"D&uration:", DurationBox}}) {
        auto *label = new QLabel(Translate(QString::fromLatin1(caption)));
        label->setBuddy(box);
        timeLayout->addWidget(label);
        timeLayout->addWidget(box);
    }

    PatternTabs = new QTabWidget;
    // Daily
    auto *daily = new QWidget;
    auto *dailyLayout = new QGridLayout(daily);
    // The two radio buttons exclude each other because they share the page as parent; no button
    // group is needed. The monthly and yearly pages work the same way.
    DailyEveryButton = new QRadioButton(Translate(QStringLiteral("E&very")));
    DailyEveryEdit = NumberEdit();
    DailyWeekdayButton = new QRadioButton(Translate(QStringLiteral("Every wee&kday")));
    dailyLayout->addWidget(DailyEveryButton, 0, 0);
    dailyLayout->addWidget(DailyEveryEdit, 0, 1);
    dailyLayout->addWidget(new QLabel(Translate(QStringLiteral("day(s)"))), 0, 2);
    dailyLayout->addWidget(DailyWeekdayButton, 1, 0);
    dailyLayout->setRowStretch(2, 1);
    dailyLayout->setColumnStretch(3, 1);
    // Weekly
    auto *weekly = new QWidget;
    auto *weeklyLayout = new QGridLayout(weekly);
    WeeklyEveryEdit = NumberEdit();
    weeklyLayout->addWidget(new QLabel(Translate(QStringLiteral("Re&cur every"))), 0, 0);
    weeklyLayout->addWidget(WeeklyEveryEdit, 0, 1);
    weeklyLayout->addWidget(new QLabel(Translate(QStringLiteral("week(s) on:"))), 0, 2);
    for (int day = 0; day < 7; ++day) {
        WeekDays[day] = new QCheckBox(QLocale().dayName(day == 0 ? 7 : day, QLocale::LongFormat));
        // Four boxes fit in a row below the interval line: day 5 goes to row 2, column 1.
        weeklyLayout->addWidget(WeekDays[day], 1 + day / 4, day % 4);
    }
    weeklyLayout->setRowStretch(3, 1);
    // Monthly
    auto *monthly = new QWidget;
    auto *monthlyLayout = new QGridLayout(monthly);
    MonthlyDayButton = new QRadioButton(Translate(QStringLiteral("D&ay")));
    MonthlyDayEdit = NumberEdit();
    MonthlyEveryEdit = NumberEdit();
    MonthlyTheButton = new QRadioButton(Translate(QStringLiteral("Th&e")));
    MonthlyOrdinalBox = ListBox(Ordinals());
    MonthlyDayKindBox = ListBox(DayKinds());
    MonthlyTheEveryEdit = NumberEdit();
    monthlyLayout->addWidget(MonthlyDayButton, 0, 0);
    monthlyLayout->addWidget(MonthlyDayEdit, 0, 1);
    monthlyLayout->addWidget(new QLabel(Translate(QStringLiteral("of every"))), 0, 2);
    monthlyLayout->addWidget(MonthlyEveryEdit, 0, 3);
    monthlyLayout->addWidget(new QLabel(Translate(QStringLiteral("month(s)"))), 0, 4);
    monthlyLayout->addWidget(MonthlyTheButton, 1, 0);
    monthlyLayout->addWidget(MonthlyOrdinalBox, 1, 1);
    monthlyLayout->addWidget(MonthlyDayKindBox, 1, 2);
    monthlyLayout->addWidget(new QLabel(Translate(QStringLiteral("of every"))), 1, 3);
    monthlyLayout->addWidget(MonthlyTheEveryEdit, 1, 4);
    monthlyLayout->addWidget(new QLabel(Translate(QStringLiteral("month(s)"))), 1, 5);
    monthlyLayout->setRowStretch(2, 1);
    monthlyLayout->setColumnStretch(6, 1);
    // Yearly
    auto *yearly = new QWidget;
    auto *yearlyLayout = new QGridLayout(yearly);
    YearlyEveryButton = new QRadioButton(Translate(QStringLiteral("E&very")));
    YearlyMonthBox = ListBox(Months());
    YearlyDayEdit = NumberEdit();
    YearlyTheButton = new QRadioButton(Translate(QStringLiteral("Th&e")));
    YearlyOrdinalBox = ListBox(Ordinals());
    YearlyDayKindBox = ListBox(DayKinds());
    YearlyOfMonthBox = ListBox(Months());
    yearlyLayout->addWidget(YearlyEveryButton, 0, 0);
    yearlyLayout->addWidget(YearlyMonthBox, 0, 1);
    yearlyLayout->addWidget(YearlyDayEdit, 0, 2);
    yearlyLayout->addWidget(YearlyTheButton, 1, 0);
    yearlyLayout->addWidget(YearlyOrdinalBox, 1, 1);
    yearlyLayout->addWidget(YearlyDayKindBox, 1, 2);
    yearlyLayout->addWidget(new QLabel(Translate(QStringLiteral("of"))), 1, 3);
    yearlyLayout->addWidget(YearlyOfMonthBox, 1, 4);
    yearlyLayout->setRowStretch(2, 1);
    yearlyLayout->setColumnStretch(5, 1);
    // The tab order is the pattern index used by SetActivePattern and GetPattern: 0 daily, 1
    // weekly, 2 monthly, 3 yearly. Moving a tab would edit the wrong pattern.
    PatternTabs->addTab(daily, Translate(QStringLiteral("&Daily")));
    PatternTabs->addTab(weekly, Translate(QStringLiteral("&Weekly")));
    PatternTabs->addTab(monthly, Translate(QStringLiteral("&Monthly")));
    PatternTabs->addTab(yearly, Translate(QStringLiteral("&Yearly")));
    auto *patternBox = new QGroupBox(Translate(QStringLiteral("Recurrence pattern")));
    (new QVBoxLayout(patternBox))->addWidget(PatternTabs);

    // Range
    RangeStartEdit = new TDateBox;
    RangeStartEdit->setCalendarPopup(true);
    RangeEndEdit = new TDateBox;
    RangeEndEdit->setCalendarPopup(true);
    NoEndButton = new QRadioButton(Translate(QStringLiteral("N&o end date")));
    EndAfterButton = new QRadioButton(Translate(QStringLiteral("End a&fter:")));
    EndByButton = new QRadioButton(Translate(QStringLiteral("End &by")));
    RangeCountEdit = NumberEdit();
    // The ids are the rule's range types: 0 no end, 1 a number of occurrences, 2 an end date.
    // ShowRange looks the button up by the same id.
    FRangeButtons = new QButtonGroup(this);
    FRangeButtons->addButton(NoEndButton, 0);
    FRangeButtons->addButton(EndAfterButton, 1);
    FRangeButtons->addButton(EndByButton, 2);
    auto *rangeBox = new QGroupBox(Translate(QStringLiteral("Range of recurrence")));
    auto *rangeLayout = new QGridLayout(rangeBox);
    auto *rangeStartLabel = new QLabel(Translate(QStringLiteral("&Start:")));
    rangeStartLabel->setBuddy(RangeStartEdit);
    rangeLayout->addWidget(rangeStartLabel, 0, 0);
    rangeLayout->addWidget(RangeStartEdit, 0, 1);
    rangeLayout->addWidget(NoEndButton, 0, 2);
    rangeLayout->addWidget(EndAfterButton, 1, 2);
    rangeLayout->addWidget(RangeCountEdit, 1, 3);
    rangeLayout->addWidget(new QLabel(Translate(QStringLiteral("occurrences"))), 1, 4);
    rangeLayout->addWidget(EndByButton, 2, 2);
    rangeLayout->addWidget(RangeEndEdit, 2, 3);
    rangeLayout->setColumnStretch(5, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(timeBox);
    layout->addWidget(patternBox, 1);
    layout->addWidget(rangeBox);

    // Live edits: the window, the pattern tab and the range go into the rule as they change.
    connect(StartTimeBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        // Half-typed text such as "13:" does not read as a time and leaves the rule at its last
        // valid start.
        if (const auto time = ReadTime(text))
            FRecurrence->SetAccessTimeStart(*time);
    });
    connect(StartTimeBox->lineEdit(), &QLineEdit::editingFinished, this, [this] { StartTimeExit(); });
    connect(EndTimeBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (const auto time = ReadTime(text)) {
            // The callback is taken out during the call, so the rule cannot rewrite the box under
            // the user's cursor. Otherwise a typed "09:30" could turn into "9:30" while still
            // being edited.
            auto notify = std::move(FRecurrence->OnAccessEndChange);
            FRecurrence->OnAccessEndChange = nullptr;
            FRecurrence->SetAccessTimeEnd(*time);
            FRecurrence->OnAccessEndChange = std::move(notify);
        }
    });
    connect(EndTimeBox->lineEdit(), &QLineEdit::editingFinished, this, [this] { EndTimeExit(); });
    // Rebuilds the list at each opening so that it begins at the current start time. With a start
    // of 9:15 it runs 9:15, 9:45 and so on past midnight to 8:45.
    EndTimeBox->OnDropDown = [this] {
        // Clearing the box and adding the first entry both change its current text. Unblocked,
        // that would store a new end time just because the list was opened; the saved text is put
        // back at the end for the same reason.
        const QSignalBlocker blocker(EndTimeBox);
        const QString text = EndTimeBox->currentText();
        EndTimeBox->clear();
        for (int step = 0; step < TimeSteps; ++step)
            EndTimeBox->addItem(TimeText(FRecurrence->AccessTimeStart() + double(step * StepMinutes) / DAY_LEN));
        EndTimeBox->setEditText(text);
    };
    // Handles entries picked from the list; typed durations go through DurationExit. The callback
    // is muted because the box already shows the chosen text.
    connect(DurationBox, &QComboBox::activated, this, [this](int index) {
        auto notify = std::move(FRecurrence->OnAccessDurationChange);
        FRecurrence->OnAccessDurationChange = nullptr;
        FRecurrence->SetAccessTimeDuration(DurationTextToDateTime(DurationBox->itemText(index)));
        FRecurrence->OnAccessDurationChange = std::move(notify);
    });
    connect(DurationBox->lineEdit(), &QLineEdit::editingFinished, this, [this] { DurationExit(); });
    connect(PatternTabs, &QTabWidget::currentChanged, this, [this](int index) { FRecurrence->SetActivePattern(index); });
    // idClicked comes only from a user's click, so checking a button in ShowRange does not write
    // the type back.
    connect(FRangeButtons, &QButtonGroup::idClicked, this, [this](int id) { FRecurrence->SetRangeType(id); });
    connect(RangeStartEdit, &QDateEdit::dateChanged, this, [this] { RangeStartChanged(); });
    connect(RangeEndEdit, &QDateEdit::dateChanged, this, [this](const QDate &date) { FRecurrence->SetRangeEnd(DayOf(date)); });
    AttachNotifications();
    SetRecurrence(TRecurrence());
}

TSchedulerFrame::~TSchedulerFrame() = default;

// Lets the rule update the end and duration boxes when it changes those values itself. The
// blockers stop the new text from returning to the rule as if the user had typed it.
void TSchedulerFrame::AttachNotifications()
{
    FRecurrence->OnAccessEndChange = [this](TRecurrence *, double end) {
        const QSignalBlocker blocker(EndTimeBox);
        EndTimeBox->setEditText(TimeText(end));
    };
    FRecurrence->OnAccessDurationChange = [this](TRecurrence *, double duration) {
        const QSignalBlocker blocker(DurationBox);
        DurationBox->setEditText(GetDurationAsText(duration));
    };
}

void TSchedulerFrame::DetachNotifications()
{
    FRecurrence->OnAccessEndChange = nullptr;
    FRecurrence->OnAccessDurationChange = nullptr;
}

// Takes over a copy of the rule and shows it. The callbacks are off while the rule is replaced,
// and the order counts: the Show methods read from FRecurrence, so Assign comes first.
void TSchedulerFrame::SetRecurrence(const TRecurrence &value)
{
    DetachNotifications();
    // The destructor attaches the callbacks again on every way out, also when Assign or a Show
    // method throws. It sets this frame's own callbacks, whatever Assign has left in them.
    struct Reattach {
        TSchedulerFrame *Frame;
        ~Reattach() { Frame->AttachNotifications(); }
    } reattach{this};
    FRecurrence->Assign(value);
    ShowAccessTime();
    ShowPatterns();
    ShowRange();
}

// Signals stay blocked because the boxes show whole minutes; writing the shown text back would
// round the times held in the rule.
void TSchedulerFrame::ShowAccessTime()
{
    for (QComboBox *box : {static_cast<QComboBox *>(StartTimeBox), static_cast<QComboBox *>(EndTimeBox), DurationBox}) {
        const QSignalBlocker blocker(box);
        box->setEditText(box == StartTimeBox ? TimeText(FRecurrence->AccessTimeStart())
                         : box == EndTimeBox ? TimeText(FRecurrence->AccessTimeEnd())
                                             : GetDurationAsText(FRecurrence->GetAccessTimeDuration()));
    }
}

// Fills all four pages, not just the active one, so that switching tabs shows each pattern's own
// values. The rule counts from 1 where the lists count from 0, hence the subtractions.
void TSchedulerFrame::ShowPatterns()
{
    const TRecPattern &daily = *FRecurrence->GetPattern(0);
    (daily.Selector() == 0 ? DailyEveryButton : DailyWeekdayButton)->setChecked(true);
    SetText(DailyEveryEdit, daily.EveryX());
    const TRecPattern &weekly = *FRecurrence->GetPattern(1);
    SetText(WeeklyEveryEdit, weekly.EveryX());
    // Bit 0 is Sunday and bit 6 Saturday, in the order of the check boxes: a value of 62 ticks
    // Monday to Friday.
    for (int day = 0; day < 7; ++day)
        WeekDays[day]->setChecked((weekly.Day() >> day) & 1);
    const TRecPattern &monthly = *FRecurrence->GetPattern(2);
    (monthly.Selector() == 0 ? MonthlyDayButton : MonthlyTheButton)->setChecked(true);
    SetText(MonthlyDayEdit, monthly.Day());
    SetText(MonthlyEveryEdit, monthly.EveryX());
    SetIndex(MonthlyOrdinalBox, monthly.FirstLast() - 1);
    SetIndex(MonthlyDayKindBox, monthly.Weekday() - 1);
    // On the monthly page Month holds the interval in months of the second row, while EveryX is
    // that of the first row.
    SetText(MonthlyTheEveryEdit, monthly.Month());
    const TRecPattern &yearly = *FRecurrence->GetPattern(3);
    (yearly.Selector() == 0 ? YearlyEveryButton : YearlyTheButton)->setChecked(true);
    // For the yearly pattern EveryX holds the month of the first row and Month that of the second.
    SetIndex(YearlyMonthBox, yearly.EveryX() - 1);
    SetText(YearlyDayEdit, yearly.Day());
    SetIndex(YearlyOrdinalBox, yearly.FirstLast() - 1);
    SetIndex(YearlyDayKindBox, yearly.Weekday() - 1);
    SetIndex(YearlyOfMonthBox, yearly.Month() - 1);
    // Showing the stored tab must not call SetActivePattern.
    const QSignalBlocker blocker(PatternTabs);
    PatternTabs->setCurrentIndex(FRecurrence->ActivePattern());
}

// The start date is set with signals blocked, since RangeStartChanged could otherwise replace the
// rule's end date before it is shown below.
void TSchedulerFrame::ShowRange()
{
    {
        const QSignalBlocker blocker(RangeStartEdit);
        RangeStartEdit->setDate(DateOf(FRecurrence->RangeStart()));
    }
    if (QAbstractButton *button = FRangeButtons->button(FRecurrence->RangeType()))
        button->setChecked(true);
    SetText(RangeCountEdit, FRecurrence->RangeCount());
    const QSignalBlocker blocker(RangeEndEdit);
    RangeEndEdit->setDate(DateOf(FRecurrence->RangeEnd()));
}

// Collects the fields that have no live connection: the four pattern pages and the occurrence
// count. It has to run before the rule is read, or edits on those pages are missing. An empty
// number field keeps the rule's present value, except the daily interval, which becomes 1.
void TSchedulerFrame::GetControls()
{
    TRecPattern &daily = *FRecurrence->GetPattern(0);
    daily.SetSelector(DailyEveryButton->isChecked() ? 0 : 1);
    daily.SetEveryX(Number(DailyEveryEdit).value_or(1));
    TRecPattern &weekly = *FRecurrence->GetPattern(1);
    weekly.SetEveryX(Number(WeeklyEveryEdit).value_or(weekly.EveryX()));
    int days = 0;
    // Builds the same bit mask that ShowPatterns reads: Monday and Friday ticked give 2 + 32 = 34.
    for (int day = 0; day < 7; ++day)
        if (WeekDays[day]->isChecked())
            days |= 1 << day;
    weekly.SetDay(days == 0 ? 127 : days);   // no day ticked: every day
    TRecPattern &monthly = *FRecurrence->GetPattern(2);
    monthly.SetSelector(MonthlyDayButton->isChecked() ? 0 : 1);
    monthly.SetDay(Number(MonthlyDayEdit).value_or(monthly.Day()));
    monthly.SetEveryX(Number(MonthlyEveryEdit).value_or(monthly.EveryX()));
    monthly.SetMonth(Number(MonthlyTheEveryEdit).value_or(monthly.Month()));
    monthly.SetFirstLast(MonthlyOrdinalBox->currentIndex() + 1);
    monthly.SetWeekday(MonthlyDayKindBox->currentIndex() + 1);
    TRecPattern &yearly = *FRecurrence->GetPattern(3);
    yearly.SetSelector(YearlyEveryButton->isChecked() ? 0 : 1);
    yearly.SetEveryX(YearlyMonthBox->currentIndex() + 1);
    yearly.SetDay(Number(YearlyDayEdit).value_or(yearly.Day()));
    yearly.SetFirstLast(YearlyOrdinalBox->currentIndex() + 1);
    yearly.SetWeekday(YearlyDayKindBox->currentIndex() + 1);
    yearly.SetMonth(YearlyOfMonthBox->currentIndex() + 1);
    FRecurrence->SetRangeCount(Number(RangeCountEdit).value_or(FRecurrence->RangeCount()));
}

// A valid time needs no work here, because the text-change handler has already stored it.
void TSchedulerFrame::StartTimeExit()
{
    const QString text = StartTimeBox->currentText().trimmed();
    if (text.isEmpty()) {
        FRecurrence->SetAccessTimeStart(0);
    } else if (!ReadTime(text)) {
        MessageBoxes::ShowError(QStringLiteral("Value is not valid"), MessageBoxes::OkButton);
        StartTimeBox->setFocus();
    }
}

// Stores the end with the callback muted, as the live handler does, so the text stays as the user
// wrote it.
void TSchedulerFrame::EndTimeExit()
{
    const QString text = EndTimeBox->currentText().trimmed();
    if (text.isEmpty())
        return;   // an empty end leaves the window as it is
    if (const auto time = ReadTime(text)) {
        auto notify = std::move(FRecurrence->OnAccessEndChange);
        FRecurrence->OnAccessEndChange = nullptr;
        FRecurrence->SetAccessTimeEnd(*time);
        FRecurrence->OnAccessEndChange = std::move(notify);
    } else {
        MessageBoxes::ShowError(QStringLiteral("Value is not valid"), MessageBoxes::OkButton);
        EndTimeBox->setFocus();
    }
}

// Text found in the list is left to the activated handler, so only a duration worded differently
// is converted here. The callback stays attached, so when the rule reports the duration the box
// takes on the wording of GetDurationAsText.
void TSchedulerFrame::DurationExit()
{
    const QString text = DurationBox->currentText();
    if (DurationBox->findText(text) < 0)
        FRecurrence->SetAccessTimeDuration(DurationTextToDateTime(text));
}

// Stores the new start and keeps the end in step. An end date the user relies on (type 2) stays
// while it is not before the start; in the other cases the end moves to one month after the start.
// With type 2 and an end of 1 May, a start of 10 May moves the end to 10 June.
void TSchedulerFrame::RangeStartChanged()
{
    FRecurrence->SetRangeStart(DayOf(RangeStartEdit->date()));
    if (FRecurrence->RangeType() == 2 && FRecurrence->RangeEnd() >= FRecurrence->RangeStart())
        return;
    // addMonths falls back to the last day of a shorter month, so 31 January gives the end of
    // February.
    const QDate end = RangeStartEdit->date().addMonths(1);
    // With the signal blocked the dateChanged handler does not run, so the end is passed to the
    // rule explicitly below.
    const QSignalBlocker blocker(RangeEndEdit);
    RangeEndEdit->setDate(end);
    FRecurrence->SetRangeEnd(DayOf(end));
}
