#include "menus/tests/ProductionFixture.h"

#include "menus/ChangeIngredDlg.h"
#include "menus/Ingredients.h"
#include "products/ProductsList.h"
#include "testing/LogCapture.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

namespace {

class IngredientsTest : public ProductionFixture {
protected:
    // The recipe as "ingredient:qty" texts, a missing product as "?number".
    static QStringList Texts(const TProductIngredients &recipe)
    {
        QStringList texts;
        for (int i = 0; i < recipe.Count(); ++i) {
            const TIngredient *item = recipe.Items(i);
            texts << QStringLiteral("%1%2:%3").arg(item->Product() ? "" : "?").arg(item->PLU()).arg(item->Qty);
        }
        return texts;
    }
};

TEST_F(IngredientsTest, LoadsEveryRecipeWithItsYield)
{
    TIngredientList list;
    ASSERT_EQ(list.Count(), 7);
    TProductIngredients *soup = list.FindKey(200);
    EXPECT_EQ(Texts(*soup), (QStringList{"300:2", "301:1", "250:3"}));
    EXPECT_EQ(soup->Product(), Product(200));
    EXPECT_EQ(soup->Qty, 1);
    EXPECT_EQ(soup->Items(0)->NewUnits, 201);
    EXPECT_EQ(soup->Items(0)->NewQty, 20);
    EXPECT_EQ(soup->Items(3), nullptr);
    EXPECT_EQ(list.FindKey(250)->Qty, 3);
    // A number the product list lacks still forms its ingredient, which never matches a lookup.
    TProductIngredients *pie = list.FindKey(203);
    EXPECT_EQ(Texts(*pie), (QStringList{"300:1", "?999:4"}));
    EXPECT_EQ(pie->FindIngredient(999), nullptr);
    EXPECT_EQ(pie->FindIngredient(300), pie->Items(0));
}

TEST_F(IngredientsTest, ProductWithoutRecipeGetsOneEmptyRecipe)
{
    TIngredientList list;
    const int count = list.Count();
    TProductIngredients *first = list.FindKey(202);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Count(), 0);
    EXPECT_EQ(first->Qty, 1);
    EXPECT_EQ(list.Count(), count + 1);
    EXPECT_EQ(list.FindKey(202), first);
    EXPECT_EQ(list.Count(), count + 1);
}

TEST_F(IngredientsTest, RecipeWithoutYieldMakesOneAfterLoadingAndRefresh)
{
    SetProducts({200, 201, 202, 203, 204, 205, 250}, {{250, 0}});
    TIngredientList list;
    TProductIngredients *broth = list.FindKey(250);
    EXPECT_EQ(broth->Qty, 1);
    broth->Qty = 5;
    broth->Refresh();
    EXPECT_EQ(broth->Qty, 1);
    EXPECT_EQ(Texts(*broth), (QStringList{"302:2"}));
    SetProducts({250}, {{250, 4}});
    broth->Refresh();
    EXPECT_EQ(broth->Qty, 4);
}

TEST_F(IngredientsTest, ExchangeRoundsHalvesToEven)
{
    const TIngredientExchange twoForFive{300, 2, 301, 5};
    struct Case { int Qty; TIngredientExchange Exchange; int Expected; };
    const Case cases[] = {
        {3, twoForFive, 8}, {1, twoForFive, 2}, {5, twoForFive, 12}, {7, twoForFive, 18},   // 7.5, 2.5, 12.5, 17.5
        {1, {300, 2, 301, 1}, 0}, {3, {300, 2, 301, 1}, 2}, {4, {300, 3, 301, 1}, 1},       // 0.5, 1.5, 1.33
        {-3, twoForFive, -8}, {6, {300, 1, 301, 10'000'000}, 60'000'000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TIngredientList::ExchangedQty(c.Qty, c.Exchange), c.Expected) << c.Qty << " " << c.Exchange.SrcQty << "/" << c.Exchange.DstQty;
}

TEST_F(IngredientsTest, ChangeReplacesTheIngredientOfProductionRecipesOnly)
{
    WriteRecipes({{200, 300, 3}, {203, 300, 1}, {210, 300, 3}, {250, 302, 2}});
    TIngredientList list;
    ASSERT_TRUE(list.Change({300, 2, 301, 5})) << list.LastError().toStdString();
    EXPECT_EQ(Texts(*list.FindKey(200)), (QStringList{"301:8"}));
    EXPECT_EQ(Texts(*list.FindKey(203)), (QStringList{"301:2"}));
    // Cake is no production product: its row keeps the carrot.
    EXPECT_EQ(Texts(*list.FindKey(210)), (QStringList{"300:3"}));
    const QList<QStringList> rows = Rows(Data.RetailPath, QStringLiteral("rtIngredients.DBF"));
    EXPECT_EQ(rows[0].mid(1, 5), (QStringList{"200", "301", "8", "201", "30"}));
    EXPECT_EQ(rows[2].mid(1, 3), (QStringList{"210", "300", "3"}));
    EXPECT_EQ(rows[3].mid(1, 3), (QStringList{"250", "302", "2"}));
}

// A replacement is checked whole before the first row is written: a quantity past 32 bits or past
// the field's width refuses it, and a row another program holds puts back the rows written before.
TEST_F(IngredientsTest, ChangeIsWrittenWholeOrNotAtAll)
{
    auto quantities = [this] {
        QStringList texts;
        for (const QStringList &row : Rows(Data.RetailPath, QStringLiteral("rtIngredients.DBF")))
            texts << row.mid(1, 3).join(u':');
        return texts;
    };
    {
        // 1,000 times 3,000,000 is past what a 32-bit quantity holds.
        WriteRecipes({{200, 300, 3}, {203, 300, 1000}});
        TIngredientList list;
        EXPECT_FALSE(list.Change({300, 1, 301, 3'000'000}));
        EXPECT_TRUE(list.LastError().startsWith(QStringLiteral("Can not change the ingredient 300. Reason: The recipe of product 203 "
                                                               "would take 3000000000 of product 301")))
            << list.LastError().toStdString();
        EXPECT_EQ(quantities(), (QStringList{"200:300:3", "203:300:1000"}));
        EXPECT_EQ(Texts(*list.FindKey(203)), (QStringList{"300:1000"}));
    }
    {
        // A table whose QTY holds six digits: 1,000,000 does not fit, 3,000 would.
        TTable table;
        table.SetDatabaseName(Data.RetailPath);
        table.SetTableName(QStringLiteral("rtIngredients.DBF"));
        for (const char *name : {"ID", "PLU", "STOCK_PLU", "QTY", "NEWUNITS", "NEWQTY"})
            table.FieldDefs().Add(QString::fromLatin1(name), name == std::string_view("QTY") ? ftSmallint : ftInteger);
        table.CreateTable();
        table.Open();
        for (const auto &[id, plu, qty] : {std::tuple{1, 200, 3}, {2, 203, 1000}}) {
            table.Append();
            table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
            table.FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
            table.FieldByName(QStringLiteral("STOCK_PLU")).SetAsInteger(300);
            table.FieldByName(QStringLiteral("QTY")).SetAsInteger(qty);
            table.Post();
        }
        table.Close();
        TIngredientList list;
        EXPECT_FALSE(list.Change({300, 1, 301, 1000}));
        EXPECT_TRUE(list.LastError().contains(QStringLiteral("product 203 would take 1000000 of product 301, more than the field QTY of "
                                                             "rtIngredients.DBF holds. No recipe was changed.")))
            << list.LastError().toStdString();
        EXPECT_EQ(quantities(), (QStringList{"200:300:3", "203:300:1000"}));
    }
    {
        // Another program holds the second recipe's row: nothing is written.
        WriteRecipes({{200, 300, 3}, {203, 300, 1}});
        TTable other;
        other.SetDatabaseName(Data.RetailPath);
        other.SetTableName(QStringLiteral("rtIngredients.DBF"));
        other.Open();
        other.SetRecNo(2);
        other.Edit();
        TIngredientList list;
        EXPECT_FALSE(list.Change({300, 2, 301, 5}));
        EXPECT_TRUE(list.LastError().contains(QStringLiteral("locked"))) << list.LastError().toStdString();
        other.Cancel();
        EXPECT_EQ(quantities(), (QStringList{"200:300:3", "203:300:1"}));
        EXPECT_EQ(Texts(*list.FindKey(200)), (QStringList{"300:3"}));
    }
}

TEST_F(IngredientsTest, MissingRecipeTableLeavesTheListEmpty)
{
    QFile::remove(Data.RetailPath + QStringLiteral("rtIngredients.DBF"));
    TestSupport::LogCapture log;
    TIngredientList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(log.Lines().join(u'\n').contains(QStringLiteral("rtIngredients.DBF"))) << log.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(list.Change({300, 1, 301, 1}));
    TProductIngredients *soup = list.FindKey(200);
    soup->Refresh();
    EXPECT_EQ(soup->Count(), 0);
}

TEST_F(IngredientsTest, DialogClosesOnlyWithBothProducts)
{
    TChangeIngredDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Change ingredient"));
    EXPECT_EQ(dialog.SrcQtyEdit->maximum(), 1'000'000);
    EXPECT_EQ(dialog.DstQtyEdit->maximum(), 10'000'000);
    EXPECT_EQ(dialog.SrcQtyEdit->value(), 1);
    int seeks = 0;
    dialog.SeekProduct = [&](TProductInfo *&product, int) {
        ++seeks;
        product = Product(301);
        return true;
    };
    dialog.show();
    dialog.DstButton->click();
    EXPECT_EQ(seeks, 1);
    EXPECT_EQ(dialog.DstEdit->text(), QStringLiteral("Onion long"));
    dialog.TryAccept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    dialog.SetSrcInfo(Product(300));
    dialog.SrcQtyEdit->setValue(2);
    dialog.DstQtyEdit->setValue(5);
    dialog.TryAccept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    TIngredientExchange exchange;
    dialog.GetResult(exchange);
    EXPECT_EQ(exchange.SrcPLU, 300);
    EXPECT_EQ(exchange.SrcQty, 2);
    EXPECT_EQ(exchange.DstPLU, 301);
    EXPECT_EQ(exchange.DstQty, 5);
}

} // namespace
