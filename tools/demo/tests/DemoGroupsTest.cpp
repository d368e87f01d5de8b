/*
 * Loads the demo's groups into the process-wide group list and checks single groups field by
 * field, then reads one group's dimensions and looks for three tables in the folder itself.
 * CreateGroupList has to come before GroupsList, and DestroyGroupList ends the test so that the
 * list does not outlive its folder.
 */
#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "platform/db/Table.h"
#include "products/GroupStore.h"
#include "products/GroupsList.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The groups page has accounts, VAT, upmark, business units and a deleted group to show, and the
// group dialog its dimensions, courses and printers.
TEST(DemoInstallation, GroupsWithTheirDetailsAndDimensions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QString data = QDir(dir.path()).filePath("DATA");
    CreateGroupList(data);
    TGroupsList *groups = GroupsList();
    ASSERT_NE(groups, nullptr);
    EXPECT_FALSE(groups->OldFormat);
    EXPECT_TRUE(groups->BUnitUsed && groups->PricesUsed && groups->FashionUsed);
    const TGroupData *bar = groups->SeekGroup(105);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->BU(), "2");
    EXPECT_EQ(bar->n_Vat, 2);
    EXPECT_GT(bar->n_SaleAccount, 0);
    EXPECT_EQ(bar->n_Upmark, Money::FromInt(280));
    EXPECT_EQ(bar->Prices[1], Money::Parse(u"4.50"));
    EXPECT_EQ(bar->CourceOrder, 4);
    // SeekGroup finds deleted groups too, so a caller has to look at l_Deleted itself.
    EXPECT_TRUE(groups->SeekGroup(20)->l_Deleted);
    EXPECT_EQ(groups->SeekGroup(22)->Fashion, 1);
    // The order counts here: QList compares element by element.
    EXPECT_EQ(GroupStore::ReadGroupDimensions(data, "22"), QList<int>({1, 6, 10}));
    for (const char *table : {"Dimensions.DBF", "TBLSTATE.DBF", "LOGDEVICES.DBF"}) {
        TTable check;
        check.SetDatabaseName(data);
        check.SetTableName(QString::fromLatin1(table));
        EXPECT_TRUE(check.Exists()) << table;
    }
    DestroyGroupList();
}
