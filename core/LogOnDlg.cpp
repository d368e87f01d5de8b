#include "core/LogOnDlg.h"

#include "Version.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/os/CmdLine.h"
#include "platform/os/Exception.h"
#include "platform/os/Registry.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>
#include <sys/stat.h>
#include <cstdio>

namespace LogOnDlgDetail {

const QString SettingsKey = QStringLiteral("Software\\Tallric\\TStartDlg");
const QString NameValue = QStringLiteral("NameEdit.Text");

LogOnDialogs::TExec &ExecHook()
{
    static LogOnDialogs::TExec exec;
    return exec;
}

QLineEdit *PasswordEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// The dialog's buttons: OK (default) and Cancel, and `extra` when given; the OK button.
QPushButton *AddButtons(QDialog &dialog, QVBoxLayout &layout, QPushButton **cancel, const QString &extra = {},
                        QPushButton **extraButton = nullptr)
{
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *ok = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::ActionRole);
    ok->setDefault(true);
    *cancel = buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    QObject::connect(*cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (extraButton)
        *extraButton = buttons->addButton(extra, QDialogButtonBox::ActionRole);
    layout.addWidget(buttons);
    return ok;
}

QString StoredName()
{
    TRegistry registry(TRegistry::CurrentUser);
    return registry.OpenKey(SettingsKey, false) ? registry.ReadString(NameValue) : QString();
}

void StoreName(const QString &name)
{
    TRegistry registry(TRegistry::CurrentUser);
    if (registry.OpenKey(SettingsKey, true))
        registry.WriteString(NameValue, name);
}

} // namespace LogOnDlgDetail

namespace LogOnDialogs {
void SetExec(TExec exec)
{
    LogOnDlgDetail::ExecHook() = std::move(exec);
}
int Exec(QDialog &dialog)
{
    if (const TExec &exec = LogOnDlgDetail::ExecHook())
        return exec(dialog);
    return dialog.exec();
}
} // namespace LogOnDialogs

TStartDlg::TStartDlg(TDravikData &data, QWidget *parent)
    : QDialog(parent), FData(data)
{
    setObjectName(QStringLiteral("StartDlg"));
    setWindowTitle(Translate(QStringLiteral("Login")));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("<b>Tallric</b>"), this);
    layout->addWidget(header);
    VersionLabel = new QLabel(Translate(QStringLiteral("Version")) + u' ' + QStringLiteral(TALLRIC_VERSION), this);
    layout->addWidget(VersionLabel);
    CopyrightLabel = new QLabel(QStringLiteral(TALLRIC_LEGAL_COPYRIGHT), this);
    CopyrightLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(CopyrightLabel);
    auto *form = new QFormLayout;
    NameEdit = new QLineEdit(this);
    PassEdit = LogOnDlgDetail::PasswordEdit(this);
    form->addRow(Translate(QStringLiteral("Name:")), NameEdit);
    form->addRow(Translate(QStringLiteral("Password:")), PassEdit);
    layout->addLayout(form);
    OKButton = LogOnDlgDetail::AddButtons(*this, *layout, &CancelButton, Translate(QStringLiteral("Change password")),
                                          &ChangePwdButton);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(ChangePwdButton, &QPushButton::clicked, this, [this] { ChangePwdButtonClick(); });
    NameEdit->setText(LogOnDlgDetail::StoredName());
    NameEdit->setFocus();
}

TStartDlg::~TStartDlg()
{
    // Only the name is kept; the password box is never stored.
    LogOnDlgDetail::StoreName(NameEdit->text());
}

void TStartDlg::OKButtonClick()
{
    if (FData.CheckUser(NameEdit->text(), PassEdit->text())) {
        done(QDialog::Accepted);
        return;
    }
    Logger()->LogError(QStringLiteral("Log-on refused"));
    Fail();
    if (FTryCount >= MaxTries) {
        done(QDialog::Rejected);
        return;
    }
    PassEdit->clear();
    NameEdit->setFocus();
    QApplication::beep();
}

void TStartDlg::Fail()
{
    ++FTryCount;
}

void TStartDlg::ChangePwdButtonClick()
{
    if (NameEdit->text().isEmpty()) {
        RefuseField(NameEdit, Translate(QStringLiteral("Enter your user name first.")));
        return;
    }
    switch (ChangeUserPassword(FData, NameEdit->text())) {
    case QDialog::Accepted:
        done(QDialog::Accepted);
        break;
    case TChangePwdDlg::Abort:
        Fail();   // the limit is tested at the next OK
        PassEdit->setFocus();
        break;
    default:
        break;
    }
}

TChangePwdDlg::TChangePwdDlg(TDravikData &data, const QString &user, QWidget *parent)
    : QDialog(parent), FData(data), FUser(user)
{
    setWindowTitle(Translate(QStringLiteral("Change password")));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    OldPwdEdit = LogOnDlgDetail::PasswordEdit(this);
    NewPwdEdit = LogOnDlgDetail::PasswordEdit(this);
    NewPwd2Edit = LogOnDlgDetail::PasswordEdit(this);
    form->addRow(Translate(QStringLiteral("Old password:")), OldPwdEdit);
    form->addRow(Translate(QStringLiteral("New password:")), NewPwdEdit);
    form->addRow(Translate(QStringLiteral("Confirm new password:")), NewPwd2Edit);
    layout->addLayout(form);
    OKBtn = LogOnDlgDetail::AddButtons(*this, *layout, &CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TChangePwdDlg::OKBtnClick()
{
    if (NewPwdEdit->text().isEmpty()) {
        RefuseField(NewPwdEdit, Translate(QStringLiteral("Enter the new password.")));
        return;
    }
    if (NewPwdEdit->text().compare(NewPwd2Edit->text(), Qt::CaseInsensitive) != 0) {
        MessageBoxes::ShowInformation(Translate(QStringLiteral("The passwords you typed do not match.")), QMessageBox::Ok);
        NewPwd2Edit->setFocus();
        return;
    }
    try {
        done(FData.CheckUser(FUser, OldPwdEdit->text(), NewPwdEdit->text()) ? QDialog::Accepted : Abort);
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());
        MessageBoxes::ShowError(error.Message(), QMessageBox::Ok);
        done(Abort);
    }
}

int ChangeUserPassword(TDravikData &data, const QString &user)
{
    TChangePwdDlg dialog(data, user);
    return LogOnDialogs::Exec(dialog);
}

QString ReadPasswordFile(const QString &path, QString *error)
{
    const QByteArray local = QFile::encodeName(path);
    struct stat info {};
    if (::stat(local.constData(), &info) != 0) {
        *error = QStringLiteral("The password file %1 cannot be read.").arg(path);
        return {};
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *error = QStringLiteral("The password file %1 may be read by others; it must be readable by its owner only.").arg(path);
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The password file %1 cannot be read.").arg(path);
        return {};
    }
    QString line = QString::fromUtf8(file.readLine());
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

namespace LogOnDlgDetail {

// The password given on the command line in one of its three forms; empty when none.
QString CommandLinePassword(const QStringList &arguments, QString *error)
{
    QString value;
    if (CmdLine::FindCmdLineSwitchValue(arguments, QStringLiteral("UserPassword"), &value))
        return value;
    if (CmdLine::FindCmdLineSwitchValue(arguments, QStringLiteral("UserPasswordFile"), &value))
        return ReadPasswordFile(value, error);
    if (CmdLine::FindCmdLineSwitch(arguments, QStringLiteral("UserPasswordStdin"))) {
        // Read once: a Log off runs the log-on again, and a second read would wait on the
        // terminal or find the input's end.
        static const QString fromInput = QTextStream(stdin).readLine();
        return fromInput;
    }
    return {};
}

} // namespace LogOnDlgDetail

namespace LogOnDlgDetail {

bool LogOnSequence(TDravikData &data, const QStringList &arguments, bool *refused)
{
    QString name;
    CmdLine::FindCmdLineSwitchValue(arguments, QStringLiteral("UserName"), &name);
    QString error;
    const QString password = LogOnDlgDetail::CommandLinePassword(arguments, &error);
    if (!error.isEmpty()) {
        Logger()->LogError(error);
        MessageBoxes::ShowError(error, QMessageBox::Ok);
        *refused = true;
        return false;
    }
    if (!name.isEmpty() && !password.isEmpty()) {
        if (data.CheckUser(name, password))
            return true;
        // Without the name: a password typed into it would go to the log.
        Logger()->LogError(QStringLiteral("The log-on with the user name and password of the command line was refused"));
        *refused = true;
        return false;
    }
    switch (data.CheckSystemUser()) {
    case 1:
        return true;
    case -1:
        return false;
    default:
        break;
    }
    TStartDlg dialog(data);
    return LogOnDialogs::Exec(dialog) == QDialog::Accepted;
}

} // namespace LogOnDlgDetail

bool LogOnAtStart(TDravikData &data, const QStringList &arguments, bool *refused)
{
    bool commandLineRefused = false;
    const bool loggedOn = LogOnDlgDetail::LogOnSequence(data, arguments, &commandLineRefused);
    if (refused)
        *refused = commandLineRefused;
    if (!loggedOn)
        return false;
    data.SetROMUserSettings();
    return true;
}
