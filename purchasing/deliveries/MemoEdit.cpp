/*
 * Edits a text of several lines in a modal dialog. The constructor builds the memo and ties the
 * buttons to accept and reject; EditReasonText fills the memo, runs the dialog and returns the
 * text.
 */
#include "purchasing/deliveries/MemoEdit.h"

#include "foundation/LanguageManager.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmMemoEdit::TFrmMemoEdit(QWidget *owner) : TFormTallricDialog(owner)
{
    setObjectName(QStringLiteral("FrmMemoEdit"));
    setWindowTitle(Translate(QStringLiteral("Edit text")));
    // No border icons: OK and Cancel close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    cxMemo = new QPlainTextEdit;
    cxMemo->setObjectName(QStringLiteral("cxMemo"));
    cxMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A long line scrolls sideways, so the breaks seen are those really in the text.
    cxMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    QPushButton *cancel = buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cxMemo);
    layout->addWidget(buttons);
    resize(400, 260);
}

QString TFrmMemoEdit::EditReasonText(const QString &AReason, QWidget *owner)
{
    TFrmMemoEdit dialog(owner);
    // The memo takes "\r\n" as one break and gives back "\n" alone, so "a\r\nb" left unedited
    // returns as "a\r\nb", with no break doubled.
    dialog.cxMemo->setPlainText(AReason);
    if (dialog.exec() != QDialog::Accepted)
        return AReason;
    // Line breaks as the tables and reports keep them.
    return dialog.cxMemo->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}
