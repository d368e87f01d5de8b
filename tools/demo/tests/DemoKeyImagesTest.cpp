/*
 * Writes the demo's key pictures and loads them by two routes from one folder. TPluginData reads
 * the library with its groups and reports damage per picture, then its open table is scanned for
 * the stored forms and handed to TTRKeyImageList, the second route.
 */
#include "tools/demo/DemoKeyImages.h"

#include "core/MessageBoxes.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KeyImageFormat.h"
#include "keyboards/dmData.h"
#include "keyboards/pluginClasses.h"
#include "platform/db/Table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// 56 key pictures of both stored forms in a group tree whose every parent exists, and one
// damaged picture, named as such.
TEST(DemoInstallation, KeyImageLibrary)
{
    QTemporaryDir dir;
    WriteDemoKeyImages(dir.path());
    TPluginData data;
    data.DatabaseName = dir.path();
    ASSERT_TRUE(data.PrepareData());
    // The 56 good pictures and the damaged one, which stays in this list.
    ASSERT_EQ(data.ImageItemList().Count(), 57);
    for (int i = 0; i < data.ImageItemList().Count(); ++i) {
        const TDbImageItem *picture = data.ImageItemList().Images(i);
        // Both checks work in two directions: the damaged picture must have a damage text and no
        // image, and every other one an image and no text.
        EXPECT_EQ(picture->PictureDamage.isEmpty(), picture->Id != DemoDamagedKeyPictureId) << picture->Id;
        EXPECT_EQ(picture->Picture.isNull(), picture->Id == DemoDamagedKeyPictureId) << picture->Id;
    }
    for (int i = 0; i < data.ImageGroupItemList().Count(); ++i) {
        const TDbImageGroupItem *group = data.ImageGroupItemList().Groups(i);
        // A parent of 0 marks a top group; any other must have been resolved to a group that was
        // loaded.
        EXPECT_TRUE(group->ParentId == 0 || group->ParentGroup) << group->Id;
    }
    int bitmaps = 0, jpegs = 0;
    TTable &table = data.TableKeyImage();
    for (table.First(); !table.Eof(); table.Next()) {
        const auto form = KeyImageFormat::FormOf(table.FieldByName(QStringLiteral("IMAGE")).AsBytes());
        bitmaps += form == KeyImageFormat::TBlobForm::Bitmap;
        jpegs += form == KeyImageFormat::TBlobForm::Jpeg;
    }
    EXPECT_GT(bitmaps, 20);
    EXPECT_GT(jpegs, 10);

    TTRKeyImageList keys(dir.path());
    keys.LoadFromDataSet(table, QStringLiteral("IMAGE"), QStringLiteral("TRNSPRNT"), QStringLiteral("ID"));
    EXPECT_EQ(keys.Count(), 57);   // the damaged picture is left out, the empty key 0 is in
    // Pictures of different sizes keep their own measurements.
    EXPECT_EQ(keys.GetImage(3)->size(), QSize(96, 96));
    EXPECT_EQ(keys.GetImage(50)->size(), QSize(48, 48));
}
