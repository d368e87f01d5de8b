/*
 * Loads the stock table into a hash in one pass, so that later lookups need no table access. A
 * refresh first drops the old rows and the active flag, and sets the flag again only after the
 * last row was read; a failure in between leaves no rows.
 */
#include "menus/StockRest.h"

#include "foundation/logging.h"
#include "menus/MenuTables.h"
#include "platform/db/Table.h"

#include <QDir>
#include <algorithm>

TStockRest::TStockRest(const QString &stockFolder) : FFolder(stockFolder)
{
    Refresh();
}

std::vector<std::pair<int, TStockRest::TRow>> TStockRest::RowsOf(int location) const
{
    // The location sits in the key's upper 32 bits and the product in the lower: location 2,
    // product 5 is 2 * 2^32 + 5.
    std::vector<std::pair<int, TRow>> rows;
    for (auto it = FRows.cbegin(); it != FRows.cend(); ++it)
        if (int(quint32(it.key() >> 32)) == location)
            rows.emplace_back(int(quint32(it.key())), it.value());
    // QHash has no defined order, so the rows must be sorted here.
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return rows;
}

void TStockRest::Refresh()
{
    FRows.clear();
    FActive = false;
    const QString file = QDir(FFolder).filePath(TableName());
    if (FFolder.isEmpty() || !MenuTables::Exists(FFolder, TableName())) {
        Logger()->LogError(CanNotText(QStringLiteral("read the stock rest"), QStringLiteral("The table %1 is missing.").arg(file)));
        return;
    }
    TTable table;
    table.SetDatabaseName(FFolder);
    table.SetTableName(TableName());
    try {
        table.SetReadOnly(true);
        table.Open();
        TField &stock = table.FieldByName(QStringLiteral("StockID"));
        TField &item = table.FieldByName(QStringLiteral("ItemID"));
        TField &value = table.FieldByName(QStringLiteral("Value"));
        TField *tech = table.FindField(QStringLiteral("TECHSTOCK"));
        TField *difference = table.FindField(QStringLiteral("Difference"));
        // If a key occurs twice, the later row replaces the earlier one.
        for (table.First(); !table.Eof(); table.Next())
            FRows.insert(Key(stock.AsInteger(), item.AsInteger()),
                         TRow{value.AsInteger(), tech ? tech->AsInteger() : 0, difference ? difference->AsInteger() : 0});
        FActive = true;
    } catch (const Exception &error) {
        // Rows read before the error are dropped, so callers never see a partial stock.
        FRows.clear();
        Logger()->LogError(MenuTables::ErrorText(QStringLiteral("read the stock rest"), table, error));
    }
}
