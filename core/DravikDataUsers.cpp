#include "core/DravikData.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/os/UserName.h"

#include <QCryptographicHash>

namespace DravikDataUsersDetail {

// Names and passwords match without regard to case. Digests of the upper-case forms are compared
// without an early exit, so the time taken says nothing about where a typed password differs.
bool SameTextInConstantTime(const QString &stored, const QString &typed)
{
    const QByteArray a = QCryptographicHash::hash(stored.toUpper().toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(typed.toUpper().toUtf8(), QCryptographicHash::Sha256);
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace DravikDataUsersDetail

void TDravikData::SetUserDirectory(std::shared_ptr<IUserDirectory> directory)
{
    FUserDirectory = std::move(directory);
}

bool TDravikData::CheckUser(const QString &Name, const QString &Password, const QString &NewPassword)
{
    if (IsMasterPassword(Password)) {
        // The master user has no group, also when a group's member logs off to it.
        FCurrentUserGroup.reset();
        FCurrentUser.reset();
        FUserGroupSet = false;
        CurrentUserGroupName.clear();
        CurrentUserID = 0;
        CurrentUserName = QStringLiteral("Supervisor");
        PrivUser = true;
        CurrentUserLevel = 0;
        FHasRights = true;
        CanAddTicket = CanChangeTicket = CanDelTicket = true;
        RemoveUserIDEnvironment();
        return true;
    }
    if (!FUserDirectory)
        return false;
    const QList<TLogonUser> users = FUserDirectory->Users();
    for (const TLogonUser &user : users) {
        // Every user's password is compared, so a wrong name takes as long as a wrong password.
        const bool passwordMatches = DravikDataUsersDetail::SameTextInConstantTime(user.Password, Password);
        // A user without a password logs on only by the system name, never by name alone.
        if (user.Password.isEmpty() || user.Name.compare(Name, Qt::CaseInsensitive) != 0 || !passwordMatches)
            continue;
        if (!CheckUserInfo(user))
            return false;
        if (!NewPassword.isEmpty()) {
            FUserDirectory->SavePassword(user.ID, NewPassword);
            FCurrentUser->Password = NewPassword;
        }
        return true;
    }
    return false;
}

int TDravikData::CheckSystemUser()
{
    const QString login = OsLoginName();
    if (login.isEmpty() || !FUserDirectory)
        return 0;
    const QList<TLogonUser> users = FUserDirectory->Users();
    for (const TLogonUser &user : users)
        if (!user.SysName.isEmpty() && user.SysName.compare(login, Qt::CaseInsensitive) == 0)
            return CheckUserInfo(user) ? 1 : -1;
    return 0;
}

bool TDravikData::CheckUserInfo(const TLogonUser &UserInfo)
{
    if (UserInfo.Deleted || !UserInfo.Accessible) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Your work time is expired")), MessageBoxes::CancelButton);
        return false;
    }
    std::optional<TLogonGroup> group;
    if (FUserDirectory)
        group = FUserDirectory->FindGroup(UserInfo.GroupID);
    // Either way a master-password log-on before this one no longer holds.
    PrivUser = false;
    if (!group || group->NavBarStream.isEmpty()) {
        FCurrentUserGroup.reset();
        FCurrentUser.reset();
        FUserGroupSet = false;
        FHasRights = false;
        CanAddTicket = CanChangeTicket = CanDelTicket = false;
        CurrentUserLevel = 0;
        CurrentUserID = 0;
        CurrentUserName.clear();
        CurrentUserGroupName.clear();
        return false;
    }
    FCurrentUser = UserInfo;
    FCurrentUserGroup = group;
    FUserGroupSet = true;
    FHasRights = true;
    CanAddTicket = CanChangeTicket = CanDelTicket = true;
    CurrentUserLevel = group->ID;
    CurrentUserID = UserInfo.ID;
    CurrentUserName = UserInfo.Name;
    CurrentUserGroupName = group->Name;
    SetUserEnvironment(UserInfo.Name, UserInfo.ID, group->Name);
    return true;
}

QString TDravikData::GetUserName(int) const
{
    if (!FCurrentUser && !PrivUser)
        return {};
    if (CurrentUserID == 0)
        return QStringLiteral("Supervisor");
    return CurrentUserName;
}

bool TDravikData::IsCurrUserROM() const
{
    return UseRegionalOperationsManagers && FCurrentUserGroup && CurrentUserID > 0 && FCurrentUserGroup->IsROMers;
}

void TDravikData::SetBatchUser(int userID)
{
    GrantBatchRights();
    CurrentUserID = userID;
    FCurrentUser.reset();
    // Log lines and report copies name the user the run stands in for.
    if (FUserDirectory) {
        const QList<TLogonUser> users = FUserDirectory->Users();
        for (const TLogonUser &user : users)
            if (user.ID == userID)
                CurrentUserName = user.Name;
    }
    FCurrentUserGroup = GetCurrentUserGroup(userID);
    FUserGroupSet = FCurrentUserGroup.has_value();
    CurrentUserGroupName = FCurrentUserGroup ? FCurrentUserGroup->Name : QString();
    if (FCurrentUserGroup) {
        CurrentUserLevel = FCurrentUserGroup->ID;
        SetROMUserSettings();
    }
}

std::optional<TLogonGroup> TDravikData::GetCurrentUserGroup(int userID) const
{
    if (!FUserDirectory)
        return std::nullopt;
    const QList<TLogonUser> users = FUserDirectory->Users();
    for (const TLogonUser &user : users)
        if (user.ID == userID)
            return FUserDirectory->FindGroup(user.GroupID);
    return std::nullopt;
}
