#pragma once
#include "platform/db/tests/DbTestUtil.h"
#include "purchasing/stock/StockCount.h"

namespace StockCountTesting {

// The header table of the stock counts (rtStockCheck.DBF) in `stockFolder`, empty, with the
// fields the tills' program gives it.
inline void CreateHeaderTable(const QString &stockFolder)
{
    TFieldDefs header;
    header.Add(QStringLiteral("ID"), ftInteger);
    header.Add(QStringLiteral("NAME"), ftString, 64);
    header.Add(QStringLiteral("STOCKID"), ftInteger);
    header.Add(QStringLiteral("CKDATE"), ftDate);
    header.Add(QStringLiteral("STATE"), ftInteger);
    header.Add(QStringLiteral("STOCKHNLD"), ftInteger);
    header.Add(QStringLiteral("ACCEPTBY"), ftString, 50);
    header.Add(QStringLiteral("ACCEPTDATE"), ftDate);
    header.Add(QStringLiteral("ACCEPTTIME"), ftString, 8);
    DbTest::CreateTable(stockFolder, StockCount::HeaderTableName(), header);
}

} // namespace StockCountTesting
