#include "reports/framework/tests/ReportValuesWriter.h"

#include "platform/db/Table.h"

void WriteReportValuesTable(const QString &folder, const std::vector<TReportValueRow> &rows)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("RESULTS5.DBF"));
    TFieldDefs &defs = table.FieldDefs();
    defs.Add(QStringLiteral("ID"), ftInteger);
    defs.Add(QStringLiteral("REP_TYPE"), ftInteger);
    defs.Add(QStringLiteral("TITLE"), ftString, 40);
    defs.Add(QStringLiteral("FUNC_NAME"), ftString, 40);
    defs.Add(QStringLiteral("COMPARISON"), ftBoolean);
    defs.Add(QStringLiteral("PROPERTY"), ftBoolean);
    defs.Add(QStringLiteral("DATA_TYPE"), ftString, 1);
    defs.Add(QStringLiteral("FORMAT"), ftString, 30);
    defs.Add(QStringLiteral("WIDTH"), ftInteger);
    defs.Add(QStringLiteral("FUNC"), ftMemo);
    defs.Add(QStringLiteral("SHOWTOTAL"), ftBoolean);
    table.CreateTable();
    table.Open();
    for (const TReportValueRow &row : rows) {
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(row.Id);
        table.FieldByName(QStringLiteral("REP_TYPE")).SetAsInteger(row.RepType);
        table.FieldByName(QStringLiteral("TITLE")).SetAsString(row.Title);
        table.FieldByName(QStringLiteral("FUNC_NAME")).SetAsString(row.FuncName);
        table.FieldByName(QStringLiteral("COMPARISON")).SetAsBoolean(row.Comparison);
        table.FieldByName(QStringLiteral("PROPERTY")).SetAsBoolean(row.Property);
        table.FieldByName(QStringLiteral("DATA_TYPE")).SetAsString(row.DataType);
        table.FieldByName(QStringLiteral("FORMAT")).SetAsString(row.Format);
        table.FieldByName(QStringLiteral("WIDTH")).SetAsInteger(row.Width);
        table.FieldByName(QStringLiteral("FUNC")).SetAsString(row.Func);
        table.FieldByName(QStringLiteral("SHOWTOTAL")).SetValue(row.ShowTotal);
        table.Post();
    }
    table.Close();
}
