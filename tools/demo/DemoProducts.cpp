/*
 * Builds the demo's catalogue from tables in the code: groups, products, sale units, the bistro's
 * prices for shop drinks, and the ingredients of its plates. One routine defines the product
 * record and another fills it, and sold, listed, deleted and bulk products go through the same
 * two. Drinks met on the way are collected with their prices, and the location prices are worked
 * out from that collection afterwards. Group numbers drive much of the rest: 100 and up is the
 * bistro, 7 to 9 are the drinks both places sell, and unit, concept and selectors follow from
 * that.
 */
#include "tools/demo/DemoProducts.h"

#include "foundation/Money.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "tools/demo/DemoTills.h"

#include <QDate>
#include <vector>

namespace {

// Price is text for Money::Parse, with a point before the cents. Name is UTF-8.
struct TDemoItem { int Plu, Group; const char *Name; const char *Price; };

// Further stock of each group: names and a base price; numbers are given from 1100 (shop) and
// 2100 (bistro) up.
struct TDemoRange { int Group; const char *Base; std::vector<const char *> Names; };
// The order matters: a product's PLU and price follow from its place, so a name inserted in the
// middle renumbers the later ones of the shop or of the bistro. The kitchen recipes look some of
// these products up by name, so renaming one can make them fail. The big shop's extra products are
// built from the ranges below group 100.
const TDemoRange DemoRanges[] = {
    {2, "1.20", {"White bread", "Whole-wheat bread", "Rye bread", "Spelt bread", "Multigrain rolls", "Pain au chocolat",
                 "Raisin bun", "Ciabatta", "Focaccia", "Brioche", "Bagel", "Pretzel", "Cinnamon roll", "Muffin",
                 "Rusk", "Waffles", "Pancakes", "Crackers", "Breadsticks", "Fruit loaf"}},
    {3, "0.95", {"Skimmed milk 1 l", "Chocolate milk", "Buttermilk", "Plain yoghurt", "Greek yoghurt",
                 "Strawberry yoghurt", "Cottage cheese", "Cream 200 ml", "Whipped cream", "Custard",
                 "Rice pudding", "Quark", "Kefir", "Oat drink", "Soy drink", "Almond drink", "Half-fat butter",
                 "Twelve eggs", "Duck eggs", "Sour cream"}},
    {4, "0.80", {"Bananas per kg", "Pears per kg", "Oranges per kg", "Lemons", "Grapes 500 g", "Strawberries 400 g",
                 "Blueberries 125 g", "Kiwi", "Mango", "Pineapple", "Carrots 1 kg", "Onions 1 kg", "Potatoes 2 kg",
                 "Leeks", "Broccoli", "Cauliflower", "Cucumber", "Iceberg lettuce", "Sweet peppers", "Mushrooms 250 g",
                 "Courgette", "Spinach 300 g", "Avocado", "Garlic"}},
    {5, "2.40", {"Young cheese per kg", "Goat cheese", "Brie", "Camembert", "Blue cheese", "Mozzarella", "Feta",
                 "Parmesan 150 g", "Cooked ham", "Smoked ham", "Salami", "Chorizo", "Roast beef", "Chicken fillet",
                 "Turkey breast", "Liver pâté", "Smoked salmon", "Meatballs", "Minced beef 500 g", "Pork chops"}},
    {6, "1.10", {"Pasta 500 g", "Spaghetti 500 g", "Basmati rice 1 kg", "Couscous", "Flour 1 kg", "Sugar 1 kg",
                 "Olive oil 500 ml", "Sunflower oil 1 l", "Vinegar", "Tomato sauce", "Pesto", "Mayonnaise",
                 "Mustard", "Ketchup", "Peanut butter", "Honey", "Strawberry jam", "Muesli", "Cornflakes",
                 "Oat flakes", "Canned tuna", "Chickpeas", "Lentils", "Salt", "Pepper", "Instant coffee",
                 "Green tea", "Herbal tea", "Cocoa powder", "Stock cubes"}},
    {7, "0.90", {"Apple juice 1 l", "Multivitamin juice", "Still water 1.5 l", "Sparkling water 1.5 l",
                 "Cola 1.5 l", "Lemonade", "Iced tea", "Tonic", "Ginger ale", "Energy drink", "Smoothie", "Cold brew coffee"}},
    {8, "6.50", {"White wine", "Rosé", "Sparkling wine", "Champagne", "Port", "Sherry", "Chardonnay", "Sauvignon blanc",
                 "Merlot", "Cabernet sauvignon", "Pinot noir", "Rioja", "Chianti", "Prosecco", "Cava"}},
    {9, "1.20", {"Pilsner", "Blond ale", "Brown ale", "Tripel", "Dubbel", "Wheat beer", "Stout", "IPA",
                 "Alcohol-free beer", "Cider", "Kriek", "Six-pack pilsner"}},
    {10, "0.60", {"Milk chocolate", "Dark chocolate", "Pralines", "Wine gums", "Liquorice", "Mints", "Chewing gum",
                  "Biscuits", "Butter cookies", "Speculoos", "Crisps", "Salted nuts", "Popcorn", "Marshmallows",
                  "Nougat", "Caramels", "Chocolate bar", "Cereal bar"}},
    {11, "1.50", {"Magazine", "Weekly paper", "Puzzle book", "Dish soap", "Kitchen roll", "Toilet paper",
                  "Laundry detergent", "Sponges", "Bin bags", "Candles", "Batteries", "Light bulb", "Matches",
                  "Paper napkins", "Aluminium foil", "Cling film", "Hand soap", "Toothpaste", "Shampoo", "Postcard"}},
    {101, "2.40", {"Double espresso", "Latte macchiato", "Flat white", "Americano", "Hot chocolate", "Chai latte",
                   "Fresh mint tea", "Ginger tea", "Irish coffee", "Decaf coffee"}},
    {102, "5.50", {"Tomato soup", "Croque monsieur", "Toast with cheese", "Omelette", "Caesar salad",
                   "Goat cheese salad", "Tuna sandwich", "Chicken wrap", "Bagel with salmon", "Vegetarian burger",
                   "Beef burger", "Pasta of the day", "Shrimp croquettes", "Cheese croquettes", "Bowl of fries"}},
    {103, "15.50", {"Vol-au-vent", "Stew with fries", "Mussels", "Spaghetti bolognese", "Lasagne", "Chicken with apple sauce",
                    "Salmon fillet", "Sole meunière", "Lamb chops", "Risotto with mushrooms", "Ribs", "Duck breast",
                    "Mixed grill", "Children's menu"}},
    {104, "4.50", {"Chocolate mousse", "Crème brûlée", "Tiramisu", "Cheesecake", "Ice cream two scoops",
                   "Sorbet", "Pancake with sugar", "Waffle with cream", "Fruit salad", "Cheese platter"}},
    {105, "2.80", {"Tonic water", "Orange juice", "Apple juice", "Iced tea", "Blond ale", "Tripel", "Kriek",
                   "Glass of rosé", "Glass of white wine", "Bottle of house wine", "Cava", "Gin tonic", "Aperitif",
                   "Jenever", "Whisky", "Cognac", "Alcohol-free beer", "Still water"}},
};

QString GroupsTable() { return QStringLiteral("GROUPS.DBF"); }

// Makes the table and adds one row per demo group. Fields that get no value in the loop stay empty
// in these rows.
void WriteGroups(const QString &dataFolder)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(GroupsTable());
    struct TGroupField { const char *Name; TFieldType Type; int Size; };
    static const TGroupField fields[] = {
        {"C_GR", ftString, 10}, {"C_PARENT", ftString, 10}, {"C_DISPLAY", ftString, 40}, {"N_VAT", ftInteger, 0},
        {"L_MESSAGE", ftBoolean, 0}, {"N_SALE_ACC", ftInteger, 0}, {"N_VAT_ACC", ftInteger, 0},
        {"C_PRINT", ftString, 20}, {"L_DELETED", ftBoolean, 0}, {"BCOLOR", ftString, 8}, {"FCOLOR", ftString, 8},
        {"N_UPMARK", ftFloat, 0}, {"L_HIDDEN", ftBoolean, 0}, {"UNITS", ftInteger, 0}, {"SALEPROD", ftBoolean, 0},
        // The optional fields, filled by WriteDemoGroups.
        {"BU", ftString, 20}, {"L_FASHION", ftBoolean, 0}, {"N_COURCE", ftInteger, 0}, {"NOT_EXPORT", ftBoolean, 0},
        {"N_PRICE1", ftFloat, 0}, {"N_PRICE2", ftFloat, 0}, {"N_PRICE3", ftFloat, 0}, {"N_PRICE4", ftFloat, 0},
        {"N_PRICE5", ftFloat, 0}, {"N_PRICE6", ftFloat, 0}, {"N_PRICE7", ftFloat, 0}, {"N_PRICE8", ftFloat, 0},
    };
    // Fields and index must be defined before CreateTable, which builds the table from them.
    for (const TGroupField &field : fields)
        table.FieldDefs().Add(QString::fromLatin1(field.Name), field.Type, field.Size);
    // The production index the tills keep with the table.
    table.IndexDefs().Add(QStringLiteral("C_GR"), QStringLiteral("C_GR"));
    table.CreateTable();
    table.Open();
    for (const TDemoProductGroup &group : DemoProductGroups()) {
        table.Append();
        table.FieldByName("C_GR").SetAsString(QString::number(group.ID));
        table.FieldByName("C_PARENT").SetAsString(QString::number(group.Parent));
        table.FieldByName("C_DISPLAY").SetAsString(QString::fromUtf8(group.Name));
        // A group's Vat is a key for DemoVatRate; the number and the account stored come from the
        // rate it returns.
        table.FieldByName("N_VAT").SetAsInteger(DemoVatRate(group.Vat).Number);
        // Shop and bistro groups get different key colours, split at group 100 as elsewhere.
        table.FieldByName("BCOLOR").SetAsString(group.ID >= 100 ? "00E0F0FF" : "00F0FFE0");
        table.FieldByName("FCOLOR").SetAsString("00000000");
        table.FieldByName("SALEPROD").SetAsBoolean(true);
        table.FieldByName("N_SALE_ACC").SetAsInteger(DemoSaleAccount(group.ID));
        table.FieldByName("N_VAT_ACC").SetAsInteger(DemoVatRate(group.Vat).Account);
        table.Post();
    }
    table.Close();
}

} // namespace

namespace {

// Concept 1 is the shop, concept 2 the bistro; the bistro also pours the shop's drinks.
bool IsDrinksGroup(int group) { return group >= 7 && group <= 9; }
// The drinks test comes first so that groups 7 to 9 belong to both concepts, 01 and 02 together as
// 03; the rest split at 100.
QString DemoConcepts(int group)
{
    return QString::fromLatin1(IsDrinksGroup(group) ? "03" : group >= 100 ? "02" : "01");
}

} // namespace

namespace {

// Sale units (SaleUnits.DBF): 1 piece, 2 kg, 3 litre, 4 bottle, 5 portion.
int DemoUnitOf(int group, const QString &name)
{
    // The tests run from the name to the group, and the first match wins. Goods weighed at the
    // till are found by "per kg" alone: Bananas per kg gives 2, while Carrots 1 kg is a pack and
    // falls through to 1.
    if (name.contains(QStringLiteral("per kg")))
        return 2;
    // This stands before the drinks test, so Cola 1.5 l is sold by the litre and not as a bottle.
    // The leading space keeps the match to a separate number.
    if (name.contains(QStringLiteral(" 1 l")) || name.contains(QStringLiteral(" 1.5 l")))
        return 3;
    if (IsDrinksGroup(group))
        return 4;
    return group >= 100 ? 5 : 1;
}

void WriteSaleUnits(const QString &dataFolder)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("SaleUnits.DBF"));
    table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    table.FieldDefs().Add(QStringLiteral("SCALE"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("SCALENAME"), ftString, 20);
    table.FieldDefs().Add(QStringLiteral("PROVIDER"), ftString, 20);
    table.CreateTable();
    table.Open();
    // The position gives the ID, so this order must agree with the numbers DemoUnitOf returns. The
    // second value tells whether the unit is weighed, which is true for kg alone.
    const std::pair<const char *, int> units[] = {{"piece", 0}, {"kg", 1}, {"litre", 0}, {"bottle", 0}, {"portion", 0}};
    int id = 0;
    for (const auto &[name, scale] : units) {
        table.Append();
        table.Fields(0).SetAsInteger(++id);
        table.Fields(1).SetAsString(QString::fromLatin1(name));
        table.Fields(2).SetAsInteger(scale);
        // Units that are not weighed get an empty scale name.
        table.Fields(3).SetAsString(scale ? QStringLiteral("Shop scale") : QString());
        table.Post();
    }
}

// Products the shop no longer sells: kept, marked deleted.
const TDemoItem DeletedItems[] = {
    {1096, 11, "Phone card", "10.00"}, {1097, 11, "Film roll", "6.50"}, {1098, 10, "Toffee tin", "4.95"},
};

} // namespace

// The product table: named where this program reads a field by its position.
void CreateDemoProductTable(TTable &table)
{
    auto &defs = table.FieldDefs();
    // The program reads these fields by position, so each pass must add exactly one field, in
    // order; a skipped or doubled one would shift everything after it. Fields without a name of
    // their own are called by their number, such as F_007 for position 7.
    for (int i = 0; i < ProductTableMinFields; ++i) {
        const QString name = QStringLiteral("F_%1").arg(i, 3, 10, QLatin1Char('0'));
        switch (i) {
        case PR_PLU: defs.Add("N_PLU", ftInteger); break;
        case PR_DELETED: defs.Add("L_DELETED", ftBoolean); break;
        case PR_NAME: defs.Add("C_NAME", ftString, 30); break;
        case PR_GROUP: defs.Add("C_GROUP", ftString, 10); break;
        case PR_VATID: defs.Add("N_VAT", ftInteger); break;
        case PR_FIX_COST: defs.Add("N_FIX_COST", ftCurrency); break;
        case PR_C_CONCEPTS: defs.Add("C_CONCEPTS", ftString, 20); break;
        case PR_C_PLANNERS: defs.Add("C_PLANNERS", ftString, 20); break;
        case PR_LONGNAME: case PR_BCOLOR: case PR_FCOLOR: case PR_TITLE: case PR_EX_ARTICLE:
        case PR_PRINT: case PR_EX_CHANGEBY: case PR_EX_FILTER:
            // These widths set the limits for AppendDemoProduct: 60 characters for the long name
            // and 20 for the title and the other texts.
            defs.Add(name, ftString, i == PR_LONGNAME ? 60 : 20);
            break;
        case PR_POS_NEG: case PR_EX_SALEPROD: case PR_EX_STOCKPROD:
        case PR_EX_USEKEYTEXT: case PR_EX_USEKEYICON:
            defs.Add(name, ftBoolean);
            break;
        case PR_EX_CHANGED: defs.Add(name, ftDate); break;
        default:
            // The eight price levels lie next to each other and are named N_1 to N_8. What is left
            // becomes an integer, apart from the four money fields listed below.
            if (i >= PR_PRICE1 && i < PR_PRICE1 + 8)
                defs.Add(QStringLiteral("N_%1").arg(i - PR_PRICE1 + 1), ftCurrency);
            else
                defs.Add(name, i == PR_JOB_COST || i == PR_VAR_COST || i == PR_UPMARK || i == PR_EX_DISCVALUE
                                   ? ftCurrency : ftInteger);
        }
    }
    // The production index the tills look products up by.
    table.IndexDefs().Add(QStringLiteral("N_PLU"), QStringLiteral("N_PLU"));
    table.CreateTable();
}

// Appends one complete, posted record to an open table and derives the rest from PLU, group and
// name, so the same input gives the same product except for the change date. The new PLU is not
// checked against those already present.
void AppendDemoProduct(TTable &table, int plu, int group, const QString &name, Money price, int vat)
{
    table.Append();
    table.Fields(PR_PLU).SetAsInteger(plu);
    // C_NAME holds 30 characters, so a longer name is cut here; the long name gets the whole text.
    table.Fields(PR_NAME).SetAsString(name.left(30));
    table.Fields(PR_LONGNAME).SetAsString(name);
    // Each level starts at the same price; a bistro price for a drink comes from PRODUCTPRICE.DBF
    // instead.
    for (int level = 0; level < 8; ++level)
        table.Fields(PR_PRICE1 + level).SetAsCurrencyRaw(price.Raw());
    table.Fields(PR_GROUP).SetAsString(QString::number(group));
    // Like a group's Vat, vat is a key for DemoVatRate and not the number to store.
    table.Fields(PR_VATID).SetAsInteger(DemoVatRate(vat).Number);
    // The cost is 55 percent of the price. Multiplying before dividing keeps the cents: 1.20 is
    // 12000 raw, which gives 6600, or 0.66.
    table.Fields(PR_FIX_COST).SetAsCurrencyRaw(Money::FromRaw(price.Raw() * 55 / 100).Raw());
    table.Fields(PR_BCOLOR).SetAsString("00FFFFFF");
    table.Fields(PR_FCOLOR).SetAsString("00000000");
    table.Fields(PR_TITLE).SetAsString(name.left(20));
    table.Fields(PR_EX_ARTICLE).SetAsString(QStringLiteral("A%1").arg(plu));
    table.Fields(PR_EX_SALEPROD).SetAsBoolean(true);
    // Numbers from 2000 up to the big shop's first PLU are the bistro's and are not stock
    // products, so the shop's own numbers must stay below 2000.
    table.Fields(PR_EX_STOCKPROD).SetAsBoolean(plu < 2000 || plu >= DemoBigShopFirstPlu);
    table.Fields(PR_EX_USEKEYTEXT).SetAsBoolean(true);
    // The starting link quantity; the production step replaces it with the yield for products that
    // have a recipe.
    table.Fields(PR_EX_STLINKQTY).SetAsInteger(1);
    table.Fields(PR_C_CONCEPTS).SetAsString(DemoConcepts(group));
    table.Fields(PR_UNITS).SetAsInteger(DemoUnitOf(group, name));
    table.Fields(PR_SALEACC).SetAsInteger(DemoSaleAccount(group));
    table.Fields(PR_VATACC).SetAsInteger(DemoVatRate(vat).Account);
    table.Fields(PR_UPMARK).SetAsCurrencyRaw(Money::FromInt(80).Raw());
    // The product selectors: brand, department, category and origin (free selector 1).
    table.Fields(PR_EX_BRAND).SetAsInteger(plu % 5);
    // Drinks of either place are department 1, the other bistro groups 2 and the shop's remaining
    // goods 3.
    table.Fields(PR_EX_DEPARTMENT).SetAsInteger(group >= 105 || IsDrinksGroup(group) ? 1 : group >= 100 ? 2 : 3);
    // Drinks give 1, groups 2 and 3 their own number, and groups 102 and 103 give 4. Other groups,
    // such as 101 or 104, get 0.
    table.Fields(PR_EX_CATEGORY).SetAsInteger(IsDrinksGroup(group) || group == 105 ? 1 : group == 2 ? 2 : group == 3 ? 3 : group >= 102 && group <= 103 ? 4 : 0);
    // The value runs from 1 to 3, so each product has an origin.
    table.Fields(PR_EX_SELECTION1).SetAsInteger(1 + plu % 3);
    // Every seventh product was changed in the back office lately.
    if (plu % 7 == 0) {
        // The date lies 0 to 19 days back, counted from the day the demo is made. PLU 1106, a
        // multiple of 7, is dated 6 days ago and, being even, goes to Anna.
        table.Fields(PR_EX_CHANGED).SetAsDate(QDate::currentDate().addDays(-(plu % 20)));
        table.Fields(PR_EX_CHANGEBY).SetAsString(plu % 2 ? QStringLiteral("Owner") : QStringLiteral("Anna"));
    }
    table.Post();
}

namespace {

// A drink sold in the shop with its shelf price, kept while the products are written.
struct TDemoPrice { int Plu; Money Price; };

// The bistro's own prices of the shop's drinks (a glass, not a bottle on the shelf); take-away
// (level 3) keeps the shop's price.
void WriteLocationPrices(const QString &dataFolder, const std::vector<TDemoPrice> &drinks)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("PRODUCTPRICE.DBF"));
    // The field list comes from the shared definition, so the PRP positions used below agree with
    // the table.
    DefineProductPriceFields(table.FieldDefs());
    table.CreateTable();
    table.Open();
    int id = 0;
    // The bistro price in numbers: 1.23 is 12300 raw and 24600 doubled; adding 999 before the
    // division lifts it to 25000, or 2.50. A doubled price that is already a multiple of ten cents
    // stays the same.
    for (const TDemoPrice &drink : drinks) {
        // Twice the shelf price, rounded up to ten cents.
        const Money bistro = Money::FromRaw((drink.Price.Raw() * 2 + 999) / 1000 * 1000);
        table.Append();
        table.Fields(PRP_ID).SetAsInteger(++id);
        table.Fields(PRP_PLU).SetAsInteger(drink.Plu);
        table.Fields(PRP_CONCEPTID).SetAsInteger(2);
        // Levels count from 0 here, so level 2 is the third one. Its 0 means there is no separate
        // price.
        for (int level = 0; level < 8; ++level)
            table.Fields(PRP_PRICE1 + level).SetAsCurrencyRaw(level == 2 ? 0 : bistro.Raw());
        table.Post();
    }
}

// The bistro's plates made with the shop's goods: product, then its ingredients.
const std::vector<std::vector<int>> DemoRecipes = {
    {2001, 1050}, {2002, 1050, 1010}, {2011, 1001, 1041, 1031}, {2012, 1020, 1040, 1010},
    {2020, 1011}, {2031, 1030, 1011},
};

// Writes one row per ingredient with a running ID, the product made and the stock product used. No
// quantity is set; the production step later gives such rows a quantity of 1.
void WriteIngredients(const QString &retailFolder)
{
    TTable table;
    table.SetDatabaseName(retailFolder);
    table.SetTableName(QStringLiteral("rtIngredients.DBF"));
    DefineIngredientFields(table.FieldDefs());
    table.CreateTable();
    table.Open();
    int id = 0;
    // The first number of a recipe is the product made, so the ingredients start at index 1. A
    // list with one number would give no rows.
    for (const std::vector<int> &recipe : DemoRecipes)
        for (size_t i = 1; i < recipe.size(); ++i) {
            table.Append();
            table.Fields(0).SetAsInteger(++id);
            table.Fields(1).SetAsInteger(recipe[0]);
            table.Fields(2).SetAsInteger(recipe[i]);
            table.Post();
        }
}

} // namespace

// The groups are written first, then the products, then the tables that hang on them. The location
// prices need the drinks gathered in both product loops, so they must follow these.
void WriteDemoProducts(const QString &dataFolder, int extra)
{
    std::vector<TDemoPrice> drinks;
    WriteGroups(dataFolder);
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    CreateDemoProductTable(table);
    table.Open();
    // Products the journals sell go in first, under their own fixed numbers.
    for (const TDemoSoldProduct &item : DemoSoldProducts()) {
        const Money price = Money::Parse(QString::fromLatin1(item.Price));
        AppendDemoProduct(table, item.Plu, item.Group, QString::fromUtf8(item.Name), price, DemoGroupVat(item.Group));
        if (IsDrinksGroup(item.Group))
            drinks.push_back({item.Plu, price});
    }
    // Two counters keep the shop and the bistro apart. The shop's has room for 900 names before it
    // reaches 2000, where a product would stop counting as stock.
    int shopPlu = 1100, bistroPlu = 2100;
    for (const TDemoRange &range : DemoRanges) {
        const Money base = Money::Parse(QString::fromLatin1(range.Base));
        // The step restarts for each range, so the first name gets the base price. In the bread
        // range that is 1.20; step 1 gives 37 % 23 = 14, so 2.60, and step 2 gives 74 % 23 = 5, so
        // 1.70. The first 23 steps all differ, and after that the pattern repeats.
        int step = 0;
        for (const char *name : range.Names) {
            // Prices vary around the group's base in steps of ten cents.
            const Money price = base + Money::FromRaw(qint64((step * 37) % 23) * 1000);
            // A reference, so that the increment below moves on the counter of the shop or the
            // bistro that was chosen.
            int &plu = range.Group >= 100 ? bistroPlu : shopPlu;
            if (IsDrinksGroup(range.Group))
                drinks.push_back({plu, price});
            AppendDemoProduct(table, plu++, range.Group, QString::fromUtf8(name), price, DemoGroupVat(range.Group));
            ++step;
        }
    }
    for (const TDemoItem &item : DeletedItems) {
        AppendDemoProduct(table, item.Plu, item.Group, QString::fromUtf8(item.Name), Money::Parse(QString::fromLatin1(item.Price)),
                          DemoGroupVat(item.Group));
        // AppendDemoProduct has posted the record already, so it is reopened to set the mark. This
        // relies on the row just added being the last in the table's order.
        table.Last();
        table.Edit();
        table.Fields(PR_DELETED).SetAsBoolean(true);
        table.Post();
    }
    // The big shop's range: the shop's products again in sizes and brands of their own. The held
    // lock keeps the index blocks in memory and writes each once, when it goes.
    if (extra > 0) {
        // Pointers into the constant table, kept for the groups below 100; there are ten of them.
        std::vector<const TDemoRange *> shopRanges;
        for (const TDemoRange &range : DemoRanges)
            if (range.Group < 100)
                shopRanges.push_back(&range);
        table.LockTable();
        for (int i = 0; i < extra; ++i) {
            // The products go round the ranges in turn, one from each, so even a small extra count
            // covers several groups.
            const TDemoRange &range = *shopRanges[std::size_t(i) % shopRanges.size()];
            // The number of full turns made so far. It picks the name within the range, and once
            // the names run out the number behind the name goes up. Product 0 is White bread 1;
            // product 200 is in turn 20, and with 20 names in that range it becomes White bread 2.
            const std::size_t round = std::size_t(i) / shopRanges.size();
            const QString name = QStringLiteral("%1 %2").arg(QString::fromUtf8(range.Names[round % range.Names.size()]))
                                     .arg(1 + round / range.Names.size());
            // The same idea as above with a longer cycle of 41: product 200 gives 7400 % 41 = 20
            // steps of ten cents, so 1.20 becomes 3.20.
            const Money price = Money::Parse(QString::fromLatin1(range.Base)) + Money::FromRaw(qint64(i * 37 % 41) * 1000);
            // PLUs run on without gaps from the first big shop number, which also makes these
            // stock products.
            AppendDemoProduct(table, DemoBigShopFirstPlu + i, range.Group, name, price, DemoGroupVat(range.Group));
        }
        table.UnlockTable();
    }
    table.Close();
    WriteSaleUnits(dataFolder);
    WriteLocationPrices(dataFolder, drinks);
    // The retail folder of the demo is its data folder.
    WriteIngredients(dataFolder);
}

QString DemoProductName(int plu)
{
    // Just the products the journals sell are searched. A number found only in the ranges, among
    // the deleted items or in the big shop gets the general text below.
    for (const TDemoSoldProduct &item : DemoSoldProducts())
        if (item.Plu == plu)
            return QString::fromUtf8(item.Name);
    return QStringLiteral("Product %1").arg(plu);
}
