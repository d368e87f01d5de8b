#include "tools/demo/DemoPriceBarcodes.h"

#include "platform/db/Table.h"
#include "products/ProductSideTables.h"

void WriteDemoPriceBarcodes(const QString &retailFolder)
{
    // Apples, tomatoes, aged cheese and ham per kg: code 21 + five digits of the product number.
    TTable table;
    table.SetDatabaseName(retailFolder);
    table.SetTableName(QStringLiteral("rtBarcode.DBF"));
    table.Open();
    for (int plu : {1030, 1031, 1040, 1041}) {
        table.Append();
        table.Fields(BC_PLU).SetAsInteger(plu);
        table.Fields(BC_PACK).SetAsInteger(0);
        table.Fields(BC_BARCODE).SetAsString(QStringLiteral("21%1").arg(plu, 5, 10, QLatin1Char('0')));
        table.Post();
    }
}
