#pragma once
#include "foundation/Money.h"
#include "platform/db/Table.h"
#include "tools/demo/DemoProducts.h"
#include "tools/demo/DemoTills.h"

#include <QString>

// PRODUCT.DBF of `dataFolder` with the dishes 1 .. count ("Dish <n>") spread over the demo's
// product groups, for the menu benchmarks.
inline void WriteBenchDishes(const QString &dataFolder, int count)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    CreateDemoProductTable(table);
    table.Open();
    const auto groups = DemoProductGroups();
    for (int plu = 1; plu <= count; ++plu)
        AppendDemoProduct(table, plu, groups[size_t(plu) % groups.size()].ID, QStringLiteral("Dish %1").arg(plu),
                          Money::FromRaw(50000 + plu * 100), 6);
    table.Close();
}
