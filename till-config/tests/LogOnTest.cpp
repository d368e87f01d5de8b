#include "core/DravikData.h"
#include "core/LogOnDlg.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Table.h"
#include "platform/os/UserName.h"
#include "testing/TestSupport.h"
#include "till-config/UserInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray NavBar = QByteArrayLiteral("navigation bar layout");

// Users of the fixture: Anna (the process owner's login name as system name), Bob (a group
// without navigation bar), Carl (deleted), Rita (a regional manager).
void WriteFixtureUsers(const QString &folder, const QString &annaSysName = OsLoginName(), const QString &carlSysName = "carl-sys")
{
    CreateUserTables(folder);
    TPersonnelGroupList::Save(folder, {1, "Managers", NavBar, {}, false, false});
    TPersonnelGroupList::Save(folder, {2, "Kitchen", {}, {}, false, false});
    TPersonnelGroupList::Save(folder, {3, "Regional", NavBar, {}, true, false});
    TUserInfoList::Save(folder, {1, "Anna", "SeCret", annaSysName, 1, false});
    TUserInfoList::Save(folder, {2, "Bob", "bobpw", "", 2, false});
    TUserInfoList::Save(folder, {3, "Carl", "carlpw", carlSysName, 1, true});
    TUserInfoList::Save(folder, {4, "Rita", "ritapw", "", 3, false});
    TUserInfoList::Save(folder, {5, "Nopw", "", "", 1, false});
}

class LogOnFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.filePath("user"));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, Dir.filePath("system"));
        Folder = Dir.filePath("DATA/");
        ASSERT_TRUE(QDir().mkpath(Folder));
        WriteFixtureUsers(Folder);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
        Attach();
    }
    void TearDown() override
    {
        Data.SetUserDirectory(nullptr);
        MessageBoxes::SetHook({});
        LogOnDialogs::SetExec({});
    }
    void Attach()
    {
        Data.SetUserDirectory(nullptr);
        Data.DataPath = Folder;
        AttachUsersToDataModule(Data);
    }
    QString StoredPassword(int id)
    {
        TUserInfoList list;
        list.Load(Folder);
        return list.Find(id)->Password;
    }
    // Answers the change-password dialog with the three texts.
    void AnswerChangePassword(const QString &oldPwd, const QString &newPwd, const QString &confirm)
    {
        LogOnDialogs::SetExec([=](QDialog &dialog) {
            auto &change = dynamic_cast<TChangePwdDlg &>(dialog);
            change.OldPwdEdit->setText(oldPwd);
            change.NewPwdEdit->setText(newPwd);
            change.NewPwd2Edit->setText(confirm);
            change.OKBtnClick();
            return change.result();
        });
    }

    QTemporaryDir Dir;
    QString Folder;
    TDravikData Data;
    QStringList Boxes;
};

TEST_F(LogOnFixture, NameAndPasswordMatchWithoutRegardToCase)
{
    EXPECT_FALSE(Data.CheckUser("anna", "secre"));
    EXPECT_FALSE(Data.CheckUser("anna", ""));
    EXPECT_FALSE(Data.CheckUser("Nopw", ""));
    EXPECT_FALSE(Data.HasRights());
    ASSERT_TRUE(Data.CheckUser("anna", "secret"));
    EXPECT_EQ(Data.CurrentUserID, 1);
    EXPECT_EQ(Data.CurrentUserName, "Anna");
    EXPECT_EQ(Data.CurrentUserLevel, 1);
    EXPECT_EQ(Data.GetUserName(99), "Anna");
    EXPECT_TRUE(Data.HasRights());
    EXPECT_FALSE(Data.IsSuperUser());
    EXPECT_TRUE(Data.CanAddTicket);
    EXPECT_EQ(qgetenv("TallricUserID"), "1");
    EXPECT_EQ(qgetenv("TallricUserGroup"), "Managers");
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(LogOnFixture, RefusedUsers)
{
    // A group without navigation bar cannot log on and leaves nobody logged on.
    EXPECT_FALSE(Data.CheckUser("Bob", "bobpw"));
    EXPECT_EQ(Data.CurrentUserName, "");
    EXPECT_FALSE(Data.HasRights());
    EXPECT_TRUE(Boxes.isEmpty());
    // A deleted user is told that the work time is over.
    EXPECT_FALSE(Data.CheckUser("Carl", "carlpw"));
    EXPECT_EQ(Boxes, QStringList{"Your work time is expired"});
}

TEST_F(LogOnFixture, SystemUserMatchesTheProcessOwnersLoginName)
{
    ASSERT_FALSE(OsLoginName().isEmpty());
    EXPECT_EQ(Data.CheckSystemUser(), 1);
    EXPECT_EQ(Data.CurrentUserName, "Anna");

    // A deleted user found by the login name is refused with the working-time message.
    WriteFixtureUsers(Folder, "someone-else", OsLoginName().toUpper());
    Attach();
    EXPECT_EQ(Data.CheckSystemUser(), -1);
    EXPECT_EQ(Boxes, QStringList{"Your work time is expired"});

    WriteFixtureUsers(Folder, "someone-else", "nobody");
    Data.SetUserDirectory(nullptr);
    Attach();
    EXPECT_EQ(Data.CheckSystemUser(), 0);
    // The environment does not decide who the process owner is.
    const QByteArray user = qgetenv("USER"), logname = qgetenv("LOGNAME");
    qputenv("USER", "nobody");
    qputenv("LOGNAME", "nobody");
    EXPECT_EQ(Data.CheckSystemUser(), 0);
    qputenv("USER", user);
    qputenv("LOGNAME", logname);
}

TEST_F(LogOnFixture, RegionalManagerIsRestrictedWhenManagersAreInUse)
{
    ASSERT_TRUE(Data.CheckUser("Rita", "RITAPW"));
    EXPECT_FALSE(Data.IsCurrUserROM());
    EXPECT_EQ(Data.GetCurrentUserGroup(4)->Name, "Regional");
    EXPECT_FALSE(Data.GetCurrentUserGroup(99).has_value());
    Data.UseRegionalOperationsManagers = true;
    EXPECT_TRUE(Data.IsCurrUserROM());
    ASSERT_TRUE(Data.CheckUser("Anna", "SeCret"));
    EXPECT_FALSE(Data.IsCurrUserROM());
}

TEST_F(LogOnFixture, DialogClosesAtTheFourthFailure)
{
    TStartDlg dialog(Data);
    dialog.NameEdit->setText("Anna");
    for (int n = 1; n <= 3; ++n) {
        dialog.PassEdit->setText("wrong");
        dialog.OKButtonClick();
        EXPECT_EQ(dialog.TryCount(), n);
        EXPECT_EQ(dialog.result(), 0) << n;       // still open
        EXPECT_TRUE(dialog.PassEdit->text().isEmpty());
    }
    dialog.PassEdit->setText("wrong");
    dialog.OKButtonClick();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(Data.HasRights());
}

TEST_F(LogOnFixture, DialogLogsOnAndRemembersOnlyTheName)
{
    {
        TStartDlg dialog(Data);
        dialog.NameEdit->setText("anna");
        dialog.PassEdit->setText("SECRET");
        dialog.OKButtonClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Data.CurrentUserID, 1);
    TStartDlg again(Data);
    EXPECT_EQ(again.NameEdit->text(), "anna");
    QByteArray settings;
    for (QDirIterator it(Dir.filePath("user"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            settings += file.readAll();
    }
    EXPECT_TRUE(settings.contains("anna"));
    EXPECT_FALSE(settings.toUpper().contains("SECRET"));
}

TEST_F(LogOnFixture, ChangePasswordStoresTheNewPasswordAndLogsOn)
{
    TStartDlg dialog(Data);
    dialog.NameEdit->setText("Anna");
    // Confirmation differing only in letter case matches.
    AnswerChangePassword("secret", "Fresh1", "FRESH1");
    dialog.ChangePwdButtonClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Data.CurrentUserID, 1);
    EXPECT_EQ(StoredPassword(1), "Fresh1");
    EXPECT_TRUE(Data.CheckUser("Anna", "fresh1"));
    EXPECT_FALSE(Data.CheckUser("Anna", "SeCret"));
}

TEST_F(LogOnFixture, ChangePasswordRefusals)
{
    TStartDlg dialog(Data);
    dialog.NameEdit->setText("Anna");
    // Confirmations that differ: a box, the dialog stays open and nothing changes.
    LogOnDialogs::SetExec([](QDialog &d) {
        auto &change = dynamic_cast<TChangePwdDlg &>(d);
        change.OldPwdEdit->setText("secret");
        change.NewPwdEdit->setText("one");
        change.NewPwd2Edit->setText("two");
        change.OKBtnClick();
        EXPECT_EQ(change.result(), 0);
        return int(QDialog::Rejected);
    });
    dialog.ChangePwdButtonClick();
    EXPECT_EQ(Boxes, QStringList{"The passwords you typed do not match."});
    EXPECT_EQ(dialog.TryCount(), 0);

    // A wrong old password counts as a failure of the log-on dialog: three more end it.
    AnswerChangePassword("wrong", "new", "new");
    dialog.ChangePwdButtonClick();
    EXPECT_EQ(dialog.TryCount(), 1);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(StoredPassword(1), "SeCret");
    for (int n = 0; n < 3; ++n) {
        dialog.PassEdit->setText("wrong");
        dialog.OKButtonClick();
    }
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(LogOnFixture, StartLogOnFromTheCommandLine)
{
    int dialogs = 0;
    LogOnDialogs::SetExec([&dialogs](QDialog &) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(LogOnAtStart(Data, {"tallric", "-UserName=anna", "-UserPassword=secret"}));
    EXPECT_EQ(Data.CurrentUserID, 1);
    EXPECT_FALSE(LogOnAtStart(Data, {"tallric", "-UserName=anna", "-UserPassword=wrong"}));
    EXPECT_EQ(dialogs, 0);

    // The password from a file only its owner can read.
    const QString file = Dir.filePath("pw");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("ritapw\n");
    out.close();
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_TRUE(LogOnAtStart(Data, {"tallric", "-UserName=Rita", "-UserPasswordFile=" + file}));
    EXPECT_EQ(Data.CurrentUserID, 4);
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    EXPECT_FALSE(LogOnAtStart(Data, {"tallric", "-UserName=Rita", "-UserPasswordFile=" + file}));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("readable by its owner only")) << qPrintable(Boxes[0]);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(LogOnFixture, StartLogOnByTheOsUserThenTheDialog)
{
    int dialogs = 0;
    LogOnDialogs::SetExec([&dialogs](QDialog &) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(LogOnAtStart(Data, {"tallric"}));
    EXPECT_EQ(Data.CurrentUserName, "Anna");
    EXPECT_EQ(dialogs, 0);

    WriteFixtureUsers(Folder, "someone-else");
    Data.SetUserDirectory(nullptr);
    Attach();
    LogOnDialogs::SetExec([&dialogs](QDialog &dialog) {
        ++dialogs;
        auto &start = dynamic_cast<TStartDlg &>(dialog);
        start.NameEdit->setText("Rita");
        start.PassEdit->setText("ritapw");
        start.OKButtonClick();
        return start.result();
    });
    EXPECT_TRUE(LogOnAtStart(Data, {"tallric"}));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Data.CurrentUserName, "Rita");
}

TEST_F(LogOnFixture, RegionalManagerSeesOnlyTheStationsOfTheirRecord)
{
    QFile ini(Dir.filePath("Sales.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SALES]\r\nTallricID=1-6\r\nUseRegionalOperationsManagers=1\r\n");
    ini.close();
    Data.StationID = 1;
    ASSERT_TRUE(Data.GetIniData(Dir.path()));
    ASSERT_TRUE(Data.UseRegionalOperationsManagers);
    Data.DataPath = Folder;
    {
        TTable table;
        table.SetDatabaseName(Folder);
        table.SetTableName("RomPosSystems.DBF");
        table.FieldDefs().Add("ID", ftInteger);
        table.FieldDefs().Add("VALIDITY", ftString, 200);
        table.CreateTable();
    }
    TRomPosSystems &kind = Validities().RomPosSystems();
    kind.Setup(1, Folder, false);
    kind.SetSize(6);
    TQBits allowed(6);
    allowed.Reset(0);
    allowed.SetBits({1, 4}, true);   // stations 2 and 5
    kind.SetRecordBits(4, allowed);

    EXPECT_TRUE(LogOnAtStart(Data, {"tallric", "-UserName=Anna", "-UserPassword=secret"}));
    EXPECT_EQ(Data.PosStations()->Count(), 6);   // not restricted
    EXPECT_EQ(Data.ROMPosSystems(), nullptr);

    EXPECT_TRUE(LogOnAtStart(Data, {"tallric", "-UserName=Rita", "-UserPassword=ritapw"}));
    EXPECT_EQ(Data.PosStations()->PosIdBitMask, (QList<int>{1, 4}));
    ASSERT_NE(Data.ROMPosSystems(), nullptr);
    for (int bit = 0; bit < 6; ++bit)
        EXPECT_EQ(Data.ROMPosSystems()->GetBit(bit), bit == 1 || bit == 4) << bit;
    // A regional manager without a record sees no station.
    TUserInfoList::Save(Folder, {6, "Rolf", "rolfpw", "", 3, false});
    Attach();
    Data.LoadPosSystems();
    EXPECT_TRUE(LogOnAtStart(Data, {"tallric", "-UserName=Rolf", "-UserPassword=rolfpw"}));
    EXPECT_EQ(Data.PosStations()->Count(), 0);
    FreeValidities();
}

TALLRIC_TEST_HELPER(LogOnFromStdin)
{
    TDravikData data;
    data.DataPath = args.value(0);
    AttachUsersToDataModule(data);
    const bool ok = LogOnAtStart(data, {"tallric", "-UserName=anna", "-UserPasswordStdin"});
    data.SetUserDirectory(nullptr);
    return ok && data.CurrentUserID == 1 ? 0 : 1;
}

TEST_F(LogOnFixture, StartLogOnWithThePasswordOnStandardInput)
{
    for (const auto &[input, code] : {std::pair{QByteArray("secret\n"), 0}, std::pair{QByteArray("wrong\n"), 1}}) {
        QProcess helper;
        helper.start(TestSupport::TestBinary(), {"--helper", "LogOnFromStdin", Folder});
        ASSERT_TRUE(helper.waitForStarted());
        helper.write(input);
        helper.closeWriteChannel();
        ASSERT_TRUE(helper.waitForFinished(60000));
        EXPECT_EQ(helper.exitCode(), code) << helper.readAllStandardError().constData();
    }
}

} // namespace
