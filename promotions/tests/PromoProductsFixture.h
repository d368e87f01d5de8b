#pragma once
#include "core/DravikData.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"

#include <QString>
#include <array>

// The products the promotion editors' tests pick: 1 "Cola" (3.99 / 4.50, VAT 21 %), 2 "Tea"
// (1.50 / 1.80, VAT 21 %), 3 "Water" (no price), 4 "Menu" (combined automatically, VAT 21 %),
// 5 "Juice" (2.00, group 4); groups 1 Food > 2 Snacks, 3 Drinks > 4 Cold. The data module's VAT
// rates are set; the product and group lists are loaded from `folder`.
inline void MakePromoProducts(const QString &folder, TDravikData &data)
{
    data.VATS = {Money(), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
    const auto prices = [](const char *one, const char *two) { return std::array<const char *, 8>{one, two, "0", "0", "0", "0", "0", "0"}; };
    MakeProductTable(folder, {{1, "Cola", prices("3.99", "4.50"), "2"}, {2, "Tea", prices("1.50", "1.80"), "4"},
                              {3, "Water", prices("0", "0"), "4"}, {4, "Menu", prices("9.00", "0"), "2"},
                              {5, "Juice", prices("2.00", "0"), "4"}});
    MakeGroupTable(folder, {{"1", "0", "Food"}, {"2", "1", "Snacks"}, {"3", "0", "Drinks"}, {"4", "3", "Cold"}});
    CreateProductsList(folder);
    CreateGroupList(folder);
    for (int plu : {1, 2, 4})
        ProductsList()->SeekProduct(plu)->VatID = 2;
    ProductsList()->SeekProduct(4)->AutoCombined = true;
}

inline void DestroyPromoProducts()
{
    DestroyGroupList();
    DestroyProductsList();
}
