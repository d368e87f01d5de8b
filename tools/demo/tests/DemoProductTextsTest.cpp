/*
 * Writes the product text tables into an empty folder and reads them back through the description
 * and label lists, each over a table that is opened and indexed on PLU first.
 */
#include "platform/db/Table.h"
#include "products/ProductSideRecords.h"
#include "tools/demo/DemoProductTexts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The demo's descriptions and labels read back through the product dialog's lists.
TEST(DemoProductTexts, DescriptionsAndLabelsReadBack)
{
    QTemporaryDir dir;
    WriteDemoProductTexts(dir.path());
    TTable descriptions;
    descriptions.SetDatabaseName(dir.path());
    descriptions.SetTableName(QStringLiteral("rtProdDiscr.DBF"));
    descriptions.Open();
    descriptions.SetIndexFieldNames(QStringLiteral("PLU"));
    // The range works on the PLU index set just before. Start and end are both 1001, so the list
    // loads that product's three records only.
    descriptions.SetRange({1001}, {1001});
    TDescriptionList list;
    list.LoadFromDB(descriptions);
    ASSERT_EQ(list.Count(), 3);
    list.SetLanguage(1);
    EXPECT_EQ(list.GetName(), "Desembrood");
    list.SetLanguage(4);
    // SetLanguage chooses the text that is answered, and its line break must come back as CR LF.
    EXPECT_EQ(list.GetDescription(), "Baked every morning with our own starter.\r\nKeeps three days.");

    TTable labelTable;
    labelTable.SetDatabaseName(dir.path());
    labelTable.SetTableName(QStringLiteral("rtProdLabel.DBF"));
    labelTable.Open();
    labelTable.SetIndexFieldNames(QStringLiteral("PLU"));
    TLabelList labels(&labelTable);
    labels.AddKind(1, QStringLiteral("Shelf label"));
    labels.AddKind(3, QStringLiteral("Weighing label"));
    labels.Load(1040);
    EXPECT_TRUE(labels.Extended);
    EXPECT_TRUE(labels.Items(0)->UseFixed);
    EXPECT_EQ(labels.Items(0)->FixedQty, 2);
    EXPECT_EQ(labels.Items(1)->TextID, 2);
}
