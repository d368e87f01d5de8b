#include "core/DeleteDlg.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TDeleteDlg::TDeleteDlg(const QString &message, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(Translate(QStringLiteral("Warning")));
    auto *picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    auto *text = new QLabel(message.isEmpty() ? StandardMessage() : message);
    text->setWordWrap(true);
    auto *yes = new QPushButton(Translate(QStringLiteral("Yes")));
    auto *no = new QPushButton(Translate(QStringLiteral("No")));
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    no->setDefault(true);
    no->setFocus();
    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(no);
    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(buttons);
}

QString TDeleteDlg::StandardMessage()
{
    return Translate(QStringLiteral("Deleting record cannot be undone.\r\nAre you sure you want to delete?"));
}

bool CanDelete(const QString &msg)
{
    const QString text = msg.isEmpty() ? TDeleteDlg::StandardMessage() : msg;
    return MessageBoxes::Ask(MessageBoxes::bkConfirm, text, MessageBoxes::YesButton | MessageBoxes::NoButton, [&text] {
               TDeleteDlg dialog(text, QApplication::activeWindow());
               return dialog.exec() == QDialog::Accepted ? MessageBoxes::YesButton : MessageBoxes::NoButton;
           })
        == MessageBoxes::YesButton;
}

bool ConfirmWarningDlg(const QString &dlgMessage)
{
    return MessageBoxes::Ask(MessageBoxes::bkWarning, dlgMessage, MessageBoxes::YesButton | MessageBoxes::NoButton, [&] {
               return int(QMessageBox::warning(QApplication::activeWindow(), Translate(QStringLiteral("Warning")), dlgMessage,
                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No));
           })
        == MessageBoxes::YesButton;
}
