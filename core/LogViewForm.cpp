#include "core/LogViewForm.h"

#include "foundation/LanguageManager.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TLogViewForm::TLogViewForm(const QStringList &lines, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(Translate(QStringLiteral("Import Log")));
    FMemo = new QPlainTextEdit;
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setPlainText(lines.join(u'\n'));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addWidget(FMemo);
    root->addWidget(buttons);
    resize(560, 360);
}

void ShowMemo(const QStringList &data)
{
    TLogViewForm form(data, QApplication::activeWindow());
    form.exec();
}
