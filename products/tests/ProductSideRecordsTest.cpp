#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "products/ProductPackages.h"
#include "products/ProductSideRecords.h"
#include "products/StockInfo.h"
#include "products/tests/ProductTables.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ProductSideRecordsTests {

QStringList RowsOf(const QString &folder, const QString &name)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.Open();
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next()) {
        QStringList values;
        for (int i = 0; i < table.FieldCount(); ++i)
            values << table.Fields(i).AsString();
        rows << values.join('|');
    }
    return rows;
}

TEST(ProductImageTest, OptionWordsAndPictureFolders)
{
    QTemporaryDir dir;
    MakeTable(dir.path(), "rtImages.DBF", {{"PLU", ftInteger}, {"PRICELIST", ftInteger}, {"CATALOG", ftInteger}, {"EXPORT", ftInteger}},
              {{1234, 5, 0, 7}, {999, 0, 0, 0}, {1000, 0, 0, 0}});
    TTable table;
    table.SetDatabaseName(dir.path());
    table.SetTableName("rtImages.DBF");
    table.Open();
    table.SetIndexFieldNames("PLU");
    TProductImage image(dir.filePath("pictures"), &table, dir.path());
    ASSERT_TRUE(image.Open(1234));
    // 5: included, the DTP picture; 0: not included, without picture; 7: included, the till picture.
    EXPECT_TRUE(image.InPriceList());
    EXPECT_EQ(image.PriceListPicture(), 1);
    EXPECT_FALSE(image.InCatalog());
    EXPECT_EQ(image.CatalogPicture(), -1);
    EXPECT_EQ(image.InExportPicture(), 2);
    image.SetPriceListPicture(-1);
    EXPECT_EQ(image.PriceListWord(), 1);
    image.SetCatalogPicture(2);
    EXPECT_EQ(image.CatalogWord(), 6);
    EXPECT_EQ(image.GetImagePath(), dir.filePath("pictures/2000/"));
    EXPECT_TRUE(QDir(dir.filePath("pictures/2000")).exists());
    ASSERT_TRUE(image.Open(999));
    EXPECT_EQ(image.GetImagePath(), dir.filePath("pictures/1000/"));
    ASSERT_TRUE(image.Open(1000));
    EXPECT_EQ(image.GetImagePath(), dir.filePath("pictures/2000/"));
    EXPECT_FALSE(image.Open(5));
    EXPECT_EQ(image.GetImagePath(), "");
}

TEST(DescriptionListTest, NativeNamesFillOnlyBlanksAndLanguagesChooseTheCurrent)
{
    TDescriptionList list;
    list.SetLanguage(2);
    list.CreateNewDescription()->FName = "   ";
    list.Items(0)->ID = 7;
    list.SetLanguage(3);
    TProductImageDescription *french = list.CreateNewDescription();
    french->FName = "Pain";
    list.UpdateNativeDescription(2, "Bread", "Fresh bread");
    list.UpdateNativeDescription(3, "Brood", "Vers brood");
    list.UpdateNativeDescription(4, "Brot", "Frisches Brot");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0)->FName, "Bread");
    EXPECT_EQ(list.Items(1)->FName, "Pain");
    EXPECT_EQ(list.Items(1)->FLongName, "Vers brood");
    EXPECT_EQ(list.Items(2)->ID, 0);
    EXPECT_EQ(list.Items(2)->LID, 4);
    list.SetLanguage(2);
    EXPECT_EQ(list.GetName(), "Bread");
    list.SetLanguage(0);
    EXPECT_EQ(list.GetName(), "");
    list.SetLanguage(9);
    EXPECT_EQ(list.GetLongName(), "");
}

class BarcodeListTest : public ::testing::Test {
protected:
    void Make(bool withId)
    {
        std::vector<TFieldSpec> fields = {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}, {"QTY", ftInteger}};
        if (withId)
            fields.push_back({"ID", ftInteger});
        std::vector<QVariantList> rows = {{7, 0, "A1", 0, 1}, {7, 0, "A2", 2, 2}, {8, 0, "B1", 1, 3}, {7, 0, "A3", 1, 4}};
        if (!withId)
            for (QVariantList &row : rows)
                row.removeLast();
        MakeTable(Dir.path(), "rtBarcode.DBF", fields, rows);
    }
    QTemporaryDir Dir;
};

TEST_F(BarcodeListTest, WithoutIdsTheRowsAreOverwrittenInOrderAndTheSurplusGoesFromTheEnd)
{
    Make(false);
    TBarcodeList list(Dir.path());
    list.Load(7);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0)->ItemQty, 1);   // stored 0
    list.Delete(0);
    list.Items(0)->Value = "A2x";
    list.Changed = true;
    list.Save(7);
    EXPECT_FALSE(list.Changed);
    EXPECT_EQ(RowsOf(Dir.path(), "rtBarcode.DBF"), (QStringList{"7|0|A2x|2", "7|0|A3|1", "8|0|B1|1"}));
    list.Add()->Value = "A4";
    list.Add()->Value = "A5";
    list.Save(7);
    EXPECT_EQ(RowsOf(Dir.path(), "rtBarcode.DBF"), (QStringList{"7|0|A2x|2", "7|0|A3|1", "8|0|B1|1", "7|0|A4|1", "7|0|A5|1"}));
}

TEST_F(BarcodeListTest, WithIdsEachBarcodeGoesBackToItsOwnRowAndNewOnesTakeAnId)
{
    Make(true);
    CreateKeyGenTable(Dir.path());
    TKeyGen gen(Dir.path());
    TBarcodeList list(Dir.path());
    list.KeyGen = &gen;
    list.Load(7);
    ASSERT_EQ(list.Count(), 3);
    list.Delete(1);                       // A2, row ID 2
    list.Items(1)->ItemQty = 6;           // A3, row ID 4
    list.Add()->Value = "A9";
    list.Save(7);
    const QStringList rows = RowsOf(Dir.path(), "rtBarcode.DBF");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], "7|0|A1|1|1");
    EXPECT_EQ(rows[1], "8|0|B1|1|3");
    EXPECT_EQ(rows[2], "7|0|A3|6|4");
    EXPECT_TRUE(rows[3].startsWith("7|0|A9|1|")) << rows[3].toStdString();
    EXPECT_NE(list.Items(2)->ID, 0);
}

TEST(LabelListTest, UnknownLabelsAreSkippedAndTablesWithoutExtendedColumnsKeepTheDefaults)
{
    QTemporaryDir dir;
    MakeTable(dir.path(), "rtLabels.DBF", {{"PLU", ftInteger}, {"LABELID", ftInteger}, {"LBL_TEXT", ftInteger}},
              {{7, 1, 11}, {7, 5, 12}, {8, 2, 13}});
    TTable table;
    table.SetDatabaseName(dir.path());
    table.SetTableName("rtLabels.DBF");
    table.Open();
    table.SetIndexFieldNames("PLU");
    TLabelList labels(&table);
    labels.AddKind(1, "Shelf");
    labels.AddKind(2, "Price tag");
    labels.Changed = true;
    labels.Load(7);
    EXPECT_FALSE(labels.Changed);
    EXPECT_FALSE(labels.Extended);
    EXPECT_TRUE(labels.Items(0)->Selected);
    EXPECT_EQ(labels.Items(0)->TextID, 11);
    EXPECT_EQ(labels.Items(0)->Divisor, 1);
    EXPECT_EQ(labels.Items(0)->FixedQty, 1);
    EXPECT_FALSE(labels.Items(1)->Selected);
}

TEST(PackageListTest, SavingWritesTheLoadedLevelByIdAndLeavesOtherLevelsAlone)
{
    QTemporaryDir dir;
    MakeTable(dir.path(), "rtProdPack.DBF",
              PositionalFields(13, {{PP_ID, {"ID", ftInteger}}, {PP_LEVEL, {"LEVEL", ftInteger}}, {PP_PLU, {"PLU", ftInteger}},
                                    {PP_NAME, {"NAME", ftString, 20}}, {PP_IQTY, {"ITEMS_QTY", ftInteger}},
                                    {PP_CONTAIN, {"CONTAIN_ID", ftInteger}}, {PP_DEF, {"DEFAULT", ftBoolean}}}),
              {{30, 0, 0, 7, "Bottle", 1, 1, 0}, {31, 0, 0, 7, "Box of 6", 1, 6, 5}, {32, 0, 1, 7, "Pallet", 1, 600, 31, {}, {}, {}, {}, true},
               {40, 0, 0, 8, "Can", 1, 1, 0}});
    CreateKeyGenTable(dir.path());
    TKeyGen gen(dir.path());
    TPackageList packages(dir.path());
    packages.Load(7);
    ASSERT_EQ(packages.Count(), 2);   // level 0 only
    EXPECT_FALSE(packages.GetChanged());
    packages.Delete(0);                // the bottle goes
    auto crate = std::make_unique<TPackage>();
    crate->Name = "Crate";
    crate->ItemsQty = 24;
    crate->Contain = 31;
    packages.Add(std::move(crate));
    EXPECT_TRUE(packages.GetChanged());
    packages.xSave(7, gen);
    EXPECT_FALSE(packages.GetChanged());
    const QStringList rows = RowsOf(dir.path(), "rtProdPack.DBF");
    ASSERT_EQ(rows.size(), 4);
    // The box keeps its row and what it contains; the pallet (level 1) and product 8 are untouched.
    EXPECT_TRUE(rows[0].startsWith("31|0|0|7|Box of 6|1|6|5|")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith("32|0|1|7|Pallet|1|600|31|")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith("|True"));
    EXPECT_TRUE(rows[2].startsWith("40|0|0|8|Can|")) << rows[2].toStdString();
    EXPECT_TRUE(rows[3].startsWith("1|||7|Crate|0|24|31|")) << rows[3].toStdString();
}

TEST(EntranceTest, ResetGivesTheBlankDefinition)
{
    TEntrance entrance;
    entrance.ValueUnit = 3;
    entrance.UseSelectedDays = true;
    entrance.SelectedDays = 5;
    entrance.IntervalTo = 0.5;
    entrance.Reset();
    EXPECT_EQ(entrance.ValueUnit, -1);
    EXPECT_TRUE(entrance.PrintSeparatly);
    EXPECT_FALSE(entrance.UseSelectedDays);
    EXPECT_EQ(entrance.SelectedDays, 0);
    EXPECT_EQ(entrance.IntervalTo, 0);
}

} // namespace ProductSideRecordsTests
