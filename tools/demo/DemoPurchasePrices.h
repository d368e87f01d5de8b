#pragma once
#include <QDate>
#include <QString>

// The new purchase prices and the product rests of the demo: the supply conditions get their
// suppliers' descriptions and discounts, rtPurchasePrice.DBF schedules new purchase prices over
// the coming weeks, ProdRest.DBF holds the bistro's rests of the day, and the import folder a
// sample supplier price file "SupplierPrices.csv". After the side tables and the packages. Throws
// on failure.
void WriteDemoPurchasePrices(const QString &retailFolder, const QString &dataFolder, const QString &importFolder,
                             const QDate &today);
