/*
 * Asks whether to take all active documents or those between two dates, and hands the answer back
 * as a pair of dates. The two radio buttons hold the choice; UpdateEnabled makes the date fields
 * follow it, and Confirm checks the dates before the form may close. AskDateRange wraps the whole
 * exchange and expresses "all" as two null dates, so its callers need no separate flag.
 */
#include "purchasing/stock/DateRangeForm.h"

#include "core/DateRange.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
QString DateRangeTr(const char *text) { return Translate(QString::fromLatin1(text)); }
} // namespace

TDateRangeForm::TDateRangeForm(const QString &caption, QWidget *parent, QDate today) : TFormTallricDialog(parent)
{
    setObjectName(QStringLiteral("DateRangeForm"));
    setWindowTitle(caption);
    FRange = new QRadioButton(DateRangeTr("Date range"));
    FAll = new QRadioButton(DateRangeTr("All active"));
    FFromLabel = new QLabel(DateRangeTr("From :"));
    FUntilLabel = new QLabel(DateRangeTr("Until :"));
    // With today on 17 May the form proposes 1 May until 17 May.
    FFrom = new TDateBox(QDate(today.year(), today.month(), 1));
    FUntil = new TDateBox(today);
    for (QDateEdit *edit : {FFrom, FUntil})
        edit->setCalendarPopup(true);
    FFrom->setObjectName(QStringLiteral("FromDate"));
    FUntil->setObjectName(QStringLiteral("UntilDate"));
    FAll->setChecked(true);

    auto *fields = new QGridLayout;
    fields->addWidget(FRange, 0, 0, 1, 2);
    fields->addWidget(FFromLabel, 1, 0);
    fields->addWidget(FFrom, 1, 1);
    fields->addWidget(FUntilLabel, 2, 0);
    fields->addWidget(FUntil, 2, 1);
    fields->addWidget(FAll, 3, 0, 1, 2);
    fields->setColumnMinimumWidth(0, 60);

    FOk = new QPushButton(DateRangeTr("OK"));
    FCancel = new QPushButton(DateRangeTr("Cancel"));
    FOk->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOk);
    buttons->addWidget(FCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);

    // The buttons exclude each other once they share the form as parent, so one click toggles both
    // and UpdateEnabled runs twice. That is harmless, as it reads the current state of the range
    // button.
    connect(FRange, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    connect(FAll, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    connect(FOk, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    // "All active" was checked before the signals were connected, so the date fields must be
    // disabled by hand once.
    UpdateEnabled();
}

bool TDateRangeForm::AllActive() const
{
    return FAll->isChecked();
}

// Checks the wanted button instead of unchecking the other, because Qt ignores an attempt to
// uncheck the checked button of an exclusive set.
void TDateRangeForm::SetAllActive(bool allActive)
{
    (allActive ? FAll : FRange)->setChecked(true);
}

QDate TDateRangeForm::FromDate() const
{
    return FFrom->date();
}

QDate TDateRangeForm::UntilDate() const
{
    return FUntil->date();
}

void TDateRangeForm::SetDates(QDate from, QDate until)
{
    FFrom->setDate(from);
    FUntil->setDate(until);
}

void TDateRangeForm::UpdateEnabled()
{
    const bool range = FRange->isChecked();
    // The list type is spelled out because labels and date edits have no common type the compiler
    // would deduce.
    for (QWidget *widget : std::initializer_list<QWidget *>{FFromLabel, FUntilLabel, FFrom, FUntil})
        widget->setEnabled(range);
}

void TDateRangeForm::Confirm()
{
    // Equal dates pass as a range of one day. With "All active" the dates are not compared, since
    // they will not be used.
    if (!AllActive() && UntilDate() < FromDate()) {
        QApplication::beep();
        FUntil->setFocus();
        return;
    }
    accept();
}

bool AskDateRange(const QString &caption, QDate &from, QDate &until, QWidget *parent)
{
    // The form starts with its own default dates; the values passed in are not shown.
    TDateRangeForm form(caption, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    if (form.AllActive()) {
        from = QDate();
        until = QDate();
    } else {
        from = form.FromDate();
        until = form.UntilDate();
    }
    return true;
}
