#include "core/InputQueryDlg.h"

#include "foundation/LanguageManager.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TInputQueryDlg::TInputQueryDlg(const QString &caption, const QString &prompt, const QString &value, bool enableEmpty,
                               QWidget *parent)
    : QDialog(parent), FEnableEmpty(enableEmpty)
{
    setWindowTitle(caption);
    FPrompt = new QLabel(prompt);
    FEdit = new QLineEdit(value);
    FPrompt->setBuddy(FEdit);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TInputQueryDlg::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addWidget(FPrompt);
    root->addWidget(FEdit);
    root->addWidget(buttons);
    setMinimumWidth(320);
}

QString TInputQueryDlg::Value() const
{
    return Taken(FEdit->text());
}

void TInputQueryDlg::TryAccept()
{
    if (!FEnableEmpty && Value().isEmpty()) {
        RefuseField(FEdit, Translate(QStringLiteral("Enter a value: it can not be empty.")));
        return;
    }
    accept();
}

namespace InputQueryDlgDetail {

template <class Dialog>
bool Query(const QString &caption, const QString &prompt, QString &value, bool enableEmpty)
{
    Dialog dialog(caption, prompt, value, enableEmpty, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.Value();
    return true;
}

} // namespace InputQueryDlgDetail

bool QueryString(const QString &caption, const QString &prompt, QString &value, bool enableEmpty)
{
    return InputQueryDlgDetail::Query<TInputQueryDlg>(caption, prompt, value, enableEmpty);
}

bool QueryStringEx(const QString &caption, const QString &prompt, QString &value, bool enableEmpty)
{
    return InputQueryDlgDetail::Query<TInputStringDialog>(caption, prompt, value, enableEmpty);
}
