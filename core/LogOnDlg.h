#pragma once
#include <QDialog>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TDravikData;

// The modal log-on dialog: OK when a user is logged on, Cancel otherwise (after four failed
// attempts, or when the user gives up). The last name typed is kept in the user's settings;
// the password never is.
class TStartDlg : public QDialog {
public:
    explicit TStartDlg(TDravikData &data, QWidget *parent = nullptr);
    ~TStartDlg() override;

    void OKButtonClick();
    void ChangePwdButtonClick();
    int TryCount() const { return FTryCount; }

    QLabel *VersionLabel;
    QLabel *CopyrightLabel;     // the legal-copyright text of the program's version block
    QLineEdit *NameEdit;
    QLineEdit *PassEdit;
    QPushButton *OKButton;
    QPushButton *CancelButton;
    QPushButton *ChangePwdButton;

    static constexpr int MaxTries = 4;

private:
    void Fail();
    TDravikData &FData;
    int FTryCount = 0;
};

// Changes the password of one user; logs the user on when it succeeds.
class TChangePwdDlg : public QDialog {
public:
    TChangePwdDlg(TDravikData &data, const QString &user, QWidget *parent = nullptr);
    void OKBtnClick();

    QLineEdit *OldPwdEdit;
    QLineEdit *NewPwdEdit;
    QLineEdit *NewPwd2Edit;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

    // The modal result when the old password was wrong.
    static constexpr int Abort = 3;

private:
    TDravikData &FData;
    QString FUser;
};

namespace LogOnDialogs {
// Runs a dialog modally and answers its result; tests replace it to fill and press the dialog.
using TExec = std::function<int(QDialog &)>;
void SetExec(TExec exec);
int Exec(QDialog &dialog);
} // namespace LogOnDialogs

// Shows the change-password dialog for `user`: QDialog::Accepted when the password was changed,
// TChangePwdDlg::Abort when the old password was wrong, QDialog::Rejected when cancelled.
int ChangeUserPassword(TDravikData &data, const QString &user);

// The log-on at the main window's start: the command line's user name and password (the
// password from "-UserPassword=", from the owner-only file of "-UserPasswordFile=", or from the
// first line of standard input with "-UserPasswordStdin"), else the login name of the process
// owner matched to a user's system name, else the log-on dialog. False: nobody is logged on and
// the program ends; `refused` then tells whether the command line's name and password were refused.
bool LogOnAtStart(TDravikData &data, const QStringList &arguments, bool *refused = nullptr);

// The password of "-UserPasswordFile=": the file's first line. Refused (empty, with `error` set)
// when the file can be read by its group or by others, or cannot be read at all.
QString ReadPasswordFile(const QString &path, QString *error);
