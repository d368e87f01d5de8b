/*
 * Builds the DBF tables that product tests read and collects the message boxes an action shows.
 * Field definitions are added in position order, so the PR_ constants used while defining a table
 * also address its fields while filling it. MakeProductTable, MakeTable and MakeGroupTable each
 * run the whole cycle on a local table: define, create, open, append and post rows, close.
 * CreateTypedProductTable stops after creating the file, so its caller opens the table, adds rows
 * with AppendTypedProduct and closes it. Prices are written as text such as "1.25" and go through
 * Money::Parse.
 */
#pragma once
#include "core/MessageBoxes.h"
#include "foundation/Money.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

// Fixture tables of the product tests.
struct TProductRow {
    int PLU;
    const char *Name;
    // One text per price level; each of the eight is parsed, so a row has to give them all.
    std::array<const char *, 8> Prices;
    const char *Group;
    // This and Concepts reach the table only when it is made with exactly ProductTableMinFields
    // fields.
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
    // The count must reach past the name, group and all eight price positions, because every row
    // writes those whatever the count.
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
        // Level 0 goes to PR_PRICE1 and level 7 to PR_PRICE1 + 7. The raw amount counts
        // ten-thousandths, so "2.10" is stored as 21000.
        for (int level = 0; level < 8; ++level)
            table.Fields(PR_PRICE1 + level).SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(row.Prices[size_t(level)])).Raw());
        table.Fields(PR_GROUP).SetAsString(row.Group);
        // A table made with another field count may lack these positions, so they are left
        // unwritten.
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
    // The hook holds a reference to the local list, so it has to be removed before this function
    // returns. It answers each box with 0.
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    action();
    // Runs the queued calls while the hook is still set; otherwise their boxes would be missed.
    QCoreApplication::processEvents();
    // Clears the hook rather than restoring an earlier one, so a test with its own hook must set
    // it again.
    MessageBoxes::SetHook({});
    return boxes;
}

struct TFieldSpec {
    QString Name;
    TFieldType Type;
    int Size = 0;
};

// A table of the given fields; each row sets the fields by position (an invalid value is left empty).
inline void MakeTable(const QString &folder, const QString &name, const std::vector<TFieldSpec> &fields,
                      const std::vector<QVariantList> &rows)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    for (const TFieldSpec &field : fields)
        table.FieldDefs().Add(field.Name, field.Type, field.Size);
    table.CreateTable();
    table.Open();
    for (const QVariantList &row : rows) {
        table.Append();
        // A row shorter than the field list leaves the remaining fields unset; a longer one would
        // address positions that were not defined.
        for (int i = 0; i < row.size(); ++i)
            if (row[i].isValid())
                table.Fields(i).SetValue(row[i]);
        table.Post();
    }
    table.Close();
}

// Fields F0, F1 ... of which those named in `named` (position -> field) replace the placeholder.
inline std::vector<TFieldSpec> PositionalFields(int count, std::map<int, TFieldSpec> named)
{
    std::vector<TFieldSpec> fields;
    // The count check comes first because operator[] would insert an empty entry for a missing
    // position. With count 3 and only position 1 named, the result is F0, the named field, F2.
    // Positions at or beyond count are ignored.
    for (int i = 0; i < count; ++i)
        fields.push_back(named.count(i) ? named[i] : TFieldSpec{QStringLiteral("F%1").arg(i), ftInteger});
    return fields;
}

// Gives a currency value as a double for the rows of MakeTable, so "2.95" becomes 2.95.
inline QVariant Cash(const char *text)
{
    return QVariant::fromValue(double(Money::Parse(QString::fromLatin1(text)).ToDouble()));
}

// PRODUCT.DBF with every field of a product record, typed and named where the program reads or
// writes one: flags Boolean, money Currency, texts String, the change time a date. `adjust` may
// change the definitions before the table is made.
inline void CreateTypedProductTable(TTable &table, const QString &folder, const std::function<void(TFieldDefs &)> &adjust = {})
{
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    auto &defs = table.FieldDefs();
    for (int i = 0; i < ProductTableMinFields; ++i) {
        // The position is padded to three digits: 7 gives F_007.
        const QString name = QStringLiteral("F_%1").arg(i, 3, 10, QLatin1Char('0'));
        const bool price = i >= PR_PRICE1 && i < PR_PRICE1 + 8;
        switch (i) {
        case PR_PLU: defs.Add(QStringLiteral("N_PLU"), ftInteger); break;
        case PR_NAME: defs.Add(QStringLiteral("C_NAME"), ftString, 30); break;
        case PR_DELETED: defs.Add(QStringLiteral("L_DELETED"), ftBoolean); break;
        case PR_GROUP: case PR_LONGNAME: case PR_BCOLOR: case PR_FCOLOR: case PR_EX_ARTICLE: case PR_EX_CHANGEBY:
        case PR_EX_FILTER: case PR_C_CONCEPTS: case PR_C_PLANNERS:
            defs.Add(name, ftString, 40);
            break;
        case PR_POS_NEG: case PR_EX_SALEPROD: case PR_EX_STOCKPROD: case PR_EX_USEKEYTEXT: case PR_EX_USEKEYICON:
            defs.Add(name, ftBoolean);
            break;
        case PR_EX_CHANGED: defs.Add(name, ftDate); break;
        default:
            // Price fields are numbered from 1, so PR_PRICE1 is N_1 and PR_PRICE1 + 7 is N_8.
            defs.Add(price ? QStringLiteral("N_%1").arg(i - PR_PRICE1 + 1) : name,
                     price || i == PR_FIX_COST || i == PR_JOB_COST || i == PR_VAR_COST || i == PR_UPMARK ? ftCurrency : ftInteger);
        }
    }
    // The definitions shape the file when it is created, so changes have to come before
    // CreateTable.
    if (adjust)
        adjust(defs);
    table.CreateTable();
}

// One product: every level at `price`, a sale product of `group`; `more` sets further fields.
inline void AppendTypedProduct(TTable &table, int plu, const QString &name, const char *price, int group = 1,
                               const std::function<void(TTable &)> &more = {})
{
    // The table must already be open; it stays open afterwards so that further products can
    // follow.
    table.Append();
    table.Fields(PR_PLU).SetAsInteger(plu);
    table.Fields(PR_NAME).SetAsString(name);
    table.Fields(PR_LONGNAME).SetAsString(name);
    for (int level = 0; level < 8; ++level)
        table.Fields(PR_PRICE1 + level).SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(price)).Raw());
    // The group field is a string field, so group 2 is stored as "2".
    table.Fields(PR_GROUP).SetAsString(QString::number(group));
    table.Fields(PR_VATID).SetAsInteger(1);
    table.Fields(PR_EX_SALEPROD).SetAsBoolean(true);
    table.Fields(PR_EX_STLINKQTY).SetAsInteger(1);
    // Runs after the defaults and before Post, so it can override any of them within the same
    // record.
    if (more)
        more(table);
    table.Post();
}

// GROUPS.DBF: key, parent key, name, deleted and fashion flags.
struct TGroupFixtureRow {
    // Keys are texts; a row names its parent by that parent's Key, as in {"2", "1", "Dairy"} below
    // {"1", "0", "Shop"}.
    const char *Key, *Parent, *Name;
    bool Deleted = false;
    bool Fashion = false;
};
inline void MakeGroupTable(const QString &folder, std::initializer_list<TGroupFixtureRow> rows)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("GROUPS.DBF");
    auto &defs = table.FieldDefs();
    defs.Add("C_GR", ftString, 10);
    defs.Add("C_PARENT", ftString, 10);
    defs.Add("C_DISPLAY", ftString, 30);
    defs.Add("L_DELETED", ftBoolean);
    defs.Add("L_FASHION", ftBoolean);
    table.CreateTable();
    table.Open();
    for (const TGroupFixtureRow &row : rows) {
        table.Append();
        table.FieldByName("C_GR").SetAsString(row.Key);
        table.FieldByName("C_PARENT").SetAsString(row.Parent);
        table.FieldByName("C_DISPLAY").SetAsString(row.Name);
        table.FieldByName("L_DELETED").SetAsBoolean(row.Deleted);
        table.FieldByName("L_FASHION").SetAsBoolean(row.Fashion);
        table.Post();
    }
    table.Close();
}
