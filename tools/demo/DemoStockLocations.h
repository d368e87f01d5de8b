#pragma once
#include <QString>

// The stock locations of the demo (STOCKS.DB in the stock folder): the shop and the bistro, which
// hold the stock rest, each with a store room below it. Throws on failure.
void WriteDemoStockLocations(const QString &stockFolder);
