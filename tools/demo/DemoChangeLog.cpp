#include "tools/demo/DemoChangeLog.h"

#include "core/SysDbChangeLoggerU.h"
#include "platform/db/Table.h"

void WriteDemoChangeLog(const QString &dataFolder)
{
    CreateChangeLogTables(dataFolder);
    struct Row {
        int Id;
        const char *TableName, *DbName, *IdField;
        bool LogChanges;
    };
    // The counters and the groups (keyed by a text code) are not synchronised.
    const Row rows[] = {
        {1, "ACC_NR.DBF", "SalesDir", "N_NR", true},
        {2, "BRANDS.DBF", "SalesDir", "ID", true},
        {3, "CATEGORY.DBF", "SalesDir", "ID", true},
        {4, "DEPARTS.DBF", "SalesDir", "ID", true},
        {5, "GROUPS.DBF", "SalesDir", "C_GR", false},
        {6, "Gen_ID.DBF", "SalesDir", "N_ID", false},
        {7, "PRODUCT.DBF", "SalesDir", "N_PLU", true},
        {8, "PRODUCTPRICE.DBF", "SalesDir", "ID", true},
        {9, "SELECTOR1.DBF", "SalesDir", "ID", true},
        {10, "SELECTOR2.DBF", "SalesDir", "ID", true},
        {11, "USERGROUP.DBF", "SalesDir", "ID", true},
        {12, "Users.DBF", "SalesDir", "N_NR", true},
        {13, "VAREITY.DBF", "SalesDir", "ID", true},
        {14, "rtBarcode.DBF", "SalesDir", "N_PLU", true},
        {15, "rtIngredients.DBF", "SalesDir", "ID", true},
        {16, "rtItemSupply.DBF", "SalesDir", "ID", true},
        {17, "rtStockItem.DBF", "SalesDir", "PLU", true},
        {18, "Vendors.DB", "StockDir", "ID", true},
        {40, "SALE_*.DBF", "SalesDir", "N_TICKET", true},
    };
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("SysTables.dbf"));
    table.Open();
    for (const Row &row : rows) {
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(row.Id);
        table.FieldByName(QStringLiteral("TABLENAME")).SetAsString(QString::fromLatin1(row.TableName));
        table.FieldByName(QStringLiteral("DBNAME")).SetAsString(QString::fromLatin1(row.DbName));
        table.FieldByName(QStringLiteral("IDFIELD")).SetAsString(QString::fromLatin1(row.IdField));
        table.FieldByName(QStringLiteral("LOGCHANGES")).SetAsBoolean(row.LogChanges);
        table.Post();
    }
}
