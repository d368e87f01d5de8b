/*
 * Builds the image table and then the group table from field definitions, each written by its own
 * CreateTable. An error at the second leaves the first in place.
 */
#include "keyboards/KeyImageTables.h"

#include "platform/db/Table.h"

void CreateKeyImageTables(const QString &folder)
{
    // dBASE 5 tables: their memo file takes any byte, which bitmap data needs.
    TTable images;
    images.SetDatabaseName(folder);
    images.SetTableName(QStringLiteral("KEYIMAGE.DBF"));
    // The level has to be set before CreateTable, which goes by it.
    images.SetTableLevel(5);
    // dBASE field names have at most ten characters, so added ones must stay that short.
    images.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    images.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    images.FieldDefs().Add(QStringLiteral("GROUPID"), ftInteger);
    images.FieldDefs().Add(QStringLiteral("IMAGE"), ftBlob);
    images.FieldDefs().Add(QStringLiteral("TRNSPRNT"), ftBoolean);
    images.CreateTable();

    TTable groups;
    groups.SetDatabaseName(folder);
    groups.SetTableName(QStringLiteral("ImageGroup.DBF"));
    groups.SetTableLevel(5);
    groups.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    groups.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    groups.FieldDefs().Add(QStringLiteral("DESCRIPT"), ftString, 80);
    groups.FieldDefs().Add(QStringLiteral("PARENTID"), ftInteger);
    groups.CreateTable();
}
