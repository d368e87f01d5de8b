#pragma once
#include "core/MessageBoxes.h"
#include "foundation/Money.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"

#include <QCoreApplication>
#include <QStringList>
#include <array>
#include <functional>
#include <initializer_list>

// Fixture tables of the product tests.
struct TProductRow {
    int PLU;
    const char *Name;
    std::array<const char *, 8> Prices;
    const char *Group;
    int Allergens = 0;
    const char *Concepts = "";
};

// A product table of `fieldCount` fields in `folder`: typed where the loader reads by position.
inline void MakeProductTable(const QString &folder, std::initializer_list<TProductRow> rows,
                             int fieldCount = ProductTableMinFields)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("PRODUCT.DBF");
    auto &defs = table.FieldDefs();
    for (int i = 0; i < fieldCount; ++i) {
        const QString name = i == PR_PLU ? QStringLiteral("N_PLU") : QStringLiteral("F%1").arg(i);
        const bool price = i >= PR_PRICE1 && i < PR_PRICE1 + 8;
        if (i == PR_NAME || i == PR_GROUP || i == PR_LONGNAME || i == PR_BCOLOR || i == PR_C_CONCEPTS || i == PR_C_PLANNERS)
            defs.Add(name, ftString, 20);
        else if (i == PR_EX_CHANGED)
            defs.Add(name, ftDate);
        else
            defs.Add(name, price ? ftCurrency : ftInteger);
    }
    table.CreateTable();
    table.Open();
    for (const TProductRow &row : rows) {
        table.Append();
        table.Fields(PR_PLU).SetAsInteger(row.PLU);
        table.Fields(PR_NAME).SetAsString(row.Name);
        for (int level = 0; level < 8; ++level)
            table.Fields(PR_PRICE1 + level).SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(row.Prices[size_t(level)])).Raw());
        table.Fields(PR_GROUP).SetAsString(row.Group);
        if (fieldCount == ProductTableMinFields) {
            table.Fields(PR_LONGNAME).SetAsString(QStringLiteral("%1 long").arg(row.Name));
            table.Fields(PR_BCOLOR).SetAsString("0080FF");
            table.Fields(PR_N_ALLERGIES).SetAsInteger(row.Allergens);
            table.Fields(PR_C_CONCEPTS).SetAsString(row.Concepts);
        }
        table.Post();
    }
    table.Close();
}

// The texts of the message boxes that `action` and the queued calls it leaves behind show.
inline QStringList BoxesShownBy(const std::function<void()> &action)
{
    QStringList boxes;
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    action();
    QCoreApplication::processEvents();
    MessageBoxes::SetHook({});
    return boxes;
}
