/*
 * Builds the day's check, counted money, order and user tables from row structures. Each writer
 * first adds its field definitions to a TTable, then lets Create make and open the file, and
 * finally appends and posts one record per row before closing. Column switches imitate tables that
 * lack certain fields, so the condition around a definition has to be repeated around the matching
 * assignment. Some values are left out of a record on purpose, because an empty field and a zero
 * can mean different things to the reader.
 */
#include "reports/framework/tests/DayTablesWriter.h"

#include "platform/db/Table.h"

namespace DayTablesWriterDetail {

// The caller must have filled FieldDefs by now, because CreateTable builds the file from them. The
// table stays open afterwards for appending.
void Create(TTable &table, const QString &folder, const QString &name)
{
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.CreateTable();
    table.Open();
}

// The QVariant lets one helper serve the number, text, date and boolean fields. A name that was
// not defined for this table must not be passed, which is why callers guard the optional columns.
void SetField(TTable &table, const char *name, const QVariant &value)
{
    table.FieldByName(QString::fromLatin1(name)).SetValue(value);
}

// Money has its own helper because it is handed over in raw form instead of as a QVariant.
void SetMoney(TTable &table, const char *name, Money value)
{
    table.FieldByName(QString::fromLatin1(name)).SetAsCurrencyRaw(value.Raw());
}

} // namespace DayTablesWriterDetail

using namespace DayTablesWriterDetail;

// With the default columns the table has every field the readers look for; a test switches off
// DateOut, Pos or Rate to see how they cope. The file is always CHECK.DBF, so the folder alone
// decides whether it stands for the live day or an archived one.
void WriteCheckTable(const QString &folder, const QList<TCheckRow> &rows, const TCheckColumns &columns)
{
    TTable table;
    TFieldDefs &defs = table.FieldDefs();
    defs.Add(QStringLiteral("N_USER"), ftInteger);
    defs.Add(QStringLiteral("N_CODE"), ftInteger);
    // The number of pieces is a currency field in this table, so an integer count of 10 is turned
    // into the money value 10 before it is written.
    defs.Add(QStringLiteral("N_NR"), ftCurrency);
    defs.Add(QStringLiteral("N_UNIT"), ftInteger);
    defs.Add(QStringLiteral("N_VALUE"), ftCurrency);
    defs.Add(QStringLiteral("N_VAL_NR"), ftInteger);
    defs.Add(QStringLiteral("D_DATE_IN"), ftDate);
    defs.Add(QStringLiteral("C_TIME_IN"), ftString, 8);
    // Exit date and time come and go together under one switch.
    if (columns.DateOut) {
        defs.Add(QStringLiteral("D_DATE_OUT"), ftDate);
        defs.Add(QStringLiteral("C_TIME_OUT"), ftString, 8);
    }
    if (columns.Pos)
        defs.Add(QStringLiteral("N_POS"), ftInteger);
    defs.Add(QStringLiteral("TYPEID"), ftInteger);
    defs.Add(QStringLiteral("ACCOUNT"), ftInteger);
    defs.Add(QStringLiteral("DESCRIPT"), ftString, 40);
    if (columns.Rate)
        defs.Add(QStringLiteral("N_RATE"), ftCurrency);
    defs.Add(QStringLiteral("N_TOTAL_PR"), ftCurrency);
    Create(table, folder, QStringLiteral("CHECK.DBF"));
    for (const TCheckRow &row : rows) {
        table.Append();
        SetField(table, "N_USER", row.User);
        SetField(table, "N_CODE", row.Code);
        SetMoney(table, "N_NR", Money::FromInt(row.Pieces));
        SetField(table, "N_UNIT", row.Unit);
        SetMoney(table, "N_VALUE", row.Value);
        SetField(table, "N_VAL_NR", row.Payment);
        // An invalid date leaves the field empty. This is how a test gets a row without a date,
        // which opens no shift.
        if (row.DateIn.isValid())
            SetField(table, "D_DATE_IN", row.DateIn);
        SetField(table, "C_TIME_IN", row.TimeIn);
        if (columns.DateOut) {
            if (row.DateOut.isValid())
                SetField(table, "D_DATE_OUT", row.DateOut);
            SetField(table, "C_TIME_OUT", row.TimeOut);
        }
        if (columns.Pos)
            SetField(table, "N_POS", row.Pos);
        // Type 0 stands for no type and is left empty rather than stored as a zero.
        if (row.TypeID != 0)
            SetField(table, "TYPEID", row.TypeID);
        SetField(table, "ACCOUNT", row.Account);
        SetField(table, "DESCRIPT", row.Description);
        // Two conditions apply: the column must exist and the row must have a rate. Without a rate
        // the field stays empty and the payment method's rate holds; a stored 2 would replace it.
        if (columns.Rate && row.Rate)
            SetMoney(table, "N_RATE", *row.Rate);
        SetMoney(table, "N_TOTAL_PR", row.TotalPrice);
        table.Post();
    }
    // Closing releases the file before the writer returns, so that a test can shorten, remove or
    // read it straight away.
    table.Close();
}

// Pieces are an integer field here, unlike the currency field of the same name in CHECK.DBF. Every
// field is filled for every row, so values a test leaves out are stored as their defaults: a row
// with Unit -1 and only a Total still gets its N_NR and N_VALUE.
void WriteCheckedTable(const QString &folder, const QList<TCheckedRow> &rows)
{
    TTable table;
    TFieldDefs &defs = table.FieldDefs();
    defs.Add(QStringLiteral("N_POS"), ftInteger);
    defs.Add(QStringLiteral("N_USER"), ftInteger);
    defs.Add(QStringLiteral("N_UNIT"), ftInteger);
    defs.Add(QStringLiteral("N_VAL_NR"), ftInteger);
    defs.Add(QStringLiteral("N_NR"), ftInteger);
    defs.Add(QStringLiteral("N_VALUE"), ftCurrency);
    defs.Add(QStringLiteral("N_TOTAL"), ftCurrency);
    Create(table, folder, QStringLiteral("CHECKED.DBF"));
    for (const TCheckedRow &row : rows) {
        table.Append();
        SetField(table, "N_POS", row.Pos);
        SetField(table, "N_USER", row.User);
        SetField(table, "N_UNIT", row.Unit);
        SetField(table, "N_VAL_NR", row.Payment);
        SetField(table, "N_NR", row.Pieces);
        SetMoney(table, "N_VALUE", row.Value);
        SetMoney(table, "N_TOTAL", row.Total);
        table.Post();
    }
    table.Close();
}

// The table name is a parameter because the same layout serves more than one order table.
// ClientNames takes precedence over ClientID: when both are set, the client number is defined
// once, together with the name fields, and not a second time as CLIENTID.
void WriteOrderTable(const QString &folder, const QString &tableName, const QList<TOrderRow> &rows,
                     const TOrderColumns &columns)
{
    TTable table;
    TFieldDefs &defs = table.FieldDefs();
    if (columns.ClientNames) {
        defs.Add(QStringLiteral("ClientID"), ftInteger);
        defs.Add(QStringLiteral("Name"), ftString, 10);
        defs.Add(QStringLiteral("Prename"), ftString, 32);
        defs.Add(QStringLiteral("Surnames"), ftString, 48);
        defs.Add(QStringLiteral("Sexe"), ftInteger);
    } else if (columns.ClientID) {
        defs.Add(QStringLiteral("CLIENTID"), ftInteger);
    }
    defs.Add(QStringLiteral("N_NR"), ftFloat);
    defs.Add(QStringLiteral("L_USED"), ftBoolean);
    defs.Add(QStringLiteral("D_DATE"), ftDate);
    defs.Add(QStringLiteral("C_TIME"), ftString, 8);
    defs.Add(QStringLiteral("N_USER"), ftInteger);
    defs.Add(QStringLiteral("N_PERSONS"), ftInteger);
    defs.Add(QStringLiteral("N_NUMBER"), ftInteger);
    defs.Add(QStringLiteral("N_SALE"), ftCurrency);
    if (columns.BusUnit)
        defs.Add(QStringLiteral("N_BUS_UNIT"), ftInteger);
    Create(table, folder, tableName);
    for (const TOrderRow &row : rows) {
        table.Append();
        // The same choice in the same order as for the definitions; a different order would
        // address fields that were not created.
        if (columns.ClientNames) {
            SetField(table, "ClientID", row.ClientID);
            SetField(table, "Name", row.Name);
            SetField(table, "Prename", row.Prename);
            SetField(table, "Surnames", row.Surnames);
            SetField(table, "Sexe", row.Sexe);
        } else if (columns.ClientID) {
            SetField(table, "CLIENTID", row.ClientID);
        }
        SetField(table, "N_NR", row.Nr);
        SetField(table, "L_USED", row.Used);
        // As in the check table, an invalid date leaves the field empty while the time is still
        // written.
        if (row.Date.isValid())
            SetField(table, "D_DATE", row.Date);
        SetField(table, "C_TIME", row.Time);
        SetField(table, "N_USER", row.User);
        SetField(table, "N_PERSONS", row.Persons);
        SetField(table, "N_NUMBER", row.Number);
        SetMoney(table, "N_SALE", row.Sale);
        if (columns.BusUnit)
            SetField(table, "N_BUS_UNIT", row.BusUnit);
        table.Post();
    }
    table.Close();
}

// The hourly cost goes into N_SALCOST, from which the check records take their salary. Names have
// 16 characters. Users missing from the list simply have no record, and their shifts then carry a
// salary of zero.
void WriteDayUsersTable(const QString &folder, const QList<TDayUserRow> &rows)
{
    TTable table;
    table.FieldDefs().Add(QStringLiteral("N_NR"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("C_NAME"), ftString, 16);
    table.FieldDefs().Add(QStringLiteral("N_SALCOST"), ftCurrency);
    Create(table, folder, QStringLiteral("USERS.DBF"));
    for (const TDayUserRow &row : rows) {
        table.Append();
        SetField(table, "N_NR", row.ID);
        SetField(table, "C_NAME", row.Name);
        SetMoney(table, "N_SALCOST", row.Salary);
        table.Post();
    }
    table.Close();
}
