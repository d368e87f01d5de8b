#include "menus/tests/MenuTableWriter.h"

#include "menus/MenuMaker.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace MenuTableWriterDetail {

struct TFieldSpec {
    const char *Name;
    TFieldType Type;
    int Size;
};

void Create(const QString &folder, const QString &name, const std::vector<TFieldSpec> &fields, const QStringList &indexes)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    for (const TFieldSpec &field : fields)
        table.FieldDefs().Add(QString::fromLatin1(field.Name), field.Type, field.Size);
    for (const QString &index : indexes)
        table.IndexDefs().Add(index, index);
    table.CreateTable();
}

void Append(const QString &folder, const QString &name, int count, const std::function<void(TTable &, int)> &fill)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.Open();
    for (int i = 0; i < count; ++i) {
        table.Append();
        fill(table, i);
        table.Post();
    }
}

void Set(TTable &table, const char *field, const QVariant &value)
{
    table.FieldByName(QString::fromLatin1(field)).SetValue(value);
}

} // namespace MenuTableWriterDetail

using namespace MenuTableWriterDetail;

namespace MenuTableWriter {

void CreateMenuTables(const QString &folder, bool withValidUntil)
{
    std::vector<TFieldSpec> schema = {{"ID", ftInteger, 0}, {"NAME", ftString, 40}, {"VALIDFROM", ftDate, 0}};
    if (withValidUntil)
        schema.push_back({"VALIDUNTIL", ftDate, 0});
    schema.insert(schema.end(), {{"SECTIONS", ftMemo, 0}, {"LENGTH", ftSmallint, 0}, {"VALIDDAYS", ftSmallint, 0}});
    Create(folder, QStringLiteral("MenuSch.dbf"), schema, {QStringLiteral("ID")});
    Create(folder, QStringLiteral("MenuSchDtl.dbf"),
           {{"ID", ftInteger, 0}, {"SCHEMAID", ftInteger, 0}, {"WEEK", ftSmallint, 0}, {"DAY", ftSmallint, 0},
            {"SECTION", ftSmallint, 0}, {"PLU", ftInteger, 0}, {"QTY", ftInteger, 0}},
           {QStringLiteral("ID"), QStringLiteral("SCHEMAID")});
    Create(folder, QStringLiteral("menuschvalid.dbf"), {{"ID", ftInteger, 0}, {"CNCPTVALID", ftString, 64}}, {QStringLiteral("ID")});
    Create(folder, QStringLiteral("MenuSections.dbf"),
           {{"SCHEMAID", ftInteger, 0}, {"SECTION", ftSmallint, 0}, {"ENABLE", ftSmallint, 0}, {"DAYS", ftSmallint, 0},
            {"STATE", ftSmallint, 0}},
           {QStringLiteral("SCHEMAID")});
    Create(folder, QStringLiteral("SectionItems.dbf"),
           {{"SCHEMAID", ftInteger, 0}, {"SECTION", ftSmallint, 0}, {"PLU", ftInteger, 0}, {"DAYS", ftSmallint, 0}},
           {QStringLiteral("SCHEMAID")});
    Create(folder, QStringLiteral("MenuAdditions.dbf"),
           {{"SCHEMAID", ftInteger, 0}, {"SECTION", ftSmallint, 0}, {"PLU", ftInteger, 0}, {"ACTION", ftSmallint, 0},
            {"FROMDATE", ftDate, 0}, {"TODATE", ftDate, 0}, {"DAY_ID", ftSmallint, 0}},
           {});
}

void AppendSchemas(const QString &folder, const std::vector<TSchemaRow> &rows)
{
    Append(folder, QStringLiteral("MenuSch.dbf"), int(rows.size()), [&](TTable &table, int i) {
        const TSchemaRow &row = rows[size_t(i)];
        Set(table, "ID", row.ID);
        Set(table, "NAME", row.Name);
        Set(table, "VALIDFROM", row.ValidFrom);
        if (TField *until = table.FindField(QStringLiteral("VALIDUNTIL")); until && row.ValidUntil.isValid())
            until->SetAsDate(row.ValidUntil);
        QString sections;
        for (const QString &line : row.Sections)
            sections += line + QStringLiteral("\r\n");
        Set(table, "SECTIONS", sections);
        Set(table, "LENGTH", row.Length);
        Set(table, "VALIDDAYS", row.ValidDays);
    });
}

void AppendDetails(const QString &folder, const std::vector<TDetailRow> &rows)
{
    Append(folder, QStringLiteral("MenuSchDtl.dbf"), int(rows.size()), [&](TTable &table, int i) {
        const TDetailRow &row = rows[size_t(i)];
        Set(table, "ID", row.ID);
        Set(table, "SCHEMAID", row.SchemaID);
        Set(table, "WEEK", row.Week);
        Set(table, "DAY", row.Day);
        Set(table, "SECTION", row.Section);
        Set(table, "PLU", row.PLU);
        Set(table, "QTY", row.Qty);
    });
}

void AppendSectionRules(const QString &folder, const std::vector<TSectionRule> &rows)
{
    Append(folder, QStringLiteral("MenuSections.dbf"), int(rows.size()), [&](TTable &table, int i) {
        const TSectionRule &row = rows[size_t(i)];
        Set(table, "SCHEMAID", row.SchemaID);
        Set(table, "SECTION", row.Section);
        Set(table, "ENABLE", row.Enable);
        Set(table, "DAYS", row.Days);
        Set(table, "STATE", row.State);
    });
}

void AppendItemRules(const QString &folder, const std::vector<TItemRule> &rows)
{
    Append(folder, QStringLiteral("SectionItems.dbf"), int(rows.size()), [&](TTable &table, int i) {
        const TItemRule &row = rows[size_t(i)];
        Set(table, "SCHEMAID", row.SchemaID);
        Set(table, "SECTION", row.Section);
        Set(table, "PLU", row.PLU);
        Set(table, "DAYS", row.Days);
    });
}

void AppendAdditions(const QString &folder, const std::vector<TAdditionRow> &rows)
{
    Append(folder, QStringLiteral("MenuAdditions.dbf"), int(rows.size()), [&](TTable &table, int i) {
        const TAdditionRow &row = rows[size_t(i)];
        Set(table, "SCHEMAID", row.SchemaID);
        Set(table, "SECTION", row.Section);
        Set(table, "PLU", row.PLU);
        Set(table, "ACTION", row.Action);
        Set(table, "FROMDATE", row.FromDate);
        Set(table, "TODATE", row.ToDate);
        Set(table, "DAY_ID", row.Day);
    });
}

void AppendConcepts(const QString &folder, const std::vector<TConceptRow> &rows)
{
    Append(folder, QStringLiteral("menuschvalid.dbf"), int(rows.size()), [&](TTable &table, int i) {
        Set(table, "ID", rows[size_t(i)].ID);
        Set(table, "CNCPTVALID", rows[size_t(i)].Concepts);
    });
}

void CreateTemplateTables(const QString &folder, int productColumns)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("Menus.dbf"));
    table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    for (int c = 1; c <= productColumns; ++c)
        table.FieldDefs().Add(QStringLiteral("PLU%1").arg(c), ftInteger);
    table.IndexDefs().Add(QStringLiteral("ID"), QStringLiteral("ID"));
    table.CreateTable();
    Create(folder, QStringLiteral("Menuvalid.dbf"), {{"ID", ftInteger, 0}, {"CNCPTVALID", ftString, 64}}, {QStringLiteral("ID")});
}

void AppendTemplates(const QString &folder, const std::vector<TTemplateRow> &rows)
{
    Append(folder, QStringLiteral("Menus.dbf"), int(rows.size()), [&](TTable &table, int i) {
        const TTemplateRow &row = rows[size_t(i)];
        table.Fields(0).SetAsInteger(row.ID);
        table.Fields(1).SetAsString(row.Name);
        for (size_t c = 0; c < row.Products.size() && int(c) + 2 < table.FieldCount(); ++c)
            table.Fields(int(c) + 2).SetAsInteger(row.Products[c]);
    });
}

void AppendTemplateConcepts(const QString &folder, const std::vector<TConceptRow> &rows)
{
    Append(folder, QStringLiteral("Menuvalid.dbf"), int(rows.size()), [&](TTable &table, int i) {
        Set(table, "ID", rows[size_t(i)].ID);
        Set(table, "CNCPTVALID", rows[size_t(i)].Concepts);
    });
}

void AppendPlannerRows(const QString &monthFolder, const std::vector<TPlannerRow> &rows)
{
    const QString name = QStringLiteral("MenuPlanner.dbf");
    if (!QFileInfo::exists(monthFolder + name)) {
        QDir().mkpath(monthFolder);
        TDoduZadod::CreateTable(monthFolder);
    }
    Append(monthFolder, name, int(rows.size()), [&](TTable &table, int i) {
        const TPlannerRow &row = rows[size_t(i)];
        Set(table, "ID", row.ID);
        Set(table, "DAY", row.Day);
        Set(table, "SECTION", row.Section);
        Set(table, "PLU", row.PLU);
        Set(table, "QTY", row.Qty);
        Set(table, "SCHEMAID", row.SchemaID);
    });
}

QList<QStringList> ReadRows(const QString &folder, const QString &table)
{
    TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(table);
    t.Open();
    QList<QStringList> rows;
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList row;
        for (int f = 0; f < t.FieldCount(); ++f)
            row << t.Fields(f).AsString();
        rows << row;
    }
    return rows;
}

} // namespace MenuTableWriter
