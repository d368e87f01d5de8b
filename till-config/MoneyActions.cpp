/*
 * Moves money-action kinds between the rows of a DBF table and objects in memory. The list owns
 * one table that stays open: Load opens or refreshes it and fills the list from it, and Save and
 * GetNewID work on the same table. A kind copies its own fields in LoadFromDataSet and
 * SaveToDataSet, while the list picks the row, starts the edit and posts it. Load reports a
 * failure by its result and OpenError; Save lets exceptions through to its caller.
 */
#include "till-config/MoneyActions.h"

#include "core/Accounts.h"
#include "foundation/DBQUtils.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <limits>

namespace MoneyActionsDetail {

// The fields every kind is read from; MT_TYPE and EXCHNGFUNC came later and are optional.
const char *const RequiredFields[] = {"TYPEID", "DESCRIPT", "ACCOUNT", "ASK_REMARK", "REM_PREFIX"};

void WriteIfPresent(TTable &table, const QString &name, const QVariant &value)
{
    if (TField *field = table.FindField(name))
        field->SetValue(value);
}

} // namespace MoneyActionsDetail

using namespace MoneyActionsDetail;

// ---- TMoneyAction ----

void TMoneyAction::LoadFromDataSet(TTable &dataSet)
{
    SetID(dataSet.FieldByName(QStringLiteral("TYPEID")).AsInteger());
    SetName(dataSet.FieldByName(QStringLiteral("DESCRIPT")).AsString());
    AccountID = dataSet.FieldByName(QStringLiteral("ACCOUNT")).AsInteger();
    GetRemark = dataSet.FieldByName(QStringLiteral("ASK_REMARK")).AsBoolean();
    RemarkPrefix = dataSet.FieldByName(QStringLiteral("REM_PREFIX")).AsString();
    const TField *transfer = dataSet.FindField(QStringLiteral("MT_TYPE"));
    MTType = transfer && transfer->AsBoolean();
    const TField *function = dataSet.FindField(QStringLiteral("EXCHNGFUNC"));
    CashCheckXMLExchangeFunc = function ? function->AsString() : QString();
}

// Fills the current row's buffer only: the caller must have the table in edit or append state, and
// must post or cancel afterwards, as Save does.
void TMoneyAction::SaveToDataSet(TTable &dataSet)
{
    dataSet.FieldByName(QStringLiteral("TYPEID")).SetAsInteger(ID());
    SetFittingText(dataSet, QStringLiteral("DESCRIPT"), Name());
    dataSet.FieldByName(QStringLiteral("ACCOUNT")).SetAsInteger(AccountID);
    dataSet.FieldByName(QStringLiteral("ASK_REMARK")).SetAsBoolean(GetRemark);
    SetFittingText(dataSet, QStringLiteral("REM_PREFIX"), RemarkPrefix);
    WriteIfPresent(dataSet, QStringLiteral("MT_TYPE"), MTType);
    if (dataSet.FindField(QStringLiteral("EXCHNGFUNC")))
        SetFittingText(dataSet, QStringLiteral("EXCHNGFUNC"), CashCheckXMLExchangeFunc);
}

QVariant TMoneyAction::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return ID();
    case 2: return Name();
    // Account 0 means none, so it is shown empty without a lookup.
    case 3: return AccountID != 0 ? Accounts().GetAccountFullName(AccountID) : QString();
    case 4: return GetRemark;
    case 5: return MTType;
    case 6: return RemarkPrefix;
    case 7: return CashCheckXMLExchangeFunc;
    default: return {};
    }
}

void TMoneyAction::Assign(const TMoneyAction &source)
{
    SetID(source.ID());
    SetName(source.Name());
    AccountID = source.AccountID;
    GetRemark = source.GetRemark;
    MTType = source.MTType;
    RemarkPrefix = source.RemarkPrefix;
    CashCheckXMLExchangeFunc = source.CashCheckXMLExchangeFunc;
}

// ---- TMoneyActionList ----

TMoneyActionList::TMoneyActionList(const QString &databaseName)
    : TqDBObjectList(ItemClassOf<TMoneyAction>()), FTable(std::make_unique<TTable>())
{
    FTable->SetDatabaseName(databaseName);
    FTable->SetTableName(QStringLiteral("MoneyActions.dbf"));
    SetDataSet(FTable.get());
    Load();
}

TMoneyActionList::~TMoneyActionList() = default;

bool TMoneyActionList::Active() const
{
    return FTable->Active();
}

bool TMoneyActionList::Load()
{
    TTable &table = *FTable;
    try {
        if (table.Active()) {
            table.Refresh();
        } else {
            table.Open();
            // Checked on opening, not on a refresh. The throw lands in the catch below, which
            // closes the table again, so a table that Load leaves open has these fields.
            for (const char *name : RequiredFields)
                if (!table.FindField(QString::fromLatin1(name)))
                    throw EDatabaseError(QStringLiteral("The table has no field %1.").arg(QString::fromLatin1(name)));
        }
    } catch (const Exception &error) {
        // A table that is not what the kinds need stays closed: nothing is written to it.
        if (table.Active())
            table.Close();
        const QString text = CanNotText(QStringLiteral("open %1").arg(table.FullPath()), error.Message());
        // Repeated loads with the same failure are logged once. A good load clears FOpenError, so
        // the same failure is logged again after it.
        if (text != FOpenError)
            Logger()->Log(text, ltWarning);
        FOpenError = text;
        return false;
    }
    FOpenError.clear();
    LoadFromDataSet(table);
    return true;
}

int TMoneyActionList::GetNewID()
{
    if (!Active())
        return 0;
    // The floor of 0 makes an empty table start at 1. A highest TYPEID of 41 gives 42; at the
    // largest int the result is 0, not an overflow.
    const int biggest = std::max(BiggestTableId(*FTable, QStringLiteral("TYPEID")), 0);
    return biggest < std::numeric_limits<int>::max() ? biggest + 1 : 0;
}

bool TMoneyActionList::Save(TMoneyAction &action)
{
    TTable &table = *FTable;
    if (!table.Active())
        return false;
    table.Refresh();
    // Held until the method returns, so picking a new ID and appending the row that uses it fall
    // under one lock.
    TTableLock lock(table);
    const int oldID = action.ID();
    if (action.ID() == 0) {
        const int id = GetNewID();
        if (id == 0)
            throw EDatabaseError(QStringLiteral("%1 has no money-action ID left.").arg(table.TableName()));
        action.SetID(id);
    }
    try {
        // A kind whose ID has no row any more is appended under that same ID.
        if (table.Locate(KeyFieldName(), {action.ID()}))
            table.Edit();
        else
            table.Append();
        action.SaveToDataSet(table);
        table.Post();
    } catch (...) {
        // The failure may come from Locate, before any edit has begun, so the state is tested
        // before cancelling.
        if (table.State() == dsEdit || table.State() == dsInsert)
            table.Cancel();
        // A new kind goes back to ID 0, so the next Save picks an ID afresh.
        action.SetID(oldID);
        throw;
    }
    return true;
}
