/*
 * Creates dBASE tables by filling in a table object's folder, file name, level, fields and index,
 * and calling CreateTable last, since the definitions must be complete by then. The report trust
 * table is the general trust table with its file name and record column fixed.
 */
#include "reports/catalogue/ReportRecordTables.h"

#include "platform/db/Table.h"

void CreateReportRecordsTable(const QString &folder, int level, bool printColumns)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("RESULTS4.DBF"));
    table.SetTableLevel(level);
    auto &f = table.FieldDefs();
    f.Add(QStringLiteral("N_ID"), ftInteger);
    f.Add(QStringLiteral("N_PARENT"), ftInteger);
    f.Add(QStringLiteral("N_TYPE"), ftInteger);
    f.Add(QStringLiteral("USER_ID"), ftInteger);
    f.Add(QStringLiteral("C_NAME"), ftString, 60);
    f.Add(QStringLiteral("C_TRUSTS"), ftString, 20);
    // From level 5 on the selections go into a binary memo, below it into a text memo: level 3
    // fails the test and gets ftMemo.
    f.Add(QStringLiteral("B_SELECTS"), level >= 5 ? ftBlob : ftMemo);
    f.Add(QStringLiteral("DEL_ID"), ftInteger);
    f.Add(QStringLiteral("DEL_NAME"), ftString, 30);
    // The optional columns come last, so the nine before them keep their positions either way.
    if (printColumns) {
        f.Add(QStringLiteral("PRINT_PAGE"), ftMemo);
        f.Add(QStringLiteral("ORIENT"), ftInteger);
        f.Add(QStringLiteral("GRAY"), ftInteger);
        f.Add(QStringLiteral("EXPAND_LVL"), ftInteger);
    }
    table.IndexDefs().Add(QStringLiteral("USER_ID"), QStringLiteral("USER_ID"));
    table.CreateTable();
}

void CreateTrustTable(const QString &folder, const QString &fileName, const QString &idField)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(fileName);
    table.SetTableLevel(5);
    table.FieldDefs().Add(idField, ftInteger);
    table.FieldDefs().Add(QStringLiteral("USER_ID"), ftInteger);
    table.IndexDefs().Add(idField, idField);
    table.CreateTable();
}

void CreateReportTrustTable(const QString &folder)
{
    CreateTrustTable(folder, QStringLiteral("TRUSTEDUSERS.DBF"), QStringLiteral("REPORT_ID"));
}
