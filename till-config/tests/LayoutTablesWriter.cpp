/*
 * Builds the floor-plan tables from field lists handed to Create, and fills or reads Tables.DBF
 * through Open. CreateLayoutTables has to run for a folder before rows are appended or read,
 * because Open expects the table to exist. A TRestaurantTableRow carries four of the twelve fields
 * of Tables.DBF.
 */
#include "till-config/tests/LayoutTablesWriter.h"

#include "platform/db/Table.h"

#include <cmath>

namespace LayoutTablesWriterDetail {

// Without an index name the table is created without an index. A given name is passed twice, so
// the index is called the same as the field it is built on.
void Create(const QString &folder, const char *name, const TFieldDefs &fields, const char *index = nullptr)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QString::fromLatin1(name));
    table.SetTableLevel(5);
    table.FieldDefs() = fields;
    if (index)
        table.IndexDefs().Add(QString::fromLatin1(index), QString::fromLatin1(index));
    table.CreateTable();
}

TTable &Open(TTable &table, const QString &folder)
{
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("Tables.DBF"));
    table.Open();
    return table;
}

} // namespace LayoutTablesWriterDetail

using namespace LayoutTablesWriterDetail;

void CreateLayoutTables(const QString &dataFolder, bool withValidity)
{
    TFieldDefs locations;
    locations.Add("ID", ftInteger);
    // The layout tests expect the description boxes to stop at this width, so both must change
    // together.
    locations.Add("C_NANE", ftString, 40);
    locations.Add("B_TABLES", ftBlob);
    locations.Add("B_BACKGRND", ftBlob);
    locations.Add("N_DEFLAYID", ftInteger);
    locations.Add("N_CURRENT", ftInteger);
    locations.Add("N_VALID", ftString, 20);
    Create(dataFolder, "TBLOCATE.DBF", locations);
    TFieldDefs layouts;
    layouts.Add("ID", ftInteger);
    layouts.Add("C_NANE", ftString, 40);
    layouts.Add("B_TABLES", ftBlob);
    layouts.Add("LOCATIONID", ftInteger);
    Create(dataFolder, "TBLAYOUT.DBF", layouts);
    TFieldDefs library;
    library.Add("ID", ftInteger);
    library.Add("B_IMAGE", ftBlob);
    Create(dataFolder, "TBLIB.DBF", library);
    TFieldDefs tables;
    // One decimal is kept for the part of a split table: 12.1 is part 1 of table 12.
    tables.Add(TFieldDef{QStringLiteral("N_NR"), ftBCD, 1, 6});
    tables.Add("N_LOCATION", ftInteger);
    tables.Add("C_NAME", ftString, 30);
    tables.Add("N_SEATS", ftSmallint);
    tables.Add("L_USED", ftBoolean);
    tables.Add("D_DATE", ftDate);
    tables.Add("C_TIME", ftString, 8);
    tables.Add("N_USER", ftInteger);
    tables.Add("N_PERSONS", ftSmallint);
    tables.Add("N_NUMBER", ftInteger);
    tables.Add("N_SALE", ftFloat);
    tables.Add("N_BUS_UNIT", ftSmallint);
    Create(dataFolder, "Tables.DBF", tables);
    // An existing TABLEVALID.DBF is left as it is in this case, not removed.
    if (!withValidity)
        return;
    TFieldDefs validity;
    validity.Add("ID", ftInteger);
    validity.Add("VALIDITY", ftString, 16);
    Create(dataFolder, "TABLEVALID.DBF", validity, "ID");
}

// Numbers are not checked for duplicates, and the fields outside the row are not set.
void AppendRestaurantTables(const QString &dataFolder, const std::vector<TRestaurantTableRow> &rows)
{
    TTable table;
    Open(table, dataFolder);
    for (const TRestaurantTableRow &row : rows) {
        table.Append();
        table.FieldByName(QStringLiteral("N_NR")).SetAsFloat(row.Number);
        table.FieldByName(QStringLiteral("N_LOCATION")).SetAsInteger(row.Location);
        table.FieldByName(QStringLiteral("C_NAME")).SetAsString(row.Name);
        table.FieldByName(QStringLiteral("N_SEATS")).SetAsInteger(row.Seats);
        table.Post();
    }
}

std::vector<TRestaurantTableRow> ReadRestaurantTables(const QString &dataFolder)
{
    TTable table;
    Open(table, dataFolder);
    std::vector<TRestaurantTableRow> rows;
    // Rounding to tenths gives exactly the double that a literal such as 12.1 has, so callers can
    // compare with ==. Trimming removes the padding of the fixed-width name.
    for (table.First(); !table.Eof(); table.Next())
        rows.push_back({std::round(table.FieldByName(QStringLiteral("N_NR")).AsFloat() * 10) / 10,
                        table.FieldByName(QStringLiteral("N_LOCATION")).AsInteger(),
                        table.FieldByName(QStringLiteral("C_NAME")).AsString().trimmed(),
                        table.FieldByName(QStringLiteral("N_SEATS")).AsInteger()});
    return rows;
}
