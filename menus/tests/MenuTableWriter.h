#pragma once
#include <QDate>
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

} // namespace MenuTableWriter
