#pragma once
#include <QDate>
#include <QString>

// Transfers between the demo's stock locations (Transfer.db, TransDtl.DB of the stock folder, the
// header numbered by the table as the tills make it): the shop to the bistro, accepted; the shop's
// store room to the shop, a stock load made at a till; the bistro to its cold room, open. Products
// from the shop's stock rest. Throws on failure.
void WriteDemoTransfers(const QString &stockFolder, const QString &dataFolder, const QDate &today);

// Two stock counts (rtStockCheck.DBF and StkChk_<ID>.DBF of the stock folder) from the stock rest:
// the shop's of four weeks ago, accepted, and the bistro's of yesterday, half counted; prices and
// VAT from PRODUCT.DBF of `dataFolder`, costs from rtStockItem.DBF of `retailFolder`.
void WriteDemoStockCounts(const QString &stockFolder, const QString &dataFolder, const QString &retailFolder,
                          const QDate &today);
