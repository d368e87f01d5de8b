/*
 * Creates the choice tables and fills them through TTable. Both kinds share one layout and differ
 * in table name, in the prefix of the numbered columns and in N_VALID, which CHOIFUNC.DBF never
 * gets. Appending needs an existing table and takes the number of columns from the table itself.
 */
#include "keyboards/tests/ChoiTableWriter.h"

#include "platform/db/Table.h"

namespace ChoiTableWriter {

namespace {

// The numbered columns run from 1 without a gap, which AppendChoiRows relies on: prefix N_PLU and
// 4 columns give N_PLU1 to N_PLU4.
void CreateChoiTable(const QString &folder, const QString &tableName, const QString &prefix, int columns, bool validity)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(tableName);
    table.FieldDefs().Add(QStringLiteral("N_NR"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("C_NAME"), ftString, 30);
    table.FieldDefs().Add(QStringLiteral("L_DELETED"), ftBoolean);
    table.FieldDefs().Add(QStringLiteral("BCOLOR"), ftString, 8);
    table.FieldDefs().Add(QStringLiteral("FCOLOR"), ftString, 8);
    table.FieldDefs().Add(QStringLiteral("TITLE"), ftString, 60);
    table.FieldDefs().Add(QStringLiteral("N_PICTURE"), ftInteger);
    if (validity)
        table.FieldDefs().Add(QStringLiteral("N_VALID"), ftString, 10);
    for (int i = 1; i <= columns; ++i)
        table.FieldDefs().Add(prefix + QString::number(i), ftInteger);
    table.CreateTable();
}

} // namespace

void CreateChoiProdTable(const QString &folder, int columns, bool validity)
{
    CreateChoiTable(folder, QStringLiteral("CHOIPROD.DBF"), QStringLiteral("N_PLU"), columns, validity);
}

void CreateChoiFuncTable(const QString &folder, int columns)
{
    CreateChoiTable(folder, QStringLiteral("CHOIFUNC.DBF"), QStringLiteral("N_FUN"), columns, false);
}

void AppendChoiRows(const QString &folder, const QString &tableName, const std::vector<TChoiRow> &rows)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(tableName);
    table.Open();
    // The kind is read from the table's fields, not from its name: without N_PLU1 it is treated as
    // a function table.
    const QString prefix = table.FindField(QStringLiteral("N_PLU1")) ? QStringLiteral("N_PLU") : QStringLiteral("N_FUN");
    for (const TChoiRow &row : rows) {
        table.Append();
        table.FieldByName(QStringLiteral("N_NR")).SetAsInteger(row.Nr);
        table.FieldByName(QStringLiteral("C_NAME")).SetAsString(row.Name);
        table.FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(row.Deleted);
        table.FieldByName(QStringLiteral("BCOLOR")).SetAsString(row.BColor);
        table.FieldByName(QStringLiteral("FCOLOR")).SetAsString(row.FColor);
        table.FieldByName(QStringLiteral("TITLE")).SetAsString(row.Title);
        table.FieldByName(QStringLiteral("N_PICTURE")).SetAsInteger(row.Picture);
        // Stops at the first number without a column. Columns beyond the row's numbers get 0: {11,
        // 12} in a table of four gives 11, 12, 0, 0.
        for (int i = 1; TField *field = table.FindField(prefix + QString::number(i)); ++i)
            field->SetAsInteger(i <= int(row.Numbers.size()) ? row.Numbers[size_t(i - 1)] : 0);
        table.Post();
    }
    table.Close();
}

} // namespace ChoiTableWriter
