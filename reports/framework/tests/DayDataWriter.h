#pragma once
#include "foundation/Money.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Writers of the stock and entrance tables that the stock and entrance report data read, for the
// tests, the benchmark and the demo installation; the program only reads them. Each writer makes
// its table anew in `folder` and throws on failure.

// A file of `bytes` that no table reader can open, at `path`; false when it could not be written.
bool WriteDamagedTable(const QString &path, const QByteArray &bytes);

// StocksRest.DB: the stock per location and product.
struct TStockRestRow {
    int StockID = 0;
    int ItemID = 0;
    int Value = 0;
};
void WriteStockRest(const QString &folder, const std::vector<TStockRestRow> &rows);

// rtStockItem.DBF with the fields the stock report reads: PLU and the cost price N_COST.
struct TStockCostRow {
    int PLU = 0;
    Money Cost;
};
void WriteStockCosts(const QString &folder, const std::vector<TStockCostRow> &rows);

// STOCKDATA.DBF, a month's stock action log. `ActionDate` is a day number with the time.
struct TStockLogRow {
    double ActionDate = 0;
    int ActionID = 0;
    int StockID = 0;
    int SupplierID = 0;
    int PLU = 0;
    int Qty = 0;
    Money Amount;
};
void WriteStockLog(const QString &folder, const std::vector<TStockLogRow> &rows);

// EntJournal.DBF, a day's entrance journal; without `withQty` the table has no QTY field.
struct TEntranceJournalRow {
    int Station = 0;
    double ActionDate = 0;   // the date; the time goes into ActionTime
    QString ActionTime;      // "hh:mm:ss"
    int PLU = 0;
    int Qty = 1;
    int Result = 0;          // 0 a granted pass
    QString ID;              // the card or ticket code
    QString Action;
};
void WriteEntranceJournal(const QString &folder, const std::vector<TEntranceJournalRow> &rows, bool withQty = true);

// Subscriptions.DBF (the subscription codes) and Subscribers.DBF (who holds each).
struct TSubscriberRow {
    QString SubsID;
    int ClientID = 0;
    bool CardHolder = false;
};
void WriteSubscriptions(const QString &folder, const std::vector<QString> &codes, const std::vector<TSubscriberRow> &subscribers);
