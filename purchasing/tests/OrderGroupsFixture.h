/*
 * Writes a small group table to disk for tests that turn a group code into a path of names. Rows
 * link by text code, each one's parent column holding another row's code.
 */
#pragma once
#include "platform/db/Table.h"

#include <QString>
#include <initializer_list>
#include <tuple>

namespace OrderTesting {

// GROUPS.DBF in `dataFolder`: Drinks (1, top) over Beer (12), and two groups 7 and 8 that name each
// other as parent.
inline void MakeGroupsTable(const QString &dataFolder)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("GROUPS.DBF"));
    for (const char *field : {"C_GR", "C_PARENT", "C_DISPLAY"})
        table.FieldDefs().Add(QString::fromLatin1(field), ftString, 20);
    table.CreateTable();
    table.Open();
    // Parent "0" matches no row, so a climb from Beer goes 12, 1 and ends there; between 7 and 8 a
    // climb never reaches a top.
    for (const auto &[code, parent, name] : {std::tuple{"1", "0", "Drinks"}, std::tuple{"12", "1", "Beer"},
                                             std::tuple{"7", "8", "Loop A"}, std::tuple{"8", "7", "Loop B"}}) {
        table.Append();
        table.FieldByName(QStringLiteral("C_GR")).SetAsString(QString::fromLatin1(code));
        table.FieldByName(QStringLiteral("C_PARENT")).SetAsString(QString::fromLatin1(parent));
        table.FieldByName(QStringLiteral("C_DISPLAY")).SetAsString(QString::fromLatin1(name));
        table.Post();
    }
}

} // namespace OrderTesting
