#include "menus/StockRest.h"

#include "foundation/logging.h"
#include "menus/MenuTables.h"
#include "platform/db/Table.h"

#include <QDir>

TStockRest::TStockRest(const QString &stockFolder) : FFolder(stockFolder)
{
    Refresh();
}

int TStockRest::Value(int location, int plu) const
{
    return FRows.value(Key(location, plu), 0);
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
        for (table.First(); !table.Eof(); table.Next())
            FRows.insert(Key(stock.AsInteger(), item.AsInteger()), value.AsInteger());
        FActive = true;
    } catch (const Exception &error) {
        FRows.clear();
        Logger()->LogError(MenuTables::ErrorText(QStringLiteral("read the stock rest"), table, error));
    }
}
