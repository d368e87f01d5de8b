#include "tools/demo/DemoSelectors.h"

#include "platform/db/Table.h"

#include <QStringList>

namespace {
struct TDemoSelectorTable {
    const char *Name;
    QStringList Values;   // IDs from 1 in this order
};

void WriteSelectorTable(const QString &folder, const TDemoSelectorTable &selector)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QString::fromLatin1(selector.Name));
    table.FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0);
    table.FieldDefs().Add(QStringLiteral("DESCRIPT"), ftString, 40);
    table.CreateTable();
    table.Open();
    for (int index = 0; index < selector.Values.size(); ++index) {
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(index + 1);
        table.FieldByName(QStringLiteral("DESCRIPT")).SetAsString(selector.Values[index]);
        table.Post();
    }
    table.Close();
}
} // namespace

void WriteDemoSelectors(const QString &retailFolder)
{
    const TDemoSelectorTable tables[] = {
        {"BRANDS.DBF", {"Hoeve Linden", "Brouwerij Kade", "Molen de Ster", "Zuidkust"}},
        {"DEPARTS.DBF", {"Bar", "Kitchen", "Shop floor"}},
        {"CATEGORY.DBF", {"Beverages", "Bakery", "Dairy", "Hot meals"}},
        {"VAREITY.DBF", {"Organic", "Seasonal"}},
        {"SELECTOR1.DBF", {"Local", "Europe", "Overseas"}},
        {"SELECTOR2.DBF", {"Gluten", "Lactose", "Nuts"}},
    };
    for (const TDemoSelectorTable &table : tables)
        WriteSelectorTable(retailFolder, table);
}
