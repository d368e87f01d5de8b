#pragma once
#include <QDate>
#include <QString>

// Transfers between the demo's stock locations (Transfer.db, TransDtl.DB of the stock folder, the
// header numbered by the table as the tills make it): the shop to the bistro, accepted; the shop's
// store room to the shop, a stock load made at a till; the bistro to its cold room, open. Products
// from the shop's stock rest. Throws on failure.
void WriteDemoTransfers(const QString &stockFolder, const QString &dataFolder, const QDate &today);

// Three stock counts (rtStockCheck.DBF and StkChk_<ID>.DBF of the stock folder) from the stock rest:
// the shop's of four weeks ago, accepted, the bistro's of yesterday, half counted, and the shop's of
// eight weeks ago, closed; the accepted and closed ones with their backups in <year>/<month>/ below
// the stock folder. Prices and VAT from PRODUCT.DBF of `dataFolder`, costs from rtStockItem.DBF of
// `retailFolder`. The order history StockCheck.DB of the shop and the bistro.
void WriteDemoStockCounts(const QString &stockFolder, const QString &dataFolder, const QString &retailFolder,
                          const QDate &today);
