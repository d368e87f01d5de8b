#include "tools/demo/DemoUsers.h"

#include "platform/os/UserName.h"
#include "till-config/UserInfo.h"

void WriteDemoUsers(const QString &dataFolder)
{
    CreateUserTables(dataFolder);
    // Until the navigation bar writes its own layout, any non-empty stream lets the group log on.
    TPersonnelGroupList::Save(dataFolder, {1, QStringLiteral("Managers"), QByteArrayLiteral("DEMO"), {}, false, false});
    TUserInfoList::Save(dataFolder, {1, QStringLiteral("Owner"), QString(), OsLoginName(), 1, false});
    TUserInfoList::Save(dataFolder, {2, QStringLiteral("Demo"), QStringLiteral("demo"), QString(), 1, false});
}
