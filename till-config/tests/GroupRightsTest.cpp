/*
 * Checks how a group's navigation bar and working command sets travel through byte streams, how
 * personnel groups are stored in tables, and how a check tree turns ticked rows into ID masks.
 * Expected streams are put together by hand from small byte helpers, so a change in the stored
 * layout shows up as a failed comparison. Tables are written into temporary folders and read back
 * through the lists' own loaders. The check tree fixture uses IDs on both sides of 63, the highest
 * ID a validity mask holds.
 */
#include "core/NavBarStream.h"
#include "core/TallricPages.h"
#include "foundation/QBits.h"
#include "platform/db/Table.h"
#include "platform/ui/NavBar.h"
#include "testing/LogCapture.h"
#include "till-config/AccessLists.h"
#include "till-config/CheckTreeList.h"
#include "till-config/GroupRights.h"
#include "till-config/UserInfo.h"

#include <QBuffer>
#include <QDir>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// The stream's numbers are four bytes, lowest first, whatever the byte order of the machine:
// Le32(2) is 02 00 00 00.
QByteArray Le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// One record of the definitions stream: page ID, mask of disabled commands, two-byte length (low
// byte first) and the library name without a terminator. Entry(1001, mask, "stockcount.trp") takes
// 4 + 4 + 2 + 14 = 24 bytes. A whole stream is Le32(number of records) followed by the records.
QByteArray Entry(int id, quint32 disabled, const QByteArray &lib)
{
    QByteArray bytes = Le32(quint32(id)) + Le32(disabled);
    bytes += char(lib.size() & 0xFF);
    bytes += char(lib.size() >> 8);
    return bytes + lib;
}

struct TTableRow {
    int ID;
    QString Name;
    int Group;
};

// A Paradox table of the access-control side: ID, Description and, for items, GroupID.
void WriteAccessTable(const QString &folder, const QString &name, const QList<TTableRow> &rows, bool withGroup)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    // The order of the definitions matters, because the rows below are filled by field index: 0 is
    // ID, 1 Description, 2 GroupID.
    table.FieldDefs().Add("ID", ftInteger);
    table.FieldDefs().Add("Description", ftString, 40);
    if (withGroup)
        table.FieldDefs().Add("GroupID", ftInteger);
    table.CreateTable();
    table.Open();
    for (const TTableRow &row : rows) {
        table.Append();
        table.Fields(0).SetAsInteger(row.ID);
        table.Fields(1).SetAsString(row.Name);
        if (withGroup)
            table.Fields(2).SetAsInteger(row.Group);
        table.Post();
    }
}

} // namespace

TEST(GroupStreams, UnnamedSectionsGetUniqueNames)
{
    // ItemCount=8 leaves room for indexes 0 to 7, but just 4 and 7 have sections, and the links
    // refer to those numbers. Both items share a caption and have no Name, so the caption can't
    // tell them apart.
    const QByteArray stream = "[Layout]\r\nItemCount=8\r\nGroupCount=1\r\n"
                              "[Item4]\r\nCaption=Orders\r\nTag=20\r\n[Item7]\r\nCaption=Orders\r\nTag=21\r\n"
                              "[Group0]\r\nCaption=Sales\r\nLinkCount=2\r\nLink0ItemIndex=4\r\nLink1ItemIndex=7\r\n";
    TNavBar unique;
    ASSERT_TRUE(LoadNavigationBarFromSream(unique, stream, true));
    ASSERT_EQ(unique.Links().size(), 2);
    EXPECT_EQ(TNavBar::Name(unique.Links()[0]), "Orders_Item4");
    EXPECT_EQ(TNavBar::Name(unique.Links()[1]), "Orders_Item7");
    EXPECT_EQ(TNavBar::Tag(unique.Links()[1]), 21);
    EXPECT_EQ(TNavBar::Name(unique.Group(0)), "Sales_Group0");

    // The bar's own loader matches by caption when there is no name: both links show one item.
    TNavBar plain;
    ASSERT_TRUE(LoadNavigationBarFromSream(plain, stream, false));
    ASSERT_EQ(plain.Links().size(), 2);
    // The first link points at Item4 with tag 20, yet it reads 21: the later item with the same
    // caption wins.
    EXPECT_EQ(TNavBar::Tag(plain.Links()[0]), 21);

    // Names, pictures, hidden entries, kept keys and styles come back byte for byte.
    const QByteArray styled = "[Layout]\r\nView=3\r\nStyleCount=1\r\nItemCount=2\r\nGroupCount=1\r\nStyleHintStyleIndex=0\r\n"
                              "ActiveGroup=0\r\nNavigationPaneMaxVisibleGroups=-1\r\n[Style0]\r\nFont=Tahoma\r\n"
                              "[Item0]\r\nCaption=Products\r\nEnabled=1\r\nHint=All products\r\nLargeImageIndex=2\r\nName=Prod\r\n"
                              "SmallImageIndex=3\r\nStyleStyleIndex=0\r\nTag=11\r\nVisible=1\r\n"
                              "[Item1]\r\nCaption=Users\r\nEnabled=1\r\nHint=\r\nLargeImageIndex=-1\r\nName=Users\r\n"
                              "SmallImageIndex=-1\r\nTag=5\r\nVisible=0\r\n"
                              "[Group0]\r\nCaption=Data\r\nExpanded=0\r\nHint=\r\nLargeImageIndex=4\r\nLinkCount=2\r\n"
                              "Link0ItemIndex=0\r\nLink1ItemIndex=1\r\nLinksUseSmallImages=1\r\nName=Data\r\nSelectedLinkIndex=-1\r\n"
                              "ShowControl=0\r\nShowAsIconView=0\r\nShowExpandButton=1\r\nSmallImageIndex=-1\r\n"
                              "StyleHeaderStyleIndex=0\r\nTag=7\r\nTopVisibleLinkIndex=0\r\nUseSmallImages=1\r\nVisible=1\r\n"
                              "UseControl=0\r\n";
    TNavBar bar;
    ASSERT_TRUE(LoadNavigationBarFromSream(bar, styled, true));
    EXPECT_TRUE(bar.Links()[1]->isHidden());
    EXPECT_EQ(TNavBar::SmallImageIndex(bar.Links()[0]), 3);
    QByteArray written = styled;   // the writer leaves a blank line after each section
    // [Layout] has no line break before it, so the replacement leaves it alone and puts a blank
    // line in front of the later sections; the appended break supplies the one after the last
    // section.
    written.replace("\r\n[", "\r\n\r\n[").append("\r\n");
    EXPECT_EQ(NavBarStream::Save(bar).toStdString(), written.toStdString());
}

TEST(GroupStreams, SavedInItemOrderWithoutPagesThatHaveNoEntry)
{
    TTallricPages pages;
    pages.GetPage(11);
    pages.GetPage(17);
    pages.GetPage(30)->SiblingMenuIndex = 2;   // reached through another page's menu
    TNavBar user;
    QTreeWidgetItem *group = user.AddGroup("Mine", 1);
    // Page 12 was not set up above, so it has no entry to write; page 30 was, but its
    // SiblingMenuIndex keeps it out of the definitions. Their links stay in the saved bar all the
    // same.
    for (const int tag : {17, 12, 11, 30})
        user.AddLink(group, QString::number(tag), tag);
    QByteArray bar, definitions;
    SaveNavBar(user, {{11, CommandBit(CMD_ERASE)}}, pages, bar, definitions);
    // Two records in link order, 17 before 11, not in ID order. Page 17 is missing from the sets
    // passed in, so its mask is 0, nothing disabled.
    EXPECT_EQ(definitions, Le32(2) + Entry(17, 0, "") + Entry(11, CommandBit(CMD_ERASE), ""));

    // Read back: the template hides what the user bar shows, the working sets come back.
    TNavBar templ;
    // Both pages of "All" are in the user bar, so the group has nothing left to offer and hides;
    // page 40 of "Other" is not, so that group stays visible.
    QTreeWidgetItem *all = templ.AddGroup("All", 1);
    for (const int tag : {11, 17})
        templ.AddLink(all, QString::number(tag), tag);
    QTreeWidgetItem *other = templ.AddGroup("Other", 2);
    templ.AddLink(other, "40", 40);
    TNavBar loaded;
    TWorkingCommandSets sets;
    ASSERT_TRUE(LoadNavBar(bar, definitions, loaded, templ, pages, sets));
    EXPECT_EQ(loaded.Links().size(), 4);
    EXPECT_EQ(sets, (TWorkingCommandSets{{17, 0}, {11, CommandBit(CMD_ERASE)}}));
    EXPECT_TRUE(all->isHidden());
    EXPECT_FALSE(other->isHidden());

    // Damaged definitions grant nothing; a damaged bar adds nothing.
    TNavBar damaged, templ2;
    sets.clear();
    // The count promises three records and one follows, so the whole stream is rejected. Page 11
    // had a mask of 0 in it, yet it ends up with every bit set, which disables all its commands;
    // 17 fares the same.
    EXPECT_FALSE(LoadNavBar(bar, Le32(3) + Entry(11, 0, ""), damaged, templ2, pages, sets));
    EXPECT_EQ(sets.value(11), ~TCommandSet(0));
    EXPECT_EQ(sets.value(17), ~TCommandSet(0));
    TNavBar notText;
    EXPECT_FALSE(LoadNavBar("[Layout]\r\nItemCount=1\r\nGroupCount=1\r\n[Group0]\r\nLinkCount=1\r\nLink0ItemIndex=5\r\n", {}, notText,
                            templ2, pages, sets));
    EXPECT_EQ(notText.GroupCount(), 0);
}

TEST(GroupStreams, PlugInPagesAreFoundByTheirInstalledLibrary)
{
    TTallricPages pages;
    TPageData *installed = pages.GetPage(1001);
    installed->LibName = "stockcount.trp";
    // An empty QLibrary loads nothing; the non-null handle is enough to count the page as
    // installed, and 1002 lacks it.
    installed->LibHandle = std::make_shared<QLibrary>();   // as if loaded from the plug-in folder
    pages.GetPage(1002)->LibName = "named-only.trp";       // named by a stream, never installed

    TNavBar source;
    QTreeWidgetItem *group = source.AddGroup("Plug-ins", 9);
    source.AddLink(group, "Stock count", 1003);
    source.AddLink(group, "Gone", 1004);
    source.AddLink(group, "Not installed", 1005);
    source.AddLink(group, "No definition", 1006);
    const QByteArray definitions = Le32(3) + Entry(1003, CommandBit(CMD_ADD), "STOCKCOUNT.TRP") + Entry(1004, 0, "removed.trp") +
                                   Entry(1005, 0, "named-only.trp");
    TNavBar user, templ;
    TWorkingCommandSets sets;
    ASSERT_TRUE(LoadNavBar(NavBarStream::Save(source), definitions, user, templ, pages, sets));
    // Of four links one is left. 1004 names a library no page has, 1005 matches page 1002, which
    // has no handle, and 1006 has no record. The surviving link and its command set both move from
    // 1003 to the installed page's ID, 1001; letter case in the library name makes no difference.
    ASSERT_EQ(user.Links().size(), 1);
    EXPECT_EQ(TNavBar::Tag(user.Links()[0]), 1001);
    EXPECT_EQ(sets, (TWorkingCommandSets{{1001, CommandBit(CMD_ADD)}}));

    // Written back under the installed library's name.
    QByteArray bar, written;
    SaveNavBar(user, sets, pages, bar, written);
    EXPECT_EQ(written, Le32(1) + Entry(1001, CommandBit(CMD_ADD), "stockcount.trp"));
}

TEST(GroupModel, ValiditiesLevelAndAccountsAreStored)
{
    // The text is "$" and hexadecimal digits, with surrounding blanks ignored. Empty text means
    // all 63 IDs, while unreadable text gives 0, no ID at all: a missing "$", letters that are no
    // digits, or 17 digits, which do not fit 64 bits.
    const struct {
        QString Text;
        qint64 Bits;
    } cases[] = {{"$7FFFFFFFFFFFFFFF", Q_INT64_C(0x7FFFFFFFFFFFFFFF)}, {"$5", 5}, {" $0000000000000011 ", 0x11},
                 {"", Q_INT64_C(0x7FFFFFFFFFFFFFFF)}, {"$xyz", 0}, {"7F", 0}, {"$FFFFFFFFFFFFFFFFF", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(BinValidityFromText(c.Text), c.Bits) << c.Text.toStdString();
    EXPECT_EQ(BinValidityToText(5), "$5");
    EXPECT_EQ(BinValidityToText(-1), "$FFFFFFFFFFFFFFFF");

    QTemporaryDir dir;
    CreateUserTables(dir.path());
    TPersonnelGroup group;
    group.ID = 4;
    group.Name = "Floor";
    group.GroupLevel = 20;
    group.OverAccount = 8100;
    group.ShortAccount = 8200;
    group.SetBinJobValidity(0x13);
    // The length is given because the data ends in a zero byte; without it QByteArray would stop
    // there and keep two bytes.
    group.AccessValidity = QByteArray("\x01\x02\x00", 3);
    group.Recurrence = "rule";
    TPersonnelGroupList::Save(dir.path(), group);
    TPersonnelGroupList::Save(dir.path(), {5, "Old", {}, {}, false, false});
    TPersonnelGroupList list;
    list.Load(dir.path());
    const TPersonnelGroup *read = list.DBFindKey(4);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GroupLevel, 20);
    EXPECT_EQ(read->OverAccount, 8100);
    EXPECT_EQ(read->ShortAccount, 8200);
    EXPECT_EQ(read->BinJobValidity(), 0x13);
    EXPECT_EQ(read->AutoValidity, AllIDsValidity);
    EXPECT_EQ(read->AccessValidity, QByteArray("\x01\x02\x00", 3));
    EXPECT_EQ(read->Recurrence, "rule");
    EXPECT_EQ(list.DBFindKey(5)->BinAutoValidity(), Q_INT64_C(0x7FFFFFFFFFFFFFFF));
}

class CheckTreeFixture : public ::testing::Test {
protected:
    // The site IDs are chosen around the limits of a mask: 1 to 3 fit, 64 is one past the last ID
    // it holds and 70 lies further out. The car park's group 9 has no record in the group table.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        WriteAccessTable(Dir.path(), "AuSiteGroup.db", {{1, "Doors", 0}, {2, "Gates", 0}}, false);
        WriteAccessTable(Dir.path(), "AuSites.db",
                         {{3, "Front door", 1}, {1, "Back door", 1}, {64, "Cellar door", 1}, {2, "North gate", 2},
                          {70, "Car park", 9}},
                         true);
    }
    QTreeWidgetItem *Group(const QString &caption)
    {
        const auto found = Tree.TreeList->findItems(caption, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    QTemporaryDir Dir;
    TCheckTreeList Tree;
};

TEST_F(CheckTreeFixture, AccessItemsShowUnderTheirGroups)
{
    const auto sites = CreateAutoSiteList(Dir.path());
    ASSERT_EQ(sites->Count(), 5);
    EXPECT_EQ(static_cast<TAccessItem *>(sites->Items(4))->Group()->Name(), "COMMON");   // group 9 has no record
    // This load leaves every row ticked. Rows are sorted at both levels, so Doors holds Back door,
    // Cellar door and Front door, although the table has Front door first.
    Tree.LoadAccess(*sites, 1);
    ASSERT_EQ(Tree.TreeList->topLevelItemCount(), 3);
    EXPECT_EQ(Tree.TreeList->topLevelItem(0)->text(0), "COMMON");   // sorted by description
    QTreeWidgetItem *doors = Group("Doors");
    ASSERT_NE(doors, nullptr);
    EXPECT_EQ(TCheckTreeList::NodeData(doors), -1);
    EXPECT_EQ(doors->child(0)->text(0), "Back door");
    EXPECT_TRUE(Tree.AllSelected());

    // "$7FFF...": IDs 1 to 63; 64 is not in it, 70 can never be.
    Tree.LoadBinValidity(BinValidityFromText(AllIDsValidity));
    EXPECT_EQ(TCheckTreeList::Tick(doors), TCheckTreeList::PartlyTicked);   // the cellar door (64) is not
    EXPECT_EQ(TCheckTreeList::Tick(Group("COMMON")), TCheckTreeList::Unticked);   // only the car park (70)
    // IDs 4 to 63 name no site: they keep their bits, so the stored "every site" stays whole.
    EXPECT_EQ(Tree.BinValidity(), BinValidityFromText(AllIDsValidity));
    TQBits bits;
    EXPECT_FALSE(Tree.GetBitValidity(bits));   // a partly ticked group
    // ID n is bit n - 1, and the set reaches up to the highest ID in the tree, 70. Bit 63 is thus
    // the cellar door and bit 69 the car park.
    EXPECT_EQ(bits.Size(), 70);
    EXPECT_TRUE(bits.GetBit(0));
    EXPECT_FALSE(bits.GetBit(63));
    EXPECT_FALSE(bits.GetBit(69));

    // A bit set reaches ID 70 like any other.
    TQBits seventy(70);
    seventy.Reset(0);
    seventy.SetBit(69, true);
    Tree.LoadBitValidity(seventy);
    EXPECT_EQ(TCheckTreeList::Tick(Tree.TreeList->topLevelItem(0)->child(0)), TCheckTreeList::Ticked);
    // ID 70 has no place in the 63-bit mask, and loading a bit set also drops the bits kept from
    // the earlier mask, so nothing is left.
    EXPECT_EQ(Tree.BinValidity(), 0);
}

TEST_F(CheckTreeFixture, TogglingFollowsGroupsAndCtrl)
{
    const auto sites = CreateAutoSiteList(Dir.path());
    Tree.LoadAccess(*sites, 1);
    QList<QTreeWidgetItem *> changed;
    Tree.OnNodeCheckBoxChanged = [&changed](QTreeWidgetItem *node) { changed << node; };
    QTreeWidgetItem *doors = Group("Doors");
    Tree.ToggleNode(doors->child(0), false);
    EXPECT_EQ(TCheckTreeList::Tick(doors), TCheckTreeList::PartlyTicked);
    Tree.ToggleNode(doors->child(1), false);
    Tree.ToggleNode(doors->child(2), false);
    EXPECT_EQ(TCheckTreeList::Tick(doors), TCheckTreeList::Unticked);
    // The callback gets the row that was toggled, once per toggle; the change this causes in the
    // group row is not reported separately.
    EXPECT_EQ(changed, (QList<QTreeWidgetItem *>{doors->child(0), doors->child(1), doors->child(2)}));

    Tree.ToggleNode(doors, false);   // the group and its children only
    EXPECT_EQ(TCheckTreeList::Tick(doors->child(2)), TCheckTreeList::Ticked);
    // Gates is still ticked, so this toggle unticks it, and Ctrl carries the new state to every
    // row, Doors included.
    Tree.ToggleNode(Group("Gates"), true);   // Ctrl: the whole tree
    EXPECT_EQ(Tree.BinValidity(), 0);
    EXPECT_EQ(TCheckTreeList::Tick(doors), TCheckTreeList::Unticked);
    // No single row stands for a change of the whole tree, so the callback has to cope with
    // nullptr.
    EXPECT_EQ(changed.last(), nullptr);
    Tree.ToggleNode(doors, true);
    TQBits bits;
    EXPECT_TRUE(Tree.GetBitValidity(bits));
}

TEST(CheckTreeLists, MissingOrDamagedTablesGiveEmptyListsAndALoggedError)
{
    QTemporaryDir dir;
    TestSupport::LogCapture log;
    const auto locks = CreateAccessLockList(dir.path());
    EXPECT_EQ(locks->Count(), 0);
    ASSERT_EQ(locks->Groups().Count(), 1);   // "COMMON" only
    EXPECT_TRUE(log.Text().contains("AccLocks.db"));
    EXPECT_TRUE(log.Text().contains("AccLockGroups.db"));

    QFile damaged(dir.filePath("Jobs.dbf"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a table at all");
    damaged.close();
    TJobList jobs(dir.path());
    EXPECT_EQ(jobs.Count(), 0);
    EXPECT_TRUE(log.Text().contains("Jobs.dbf"));

    // A flat job list of IDs 1, 2 and 5 with the set {1, 5}.
    TTable table;
    table.SetDatabaseName(dir.path());
    table.SetTableName("Jobs.dbf");
    table.FieldDefs().Add("N_ID", ftInteger);
    table.FieldDefs().Add("C_DESCRIPT", ftString, 40);
    table.CreateTable();
    table.Open();
    for (const auto &[id, name] : {std::pair{1, "Cashier"}, {2, "Cook"}, {5, "Waiter"}}) {
        table.Append();
        table.Fields(0).SetAsInteger(id);
        table.Fields(1).SetAsString(name);
        table.Post();
    }
    table.Close();
    TJobList filled(dir.path());
    TCheckTreeList tree;
    tree.LoadJList(filled, -1);
    // Waiter is the third row but has ID 5, so bit 4 ticks it: the mask goes by ID, not by row
    // position. Ticking Cook, ID 2, below adds bit 1 and gives 0b10011.
    tree.LoadBinValidity(0b10001);
    ASSERT_EQ(tree.TreeList->topLevelItemCount(), 3);
    EXPECT_EQ(TCheckTreeList::Tick(tree.TreeList->topLevelItem(0)), TCheckTreeList::Ticked);
    EXPECT_EQ(TCheckTreeList::Tick(tree.TreeList->topLevelItem(1)), TCheckTreeList::Unticked);
    EXPECT_EQ(TCheckTreeList::Tick(tree.TreeList->topLevelItem(2)), TCheckTreeList::Ticked);
    tree.ToggleNode(tree.TreeList->topLevelItem(1), false);
    EXPECT_EQ(tree.BinValidity(), 0b10011);
}
