/*
 * Makes the stock and entrance tables from plain row structures, one function per table or pair of
 * tables. Most of the functions describe their fields to CreateDayDataTable, which leaves the
 * table open, and then append and post one record per row. They fill fields by position, so the
 * order of the field list and the numbers given to Fields must change together. The entrance
 * journal has a column that can be left out and therefore goes by name. An empty row list still
 * leaves a table with its fields and no records.
 */
#include "reports/framework/tests/DayDataWriter.h"

#include "platform/db/Table.h"

#include <QFile>

namespace {

// Size matters only for text fields here; its default of 0 lets the number, date and boolean
// fields be listed with just a name and a type.
struct TDayDataField {
    const char *Name;
    TFieldType Type;
    int Size = 0;
};

// The folder, name, level and fields must all be set before CreateTable, which builds the file
// from them. The list order becomes the field order that callers rely on: for StocksRest.DB,
// Fields(1) is ItemID. The table is returned open, ready for Append.
void CreateDayDataTable(TTable &table, const QString &folder, const QString &name, std::initializer_list<TDayDataField> fields,
                        int level = 3)
{
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.SetTableLevel(level);
    for (const TDayDataField &field : fields)
        table.FieldDefs().Add(QString::fromLatin1(field.Name), field.Type, field.Size);
    table.CreateTable();
    table.Open();
}

} // namespace

bool WriteDamagedTable(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The comparison with the full size makes a partly written file count as a failure. Truncate
    // removes what a longer existing file would leave behind the new bytes.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void WriteStockRest(const QString &folder, const std::vector<TStockRestRow> &rows)
{
    TTable table;
    // Value is a whole number in the row but a floating-point field in the table, hence SetAsFloat
    // below.
    CreateDayDataTable(table, folder, QStringLiteral("StocksRest.DB"),
                       {{"StockID", ftInteger}, {"ItemID", ftInteger}, {"Value", ftFloat}});
    for (const TStockRestRow &row : rows) {
        table.Append();
        table.Fields(0).SetAsInteger(row.StockID);
        table.Fields(1).SetAsInteger(row.ItemID);
        table.Fields(2).SetAsFloat(row.Value);
        table.Post();
    }
}

void WriteStockCosts(const QString &folder, const std::vector<TStockCostRow> &rows)
{
    TTable table;
    CreateDayDataTable(table, folder, QStringLiteral("rtStockItem.DBF"), {{"PLU", ftInteger}, {"N_COST", ftCurrency}});
    for (const TStockCostRow &row : rows) {
        table.Append();
        table.Fields(0).SetAsInteger(row.PLU);
        // The cost goes over in the raw form of Money, matching the ftCurrency field without a
        // detour through text.
        table.Fields(1).SetAsCurrencyRaw(row.Cost.Raw());
        table.Post();
    }
}

void WriteStockLog(const QString &folder, const std::vector<TStockLogRow> &rows)
{
    TTable table;
    // This table asks for level 7 instead of the default 3, and it is the one here with a field
    // holding date and time together. ActionDate therefore keeps its fraction: a day number ending
    // in .5 means noon.
    CreateDayDataTable(table, folder, QStringLiteral("STOCKDATA.DBF"),
                       {{"ACTIONDATE", ftDateTime}, {"ACTIONID", ftInteger}, {"STOCKID", ftInteger}, {"SUPPLIERID", ftInteger},
                        {"PLU", ftInteger}, {"QTY", ftInteger}, {"AMOUNT", ftCurrency}},
                       7);
    for (const TStockLogRow &row : rows) {
        table.Append();
        table.Fields(0).SetAsDateTime(row.ActionDate);
        table.Fields(1).SetAsInteger(row.ActionID);
        table.Fields(2).SetAsInteger(row.StockID);
        table.Fields(3).SetAsInteger(row.SupplierID);
        table.Fields(4).SetAsInteger(row.PLU);
        table.Fields(5).SetAsInteger(row.Qty);
        table.Fields(6).SetAsCurrencyRaw(row.Amount.Raw());
        table.Post();
    }
}

void WriteEntranceJournal(const QString &folder, const std::vector<TEntranceJournalRow> &rows, bool withQty)
{
    // The fields are added by hand because QTY is optional, which the fixed list taken by
    // CreateDayDataTable cannot express.
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("EntJournal.DBF"));
    auto &defs = table.FieldDefs();
    defs.Add(QStringLiteral("STATION"), ftInteger);
    defs.Add(QStringLiteral("ACTIONDATE"), ftDate);
    defs.Add(QStringLiteral("ACTIONTIME"), ftString, 8);
    defs.Add(QStringLiteral("PLU"), ftInteger);
    if (withQty)
        defs.Add(QStringLiteral("QTY"), ftInteger);
    defs.Add(QStringLiteral("RESULT"), ftInteger);
    defs.Add(QStringLiteral("ID"), ftString, 20);
    defs.Add(QStringLiteral("ACTION"), ftString, 10);
    table.CreateTable();
    table.Open();
    // Fields are found by name because their positions shift: RESULT is the sixth field with QTY
    // and the fifth without it.
    for (const TEntranceJournalRow &row : rows) {
        table.Append();
        table.FieldByName(QStringLiteral("STATION")).SetAsInteger(row.Station);
        table.FieldByName(QStringLiteral("ACTIONDATE")).SetAsDateTime(row.ActionDate);
        table.FieldByName(QStringLiteral("ACTIONTIME")).SetAsString(row.ActionTime);
        table.FieldByName(QStringLiteral("PLU")).SetAsInteger(row.PLU);
        // Must follow the same condition as the field definition, since without it there is no QTY
        // field to fill.
        if (withQty)
            table.FieldByName(QStringLiteral("QTY")).SetAsInteger(row.Qty);
        table.FieldByName(QStringLiteral("RESULT")).SetAsInteger(row.Result);
        table.FieldByName(QStringLiteral("ID")).SetAsString(row.ID);
        table.FieldByName(QStringLiteral("ACTION")).SetAsString(row.Action);
        table.Post();
    }
}

void WriteSubscriptions(const QString &folder, const std::vector<QString> &codes, const std::vector<TSubscriberRow> &subscribers)
{
    TTable subscriptions;
    // ID here and SUBSID in Subscribers.DBF are both 20 characters wide, so a code fits equally in
    // the two tables that are linked by it.
    CreateDayDataTable(subscriptions, folder, QStringLiteral("Subscriptions.DBF"), {{"ID", ftString, 20}, {"NAME", ftString, 30}});
    for (const QString &code : codes) {
        subscriptions.Append();
        subscriptions.Fields(0).SetAsString(code);
        // The name is made up from the code. The fixed text takes 13 of the 30 characters, which
        // leaves 17 for the code.
        subscriptions.Fields(1).SetAsString(QStringLiteral("Subscription %1").arg(code));
        subscriptions.Post();
    }
    TTable holders;
    CreateDayDataTable(holders, folder, QStringLiteral("Subscribers.DBF"),
                       {{"SUBSID", ftString, 20}, {"CLIENTID", ftInteger}, {"CARDHOLDER", ftBoolean}});
    // The rows are written as given, without comparing SubsID with the codes above, so a holder of
    // an unlisted subscription can be set up too.
    for (const TSubscriberRow &row : subscribers) {
        holders.Append();
        holders.Fields(0).SetAsString(row.SubsID);
        holders.Fields(1).SetAsInteger(row.ClientID);
        holders.Fields(2).SetAsBoolean(row.CardHolder);
        holders.Post();
    }
}
