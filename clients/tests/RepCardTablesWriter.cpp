/*
 * Builds small DBF tables of card groups and cards and fills them from plain row structs. A caller
 * first creates a table in a folder and then appends rows to it, since the append functions open a
 * table that must already be there. The two halves are tied together by field names alone: a name
 * used while appending has to match one defined while creating. Dates go through a helper that
 * tolerates an absent field or an unset date, so one append routine serves card tables with and
 * without an expiry field.
 */
#include "clients/tests/RepCardTablesWriter.h"

#include "foundation/DBQUtils.h"
#include "platform/db/Table.h"

namespace RepCardTablesWriterDetail {

// The folder itself serves as the database name, so no named database has to be set up before a
// table in it can be opened.
void OpenTable(TTable &table, const QString &folder, const QString &name)
{
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.Open();
}

// Leaves the field as Append made it when the date is invalid or the table has no such field. An
// unset QDate in a row therefore means no date in the record, and RepCardsTest reads such a field
// back as null.
void SetDate(TTable &table, const char *field, const QDate &date)
{
    if (TField *found = table.FindField(QString::fromLatin1(field)); found && date.isValid())
        found->SetAsDate(date);
}

} // namespace RepCardTablesWriterDetail

using namespace RepCardTablesWriterDetail;

void CreateRepGroupTable(const QString &folder)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("REP_GRP.DBF"));
    TFieldDefs &defs = table.FieldDefs();
    defs.Add(QStringLiteral("N_GROUP"), ftInteger);
    defs.Add(QStringLiteral("C_DESCRIPT"), ftString, 40);
    defs.Add(QStringLiteral("N_FINACC"), ftInteger);
    defs.Add(QStringLiteral("D_VALID"), ftDate);
    defs.Add(QStringLiteral("L_SELECT"), ftBoolean);
    CreateDBFTable(table);
}

void CreateRepCardTable(const QString &folder, bool withExpiry)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("Rep_card.DBF"));
    TFieldDefs &defs = table.FieldDefs();
    defs.Add(QStringLiteral("N_CL_NR"), ftInteger);
    defs.Add(QStringLiteral("C_NAME1"), ftString, 40);
    defs.Add(QStringLiteral("N_CRD_NR"), ftString, 20);
    defs.Add(QStringLiteral("D_FRST_VIS"), ftDate);
    defs.Add(QStringLiteral("D_LAST_VIS"), ftDate);
    defs.Add(QStringLiteral("N_NR_ORD"), ftInteger);
    defs.Add(QStringLiteral("N_TOT_USED"), ftCurrency);
    // The position matters for the layout: D_EXPIR sits between N_TOT_USED and N_VALUES when
    // present. Without it, AppendRepCards still works and drops the Expires value of its rows
    // silently.
    if (withExpiry)
        defs.Add(QStringLiteral("D_EXPIR"), ftDate);
    defs.Add(QStringLiteral("N_VALUES"), ftInteger);
    defs.Add(QStringLiteral("N_TICKETS"), ftInteger);
    defs.Add(QStringLiteral("L_DELETED"), ftBoolean);
    defs.Add(QStringLiteral("C_PHOTO"), ftString, 80);
    defs.Add(QStringLiteral("N_GROUP"), ftInteger);
    defs.Add(QStringLiteral("C_CARDCODE"), ftString, 30);
    defs.Add(QStringLiteral("L_USEBGT"), ftBoolean);
    defs.Add(QStringLiteral("L_PRNBGT"), ftBoolean);
    defs.Add(QStringLiteral("N_BUDGET"), ftCurrency);
    defs.Add(QStringLiteral("N_BGTSTATE"), ftCurrency);
    CreateDBFTable(table);
}

void AppendRepGroups(const QString &folder, const QList<TRepGroupRow> &rows)
{
    TTable table;
    OpenTable(table, folder, QStringLiteral("REP_GRP.DBF"));
    // One Append and Post per row keeps the records in list order. Tests rely on this, for example
    // when cards given as 7, 3, 5 must lie in the table in that order.
    for (const TRepGroupRow &row : rows) {
        table.Append();
        table.FieldByName(QStringLiteral("N_GROUP")).SetAsInteger(row.ID);
        table.FieldByName(QStringLiteral("C_DESCRIPT")).SetAsString(row.Name);
        table.FieldByName(QStringLiteral("N_FINACC")).SetAsInteger(row.FinAccount);
        SetDate(table, "D_VALID", row.Valid);
        table.FieldByName(QStringLiteral("L_SELECT")).SetAsBoolean(row.Selectable);
        table.Post();
    }
}

void AppendRepCards(const QString &folder, const QList<TRepCardRow> &rows)
{
    TTable table;
    OpenTable(table, folder, QStringLiteral("Rep_card.DBF"));
    for (const TRepCardRow &row : rows) {
        table.Append();
        table.FieldByName(QStringLiteral("N_CL_NR")).SetAsInteger(row.ID);
        table.FieldByName(QStringLiteral("C_NAME1")).SetAsString(row.Name);
        // Written as the text given, with no check that it is a number, so a test can store a
        // value such as 12AB and see how the list loads it.
        table.FieldByName(QStringLiteral("N_CRD_NR")).SetAsString(row.CardNumber);
        SetDate(table, "D_FRST_VIS", row.FirstVisit);
        SetDate(table, "D_LAST_VIS", row.LastVisit);
        table.FieldByName(QStringLiteral("N_NR_ORD")).SetAsInteger(row.Ordered);
        // Amounts pass as raw values on both sides, without a detour through text or floating
        // point. A reader has to pair AsCurrencyRaw with Money::FromRaw to get the same amount
        // back.
        table.FieldByName(QStringLiteral("N_TOT_USED")).SetAsCurrencyRaw(row.Used.Raw());
        SetDate(table, "D_EXPIR", row.Expires);
        table.FieldByName(QStringLiteral("N_VALUES")).SetAsInteger(row.Account);
        table.FieldByName(QStringLiteral("N_TICKETS")).SetAsInteger(0);
        table.FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(row.Deleted);
        // Fields are found by name, so the order of these calls need not follow the table's.
        // C_CARDCODE is not set here and stays as Append left it.
        table.FieldByName(QStringLiteral("N_GROUP")).SetAsInteger(row.Group);
        table.FieldByName(QStringLiteral("C_PHOTO")).SetAsString(row.Photo);
        table.FieldByName(QStringLiteral("L_USEBGT")).SetAsBoolean(row.UseBudget);
        table.FieldByName(QStringLiteral("L_PRNBGT")).SetAsBoolean(row.PrintBudget);
        table.FieldByName(QStringLiteral("N_BUDGET")).SetAsCurrencyRaw(row.Budget.Raw());
        table.FieldByName(QStringLiteral("N_BGTSTATE")).SetAsCurrencyRaw(row.State.Raw());
        table.Post();
    }
}
