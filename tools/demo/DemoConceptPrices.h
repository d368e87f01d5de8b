#pragma once
#include <QDate>
#include <QString>

// The concept prices (ConceptPrices.DBF) and location raises and discounts (PriceRaiseDiscount.DBF)
// of the demo: the bistro's concept (2) asks a little more for its coffee and bar, and its business
// unit (2) has a coffee happy price, a lunch offer and a dinner raise around `today`. Throws on
// failure.
void WriteDemoConceptPrices(const QString &dataFolder, const QDate &today);

// The same tables for products 1 to `count` in 40 groups (as WriteDemoProductsAtScale makes them):
// a concept price for every second product, a product record for every fifth and a group
// record for every group, each on a few days before and after `today`.
void WriteDemoConceptPricesAtScale(const QString &dataFolder, int count, const QDate &today);
