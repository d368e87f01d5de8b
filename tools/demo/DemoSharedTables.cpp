#include "tools/demo/DemoSharedTables.h"

#include "platform/db/Table.h"
#include "products/ProductBase.h"

#include <QList>
#include <initializer_list>

namespace DemoSharedTablesDetail {

struct TColumn {
    const char *Name;
    TFieldType Type;
    int Size = 0;
};

// Makes the table and appends the rows, values in column order (a missing value stays empty).
void WriteTable(const QString &folder, const QString &name, std::initializer_list<TColumn> columns,
                const QList<QVariantList> &rows, int level = 3)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.SetTableLevel(level);
    for (const TColumn &column : columns)
        table.FieldDefs().Add(QString::fromLatin1(column.Name), column.Type, column.Size);
    table.CreateTable();
    table.Open();
    for (const QVariantList &row : rows) {
        table.Append();
        for (int i = 0; i < row.size() && i < table.FieldCount(); ++i)
            table.Fields(i).SetValue(row[i]);
        table.Post();
    }
}

// The first products of the product table.
QList<QPair<int, QString>> FirstProducts(const QString &dataFolder, int count)
{
    QList<QPair<int, QString>> products;
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.SetReadOnly(true);
    table.Open();
    for (table.First(); !table.Eof() && products.size() < count; table.Next())
        products.append({table.Fields(PR_PLU).AsInteger(), table.Fields(PR_NAME).AsString()});
    return products;
}

} // namespace DemoSharedTablesDetail

void WriteDemoSharedTables(const QString &dataFolder)
{
    using namespace DemoSharedTablesDetail;
    // Payment values, booked on the cash, card and voucher accounts of the chart.
    WriteTable(dataFolder, QStringLiteral("VALUES.DBF"),
               {{"ID", ftSmallint}, {"C_ABBREV", ftString, 6}, {"C_NAME", ftString, 30}, {"L_CASH", ftBoolean},
                {"N_BUY_VAL", ftFloat}, {"N_FIN_ACC", ftSmallint}},
               {{1, "EUR", "Cash", true, 1.0, 24}, {2, "CARD", "Bank card", false, 1.0, 26}, {3, "VOUCH", "Gift voucher", false, 1.0, 33}});
    // Record numbers match the supplier numbers, as the stock articles look them up.
    WriteTable(dataFolder, QStringLiteral("SUPPLIER.DBF"),
               {{"N_LEV_NR", ftSmallint}, {"C_NAME_1", ftString, 10}, {"C_NAME_2", ftString, 30}, {"C_STREET", ftString, 30},
                {"C_ZIP", ftString, 8}, {"C_PLACE", ftString, 30}, {"C_PHONE", ftString, 20}},
               {{1, "FRESHCO", "Fresh & Co wholesale", "Market street 12", "9000", "Gent", "09 223 11 40"},
                {2, "BREWHOUSE", "Brewhouse distribution", "Canal road 4", "2000", "Antwerpen", "03 281 77 02"},
                {3, "DAIRYLAND", "Dairyland farms", "Meadow lane 88", "8500", "Kortrijk", "056 21 45 90"},
                {4, "PAPERPACK", "Paperpack supplies", "Industry park 3", "1800", "Vilvoorde", "02 251 08 16"}});
    WriteTable(dataFolder, QStringLiteral("UNITS.dbf"), {{"ID", ftSmallint}, {"NAME", ftString, 10}},
               {{1, "piece"}, {2, "kg"}, {3, "litre"}, {4, "box"}});
    WriteTable(dataFolder, QStringLiteral("STOCK.DBF"),
               {{"ID", ftInteger}, {"C_DESCRIPT", ftString, 40}, {"N_LEV_NR", ftSmallint}, {"N_LVL_NR1", ftSmallint},
                {"N_LVL_NR2", ftSmallint}, {"N_UN_CODE", ftSmallint}, {"N_UN_SIZE", ftFloat}, {"N_UN_NUMB", ftFloat},
                {"N_ACTUAL", ftFloat}},
               {{1, "Flour type 55", 1, 0, 0, 2, 25.0, 1.0, 150.0}, {2, "Pils 25 cl crate", 2, 0, 0, 4, 1.0, 24.0, 480.0},
                {3, "Whole milk", 3, 1, 0, 3, 1.0, 12.0, 96.0}, {4, "Napkins", 4, 0, 0, 1, 1.0, 500.0, 2500.0}});
    WriteTable(dataFolder, QStringLiteral("UserLvl.dbf"), {{"ID", ftSmallint}, {"C_DESCRIPT", ftString, 30}, {"L_DELETED", ftBoolean}},
               {{1, "Level 1", false}, {2, "Level 2", false}, {3, "Level 3", false}, {4, "Trainee", true}});
    WriteTable(dataFolder, QStringLiteral("FUNC3.DBF"),
               {{"ID", ftSmallint}, {"C_NAME", ftString, 20}, {"BCOLOR", ftString, 8}, {"FCOLOR", ftString, 8}, {"TITLE", ftString, 20}},
               {{1, "Cash", "0080FF80", "00000000", "CASH"}, {2, "Card", "00FFC080", "00000000", "CARD"},
                {3, "Void", "008080FF", "00FFFFFF", "VOID"}, {4, "Subtotal", "00E0E0E0", "00000000", "SUBTOTAL"}});
    WriteTable(dataFolder, QStringLiteral("funcimg.DBF"), {{"N_FUNC", ftInteger}, {"FCOLOR", ftString, 10}, {"B_IMAGE32", ftBlob}}, {}, 7);

    const QList<QPair<int, QString>> products = FirstProducts(dataFolder, 5);
    QList<QVariantList> barcodes, descriptions;
    for (int i = 0; i < products.size(); ++i) {
        barcodes.append({products[i].first, QStringLiteral("54000%1").arg(products[i].first, 8, 10, QLatin1Char('0'))});
        if (i < 3)
            descriptions.append({products[i].first, products[i].second + QStringLiteral(": made in the shop every morning.")});
    }
    WriteTable(dataFolder, QStringLiteral("BarCodes.dbf"), {{"N_PLU", ftInteger}, {"C_BARCODE", ftString, 20}}, barcodes);
    WriteTable(dataFolder, QStringLiteral("ProdDscr.dbf"), {{"N_PLU", ftInteger}, {"C_DESCRIPT", ftMemo}}, descriptions);
}
