#include "tools/demo/DemoUsers.h"

#include "platform/os/UserName.h"
#include "till-config/UserInfo.h"

void WriteDemoUsers(const QString &dataFolder)
{
    CreateUserTables(dataFolder);
    // The managers' own navigation bar: a shorter one than the program's full bar.
    const QByteArray managersBar = "[Layout]\r\nView=0\r\nItemCount=10\r\nGroupCount=4\r\nActiveGroup=0\r\n\r\n"
                                   "[Item0]\r\nCaption=About\r\nTag=0\r\nVisible=1\r\n\r\n"
                                   "[Item1]\r\nCaption=Management\r\nTag=69\r\nVisible=1\r\n\r\n"
                                   "[Item2]\r\nCaption=Tickets report\r\nTag=23\r\nVisible=1\r\n\r\n"
                                   "[Item3]\r\nCaption=Groups\r\nTag=17\r\nVisible=1\r\n\r\n"
                                   "[Item4]\r\nCaption=Products\r\nTag=11\r\nVisible=1\r\n\r\n"
                                   "[Item5]\r\nCaption=Promotions\r\nTag=12\r\nVisible=1\r\n\r\n"
                                   "[Item6]\r\nCaption=User groups\r\nTag=9\r\nVisible=1\r\n\r\n"
                                   "[Item7]\r\nCaption=Users\r\nTag=5\r\nVisible=1\r\n\r\n"
                                   "[Item8]\r\nCaption=Accounts\r\nTag=57\r\nVisible=1\r\n\r\n"
                                   "[Item9]\r\nCaption=Price scheduler\r\nTag=13\r\nVisible=1\r\n\r\n"
                                   "[Group0]\r\nCaption=Results\r\nExpanded=1\r\nLinkCount=3\r\nLink0ItemIndex=0\r\n"
                                   "Link1ItemIndex=1\r\nLink2ItemIndex=2\r\nTag=2\r\nVisible=1\r\n\r\n"
                                   "[Group1]\r\nCaption=Product data\r\nExpanded=1\r\nLinkCount=4\r\nLink0ItemIndex=3\r\n"
                                   "Link1ItemIndex=4\r\nLink2ItemIndex=5\r\nLink3ItemIndex=9\r\nTag=3\r\nVisible=1\r\n\r\n"
                                   "[Group2]\r\nCaption=Users data\r\nExpanded=0\r\nLinkCount=2\r\nLink0ItemIndex=6\r\n"
                                   "Link1ItemIndex=7\r\nTag=5\r\nVisible=1\r\n\r\n"
                                   "[Group3]\r\nCaption=Finances\r\nExpanded=1\r\nLinkCount=1\r\nLink0ItemIndex=8\r\n"
                                   "Tag=4\r\nVisible=1\r\n";
    TPersonnelGroupList::Save(dataFolder, {1, QStringLiteral("Managers"), managersBar, {}, false, false});
    TUserInfoList::Save(dataFolder, {1, QStringLiteral("Owner"), QString(), OsLoginName(), 1, false});
    TUserInfoList::Save(dataFolder, {2, QStringLiteral("Demo"), QStringLiteral("demo"), QString(), 1, false});
}
