#include "tools/demo/DemoStockLocations.h"

#include "platform/db/Table.h"

void WriteDemoStockLocations(const QString &stockFolder)
{
    TTable table;
    table.SetDatabaseName(stockFolder);
    table.SetTableName(QStringLiteral("STOCKS.DB"));
    table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("Name"), ftString, 40);
    table.FieldDefs().Add(QStringLiteral("Parent"), ftInteger);
    table.CreateTable();
    table.Open();
    struct TDemoLocation { int ID; const char *Name; int Parent; };
    // Locations 1 and 2 are those of the demo's stock rest.
    const TDemoLocation locations[] = {
        {1, "Shop", 0}, {2, "Bistro", 0}, {3, "Shop store room", 1}, {4, "Bistro cold room", 2}, {5, "Store room top shelf", 3},
    };
    for (const TDemoLocation &location : locations) {
        table.Append();
        table.Fields(0).SetAsInteger(location.ID);
        table.Fields(1).SetAsString(QString::fromUtf8(location.Name));
        table.Fields(2).SetAsInteger(location.Parent);
        table.Post();
    }
    table.Close();
}
