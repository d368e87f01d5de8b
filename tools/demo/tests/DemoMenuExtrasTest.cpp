#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "core/DravikData.h"
#include "menus/ProductDescription.h"
#include "menus/XtraProdInfoVariableHandler.h"
#include "products/ProductsList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The demo's dishes answer their allergen variables from the extra information and their
// long names in Dutch, through the folders its Sales.ini names.
TEST(DemoMenuExtras, DishesHaveAllergensAndTranslations)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    TDravikData data;
    data.StationID = 2;   // the bistro till
    ASSERT_TRUE(data.GetIniData(dir.path()));
    SetDravikData(&data);

    TXtraProdInfoVariableHandler handler(data.DataPath);
    EXPECT_EQ(handler.slAllergensXInfo, (QStringList{"Celery", "Egg", "Fish", "Gluten", "Milk", "Nuts"}));
    TProductInfo soup;
    soup.SetID(2010);
    EXPECT_EQ(handler.GetValue(&soup, "X_ALLERGEN_NOT_NO").toString(), "Celery (J), Gluten (J), Milk (J)");
    EXPECT_EQ(handler.GetValue(&soup, "X_Energy (kcal)").toInt(), 180);

    TProductDescription texts;
    EXPECT_EQ(texts.Languages(), (QStringList{"Dutch", "French", "German", "English"}));
    texts.SetLanguageID(1);
    EXPECT_EQ(texts.GetLocalizedProductName(2020, "Steak with fries"), "Steak met frietjes");
    SetDravikData(nullptr);
}
