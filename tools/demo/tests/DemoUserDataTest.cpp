/*
 * Copies the demo installation, reads its ini data as station 3 and loads the personnel groups and
 * users from the folders this gives. Groups are checked for their levels and single command
 * rights, users for photo, schedule, locks and group link.
 */
#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/QBits.h"
#include "foundation/QImg.h"
#include "till-config/UserInfo.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Groups of three levels with their rights, users with photos, schedules and door locks.
TEST(DemoInstallation, UsersWithPhotosSchedulesAndRights)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    TDravikData data;
    data.StationID = 3;
    ASSERT_TRUE(data.GetIniData(dir.path()));

    QStringList boxes;
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    TPersonnelGroupList groups;
    groups.Load(data.DataPath);
    // The hook refers to the local list, so it is taken off as soon as the load it watches is
    // done.
    MessageBoxes::SetHook({});
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join('\n'));   // no damaged rights
    QList<int> levels;
    for (const auto &group : groups.Items())
        levels << group->GroupLevel;
    // QList equality includes order, so the levels must come in the order of the group list, which
    // is not sorted by level.
    EXPECT_EQ(levels, (QList<int>{100, 20, 60}));
    const TPersonnelGroup *regional = groups.DBFindKey(3);
    ASSERT_NE(regional, nullptr);
    EXPECT_TRUE(regional->IsROMers);
    // One command off and another on in the same permission set shows that rights are read per
    // command.
    EXPECT_FALSE(regional->GroupPermissions.GetUserGroupPermissions(11).GetCommandEnabled(3));
    EXPECT_TRUE(regional->GroupPermissions.GetUserGroupPermissions(11).GetCommandEnabled(1));

    TUserInfoList users;
    users.Load(data.DataPath, data.AccessPath);
    ASSERT_EQ(users.Items().size(), 4u);
    for (const auto &user : users.Items()) {
        SCOPED_TRACE(user->Name.toStdString());
        ASSERT_NE(user->Photo, nullptr);
        EXPECT_EQ(user->Photo->GetWidth(), 96);
        EXPECT_FALSE(user->Recurrence.isEmpty());
        TQBits locks;
        EXPECT_TRUE(user->GetAccessBits(locks));
        EXPECT_TRUE(locks.GetBit(0));
        EXPECT_NE(user->GetProperName(), user->Name);
    }
    EXPECT_TRUE(users.Find(3)->PartTime);
    EXPECT_EQ(users.Find(3)->GetPercent(), Money::FromInt(50));
    EXPECT_EQ(users.Find(4)->GroupID, 3);
}
