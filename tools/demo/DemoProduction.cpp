/*
 * Turns the demo's shop data into something a kitchen can produce from: recipes, marked products,
 * stock and one production document. Product names are first mapped to PLUs, because the recipe
 * and stock tables here name goods by text and later steps need numbers. The recipe step returns a
 * yield per recipe owner, and the marking step writes those yields into the product records. The
 * document comes last because it is made by the program's own production list, which works on the
 * folders filled before it.
 */
#include "tools/demo/DemoProduction.h"

#include "core/DravikData.h"
#include "menus/MenusModule.h"
#include "menus/Production.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "tools/demo/DemoTills.h"

#include <QHash>
#include <QSet>
#include <vector>

namespace DemoProductionDetail {

// Name must match a product's name in PRODUCT.DBF after trimming, accents included, since the
// lookup is by exact text. The same pair serves for a recipe line and for a stock rest.
struct TDemoIngredient {
    const char *Name;
    int Qty;
};
// A recipe by product names: what it makes (its yield in portions) and from what.
struct TDemoRecipe {
    const char *Name;
    int Yield;
    std::vector<TDemoIngredient> Ingredients;
};

// Recipes may use each other's results: Tomato sauce and Whipped cream are made here and are
// ingredients of later dishes. Lasagne, for example, yields 6 and takes 3 of the sauce, whose own
// recipe yields 8. A name that is no product stops the writing with an error.
const TDemoRecipe DemoKitchen[] = {
    {"Tomato sauce", 8, {{"Onions 1 kg", 1}, {"Garlic", 1}, {"Olive oil 500 ml", 1}, {"Salt", 1}}},
    {"Whipped cream", 10, {{"Cream 200 ml", 3}, {"Sugar 1 kg", 1}}},
    {"Soup of the day", 10, {{"Carrots 1 kg", 2}, {"Leeks", 3}, {"Potatoes 2 kg", 1}, {"Stock cubes", 2}}},
    {"Tomato soup", 10, {{"Tomato sauce", 4}, {"Onions 1 kg", 1}, {"Stock cubes", 2}, {"Cream 200 ml", 2}}},
    {"Steak with fries", 1, {{"Roast beef", 1}, {"Potatoes 2 kg", 1}, {"Sunflower oil 1 l", 1}}},
    {"Fish of the day", 1, {{"Smoked salmon", 1}, {"Lemons", 1}, {"Spinach 300 g", 1}}},
    {"Vegetable curry", 4, {{"Chickpeas", 2}, {"Courgette", 2}, {"Sweet peppers", 2}, {"Basmati rice 1 kg", 1}}},
    {"Spaghetti bolognese", 4, {{"Spaghetti 500 g", 2}, {"Minced beef 500 g", 2}, {"Tomato sauce", 2}}},
    {"Lasagne", 6, {{"Pasta 500 g", 2}, {"Minced beef 500 g", 2}, {"Tomato sauce", 3}, {"Mozzarella", 2}}},
    {"Chicken with apple sauce", 1, {{"Chicken fillet", 1}, {"Potatoes 2 kg", 1}}},
    {"Salmon fillet", 1, {{"Smoked salmon", 1}, {"Broccoli", 1}}},
    {"Dame blanche", 4, {{"Whipped cream", 2}, {"Dark chocolate", 1}}},
    {"Apple pie", 8, {{"Flour 1 kg", 1}, {"Sugar 1 kg", 1}, {"Half-fat butter", 1}, {"Whipped cream", 2}}},
    {"Chocolate mousse", 8, {{"Dark chocolate", 2}, {"Twelve eggs", 1}, {"Whipped cream", 2}}},
    {"Crème brûlée", 6, {{"Cream 200 ml", 4}, {"Twelve eggs", 1}, {"Sugar 1 kg", 1}}},
    {"Tiramisu", 8, {{"Whipped cream", 2}, {"Instant coffee", 1}, {"Cocoa powder", 1}, {"Twelve eggs", 1}}},
    {"Quiche with salad", 6, {{"Flour 1 kg", 1}, {"Twelve eggs", 1}, {"Cooked ham", 1}, {"Iceberg lettuce", 2}}},
};

// Stock on hand at the production location: enough of some, too little of others.
const TDemoIngredient DemoRest[] = {
    {"Tomato sauce", 6}, {"Whipped cream", 25}, {"Potatoes 2 kg", 4}, {"Carrots 1 kg", 3}, {"Onions 1 kg", 8},
    {"Twelve eggs", 2}, {"Smoked salmon", 10}, {"Minced beef 500 g", 1}, {"Spaghetti 500 g", 12},
};

QHash<QString, int> ProductNumbers(const QString &dataFolder)
{
    QHash<QString, int> numbers;
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.SetReadOnly(true);
    table.Open();
    // Deleted products are read as well. Some names occur in both the shop and the bistro, such as
    // Iced tea, and then the row read last gives the number, so a recipe should use names that
    // occur once.
    for (table.First(); !table.Eof(); table.Next())
        numbers.insert(table.Fields(PR_NAME).AsString().trimmed(), table.Fields(PR_PLU).AsInteger());
    return numbers;
}

// The lookup gives 0 for an unknown name, so 0 means missing here and a misspelt recipe fails
// instead of writing a row for product 0.
int Number(const QHash<QString, int> &numbers, const char *name)
{
    const int plu = numbers.value(QString::fromUtf8(name));
    if (plu == 0)
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("The demo has no product \"%1\".").arg(QString::fromUtf8(name)));
    return plu;
}

// The recipes join the ones the product writer made; rows without a quantity take 1.
QHash<int, int> WriteRecipes(const QString &dataFolder, const QHash<QString, int> &numbers)
{
    QHash<int, int> yields;
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("rtIngredients.DBF"));
    table.Open();
    // The reference is taken once and follows the table's current record, so it serves both the
    // edited rows and the appended ones.
    TField &qty = table.FieldByName(QStringLiteral("QTY"));
    int id = 0;
    // One pass finds the highest ID, so that new rows continue after it, and gives each existing
    // recipe owner a yield of 1. Without those entries the owners would not be marked as
    // production products.
    for (table.First(); !table.Eof(); table.Next()) {
        id = std::max(id, table.FieldByName(QStringLiteral("ID")).AsInteger());
        yields.insert(table.FieldByName(QStringLiteral("PLU")).AsInteger(), 1);
        if (qty.AsInteger() == 0) {
            table.Edit();
            qty.SetAsInteger(1);
            table.Post();
        }
    }
    for (const TDemoRecipe &recipe : DemoKitchen) {
        const int plu = Number(numbers, recipe.Name);
        // Inserting replaces an earlier value, so a product that already had ingredient rows takes
        // the yield of its recipe here instead of 1.
        yields.insert(plu, recipe.Yield);
        for (const TDemoIngredient &ingredient : recipe.Ingredients) {
            table.Append();
            table.FieldByName(QStringLiteral("ID")).SetAsInteger(++id);
            table.FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
            table.FieldByName(QStringLiteral("STOCK_PLU")).SetAsInteger(Number(numbers, ingredient.Name));
            qty.SetAsInteger(ingredient.Qty);
            table.Post();
        }
    }
    return yields;
}

void MarkProduction(const QString &dataFolder, const QHash<int, int> &yields)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.Open();
    // Products without a recipe are passed over untouched.
    for (table.First(); !table.Eof(); table.Next()) {
        const auto yield = yields.find(table.Fields(PR_PLU).AsInteger());
        if (yield == yields.end())
            continue;
        table.Edit();
        // The bit is added to the options already stored, so other options of the product survive.
        table.Fields(PR_EX_OPTIONS).SetAsInteger(table.Fields(PR_EX_OPTIONS).AsInteger() | BIT_OPTPRODUCTION);
        // Products start with a link quantity of 1; Lasagne gets 6 here, its yield.
        table.Fields(PR_EX_STLINKQTY).SetAsInteger(yield.value());
        table.Post();
    }
}

void WriteRest(const QString &stockFolder, const QHash<QString, int> &numbers)
{
    TTable table;
    table.SetDatabaseName(stockFolder);
    table.SetTableName(QStringLiteral("StocksRest.DB"));
    table.Open();
    // Items already held at location 1 keep their row and value, so no item gets a second row
    // there. Rows of other locations do not count.
    QSet<int> held;
    for (table.First(); !table.Eof(); table.Next())
        if (table.FieldByName(QStringLiteral("StockID")).AsInteger() == 1)
            held.insert(table.FieldByName(QStringLiteral("ItemID")).AsInteger());
    for (const TDemoIngredient &rest : DemoRest) {
        const int plu = Number(numbers, rest.Name);
        if (held.contains(plu))
            continue;
        table.Append();
        table.FieldByName(QStringLiteral("StockID")).SetAsInteger(1);
        table.FieldByName(QStringLiteral("ItemID")).SetAsInteger(plu);
        table.FieldByName(QStringLiteral("Value")).SetAsFloat(rest.Qty);
        table.Post();
    }
}

// Today's document, made by the program's own production list over the demo's folders.
void WriteDocument(const QString &dataFolder, const QString &stockFolder, const QString &menusFolder,
                   const QString &resultsFolder, const QDate &today, const QHash<QString, int> &numbers)
{
    // The production list reads its folders from the global data, so a local set replaces it for
    // this call. The pointer must be put back before the local object goes out of scope.
    TDravikData *previous = DravikData();
    TDravikData data;
    data.DataPath = dataFolder + u'/';
    data.RetailPath = data.DataPath;
    data.StockPath = stockFolder + u'/';
    data.DoduZadodPath = menusFolder + u'/';
    data.ResultsPath = resultsFolder + u'/';
    data.ArchiveFormat = DemoArchiveFormat;
    data.Warehouse = 1;
    data.StationID = 1;
    SetDravikData(&data);
    CreateProductsList(data.DataPath, TProductStation());
    QString error;
    {
        // The inner block ends the list's life before the product list and the side tables it may
        // refer to are released. The error text is copied out first, as it must outlive the list.
        TProductionList list;
        list.SetDate(today);
        if (list.LoadFromPlaner(today).isEmpty()) {
            // These three dishes are used only when the planner gives no lines for today.
            const QList<TProduction *> lines = list.AddProducts({ProductsList()->SeekProduct(Number(numbers, "Lasagne")),
                                                                 ProductsList()->SeekProduct(Number(numbers, "Vegetable curry")),
                                                                 ProductsList()->SeekProduct(Number(numbers, "Apple pie"))});
            // Adding a dish can bring lines for its ingredients too; just the root lines that are
            // not served ingredients get 12, planned and made.
            for (TProduction *line : lines)
                if (line->IsRoot() && !line->ServedIngredient()) {
                    line->SetPlanQty(Money::FromInt(12));
                    line->SetQty(Money::FromInt(12));
                }
        }
        if (!list.SaveToDataSet())
            error = list.LastError();
    }
    // The cleanup and the restored data come before the throw, so a failed save leaves no demo
    // state behind.
    FreeMenuModel();
    FreeSideTableLoaders();
    FreeProductPackageList();
    DestroyProductsList();
    SetDravikData(previous);
    if (!error.isEmpty())
        throw EDBEngineError(TDbErrorCode::General, error);
}

} // namespace DemoProductionDetail

using namespace DemoProductionDetail;

void WriteDemoProduction(const QString &dataFolder, const QString &stockFolder, const QString &menusFolder,
                         const QString &resultsFolder, const QDate &today)
{
    const QHash<QString, int> numbers = ProductNumbers(dataFolder);
    // The recipes are written first, as the argument of the call, because marking needs the yields
    // they return.
    MarkProduction(dataFolder, WriteRecipes(dataFolder, numbers));
    WriteRest(stockFolder, numbers);
    WriteDocument(dataFolder, stockFolder, menusFolder, resultsFolder, today, numbers);
}
