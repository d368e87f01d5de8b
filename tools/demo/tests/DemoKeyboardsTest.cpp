/*
 * Writes the demo's keyboards, loads them through TKeyboardStore and checks them from the outside
 * in: first the totals, then the two tills' keyboards found through their station settings, then
 * single keys. The product numbers and counts must change together with the demo data.
 */
#include "tools/demo/DemoKeyboards.h"

#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KeyboardStore.h"
#include "tools/demo/DemoTills.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The tills' keyboards load with their template and its function keys, a macro key, a key behind a
// password, key pictures, the bar keyboard filled around the template's keys and a menu-of-the-day
// keyboard.
TEST(DemoKeyboards, TillsKeyboardsLoad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteDemoKeyboards(dir.path());
    TTRKeyboardList keyboards;
    TKbdGroupList groups;
    QString error;
    // The loader's own error text goes into the failure message.
    ASSERT_TRUE(TKeyboardStore(dir.path()).LoadKeyboardList(keyboards, groups, &error)) << error.toStdString();
    EXPECT_EQ(groups.Count(), 3);
    ASSERT_EQ(keyboards.Count(), 5);
    TTRKeyboardDef *shop = keyboards.GetKeyboard(DemoStation(DemoShopStation).Keyboard);
    TTRKeyboardDef *bistro = keyboards.GetKeyboard(DemoStation(DemoBistroStation).Keyboard);
    ASSERT_NE(shop, nullptr);
    ASSERT_NE(bistro, nullptr);
    ASSERT_NE(shop->Template, nullptr);
    EXPECT_EQ(shop->GroupName, QStringLiteral("Shop"));
    EXPECT_TRUE(shop->HasProduct(1001));
    EXPECT_TRUE(bistro->HasProduct(2031));

    // The sign of Image tells the kinds apart: above zero is a key picture, below zero a product
    // picture, and zero counts as neither.
    int macroSteps = 0, passwords = 0, keyPictures = 0, productPictures = 0;
    for (int i = 0; i < bistro->Count(); ++i) {
        // Only macro keys are asked for their steps, and the total of 3 is over the whole
        // keyboard.
        if (bistro->Items(i)->Code == atMacro)
            macroSteps += int(bistro->Items(i)->Macros()->size());
        passwords += bistro->Items(i)->UserPassword.isEmpty() ? 0 : 1;
        keyPictures += bistro->Items(i)->Image > 0 ? 1 : 0;
        productPictures += bistro->Items(i)->Image < 0 ? 1 : 0;
    }
    EXPECT_EQ(macroSteps, 3);
    EXPECT_EQ(passwords, 1);
    EXPECT_GT(keyPictures, 0);
    EXPECT_GT(productPictures, 0);
    EXPECT_TRUE(shop->Template->HasFunction(1));
    int menuOfDay = 0;
    for (int i = 0; i < keyboards.Count(); ++i)
        menuOfDay += keyboards.Items(i)->IsMenuOfDayType ? 1 : 0;
    EXPECT_EQ(menuOfDay, 1);

    // Found by its product group rather than by number. With several matches the last would win,
    // and with none the pointer stays null and the test stops below.
    TTRKeyboardDef *bar = nullptr;
    for (int i = 0; i < keyboards.Count(); ++i)
        if (keyboards.Items(i)->ProductGroup == QStringLiteral("105"))
            bar = keyboards.Items(i);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Count(), 4);
    EXPECT_EQ(bar->GetKey(1)->Value, 2040);
}
