#pragma once
#include <QString>

// The stock locations of the demo (STOCKS.DB in the stock folder): the shop and the bistro, which
// hold the stock rest, each with a store room below it; a big shop's further stores below the shop
// up to `locations` in all. Throws on failure.
void WriteDemoStockLocations(const QString &stockFolder, int locations = 0);

// The limits per kind of location (rtStockLimits.DBF) of the products under level control in
// rtStockItem.DBF of the retail folder: the sales floor holds a few packs, the dry store more,
// the cold store only the chilled ones. After the locations' levels. Throws on failure.
void WriteDemoStockLimits(const QString &stockFolder, const QString &retailFolder);
