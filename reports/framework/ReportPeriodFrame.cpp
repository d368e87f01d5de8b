#include "reports/framework/ReportPeriodFrame.h"

#include "core/DateRange.h"
#include "core/DravikData.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "reports/framework/ReportPeriod.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace ReportPeriodFrameDetail {

// The earliest date a typed date may be: anything up to 1 January 1999 is a typing slip.
constexpr double EarliestTypedDate = 36161;
constexpr int MsecsPerDay = 24 * 60 * 60 * 1000;

// The program's date form in Qt's letters.
QString EditorDateFormat()
{
    return QtDateFormat(DravikSettings().FormatSettings);
}

double DateOf(const QDateEdit &editor)
{
    return double(DateToDayNumber(editor.date()));
}

void ShowDate(QDateEdit &editor, double day)
{
    const QSignalBlocker blocker(&editor);
    editor.setDate(DayNumberToDate(qint64(day)));
}

double TimeFraction(const QTime &time)
{
    return time.isValid() ? double(time.msecsSinceStartOfDay()) / MsecsPerDay : 0;
}

QTime TimeOfFraction(double fraction)
{
    const double part = fraction - std::floor(fraction);
    return QTime::fromMSecsSinceStartOfDay(int(std::lround(part * MsecsPerDay)) % MsecsPerDay);
}

// The until editor's text colour, normal and focused alike.
void SetTextColour(QDateEdit &editor, const QColor &colour)
{
    QPalette palette = editor.palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Text, colour);
    editor.setPalette(palette);
}

QDate Today()
{
    return ReportNow().date();
}

} // namespace ReportPeriodFrameDetail

using namespace ReportPeriodFrameDetail;

TReportPeriodFrame::TReportPeriodFrame(QWidget *owner) : QWidget(owner)
{
    Beep = [] { QApplication::beep(); };
    cxGroupBox1 = new QGroupBox(this);
    auto *grid = new QGridLayout(cxGroupBox1);
    const auto label = [this](const char *name, const char *text) {
        auto *result = new QLabel(Translate(QString::fromLatin1(text)), cxGroupBox1);
        result->setObjectName(QString::fromLatin1(name));
        return result;
    };
    Label2 = label("Label2", "Period");
    Label7 = label("Label7", "From :");
    Label8 = label("Label8", "Until (incl.):");
    Label1 = label("Label1", "Days of week");
    FromTimeLabel = label("FromTimeLabel", "From time :");
    UntilTimeLabel = label("UntilTimeLabel", "Until time :");

    PeriodComboBox = new QComboBox(cxGroupBox1);
    PeriodComboBox->setObjectName(QStringLiteral("PeriodComboBox"));
    for (int preset = rpToday; preset <= rpLastYear; ++preset)
        PeriodComboBox->addItem(Translate(ReportPeriodName(preset)), preset);
    MonthComboBox = new QComboBox(cxGroupBox1);
    MonthComboBox->setObjectName(QStringLiteral("MonthComboBox"));
    const QLocale locale;
    for (int month = 1; month <= 12; ++month)
        MonthComboBox->addItem(locale.standaloneMonthName(month, QLocale::LongFormat));

    const QString dateFormat = EditorDateFormat();
    const QDate today = Today();
    for (QDateEdit **editor : {&FromPicker, &UntilPicker}) {
        *editor = new TDateBox(today, cxGroupBox1);
        (*editor)->setCalendarPopup(true);
        (*editor)->setDisplayFormat(dateFormat);
        (*editor)->setMinimumDate(QDate(1900, 1, 1));
        // Weeks start on Monday; the first week of a year is the first with four days (ISO).
        (*editor)->calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    }
    FromPicker->setObjectName(QStringLiteral("FromPicker"));
    UntilPicker->setObjectName(QStringLiteral("UntilPicker"));
    for (QTimeEdit **editor : {&FromTimePicker, &UntilTimePicker}) {
        *editor = new QTimeEdit(QTime(0, 0), cxGroupBox1);
        (*editor)->setDisplayFormat(QStringLiteral("HH:mm"));
    }
    FromTimePicker->setObjectName(QStringLiteral("FromTimePicker"));
    UntilTimePicker->setObjectName(QStringLiteral("UntilTimePicker"));
    UseTimeCheckBox = new QCheckBox(Translate(QStringLiteral("Use time")), cxGroupBox1);
    UseTimeCheckBox->setObjectName(QStringLiteral("UseTimeCheckBox"));
    OnlyRangeBox = new QCheckBox(Translate(QStringLiteral("Only selected time range")), cxGroupBox1);
    OnlyRangeBox->setObjectName(QStringLiteral("OnlyRangeBox"));

    WeekDaysComboBox = new QToolButton(cxGroupBox1);
    WeekDaysComboBox->setObjectName(QStringLiteral("WeekDaysComboBox"));
    WeekDaysComboBox->setPopupMode(QToolButton::InstantPopup);
    WeekDaysComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *weekDays = new QMenu(WeekDaysComboBox);
    for (int index = 0; index < 7; ++index) {
        const int qtDay = index + 1;   // Monday first, Sunday last: item n is bit n
        QAction *action = weekDays->addAction(locale.standaloneDayName(qtDay, QLocale::LongFormat));
        action->setCheckable(true);
        action->setData(locale.standaloneDayName(qtDay, QLocale::ShortFormat));
        connect(action, &QAction::triggered, this, [this, index] {
            if (!UnderUpdate())
                ClickWeekDay(index);
        });
        FWeekDayActions << action;
    }
    WeekDaysComboBox->setMenu(weekDays);

    int row = 0;
    grid->addWidget(Label2, row, 0);
    grid->addWidget(PeriodComboBox, row, 1);
    grid->addWidget(MonthComboBox, row++, 2);
    grid->addWidget(Label7, row, 0);
    grid->addWidget(FromPicker, row++, 1);
    grid->addWidget(Label8, row, 0);
    grid->addWidget(UntilPicker, row++, 1);
    grid->addWidget(Label1, row, 0);
    grid->addWidget(WeekDaysComboBox, row++, 1, 1, 2);
    grid->addWidget(UseTimeCheckBox, row, 0);
    grid->addWidget(OnlyRangeBox, row++, 1, 1, 2);
    grid->addWidget(FromTimeLabel, row, 0);
    grid->addWidget(FromTimePicker, row++, 1);
    grid->addWidget(UntilTimeLabel, row, 0);
    grid->addWidget(UntilTimePicker, row++, 1);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(cxGroupBox1);

    connect(PeriodComboBox, &QComboBox::currentIndexChanged, this, [this] { PeriodChanged(); });
    connect(MonthComboBox, &QComboBox::currentIndexChanged, this, [this] { MonthChanged(); });
    connect(FromPicker, &QDateEdit::dateChanged, this, [this] { DateTyped(true); });
    connect(UntilPicker, &QDateEdit::dateChanged, this, [this] { DateTyped(false); });
    connect(FromPicker, &QDateEdit::editingFinished, this, [this] { CheckDateRange(); });
    connect(UntilPicker, &QDateEdit::editingFinished, this, [this] { CheckDateRange(); });
    connect(UseTimeCheckBox, &QCheckBox::clicked, this, [this] { UseTimeClicked(); });
    connect(FromTimePicker, &QTimeEdit::timeChanged, this, [this] { TimeChanged(true); });
    connect(UntilTimePicker, &QTimeEdit::timeChanged, this, [this] { TimeChanged(false); });
    connect(OnlyRangeBox, &QCheckBox::toggled, this, [this] { OnlyRangeChanged(); });

    BeginUpdate();
    PeriodComboBox->setCurrentIndex(-1);
    MonthComboBox->setCurrentIndex(-1);
    MonthComboBox->setEnabled(false);
    EnableTimeInterval(false);
    ShowWeekDays(0);
    EndUpdate();
}

void TReportPeriodFrame::SetReportPeriod(TReportPeriod *value)
{
    FPeriod = value;
    if (FPeriod)
        UpdateControls();
}

int TReportPeriodFrame::GetPeriod() const
{
    return PeriodComboBox->currentIndex() < 0 ? 0 : PeriodComboBox->currentData().toInt();
}

void TReportPeriodFrame::GetRangeFromPeriod(int periodID, int monthID, double &fromRange, double &toRange)
{
    TReportPeriod::GetRangeFromPeriod(periodID, monthID, fromRange, toRange);
}

void TReportPeriodFrame::EndUpdate()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
}

void TReportPeriodFrame::UpdateControls()
{
    if (!FPeriod)
        return;
    BeginUpdate();
    SetDates(FPeriod->FromDate(), FPeriod->GetUntilDate());
    CheckDateRange();
    UseTimeCheckBox->setChecked(FPeriod->TimeRangeUse());
    EnableTimeInterval(FPeriod->TimeRangeUse());
    if (FPeriod->TimeRangeUse()) {
        FromTimePicker->setTime(TimeOfFraction(FPeriod->FromTime()));
        UntilTimePicker->setTime(TimeOfFraction(FPeriod->UntilTime()));
        OnlyRangeBox->setChecked(FPeriod->OnlyRange());
    } else {
        FromTimePicker->setTime(QTime(0, 0));
        UntilTimePicker->setTime(QTime(0, 0));
        OnlyRangeBox->setChecked(false);
    }
    PeriodComboBox->setCurrentIndex(PeriodComboBox->findData(FPeriod->Period()));
    if (FPeriod->Period() == rpMonth) {
        MonthComboBox->setEnabled(true);
        MonthComboBox->setCurrentIndex(FPeriod->Month() >= 0 && FPeriod->Month() < 12 ? FPeriod->Month() : -1);
    } else {
        MonthComboBox->setCurrentIndex(-1);
        MonthComboBox->setEnabled(false);
    }
    ShowWeekDays(FPeriod->WeekDays());
    EndUpdate();
}

void TReportPeriodFrame::EnableTimeInterval(bool enabled)
{
    for (QWidget *widget : {static_cast<QWidget *>(FromTimeLabel), static_cast<QWidget *>(UntilTimeLabel),
                            static_cast<QWidget *>(FromTimePicker), static_cast<QWidget *>(UntilTimePicker),
                            static_cast<QWidget *>(OnlyRangeBox)})
        widget->setEnabled(enabled);
    if (enabled) {
        FromTimePicker->setTime(DravikSettings().OpenTime);
        UntilTimePicker->setTime(DravikSettings().CloseTime);
    } else {
        FromTimePicker->setTime(QTime(0, 0));
        UntilTimePicker->setTime(QTime(0, 0));
        OnlyRangeBox->setChecked(false);
    }
}

void TReportPeriodFrame::CheckDateRange()
{
    if (!FPeriod)
        return;
    if (FPeriod->GetUntilDate() >= std::floor(FPeriod->FromDate())) {
        if (FUntilRed) {
            FUntilRed = false;
            SetTextColour(*UntilPicker, QApplication::palette(UntilPicker).color(QPalette::Text));
        }
    } else if (!FUntilRed) {
        FUntilRed = true;
        SetTextColour(*UntilPicker, Qt::red);
        if (Beep)
            Beep();
    }
}

void TReportPeriodFrame::ClickWeekDay(int index)
{
    if (index < 0 || index > 6)
        return;
    const int weekDays = FWeekDays ^ (1 << index);
    BeginUpdate();
    ShowWeekDays(weekDays);
    EndUpdate();
    if (FPeriod)
        FPeriod->SetWeekDays(weekDays);
    Changed();
}

void TReportPeriodFrame::PeriodChanged()
{
    if (UnderUpdate())
        return;
    const int preset = GetPeriod();
    if (FPeriod)
        FPeriod->SetPeriod(preset);
    BeginUpdate();
    if (preset == rpMonth) {
        MonthComboBox->setEnabled(true);
        if (MonthComboBox->currentIndex() < 0)
            MonthComboBox->setCurrentIndex(Today().month() - 1);
    } else {
        MonthComboBox->setCurrentIndex(-1);
        MonthComboBox->setEnabled(false);
    }
    if (FPeriod)
        FPeriod->SetMonth(MonthComboBox->currentIndex());
    double from = DateOf(*FromPicker), until = DateOf(*UntilPicker);
    GetRangeFromPeriod(preset, MonthComboBox->currentIndex(), from, until);
    SetDates(from, until);
    EndUpdate();
    if (FPeriod) {
        FPeriod->SetFromDate(DateOf(*FromPicker));
        FPeriod->SetUntilDate(DateOf(*UntilPicker));
        CheckDateRange();
    }
    Changed();
}

void TReportPeriodFrame::MonthChanged()
{
    if (UnderUpdate())
        return;
    const int month = MonthComboBox->currentIndex() + 1;
    if (month < 1)
        return;
    const QDate today = Today();
    const QDate first(today.month() < month ? today.year() - 1 : today.year(), month, 1);
    const QDate last = std::min(first.addMonths(1).addDays(-1), today);
    BeginUpdate();
    SetDates(double(DateToDayNumber(first)), double(DateToDayNumber(last)));
    if (FPeriod) {
        FPeriod->SetFromDate(DateOf(*FromPicker));
        FPeriod->SetUntilDate(DateOf(*UntilPicker));
        FPeriod->SetMonth(month - 1);
        CheckDateRange();
    }
    EndUpdate();
    Changed();
}

void TReportPeriodFrame::DateTyped(bool from)
{
    if (UnderUpdate())
        return;
    QDateEdit &editor = from ? *FromPicker : *UntilPicker;
    const double day = DateOf(editor);
    const bool accepted = editor.date().isValid() && day > EarliestTypedDate;
    if (FPeriod) {
        if (accepted)
            from ? FPeriod->SetFromDate(day) : FPeriod->SetUntilDate(day);
        FPeriod->SetPeriod(rpNone);
        FPeriod->SetMonth(-1);
        if (accepted)
            CheckDateRange();
    }
    BeginUpdate();
    PeriodComboBox->setCurrentIndex(-1);
    MonthComboBox->setCurrentIndex(-1);
    MonthComboBox->setEnabled(false);
    EndUpdate();
}

void TReportPeriodFrame::UseTimeClicked()
{
    if (UnderUpdate())
        return;
    const bool use = UseTimeCheckBox->isChecked();
    EnableTimeInterval(use);
    if (FPeriod) {
        FPeriod->SetTimeRangeUse(use);
        if (!use) {
            FPeriod->SetFromTime(0);
            FPeriod->SetUntilTime(0);
        }
    }
    Changed();
}

void TReportPeriodFrame::TimeChanged(bool from)
{
    if (UnderUpdate())
        return;
    if (FPeriod) {
        if (from)
            FPeriod->SetFromTime(TimeFraction(FromTimePicker->time()));
        else
            FPeriod->SetUntilTime(TimeFraction(UntilTimePicker->time()));
    }
    Changed();
}

void TReportPeriodFrame::OnlyRangeChanged()
{
    if (UnderUpdate())
        return;
    if (FPeriod)
        FPeriod->SetOnlyRange(OnlyRangeBox->isChecked());
    Changed();
}

void TReportPeriodFrame::ShowWeekDays(int weekDays)
{
    FWeekDays = weekDays;
    QStringList names;
    for (int i = 0; i < FWeekDayActions.size(); ++i) {
        const bool on = weekDays & (1 << i);
        FWeekDayActions[i]->setChecked(on);
        if (on)
            names << FWeekDayActions[i]->data().toString();
    }
    WeekDaysComboBox->setText(names.join(QStringLiteral(", ")));
}

void TReportPeriodFrame::Changed()
{
    if (OnChange)
        OnChange();
}

void TReportPeriodFrame::SetDates(double from, double until)
{
    ShowDate(*FromPicker, from);
    ShowDate(*UntilPicker, until);
}
