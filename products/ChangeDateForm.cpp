#include "products/ChangeDateForm.h"

#include "core/DateRange.h"
#include "foundation/LanguageManager.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ChangeDateFormDetail {
// The edit's lowest value stands for "no date" and shows blank.
const QDate EmptyDate(1900, 1, 1);
} // namespace ChangeDateFormDetail

TChangeDateForm::TChangeDateForm(QWidget *parent) : QDialog(parent ? parent : QApplication::activeWindow())
{
    setObjectName(QStringLiteral("ChangeDateForm"));
    setWindowTitle(Translate(QStringLiteral("Change date")));
    Label1 = new QLabel(Translate(QStringLiteral("Change date for selected items:")));
    DateEdit = new TDateBox;
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    DateEdit->setCalendarPopup(true);
    // Qt shows the special text only while the edit holds its minimum, so the minimum has to be
    // EmptyDate for an empty edit to look blank.
    DateEdit->setMinimumDate(ChangeDateFormDetail::EmptyDate);
    DateEdit->setSpecialValueText(QStringLiteral(" "));
    DateEdit->setDate(QDate::currentDate());
    auto *buttons = new QDialogButtonBox;
    cxButtonOk = buttons->addButton(Translate(QStringLiteral("Ok")), QDialogButtonBox::AcceptRole);
    cxButtonCancel = buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    cxButtonOk->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &TChangeDateForm::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addWidget(Label1);
    root->addWidget(DateEdit);
    root->addWidget(buttons);
}

QDate TChangeDateForm::Date() const
{
    const QDate date = DateEdit->date();
    // 1 January 1900 itself counts as empty; 2 January 1900 is the first day returned.
    return date <= ChangeDateFormDetail::EmptyDate ? QDate() : date;
}

void TChangeDateForm::SetDate(const QDate &date)
{
    // Qt ignores an invalid date in setDate, which would leave the former day standing, so
    // EmptyDate is set instead.
    DateEdit->setDate(date.isValid() ? date : ChangeDateFormDetail::EmptyDate);
}

void TChangeDateForm::TryAccept()
{
    if (!Date().isValid()) {
        DateEdit->setFocus();
        return;
    }
    accept();
}

bool TChangeDateForm::GetNewDate(QDate &date, const QString &labelCaption, QWidget *parent)
{
    TChangeDateForm dialog(parent);
    if (!labelCaption.isEmpty())
        dialog.Label1->setText(labelCaption);
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    date = dialog.Date();
    return confirmed;
}
