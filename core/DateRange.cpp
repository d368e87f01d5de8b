#include "core/DateRange.h"

#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

TDatePeriod PeriodOfChoice(TPeriodChoice choice, QDate today, int month)
{
    const QDate monday = today.addDays(1 - today.dayOfWeek());   // on a Sunday six days back
    const QDate firstOfMonth(today.year(), today.month(), 1);
    switch (choice) {
    case TPeriodChoice::Today: return {today, today};
    case TPeriodChoice::Yesterday: return {today.addDays(-1), today.addDays(-1)};
    case TPeriodChoice::FromStartOfWeek: return {monday, today};
    case TPeriodChoice::LastWeek: return {monday.addDays(-7), monday.addDays(-1)};
    case TPeriodChoice::FromStartOfMonth: return {firstOfMonth, today};
    case TPeriodChoice::LastMonth: {
        const QDate first = firstOfMonth.addMonths(-1);
        return {first, firstOfMonth.addDays(-1)};
    }
    case TPeriodChoice::Month: {
        if (month < 1 || month > 12)
            month = today.month();
        const QDate first(month <= today.month() ? today.year() : today.year() - 1, month, 1);
        return {first, first.addDays(first.daysInMonth() - 1)};
    }
    }
    return {today, today};
}

QString QtDateFormat(const TFormatSettings &settings)
{
    QString format;
    for (const QChar c : settings.ShortDateFormat) {
        const QChar lower = c.toLower();
        if (lower == u'm')
            format += u'M';
        else if (lower == u'd' || lower == u'y')
            format += lower;
        else if (c == u'/')
            format += settings.DateSeparator;
        else
            format += c;
    }
    return format;
}

void UseProgramDateFormat(QDateTimeEdit &edit, bool withTime)
{
    const QString format = QtDateFormat(ProgramFormatSettings());
    edit.setDisplayFormat(withTime ? format + QStringLiteral(" HH:mm") : format);
}

TDateBox::TDateBox(QDate date, QWidget *parent) : TDateBox(parent)
{
    setDate(date);
}

TDateBox::TDateBox(QWidget *parent) : QDateEdit(parent)
{
    UseProgramDateFormat(*this);
    // Text the sections do not read yet goes through fixup rather than back to the old date.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State TDateBox::validate(QString &input, int &pos) const
{
    const QValidator::State state = QDateEdit::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    // Room to type a date in another form; fixup reads it.
    static const QRegularExpression typing(QStringLiteral("^[0-9/.\\- ]{0,10}$"));
    return typing.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

void TDateBox::fixup(QString &input) const
{
    if (input.trimmed().isEmpty() && !specialValueText().isEmpty()) {
        input = specialValueText();
        return;
    }
    const QDate typed = DateFromTypedText(input, ProgramFormatSettings(), QDate::currentDate());
    const bool inRange = typed.isValid() && typed >= minimumDate() && typed <= maximumDate();
    input = textFromDateTime(QDateTime(inRange ? typed : date(), QTime(0, 0)));
}

TDateRange::TDateRange(QWidget *parent, QDate today) : TFormTallricDialog(parent), FToday(today)
{
    setWindowTitle(Translate(QStringLiteral("Select period")));
    FFrom = new TDateBox;
    FUntil = new TDateBox;
    for (QDateEdit *edit : {FFrom, FUntil}) {
        edit->setCalendarPopup(true);
        edit->setDate(today);
    }
    auto *dates = new QFormLayout;
    dates->addRow(Translate(QStringLiteral("From :")), FFrom);
    dates->addRow(Translate(QStringLiteral("Until :")), FUntil);

    FChoices = new QButtonGroup(this);
    auto *choiceBox = new QGroupBox;
    auto *choiceLayout = new QGridLayout(choiceBox);
    const std::pair<TPeriodChoice, const char *> choices[] = {
        {TPeriodChoice::Today, "Today"},
        {TPeriodChoice::Yesterday, "Yesterday"},
        {TPeriodChoice::FromStartOfWeek, "From the start of week"},
        {TPeriodChoice::LastWeek, "Last week"},
        {TPeriodChoice::FromStartOfMonth, "From the start of month"},
        {TPeriodChoice::LastMonth, "Last month"},
        {TPeriodChoice::Month, "Month"},
    };
    int row = 0;
    for (const auto &[choice, text] : choices) {
        auto *button = new QRadioButton(Translate(QString::fromLatin1(text)));
        FChoices->addButton(button, int(choice));
        choiceLayout->addWidget(button, row++, 0);
    }
    FMonths = new QListWidget;
    const QLocale locale = QLocale::system();
    for (int month = 1; month <= 12; ++month)
        FMonths->addItem(locale.standaloneMonthName(month, QLocale::LongFormat));
    choiceLayout->addWidget(FMonths, 0, 1, row, 1);
    connect(FChoices, &QButtonGroup::idClicked, this, [this](int id) { Choose(TPeriodChoice(id)); });
    connect(FMonths, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { ChooseMonth(FMonths->row(item) + 1); });
    connect(FMonths, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { ChooseMonth(FMonths->row(item) + 1); });

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *root = new QVBoxLayout(this);
    root->addLayout(dates);
    root->addWidget(choiceBox);
    root->addWidget(buttons);
}

void TDateRange::SetDates(QDate from, QDate until)
{
    FFrom->setDate(from);
    FUntil->setDate(until);
}

QDate TDateRange::FromDate() const
{
    return FFrom->date();
}

QDate TDateRange::UntilDate() const
{
    return FUntil->date();
}

int TDateRange::ChosenMonth() const
{
    return FMonths->currentItem() && FMonths->currentItem()->isSelected() ? FMonths->currentRow() + 1 : 0;
}

void TDateRange::Choose(TPeriodChoice choice)
{
    if (QAbstractButton *button = FChoices->button(int(choice)))
        button->setChecked(true);
    int month = 0;
    if (choice == TPeriodChoice::Month) {
        month = ChosenMonth();
        if (month == 0) {
            month = FToday.month();
            FMonths->setCurrentRow(month - 1);
        }
    } else {
        FMonths->clearSelection();
        FMonths->setCurrentRow(-1);
    }
    const TDatePeriod period = PeriodOfChoice(choice, FToday, month);
    SetDates(period.From, period.Until);
}

void TDateRange::ChooseMonth(int month)
{
    if (month < 1 || month > 12)
        return;
    FMonths->setCurrentRow(month - 1);
    Choose(TPeriodChoice::Month);
}

bool GetDateRange(QDate &fromDate, QDate &toDate)
{
    TDateRange dialog(QApplication::activeWindow());
    if (fromDate.isValid() && toDate.isValid())
        dialog.SetDates(fromDate, toDate);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    fromDate = dialog.FromDate();
    toDate = dialog.UntilDate();
    if (toDate < fromDate)
        std::swap(fromDate, toDate);
    return true;
}
