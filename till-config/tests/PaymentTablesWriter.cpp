/*
 * Writes the payment tables that the tests read back, through the same table classes the program
 * uses. Each table is made in two steps, created empty and then opened for the rows, so a test can
 * make a short or older layout and still append to it. PAYMENTS.DBF is filled by position, because
 * its readers find fields by position; the other tables are filled by name. A field the table
 * lacks is passed over for the methods and the money actions, so the same rows fit old and new
 * layouts.
 */
#include "till-config/tests/PaymentTablesWriter.h"

#include "platform/db/Table.h"

#include <algorithm>

namespace PaymentTablesWriterDetail {

// Size matters for the text fields; the other types are listed with 0.
struct TPaymentFieldDef {
    const char *Name;
    TFieldType Type;
    int Size;
};

// The layout of PAYMENTS.DBF, field by field in its physical order.
QList<TPaymentFieldDef> PaymentsLayout()
{
    // The index in this list is the field's position in the file and has to agree with the pay...
    // constants used below. A field put in or taken out moves all that follow.
    QList<TPaymentFieldDef> layout = {
        {"N_FIX_CST", ftCurrency, 0}, {"N_FIX_PRCT", ftCurrency, 0}, {"C_ABBREV", ftString, 20},
        {"N_BUY_VAL", ftCurrency, 0}, {"N_BUY_RND", ftCurrency, 0}, {"N_SELL_VAL", ftCurrency, 0},
        {"N_SELL_RND", ftCurrency, 0}, {"N_RET_VAL", ftSmallint, 0},
    };
    static const char *const units[] = {"N_UNIT1",  "N_UNIT2",  "N_UNIT3",  "N_UNIT4",  "N_UNIT5",
                                        "N_UNIT6",  "N_UNIT7",  "N_UNIT8",  "N_UNIT9",  "N_UNIT10",
                                        "N_UNIT11", "N_UNIT12", "N_UNIT13", "N_UNIT14", "N_UNIT15",
                                        "N_UNIT16", "N_UNIT17", "N_UNIT18", "N_UNIT19", "N_UNIT20"};
    // The twenty units take positions 8 to 27, right after the eight fields above, so N_START
    // comes at 28 and ID at 41.
    for (const char *unit : units)
        layout.append({unit, ftCurrency, 0});
    // DBF field names hold at most ten characters, hence the clipped D_VAILDFRO and D_VALIDUNT.
    // UNITTYPES comes last, at position 56, behind the positions the list reads.
    layout += QList<TPaymentFieldDef>{
        {"N_START", ftSmallint, 0},    {"N_END", ftSmallint, 0},       {"N_FIN_ACC", ftSmallint, 0},
        {"L_CASH", ftBoolean, 0},      {"L_INT_SALE", ftBoolean, 0},   {"N_BUY_PERC", ftCurrency, 0},
        {"N_BUY_ACC", ftSmallint, 0},  {"N_VAT_PERC", ftCurrency, 0},  {"N_CORR_BUY", ftSmallint, 0},
        {"N_CORR_PRC", ftCurrency, 0}, {"N_CORR_VAT", ftSmallint, 0},  {"N_CORR_SAL", ftSmallint, 0},
        {"L_DELETED", ftBoolean, 0},   {"ID", ftInteger, 0},           {"N_PAYTYPE", ftSmallint, 0},
        {"N_GROUPID", ftSmallint, 0},  {"D_VAILDFRO", ftDate, 0},      {"D_VALIDUNT", ftDate, 0},
        {"N_COPIES", ftSmallint, 0},   {"N_EXTRALN", ftSmallint, 0},   {"PR_LEVEL", ftSmallint, 0},
        {"N_ENDDIFF", ftCurrency, 0},  {"L_DIFPERC", ftBoolean, 0},    {"C_INVNOTES", ftString, 80},
        {"N_VALID", ftString, 64},     {"L_DRWROPN", ftBoolean, 0},    {"L_CORALLOW", ftBoolean, 0},
        {"L_ANLCCOIN", ftBoolean, 0},  {"UNITTYPES", ftInteger, 0},
    };
    return layout;
}

// Leaves out a value whose field the table does not have: in a table of 52 fields the last
// position is 51, so N_VALID at 52 is skipped without an error. An invalid variant leaves the
// field as Append made it.
void Put(TTable &table, int position, const QVariant &value)
{
    if (position < table.FieldCount() && value.isValid())
        table.Fields(position).SetValue(value);
}

// Money goes in as its raw number and not through a QVariant; the check for short tables is the
// same as in Put.
void PutMoney(TTable &table, int position, Money value)
{
    if (position < table.FieldCount())
        table.Fields(position).SetAsCurrencyRaw(value.Raw());
}

// The caller owns the table, which comes back open. Errors from opening are passed on.
std::unique_ptr<TTable> Opened(const QString &folder, const QString &name)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->Open();
    return table;
}

// Leaves an empty table behind and no open handle for the caller; rows are added through Opened.
void Create(const QString &folder, const QString &name, const TFieldDefs &fields)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.FieldDefs() = fields;
    table.CreateTable();
}

} // namespace PaymentTablesWriterDetail

using namespace PaymentTablesWriterDetail;

void CreatePaymentsTable(const QString &folder, int fieldCount)
{
    TFieldDefs fields;
    const QList<TPaymentFieldDef> layout = PaymentsLayout();
    // A count past the end of the layout is cut to the 57 fields there are. A count of 30 ends
    // with N_END at position 29.
    for (int i = 0; i < fieldCount && i < layout.size(); ++i)
        fields.Add(QString::fromLatin1(layout[i].Name), layout[i].Type, layout[i].Size);
    Create(folder, QStringLiteral("PAYMENTS.DBF"), fields);
}

void AppendPayments(const QString &folder, const QList<TPaymentRow> &rows)
{
    auto table = Opened(folder, QStringLiteral("PAYMENTS.DBF"));
    for (const TPaymentRow &row : rows) {
        // Fields not named below, such as the roundings, the units and UNITTYPES, stay as Append
        // leaves them.
        table->Append();
        Put(*table, payC_ABBREV, row.Name);
        PutMoney(*table, payN_BUY_VAL, row.BuyValue);
        PutMoney(*table, payN_SELL_VAL, row.SaleValue);
        Put(*table, payN_RET_VAL, row.RetVal);
        Put(*table, payN_START, row.StartMode);
        Put(*table, payN_END, row.EndMode);
        Put(*table, payN_FIN_ACC, row.FinAccount);
        Put(*table, payL_CASH, row.Cash);
        Put(*table, payL_DELETED, row.Deleted);
        Put(*table, payN_ID, row.ID);
        // The cast gives the variant a plain integer and not the enum type.
        Put(*table, payN_PAYTYPE, int(row.Type));
        Put(*table, payN_GROUPID, row.GroupID);
        // The check cannot be left to Put: a QVariant made from a null QDate still counts as
        // valid, so Put would write it.
        if (row.ValidFrom.isValid())
            Put(*table, payD_VAILDFROM, row.ValidFrom);
        if (row.ValidUntil.isValid())
            Put(*table, payD_VALIDUNTIL, row.ValidUntil);
        Put(*table, payN_COPIES, row.Copies);
        Put(*table, payN_EXTRALN, row.ExtraLines);
        Put(*table, payPR_LEVEL, row.PriceLevel);
        PutMoney(*table, payN_ENDDIFF, row.EndDiff);
        Put(*table, payL_DIFPERC, row.DiffPercent);
        Put(*table, payC_INVNOTES, row.InvoiceNotes);
        Put(*table, payN_VALID, row.Stations);
        Put(*table, payL_DRWROPN, row.DrawerOpen);
        Put(*table, payL_CORALLOW, row.AllowCorrection);
        Put(*table, payL_ANLCCOIN, row.AnnulLocal);
        table->Post();
    }
}

void WritePaymentGroups(const QString &folder, const QList<TPaymentGroupRow> &rows, bool withParent)
{
    // The fields depend on the arguments and on the rows, so this always makes the table anew and
    // cannot add rows to an existing one.
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftSmallint);
    fields.Add(QStringLiteral("C_ABBREV"), ftString, 30);
    if (withParent)
        fields.Add(QStringLiteral("N_PARENT"), ftSmallint);
    fields.Add(QStringLiteral("L_DELETED"), ftBoolean);
    fields.Add(QStringLiteral("VALIDFROM"), ftDate);
    fields.Add(QStringLiteral("VALIDUNTIL"), ftDate);
    fields.Add(QStringLiteral("N_PAYTYPE"), ftSmallint);
    fields.Add(QStringLiteral("N_RET_VAL"), ftSmallint);
    for (const char *name : {"N_BUY_VAL", "N_BUY_RND", "N_SELL_VAL", "N_SELL_RND", "N_FIX_CST", "N_FIX_PRCT", "N_BUY_PERC",
                             "N_VAT_PERC", "N_CORR_PRC"})
        fields.Add(QString::fromLatin1(name), ftCurrency);
    for (const char *name : {"N_START", "N_END", "N_COPIES", "N_EXTRALN", "N_FIN_ACC", "N_BUY_ACC", "N_CORR_BUY",
                             "N_CORR_SAL", "N_CORR_VAT"})
        fields.Add(QString::fromLatin1(name), ftSmallint);
    // The drawer field is spelt L_DRWROPEN here and L_DRWROPN in PAYMENTS.DBF, so the two lists of
    // names cannot be shared.
    for (const char *name : {"L_CASH", "L_INT_SALE", "L_DRWROPEN", "L_CORALLOW", "L_ANLCCOIN"})
        fields.Add(QString::fromLatin1(name), ftBoolean);
    // One row with business units is enough to give the whole table the field; the rows without
    // units then leave it unset.
    const bool business = std::any_of(rows.begin(), rows.end(), [](const TPaymentGroupRow &row) { return row.Business; });
    if (business)
        fields.Add(QStringLiteral("N_BUSINESS"), ftString, 20);
    Create(folder, QStringLiteral("PAYGROUP.DBF"), fields);
    auto table = Opened(folder, QStringLiteral("PAYGROUP.DBF"));
    for (const TPaymentGroupRow &row : rows) {
        table->Append();
        table->FieldByName(QStringLiteral("ID")).SetAsInteger(row.ID);
        table->FieldByName(QStringLiteral("C_ABBREV")).SetAsString(row.Name);
        if (withParent)
            table->FieldByName(QStringLiteral("N_PARENT")).SetAsInteger(row.Parent);
        table->FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(row.Deleted);
        table->FieldByName(QStringLiteral("N_BUY_VAL")).SetAsCurrencyRaw(row.BuyValue.Raw());
        // A group row carries one value, which serves for both buying and selling.
        table->FieldByName(QStringLiteral("N_SELL_VAL")).SetAsCurrencyRaw(row.BuyValue.Raw());
        table->FieldByName(QStringLiteral("N_RET_VAL")).SetAsInteger(row.RetVal);
        table->FieldByName(QStringLiteral("N_FIN_ACC")).SetAsInteger(row.FinAccount);
        table->FieldByName(QStringLiteral("L_CASH")).SetAsBoolean(row.Cash);
        table->FieldByName(QStringLiteral("N_COPIES")).SetAsInteger(row.Copies);
        // A date that is not set is left unwritten, so the group has no start date.
        if (row.ValidFrom.isValid())
            table->FieldByName(QStringLiteral("VALIDFROM")).SetAsDate(row.ValidFrom);
        if (business && row.Business)
            table->FieldByName(QStringLiteral("N_BUSINESS")).SetAsString(QString::fromLatin1(row.Business));
        table->Post();
    }
}

void CreateMoneyActionsTable(const QString &folder, bool withOptional)
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("TYPEID"), ftInteger);
    fields.Add(QStringLiteral("DESCRIPT"), ftString, 40);
    fields.Add(QStringLiteral("ACCOUNT"), ftInteger);
    fields.Add(QStringLiteral("ASK_REMARK"), ftBoolean);
    fields.Add(QStringLiteral("REM_PREFIX"), ftString, 20);
    // Without these two fields the table has the older layout, which AppendMoneyActions recognises
    // by itself.
    if (withOptional) {
        fields.Add(QStringLiteral("MT_TYPE"), ftBoolean);
        fields.Add(QStringLiteral("EXCHNGFUNC"), ftString, 40);
    }
    Create(folder, QStringLiteral("MoneyActions.dbf"), fields);
}

void AppendMoneyActions(const QString &folder, const QList<TMoneyActionRow> &rows)
{
    auto table = Opened(folder, QStringLiteral("MoneyActions.dbf"));
    // Both fields have to be there: a table with just one of them gets neither value.
    const bool optional = table->FindField(QStringLiteral("MT_TYPE")) && table->FindField(QStringLiteral("EXCHNGFUNC"));
    for (const TMoneyActionRow &row : rows) {
        table->Append();
        table->FieldByName(QStringLiteral("TYPEID")).SetAsInteger(row.ID);
        table->FieldByName(QStringLiteral("DESCRIPT")).SetAsString(QString::fromUtf8(row.Name));
        table->FieldByName(QStringLiteral("ACCOUNT")).SetAsInteger(row.Account);
        table->FieldByName(QStringLiteral("ASK_REMARK")).SetAsBoolean(row.AskRemark);
        // A null pointer, as in a row that leaves out its last members, becomes an empty text in
        // fromUtf8.
        table->FieldByName(QStringLiteral("REM_PREFIX")).SetAsString(QString::fromUtf8(row.Prefix));
        if (optional) {
            table->FieldByName(QStringLiteral("MT_TYPE")).SetAsBoolean(row.Transfer);
            table->FieldByName(QStringLiteral("EXCHNGFUNC")).SetAsString(QString::fromUtf8(row.Function));
        }
        table->Post();
    }
}
