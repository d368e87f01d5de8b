#include "tools/demo/DemoUsers.h"

#include "foundation/KeyGen.h"
#include "platform/os/UserName.h"
#include "till-config/UserInfo.h"

#include <QtEndian>

namespace DemoUsersDetail {

// A page-definitions stream: per page its switched-off commands (bit n for command n).
QByteArray PageDefinitions(std::initializer_list<std::pair<int, quint32>> pages)
{
    const auto le32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    QByteArray stream = le32(quint32(pages.size()));
    for (const auto &[id, disabled] : pages)
        stream += le32(quint32(id)) + le32(disabled) + QByteArray(2, '\0');   // no library name
    return stream;
}

} // namespace DemoUsersDetail

void WriteDemoUsers(const QString &dataFolder)
{
    CreateUserTables(dataFolder);
    // The managers' own navigation bar: a shorter one than the program's full bar.
    const QByteArray managersBar = "[Layout]\r\nView=0\r\nItemCount=55\r\nGroupCount=10\r\nActiveGroup=0\r\n\r\n"
                                   "[Item0]\r\nCaption=About\r\nTag=0\r\nVisible=1\r\n\r\n"
                                   "[Item1]\r\nCaption=Management\r\nTag=69\r\nVisible=1\r\n\r\n"
                                   "[Item2]\r\nCaption=Tickets report\r\nTag=23\r\nVisible=1\r\n\r\n"
                                   "[Item3]\r\nCaption=Groups\r\nTag=17\r\nVisible=1\r\n\r\n"
                                   "[Item4]\r\nCaption=Products\r\nTag=11\r\nVisible=1\r\n\r\n"
                                   "[Item5]\r\nCaption=Promotions\r\nTag=12\r\nVisible=1\r\n\r\n"
                                   "[Item6]\r\nCaption=User groups\r\nTag=9\r\nVisible=1\r\n\r\n"
                                   "[Item7]\r\nCaption=Users\r\nTag=5\r\nVisible=1\r\n\r\n"
                                   "[Item8]\r\nCaption=Accounts\r\nTag=57\r\nVisible=1\r\n\r\n"
                                   "[Item9]\r\nCaption=Money actions\r\nTag=68\r\nVisible=1\r\n\r\n"
                                   "[Item10]\r\nCaption=Price scheduler\r\nTag=13\r\nVisible=1\r\n\r\n"
                                   "[Item11]\r\nCaption=Tables layout\r\nTag=53\r\nVisible=1\r\n\r\n"
                                   "[Item12]\r\nCaption=Identification\r\nTag=3\r\nVisible=1\r\n\r\n"
                                   "[Item13]\r\nCaption=Staff cards\r\nTag=46\r\nVisible=1\r\n\r\n"
                                   "[Item14]\r\nCaption=Payment methods\r\nTag=66\r\nVisible=1\r\n\r\n"
                                   "[Item15]\r\nCaption=Key bitmaps\r\nTag=31\r\nVisible=1\r\n\r\n"
                                   "[Item16]\r\nCaption=System configuration\r\nTag=21\r\nVisible=1\r\n\r\n"
                                   "[Item17]\r\nCaption=New purchase prices\r\nTag=45\r\nVisible=1\r\n\r\n"
                                   "[Item18]\r\nCaption=Product rests\r\nTag=32\r\nVisible=1\r\n\r\n"
                                   "[Item19]\r\nCaption=POS actions\r\nTag=72\r\nVisible=1\r\n\r\n"
                                   "[Item20]\r\nCaption=Functions\r\nTag=67\r\nVisible=1\r\n\r\n"
                                   "[Item21]\r\nCaption=Tables\r\nTag=56\r\nVisible=1\r\n\r\n"
                                   "[Item22]\r\nCaption=Choice functions\r\nTag=7\r\nVisible=1\r\n\r\n"
                                   "[Item23]\r\nCaption=Choice products\r\nTag=8\r\nVisible=1\r\n\r\n"
                                   "[Item24]\r\nCaption=Setup\r\nTag=16\r\nVisible=1\r\n\r\n"
                                   "[Item25]\r\nCaption=Menu scheduler\r\nTag=50\r\nVisible=1\r\n\r\n"
                                   "[Item26]\r\nCaption=Menu templates\r\nTag=52\r\nVisible=1\r\n\r\n"
                                   "[Item27]\r\nCaption=Configuration\r\nTag=70\r\nVisible=1\r\n\r\n"
                                   "[Item28]\r\nCaption=Rep. cards\r\nTag=4\r\nVisible=1\r\n\r\n"
                                   "[Item29]\r\nCaption=Touch keyboards\r\nTag=20\r\nVisible=1\r\n\r\n"
                                   "[Item30]\r\nCaption=Clients\r\nTag=33\r\nVisible=1\r\n\r\n"
                                   "[Item31]\r\nCaption=Visitors\r\nTag=34\r\nVisible=1\r\n\r\n"
                                   "[Item32]\r\nCaption=Production\r\nTag=49\r\nVisible=1\r\n\r\n"
                                   "[Item33]\r\nCaption=Semi-finished products and plates\r\nTag=48\r\nVisible=1\r\n\r\n"
                                   "[Item34]\r\nCaption=Menu planner\r\nTag=51\r\nVisible=1\r\n\r\n"
                                   "[Item35]\r\nCaption=Selections\r\nTag=35\r\nVisible=1\r\n\r\n"
                                   "[Item36]\r\nCaption=Client payments\r\nTag=24\r\nVisible=1\r\n\r\n"
                                   "[Item37]\r\nCaption=Report groups\r\nTag=74\r\nVisible=1\r\n\r\n"
                                   "[Item38]\r\nCaption=Concept Prices\r\nTag=75\r\nVisible=1\r\n\r\n"
                                   "[Item39]\r\nCaption=Location Prices\r\nTag=76\r\nVisible=1\r\n\r\n"
                                   "[Item40]\r\nCaption=Stocks\r\nTag=39\r\nVisible=1\r\n\r\n"
                                   "[Item41]\r\nCaption=Vouchers\r\nTag=77\r\nVisible=1\r\n\r\n"
                                   "[Item42]\r\nCaption=Stock levels\r\nTag=38\r\nVisible=1\r\n\r\n"
                                   "[Item43]\r\nCaption=Suppliers\r\nTag=36\r\nVisible=1\r\n\r\n"
                                   "[Item44]\r\nCaption=Offers\r\nTag=60\r\nVisible=1\r\n\r\n"
                                   "[Item45]\r\nCaption=Orders\r\nTag=61\r\nVisible=1\r\n\r\n"
                                   "[Item46]\r\nCaption=Packages\r\nTag=62\r\nVisible=1\r\n\r\n"
                                   "[Item47]\r\nCaption=Deliveries\r\nTag=63\r\nVisible=1\r\n\r\n"
                                   "[Item48]\r\nCaption=Invoices\r\nTag=64\r\nVisible=1\r\n\r\n"
                                   "[Item49]\r\nCaption=Supplier deliveries\r\nTag=42\r\nVisible=1\r\n\r\n"
                                   "[Item50]\r\nCaption=Stock checking\r\nTag=37\r\nVisible=1\r\n\r\n"
                                   "[Item51]\r\nCaption=Transfers\r\nTag=44\r\nVisible=1\r\n\r\n"
                                   "[Item52]\r\nCaption=Supplier invoices\r\nTag=43\r\nVisible=1\r\n\r\n"
                                   "[Item53]\r\nCaption=Stocks rest\r\nTag=40\r\nVisible=1\r\n\r\n"
                                   "[Item54]\r\nCaption=Supplier orders\r\nTag=41\r\nVisible=1\r\n\r\n"
                                   "[Group0]\r\nCaption=Results\r\nExpanded=1\r\nLinkCount=6\r\nLink0ItemIndex=0\r\n"
                                   "Link1ItemIndex=1\r\nLink2ItemIndex=2\r\nLink3ItemIndex=19\r\nLink4ItemIndex=36\r\nLink5ItemIndex=37\r\nTag=2\r\nVisible=1\r\n\r\n"
                                   "[Group1]\r\nCaption=Product data\r\nExpanded=1\r\nLinkCount=12\r\nLink0ItemIndex=3\r\n"
                                   "Link1ItemIndex=4\r\nLink2ItemIndex=5\r\nLink3ItemIndex=10\r\nLink4ItemIndex=38\r\nLink5ItemIndex=39\r\n"
                                   "Link6ItemIndex=25\r\nLink7ItemIndex=26\r\nLink8ItemIndex=32\r\nLink9ItemIndex=33\r\nLink10ItemIndex=34\r\nLink11ItemIndex=41\r\n"
                                   "Tag=3\r\nVisible=1\r\n\r\n"
                                   "[Group2]\r\nCaption=Users data\r\nExpanded=0\r\nLinkCount=4\r\nLink0ItemIndex=6\r\n"
                                   "Link1ItemIndex=7\r\nLink2ItemIndex=12\r\nLink3ItemIndex=13\r\nTag=5\r\nVisible=1\r\n\r\n"
                                   "[Group3]\r\nCaption=Finances\r\nExpanded=1\r\nLinkCount=4\r\nLink0ItemIndex=8\r\n"
                                   "Link1ItemIndex=9\r\nLink2ItemIndex=14\r\nLink3ItemIndex=28\r\n"
                                   "Tag=4\r\nVisible=1\r\n\r\n"
                                   "[Group4]\r\nCaption=Restaurant\r\nExpanded=1\r\nLinkCount=2\r\nLink0ItemIndex=11\r\nLink1ItemIndex=21\r\n"
                                   "Tag=6\r\nVisible=1\r\n\r\n"
                                   "[Group5]\r\nCaption=Keyboards\r\nExpanded=1\r\nLinkCount=4\r\nLink0ItemIndex=15\r\n"
                                   "Link1ItemIndex=22\r\nLink2ItemIndex=23\r\nLink3ItemIndex=29\r\n"
                                   "Tag=4\r\nVisible=1\r\n\r\n"
                                   "[Group6]\r\nCaption=Config\r\nExpanded=1\r\nLinkCount=3\r\nLink0ItemIndex=16\r\n"
                                   "Link1ItemIndex=20\r\nLink2ItemIndex=24\r\nTag=12\r\nVisible=1\r\n\r\n"
                                   "[Group7]\r\nCaption=Stock control\r\nExpanded=1\r\nLinkCount=11\r\nLink0ItemIndex=40\r\n"
                                   "Link1ItemIndex=42\r\nLink2ItemIndex=43\r\nLink3ItemIndex=17\r\nLink4ItemIndex=18\r\nLink5ItemIndex=49\r\n"
                                   "Link6ItemIndex=52\r\nLink7ItemIndex=50\r\nLink8ItemIndex=51\r\nLink9ItemIndex=53\r\nLink10ItemIndex=54\r\nTag=7\r\nVisible=1\r\n\r\n"
                                   "[Group8]\r\nCaption=Clients\r\nExpanded=1\r\nLinkCount=4\r\nLink0ItemIndex=30\r\n"
                                   "Link1ItemIndex=31\r\nLink2ItemIndex=35\r\nLink3ItemIndex=27\r\nTag=6\r\nVisible=1\r\n\r\n"
                                   "[Group9]\r\nCaption=Sales documents\r\nExpanded=1\r\nLinkCount=5\r\nLink0ItemIndex=44\r\n"
                                   "Link1ItemIndex=45\r\nLink2ItemIndex=46\r\nLink3ItemIndex=47\r\nLink4ItemIndex=48\r\nTag=6\r\nVisible=1\r\n";
    TPersonnelGroup managers{1, QStringLiteral("Managers"), managersBar, {}, false, false};
    managers.GroupLevel = 100;
    TPersonnelGroupList::Save(dataFolder, managers);

    // The cashiers see a few pages, may not add or erase products and may only look at groups.
    const QByteArray cashiersBar = "[Layout]\r\nView=0\r\nItemCount=4\r\nGroupCount=2\r\nActiveGroup=0\r\n\r\n"
                                   "[Item0]\r\nCaption=Tickets report\r\nName=Tickets\r\nTag=23\r\nVisible=1\r\n\r\n"
                                   "[Item1]\r\nCaption=Products\r\nName=Products\r\nTag=11\r\nVisible=1\r\n\r\n"
                                   "[Item2]\r\nCaption=Groups\r\nName=Groups\r\nTag=17\r\nVisible=1\r\n\r\n"
                                   "[Item3]\r\nCaption=Management\r\nName=Management\r\nTag=69\r\nVisible=1\r\n\r\n"
                                   "[Group0]\r\nCaption=Results\r\nExpanded=1\r\nLinkCount=2\r\nLink0ItemIndex=0\r\nLink1ItemIndex=3\r\n"
                                   "Name=Results\r\nTag=2\r\nVisible=1\r\n\r\n"
                                   "[Group1]\r\nCaption=Product data\r\nExpanded=1\r\nLinkCount=2\r\nLink0ItemIndex=1\r\n"
                                   "Link1ItemIndex=2\r\nName=Product data\r\nTag=3\r\nVisible=1\r\n";
    TPersonnelGroup cashiers{2, QStringLiteral("Cashiers"), cashiersBar,
                             // The report catalogue: they run the groups trusted to them ("Cashier figures") but
                             // add, change and erase neither report records nor tickets.
                             DemoUsersDetail::PageDefinitions({{11, 0b1010}, {17, 0b1110}, {69, 0b1110 | 0b111u << 13}}), false, false};
    cashiers.GroupLevel = 20;
    cashiers.SetBinJobValidity(0b1);      // cashier
    cashiers.SetBinAutoValidity(0b11);    // the shop's lights and shutters
    TPersonnelGroupList::Save(dataFolder, cashiers);
    TUserInfoList::Save(dataFolder, {1, QStringLiteral("Owner"), QString(), OsLoginName(), 1, false});
    TUserInfoList::Save(dataFolder, {2, QStringLiteral("Demo"), QStringLiteral("demo"), QString(), 1, false});
    TUserInfoList::Save(dataFolder, {3, QStringLiteral("Kim"), QStringLiteral("kim"), QString(), 2, false});
    // New groups and users are numbered after the demo's.
    TKeyGen keys(dataFolder);
    keys.GenerateKey(KG_USER_GROUP);
    keys.AcceptKey(2);
    keys.GenerateKey(KG_USER_ID);
    keys.AcceptKey(3);
    keys.Close();
}
