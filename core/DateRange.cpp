/*
 * Turns a choice such as last week into a first and last day, and offers it in a dialog with two
 * date boxes, radio buttons and a month list. A click on a button or month ends in Choose, which
 * brings buttons and list into step and writes the computed period into the boxes; the boxes alone
 * hold the result and can still be edited. The date boxes also accept loosely typed text: validate
 * lets it stand as unfinished, and fixup later rewrites it in the program's format or restores the
 * box's value.
 */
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

// Both ends belong to the period. For Wednesday 15 May 2024, FromStartOfWeek gives 13 to 15 May
// and LastWeek 6 to 12 May.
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
        // The day before this month's first is the last day of the previous month whatever its
        // length; on 10 January 2024 the period is 1 to 31 December 2023.
        return {first, firstOfMonth.addDays(-1)};
    }
    case TPeriodChoice::Month: {
        // 0, meaning no month chosen, and other numbers outside 1 to 12 become the current month.
        if (month < 1 || month > 12)
            month = today.month();
        // A month later than the current one is taken from last year: in March 2024, 11 gives
        // November 2023, while 3 gives all of March 2024, including days still to come.
        const QDate first(month <= today.month() ? today.year() : today.year() - 1, month, 1);
        return {first, first.addDays(first.daysInMonth() - 1)};
    }
    }
    return {today, today};
}

QString QtDateFormat(const TFormatSettings &settings)
{
    QString format;
    // Qt tells months (M) from minutes (m) by case, so the letters are normalised: "dd/mm/yyyy"
    // with the separator "-" becomes "dd-MM-yyyy".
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

namespace {

// What the box's sections read of `input`, else Intermediate for text that `typing` lets the user
// go on typing in another form (fixup reads it). The sections' reading may rewrite the text even
// when it refuses it, so the user's text is kept then.
template <typename TSectionsRead>
QValidator::State ValidateTyping(QString &input, int &pos, const QRegularExpression &typing, TSectionsRead sectionsRead)
{
    QString read = input;
    int readPos = pos;
    const QValidator::State state = sectionsRead(read, readPos);
    if (state != QValidator::Invalid) {
        input = read;
        pos = readPos;
        return state;
    }
    // Intermediate keeps the keystroke and leaves the text to fixup, while Invalid would refuse
    // it.
    return typing.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

} // namespace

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
    // Ten characters hold a full date such as 31-12-2024; empty text matches too, so the box can
    // be cleared while typing.
    static const QRegularExpression typing(QStringLiteral("^[0-9/.\\- ]{0,10}$"));
    return ValidateTyping(input, pos, typing, [this](QString &text, int &at) { return QDateEdit::validate(text, at); });
}

void TDateBox::fixup(QString &input) const
{
    // Qt shows the special text for the minimum date, so clearing a box that has such a text
    // chooses that value instead of restoring the old date.
    if (input.trimmed().isEmpty() && !specialValueText().isEmpty()) {
        input = specialValueText();
        return;
    }
    const QDate typed = DateFromTypedText(input, ProgramFormatSettings(), QDate::currentDate());
    const bool inRange = typed.isValid() && typed >= minimumDate() && typed <= maximumDate();
    // Text that is no date, or one outside the box's limits, falls back to the date the box
    // already holds. The result is written in the display format so that the sections can read it.
    input = textFromDateTime(QDateTime(inRange ? typed : date(), QTime(0, 0)));
}

TDateTimeBox::TDateTimeBox(QWidget *parent) : QDateTimeEdit(parent)
{
    UseProgramDateFormat(*this, true);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State TDateTimeBox::validate(QString &input, int &pos) const
{
    // Sixteen characters hold a full date, a blank and a time, such as 31-12-2024 23:59.
    static const QRegularExpression typing(QStringLiteral("^[0-9/.\\-: ]{0,16}$"));
    return ValidateTyping(input, pos, typing, [this](QString &text, int &at) { return QDateTimeEdit::validate(text, at); });
}

void TDateTimeBox::fixup(QString &input) const
{
    // The time is the last part when it holds a colon; what stands before it is the date.
    static const QRegularExpression timeAtEnd(QStringLiteral("(?:^|\\s)(\\d{1,2}):(\\d{2})\\s*$"));
    QString dateText = input.trimmed();
    QTime time = dateTime().time();
    // "3-5 9:30" is split into the time 9:30 and the date text "3-5". "9:30" alone keeps the box's
    // date, and "3-5" alone keeps its time.
    if (const QRegularExpressionMatch match = timeAtEnd.match(dateText); match.hasMatch()) {
        time = QTime(match.captured(1).toInt(), match.captured(2).toInt());
        dateText.truncate(match.capturedStart());
        dateText = dateText.trimmed();
    }
    const QDate date = dateText.isEmpty() ? dateTime().date()
                                          : DateFromTypedText(dateText, ProgramFormatSettings(), QDate::currentDate());
    const QDateTime typed(date, time);
    // The pattern also accepts 25:10, which makes an invalid QTime; the box then keeps its old
    // date and time together.
    const bool inRange = date.isValid() && time.isValid() && typed >= minimumDateTime() && typed <= maximumDateTime();
    input = textFromDateTime(inRange ? typed : dateTime());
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
        // The choice itself is the button's id, which lets the click handler and Choose convert
        // between the two.
        FChoices->addButton(button, int(choice));
        choiceLayout->addWidget(button, row++, 0);
    }
    FMonths = new QListWidget;
    const QLocale locale = QLocale::system();
    for (int month = 1; month <= 12; ++month)
        FMonths->addItem(locale.standaloneMonthName(month, QLocale::LongFormat));
    // `row` now equals the number of choices, so the month list stands beside all the buttons.
    choiceLayout->addWidget(FMonths, 0, 1, row, 1);
    // idClicked comes from the user's clicks only, so the setChecked in Choose does not call
    // Choose again.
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
    // The current row counts only while it is selected; otherwise the answer is 0, no month.
    return FMonths->currentItem() && FMonths->currentItem()->isSelected() ? FMonths->currentRow() + 1 : 0;
}

void TDateRange::Choose(TPeriodChoice choice)
{
    // Needed when the call comes from the month list, where no radio button was clicked.
    if (QAbstractButton *button = FChoices->button(int(choice)))
        button->setChecked(true);
    int month = 0;
    if (choice == TPeriodChoice::Month) {
        month = ChosenMonth();
        if (month == 0) {
            // Month without a selected row means today's month, which is then shown in the list
            // too.
            month = FToday.month();
            FMonths->setCurrentRow(month - 1);
        }
    } else {
        // Drops the month, so that a later click on Month starts from the current month again.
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
    // The row must be set before Choose, which reads the month back from the list and would
    // otherwise use the one selected before.
    FMonths->setCurrentRow(month - 1);
    Choose(TPeriodChoice::Month);
}

bool GetDateRange(QDate &fromDate, QDate &toDate)
{
    TDateRange dialog(QApplication::activeWindow());
    // Given only one valid date, the dialog ignores it and starts with its own day in both boxes.
    if (fromDate.isValid() && toDate.isValid())
        dialog.SetDates(fromDate, toDate);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    fromDate = dialog.FromDate();
    toDate = dialog.UntilDate();
    // The boxes do not enforce an order, so reversed dates are exchanged here and the caller gets
    // `fromDate` no later than `toDate`. After Cancel both keep their old values.
    if (toDate < fromDate)
        std::swap(fromDate, toDate);
    return true;
}
