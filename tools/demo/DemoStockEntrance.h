#pragma once
#include <QDate>
#include <QString>

// The stock report's data: the live stock rest (StocksRest.DB of `stockFolder`, with places and
// differences) of the stock products of rtStockItem.DBF in `retailFolder`, at the shop (location
// 1) and the bistro (2), some also below them (3, 4, 5); the
// stock actions of the 30 days up to `today` in the month folders of `resultsFolder`
// ("yyyy/MM/STOCKDATA.DBF"); and the month before's rest and cost prices in its month folder, as
// the month's end left them. A big shop's `bigProducts` (from DemoBigShopFirstPlu) add rest rows at
// each of the locations 1 to `bigLocations`. Throws on failure.
void WriteDemoStockData(const QString &stockFolder, const QString &retailFolder, const QString &resultsFolder,
                        const QDate &today, int bigProducts = 0, int bigLocations = 0);

// The entrance journals of the bistro's terrace gate: the running day's in `entranceFolder`, the
// `days` days before in their archive folders of `resultsFolder` ("ddMMyy"), with the
// subscriptions and their holders in `entranceFolder`. `admissionPLU` is the admission product.
// Throws on failure.
void WriteDemoEntranceData(const QString &entranceFolder, const QString &resultsFolder, const QDate &today,
                           int admissionPLU, int days = 4);
