#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// Writes the menu-maker tables as the tills keep them, for the tests, the benchmarks and the demo
// installation (the program itself never creates them).
namespace MenuTableWriter {

struct TSchemaRow {
    int ID = 0;
    QString Name;
    QDate ValidFrom;
    QDate ValidUntil;           // invalid: left empty
    QStringList Sections;
    int Length = 1;
    int ValidDays = 127;
};
struct TDetailRow { int ID, SchemaID, Week, Day, Section, PLU, Qty; };
struct TSectionRule { int SchemaID, Section, Enable, Days, State; };
struct TItemRule { int SchemaID, Section, PLU, Days; };
struct TAdditionRow { int SchemaID, Section, PLU, Action; QDate FromDate, ToDate; int Day; };
struct TConceptRow { int ID; QString Concepts; };
// A template row: product numbers by column (a 0 ends the list for readers).
struct TTemplateRow { int ID; QString Name; std::vector<int> Products; };
struct TPlannerRow { int ID; QDate Day; int Section, PLU, Qty, SchemaID; };

// Creates the menu tables of `folder`, empty, with their production indexes: MenuSch.dbf (without
// VALIDUNTIL when `withValidUntil` is false), MenuSchDtl.dbf, menuschvalid.dbf, MenuSections.dbf,
// SectionItems.dbf and MenuAdditions.dbf. Raises the table layer's error.
void CreateMenuTables(const QString &folder, bool withValidUntil = true);

void AppendSchemas(const QString &folder, const std::vector<TSchemaRow> &rows);
void AppendDetails(const QString &folder, const std::vector<TDetailRow> &rows);
void AppendSectionRules(const QString &folder, const std::vector<TSectionRule> &rows);
void AppendItemRules(const QString &folder, const std::vector<TItemRule> &rows);
void AppendAdditions(const QString &folder, const std::vector<TAdditionRow> &rows);
void AppendConcepts(const QString &folder, const std::vector<TConceptRow> &rows);

// Creates Menus.dbf with `productColumns` product columns (PLU1 ...) and Menuvalid.dbf, empty.
void CreateTemplateTables(const QString &folder, int productColumns = 10);
void AppendTemplates(const QString &folder, const std::vector<TTemplateRow> &rows);
void AppendTemplateConcepts(const QString &folder, const std::vector<TConceptRow> &rows);
// Appends planner rows to MenuPlanner.dbf of a month folder, creating the table (with its ID and
// DAY indexes) when it is missing.
void AppendPlannerRows(const QString &monthFolder, const std::vector<TPlannerRow> &rows);

// Every value of every row of a table, in table order, as text.
QList<QStringList> ReadRows(const QString &folder, const QString &table);

// A python3-dbfread script: prints, for each table file named on its command line, its rows as a
// JSON object keyed by the file name.
inline const char *const DbfreadJsonScript = R"(
import json, sys
import dbfread
out = {}
for path in sys.argv[1:]:
    out[path.rsplit('/', 1)[-1]] = [dict(r) for r in dbfread.DBF(path, char_decode_errors='strict')]
print(json.dumps(out, default=str))
)";

} // namespace MenuTableWriter
