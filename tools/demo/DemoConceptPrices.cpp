/*
 * Writes two price tables for the demo's shop and bistro: prices per product and concept, and
 * dated raises, discounts and resets for products or whole groups. Both entry points create the
 * tables through CreateTable and append row by row; one fills in a small hand-made set, the other
 * computes rows for as many product numbers as asked. A raise is described by a TRaise first, and
 * the caller numbers the rows from 1.
 */
#include "tools/demo/DemoConceptPrices.h"

#include "foundation/Money.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Table.h"
#include "products/LocationPrices.h"

#include <array>
#include <memory>
#include <optional>

namespace DemoConceptPricesDetail {

constexpr int ShopConcept = 1;
constexpr int ShopUnit = 1;
constexpr int BistroConcept = 2;
constexpr int BistroUnit = 2;

// Chooses the column layout by concepts. The definitions have to be filled in before CreateTable
// runs; the table comes back open and belongs to the caller.
std::unique_ptr<TTable> CreateTable(const QString &folder, const QString &name, bool concepts)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    if (concepts)
        DefineConceptPricesTable(table->FieldDefs(), table->IndexDefs());
    else
        DefinePriceRaiseDiscountTable(table->FieldDefs(), table->IndexDefs());
    table->CreateTable();
    table->Open();
    return table;
}

void AppendConceptPrice(TTable &table, int plu, int conceptId, Money level1)
{
    table.Append();
    table.FieldByName(QStringLiteral("CONCEPTID")).SetAsInteger(conceptId);
    table.FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
    table.FieldByName(QStringLiteral("PRICE1")).SetAsCurrencyRaw(level1.Raw());
    table.Post();
}

// One raise or discount on level 1: a price (product rows, or a group row with `groupPrice`), a
// percentage (group rows), or none for a reset.
struct TRaise {
    // A product number, or a group number when Group is true.
    int Object;
    bool Group;
    int Day;   // days from today
    // As a percentage it counts downwards: 10 is 10 % off, while -5 makes the group 5 % dearer.
    std::optional<Money> Level1;
    bool GroupPrice = false;
    bool Rounded = false;
    bool Reset = false;
    // The bistro is the default, so just the shop's rows spell out unit and concept.
    int Unit = BistroUnit;
    int Concept = BistroConcept;
};

void AppendRaise(TTable &table, int id, const TRaise &raise, const QDate &today)
{
    table.Append();
    table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
    table.FieldByName(QStringLiteral("OBJECTID")).SetAsInteger(raise.Object);
    table.FieldByName(QStringLiteral("BUSINESSID")).SetAsInteger(raise.Unit);
    table.FieldByName(QStringLiteral("CONCEPTID")).SetAsInteger(raise.Concept);
    // A reset has no amount: PRICE1 is left unfilled and PRICEFLAG below becomes 00.
    if (raise.Level1)
        table.FieldByName(QStringLiteral("PRICE1")).SetAsFloat(raise.Level1->ToDouble());
    table.FieldByName(QStringLiteral("VALIDFROM")).SetAsDate(today.addDays(raise.Day));
    table.FieldByName(QStringLiteral("ISGROUP")).SetAsBoolean(raise.Group);
    table.FieldByName(QStringLiteral("ROUNDED")).SetAsBoolean(raise.Rounded);
    table.FieldByName(QStringLiteral("RESETED")).SetAsBoolean(raise.Reset);
    table.FieldByName(QStringLiteral("PRICEFLAG")).SetAsString(raise.Level1 ? QStringLiteral("01") : QStringLiteral("00"));
    // Tells a group's price from its percentage, as both go into PRICE1: 12.00 for every lunch is
    // marked 01, 10 % off coffee 00. Product rows keep 00 although they hold a price.
    table.FieldByName(QStringLiteral("VALTYPFLAG")).SetAsString(raise.GroupPrice ? QStringLiteral("01") : QStringLiteral("00"));
    table.Post();
}

Money Amount(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

} // namespace DemoConceptPricesDetail

using namespace DemoConceptPricesDetail;

void WriteDemoConceptPrices(const QString &dataFolder, const QDate &today)
{
    const std::unique_ptr<TTable> concepts = CreateTable(dataFolder, QStringLiteral("ConceptPrices.DBF"), true);
    const struct {
        int Plu;
        const char *Price;
    } bistroPrices[] = {
        {2001, "2.80"}, {2002, "3.60"}, {2003, "3.00"},                   // coffee and tea at the table
        {2040, "5.90"}, {2041, "3.90"}, {2042, "4.50"}, {2043, "3.50"},   // the bar
        {1060, "3.20"},                                                   // orange juice by the glass
    };
    for (const auto &price : bistroPrices)
        AppendConceptPrice(*concepts, price.Plu, BistroConcept, Amount(price.Price));
    // The shop's own prices of a few staples; orange juice differs from the bistro's glass.
    const struct {
        int Plu;
        const char *Price;
    } shopPrices[] = {
        {1001, "3.60"}, {1002, "1.99"}, {1003, "1.30"}, {1050, "8.49"}, {1060, "2.69"}, {1070, "8.95"}, {1080, "1.99"},
    };
    for (const auto &price : shopPrices)
        AppendConceptPrice(*concepts, price.Plu, ShopConcept, Amount(price.Price));

    const std::unique_ptr<TTable> raises = CreateTable(dataFolder, QStringLiteral("PriceRaiseDiscount.DBF"), false);
    // The values follow the member order of TRaise: object, group, day, amount, group price,
    // rounded, reset, unit, concept. A member inserted in the middle would shift them, so new ones
    // belong at the end.
    const TRaise bistroRaises[] = {
        {101, true, -30, Amount("10"), false, true},          // coffee and tea: 10 % off, rounded to 5
        {2001, false, -30, Amount("2.40")},                   // espresso at its own price meanwhile
        {102, true, -14, Amount("12.00"), true},              // every lunch at 12.00
        {2010, false, -14, Amount("6.00")},                   // but the soup stays cheaper
        {2010, false, 7, std::nullopt, false, false, true},   // and back to normal next week
        {103, true, 30, Amount("-5"), false, true},           // dinner 5 % dearer next month
        {105, true, 0, Amount("20")},                         // bar: happy price from today
        // The shop: bread 15 % off this week, coffee beans on offer, sweets dearer next month.
        {2, true, -3, Amount("15"), false, true, false, ShopUnit, ShopConcept},
        {1050, false, 0, Amount("7.95"), false, false, false, ShopUnit, ShopConcept},
        {10, true, 30, Amount("-3"), false, false, false, ShopUnit, ShopConcept},
    };
    int id = 0;
    for (const TRaise &raise : bistroRaises)
        AppendRaise(*raises, ++id, raise, today);
}

// Uses the same two table names as WriteDemoConceptPrices, so for one folder it is an alternative
// to it, not an addition.
void WriteDemoConceptPricesAtScale(const QString &dataFolder, int count, const QDate &today)
{
    const std::unique_ptr<TTable> concepts = CreateTable(dataFolder, QStringLiteral("ConceptPrices.DBF"), true);
    // Even numbers get a price. % and * bind equally from the left, so PLU 5002 gives 12000 + 2 *
    // 100 = 12200 raw.
    for (int plu = 2; plu <= count; plu += 2)
        AppendConceptPrice(*concepts, plu, BistroConcept, Money::FromRaw(12000 + plu % 5000 * 100));
    const std::unique_ptr<TTable> raises = CreateTable(dataFolder, QStringLiteral("PriceRaiseDiscount.DBF"), false);
    int id = 0;
    // Two rows per group take the IDs 1 to 80: a discount of 0 to 14 % that began twenty days ago,
    // and 5 % dearer from ten days ahead.
    for (int group = 1; group <= 40; ++group) {
        AppendRaise(*raises, ++id, {group, true, -20, Money::FromInt(group % 15)}, today);
        AppendRaise(*raises, ++id, {group, true, 10, Money::FromInt(-5), false, true}, today);
    }
    // These prices start 40 to 15 days ago, so the reset of five days ago, given to every third of
    // them, comes later. PLU 15 gets 9000 + 15 * 100 = 10500 raw from 25 days ago, then its reset.
    for (int plu = 5; plu <= count; plu += 5) {
        AppendRaise(*raises, ++id, {plu, false, -40 + plu % 30, Money::FromRaw(9000 + plu % 3000 * 100)}, today);
        if (plu % 15 == 0)
            AppendRaise(*raises, ++id, {plu, false, -5, std::nullopt, false, false, true}, today);
    }
}
