/*
 * Loads a recipe and today's production document from a copy of the demo installation, with the
 * data module and product list set up as the program's shared ones. The lines are counted by sort,
 * then again for stock, and the test ends by taking the shared objects down in turn.
 */
#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "menus/Ingredients.h"
#include "menus/MenusModule.h"
#include "menus/Production.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The program opens today's production document of the demo: root lines of production products
// from the lunch menu with their ingredient lines, and the in-house preparations as sub-production.
TEST(DemoProduction, TodaysDocumentOpensWithRecipesAndStock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    QStringList boxes;
    // Boxes are answered with 0 and their texts kept, so a message cannot stop the run and is
    // printed by the checks that fail on it.
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    TDravikData data;
    data.StationID = 2;
    ASSERT_TRUE(data.GetIniData(dir.path())) << boxes.join(u'\n').toStdString();
    SetDravikData(&data);
    CreateProductsList(data.DataPath);
    ASSERT_NE(ProductsList(), nullptr);
    {
        // This block ends the life of the recipes and the document before the shared lists they
        // work with are freed.
        TIngredientList recipes;
        TProductIngredients *pie = recipes.FindKey(2031);
        EXPECT_GE(pie->Count(), 4);
        EXPECT_EQ(pie->Qty, 8);
        TProductionList list;
        ASSERT_TRUE(list.LoadFromDB(1, QDate::currentDate())) << list.LastError().toStdString();
        int roots = 0, withStock = 0, subProductions = 0, placeholders = 0;
        for (int i = 0; i < list.Count(); ++i) {
            const TProduction *line = list.Items(i);
            // A root line with a served ingredient counts as sub-production only, so the two
            // counts never overlap.
            roots += line->IsRoot() && !line->ServedIngredient() ? 1 : 0;
            subProductions += line->ServedIngredient() ? 1 : 0;
            placeholders += line->IsPlaceholder() ? 1 : 0;
            if (line->IsRoot()) {
                EXPECT_TRUE(line->Product()->IsProduction()) << line->PLU();
            }
        }
        // Stock is filled in for the whole list here, which is why it is counted in a second pass.
        list.UpdateStockData();
        for (int i = 0; i < list.Count(); ++i)
            withStock += list.Items(i)->StockQty() > 0 ? 1 : 0;
        EXPECT_GE(roots, 2);
        EXPECT_GE(subProductions, 1);
        EXPECT_GE(withStock, 1);
        EXPECT_EQ(placeholders, 0);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    MessageBoxes::SetHook({});
    FreeMenuModel();
    FreeSideTableLoaders();
    FreeProductPackageList();
    DestroyProductsList();
    SetDravikData(nullptr);
}
