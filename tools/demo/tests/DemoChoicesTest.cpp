/*
 * Checks that the demo's tables for choices, products, functions and keys fit together. The four
 * writers fill one temporary folder, and the test then reads the tables back, partly through the
 * program's own readers and partly as plain tables. Numbers found in one table are looked up in
 * another, so a change to one demo writer can fail here because of a table that another one
 * writes.
 */
#include "keyboards/ChoiProd.h"
#include "keyboards/FuncTables.h"
#include "platform/db/Table.h"
#include "tools/demo/DemoChoices.h"
#include "tools/demo/DemoFunctions.h"
#include "tools/demo/DemoKeyboards.h"
#include "tools/demo/DemoProducts.h"
#include "tools/demo/DemoTills.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every choice names a product of the demo or a till function with a name, and the bistro
// keyboard has keys that open them.
TEST(DemoInstallation, ChoiceKeys)
{
    QTemporaryDir dir;
    WriteDemoProducts(dir.path());
    WriteDemoFunctions(dir.path());
    WriteDemoKeyboards(dir.path());
    WriteDemoChoices(dir.path());

    QSet<int> products;
    TTable product;
    product.SetDatabaseName(dir.path());
    product.SetTableName(QStringLiteral("PRODUCT.DBF"));
    product.Open();
    // Deleted products are left out of the set, so a choice that names one fails below just like
    // one that names an unknown number.
    for (product.First(); !product.Eof(); product.Next())
        if (!product.FieldByName(QStringLiteral("L_DELETED")).AsBoolean())
            products << product.FieldByName(QStringLiteral("N_PLU")).AsInteger();

    TChoiProdList choices(dir.path(), nullptr);
    ASSERT_TRUE(choices.LoadError().isEmpty()) << choices.LoadError().toStdString();
    EXPECT_EQ(choices.Count(), 6);
    for (int i = 0; i < choices.Count(); ++i)
        for (const TChoiProdEntry &entry : choices.Items(i)->Products)
            EXPECT_TRUE(products.contains(entry.PLU)) << choices.Items(i)->Name().toStdString() << " " << entry.PLU;

    TFuncTables functions(dir.path());
    functions.Open();
    TTable choiFunc;
    choiFunc.SetDatabaseName(dir.path());
    choiFunc.SetTableName(QStringLiteral("CHOIFUNC.DBF"));
    choiFunc.Open();
    EXPECT_EQ(choiFunc.RecordCount(), 2);
    // The columns are numbered from 1, as N_FUN1, N_FUN2 and so on. A zero names no function and
    // is skipped.
    for (choiFunc.First(); !choiFunc.Eof(); choiFunc.Next())
        for (int column = 1; column <= CountNumberedColumns(choiFunc, QStringLiteral("N_FUN")); ++column)
            if (const int number = choiFunc.FieldByName(QStringLiteral("N_FUN%1").arg(column)).AsInteger()) {
                EXPECT_FALSE(functions.InternalFunction(number)->Name.isEmpty()) << number;
            }

    TTable keys;
    keys.SetDatabaseName(dir.path());
    keys.SetTableName(QStringLiteral("TOUCHKEY.DBF"));
    keys.Open();
    QSet<QPair<int, int>> windows;
    // Only the keys of the keyboard that the bistro station uses are kept, as pairs of N_CODE and
    // N_VALUE. A pair found on another keyboard does not count.
    for (keys.First(); !keys.Eof(); keys.Next())
        if (keys.FieldByName(QStringLiteral("N_KEYBOARD")).AsInteger() == DemoStation(DemoBistroStation).Keyboard)
            windows << qMakePair(keys.FieldByName(QStringLiteral("N_CODE")).AsInteger(), keys.FieldByName(QStringLiteral("N_VALUE")).AsInteger());
    for (const auto &window : {qMakePair(3, 4), qMakePair(3, 5), qMakePair(5, 1), qMakePair(5, 2)})
        EXPECT_TRUE(windows.contains(window)) << window.first << " " << window.second;
}
