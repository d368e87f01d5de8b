/*
 * Keeps representation groups and cards as objects loaded from two dBASE tables, and writes them
 * back one record at a time. Each list owns its table, opens it in the constructor, loads from it
 * once and leaves it open, because saving and numbering work on the same table. A save runs from
 * the list through SaveObject, which finds or appends the record and lets the object fill in its
 * own fields. Cards find their group and its name through the list that owns them.
 * ChangeRepCardBudget stands apart: it opens its own table and leaves cards already loaded in a
 * list as they were.
 */
#include "clients/RepCards.h"

#include "core/Accounts.h"
#include "foundation/DBQUtils.h"
#include "foundation/DayNumber.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"

#include <algorithm>
#include <limits>

namespace RepCardsDetail {

// Fields are read by name; one the table lacks reads as 0, false or empty, so an older table
// still loads.
int IntField(TTable &table, const char *name)
{
    const TField *field = table.FindField(QString::fromLatin1(name));
    return field ? field->AsInteger() : 0;
}

bool BoolField(TTable &table, const char *name)
{
    const TField *field = table.FindField(QString::fromLatin1(name));
    return field && field->AsBoolean();
}

QString TextField(TTable &table, const char *name)
{
    const TField *field = table.FindField(QString::fromLatin1(name));
    return field ? field->AsString() : QString();
}

// Money passes between field and object as its raw value in both directions; the save methods
// write Raw() back.
Money MoneyField(TTable &table, const char *name)
{
    const TField *field = table.FindField(QString::fromLatin1(name));
    return field ? Money::FromRaw(field->AsCurrencyRaw()) : Money();
}

// A date that does not read (a damaged or missing field) counts as none.
double DateField(TTable &table, const char *name)
{
    const TField *field = table.FindField(QString::fromLatin1(name));
    if (!field || field->IsNull())
        return 0;
    try {
        return field->AsDateTime();
    } catch (const Exception &) {
        return 0;
    }
}

// A date of 0 or less is written as an empty date.
void SetDate(TField &field, double dayNumber)
{
    if (dayNumber > 0)
        field.SetAsDateTime(dayNumber);
    else
        field.Clear();
}

// Callers have to look at Active() afterwards, as nothing else tells them that opening failed.
void OpenQuietly(TTable &table)
{
    try {
        table.Open();
    } catch (const Exception &) {
        // A missing, locked or damaged table leaves the list empty.
    }
}

// Returns 0 for "no ID to give": the table is closed, or the highest key is already the largest
// int and adding 1 would overflow. Negative keys count as 0, so numbering starts at 1; a highest
// key of 41 gives 42.
int NextID(TTable &table, const QString &keyField)
{
    if (!table.Active())
        return 0;
    const int highest = std::max(BiggestTableId(table, keyField), 0);
    return highest < std::numeric_limits<int>::max() ? highest + 1 : 0;
}

// Writes the object into the record of its ID, or a new record; a new object takes the next ID
// under the table lock, so a till adding a record at the same time takes another.
void SaveObject(TqDBObjectList &list, TTable &table, TqDBObject &object)
{
    // A list whose table did not open is merely empty, but saving into it must fail loudly or the
    // user's input would vanish.
    if (!table.Active())
        throw EDatabaseError(QStringLiteral("%1 is not open.").arg(table.TableName()));
    table.Refresh();
    // Held until the function is left, also by an exception. Choosing the ID and posting the
    // record thus happen under one lock, and so does the Cancel in the handler below.
    TTableLock lock(table);
    // Put back when the save fails. A new object then returns to ID 0, and the next attempt takes
    // a fresh number instead of one that was never written.
    const int oldID = object.ID();
    if (object.ID() == 0) {
        const int id = list.GetNewID();
        // Thrown before the object is touched, so there is no ID to restore here.
        if (id == 0)
            throw EDatabaseError(QStringLiteral("%1 has no record ID left.").arg(table.TableName()));
        object.SetID(id);
    }
    try {
        // An object that has an ID but whose record is no longer found is appended again under
        // that same ID.
        if (table.Locate(list.KeyFieldName(), {object.ID()}))
            table.Edit();
        else
            table.Append();
        object.SaveToDataSet(table);
        table.Post();
    } catch (...) {
        // The error may come from Locate, before any edit has begun, so Cancel is called only
        // while a record is being edited or inserted.
        if (table.State() == dsEdit || table.State() == dsInsert)
            table.Cancel();
        object.SetID(oldID);
        throw;
    }
}

} // namespace RepCardsDetail

using namespace RepCardsDetail;

// ---- TRepGroup ----

void TRepGroup::LoadFromDataSet(TTable &dataSet)
{
    SetID(IntField(dataSet, "N_GROUP"));
    SetName(TextField(dataSet, "C_DESCRIPT"));
    nFinAccount = IntField(dataSet, "N_FINACC");
    dValid = DateField(dataSet, "D_VALID");
    bSelectable = BoolField(dataSet, "L_SELECT");
}

void TRepGroup::SaveToDataSet(TTable &dataSet)
{
    dataSet.FieldByName(QStringLiteral("N_GROUP")).SetAsInteger(ID());
    dataSet.FieldByName(QStringLiteral("C_DESCRIPT")).SetAsString(Name());
    dataSet.FieldByName(QStringLiteral("N_FINACC")).SetAsInteger(nFinAccount);
    SetDate(dataSet.FieldByName(QStringLiteral("D_VALID")), dValid);
    dataSet.FieldByName(QStringLiteral("L_SELECT")).SetAsBoolean(bSelectable);
}

// ---- TRepGroupList ----

TRepGroupList::TRepGroupList(const QString &databaseName)
    : TqDBObjectList(ItemClassOf<TRepGroup>()), FTable(std::make_unique<TTable>())
{
    FTable->SetDatabaseName(databaseName);
    FTable->SetTableName(QStringLiteral("REP_GRP.DBF"));
    SetDataSet(FTable.get());
    OpenQuietly(*FTable);
    // When the table did not open, the list stays empty, Active() is false and SaveGroup throws.
    if (FTable->Active())
        LoadFromDataSet(*FTable);
}

TRepGroupList::~TRepGroupList()
{
    // Members are destroyed before the base class, so the groups are released here, while FTable
    // still exists.
    Clear();
}

bool TRepGroupList::Active() const
{
    return FTable->Active();
}

int TRepGroupList::GetNewID()
{
    return NextID(*FTable, KeyFieldName());
}

void TRepGroupList::SaveGroup(TRepGroup &group)
{
    SaveObject(*this, *FTable, group);
}

// ---- TRepCard ----

QString TRepCard::GroupName() const
{
    // A card that belongs to no list, or to a list of another type, has no groups to look in and
    // gives an empty name.
    const auto *owner = dynamic_cast<const TRepCardList *>(Owner());
    if (!owner)
        return {};
    // Looked up on each call, not stored in the card, so a changed N_GROUP or a renamed group
    // shows at once.
    const TqObject *group = owner->Groups().FindKey(N_GROUP);
    return group ? group->Name() : QString();
}

QString TRepCard::AccountName() const
{
    // 0 means no account, so the ledger is not asked.
    return N_VALUES != 0 ? Accounts().GetAccountFullName(N_VALUES) : QString();
}

QVariant TRepCard::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return ID();
    case 2: return Name();
    case 3: return GroupName();
    case 4: return AccountName();
    // The day number's fraction is cut off: 45000.75 gives the date of day 45000. A card without
    // expiry gives a null value, not the date of day 0.
    case 5: return D_EXPIR > 0 ? QVariant(DayNumberToDate(qint64(D_EXPIR))) : QVariant();
    case 6: return L_USEBGT;
    case 7: return QVariant::fromValue(N_BUDGET);
    case 8: return QVariant::fromValue(N_BGTSTATE);
    case 9: return L_PRNBGT;
    default: return {};
    }
}

void TRepCard::LoadFromDataSet(TTable &dataSet)
{
    SetID(IntField(dataSet, "N_CL_NR"));
    SetName(TextField(dataSet, "C_NAME1"));
    // The card number is kept as text by some writers: what does not read as a whole number is none.
    bool ok = false;
    // For example " 1234 " reads as 1234, while "12A4" and an empty text read as 0, no number.
    N_CRD_NR = TextField(dataSet, "N_CRD_NR").trimmed().toLongLong(&ok);
    if (!ok)
        N_CRD_NR = 0;
    D_FRST_VIS = DateField(dataSet, "D_FRST_VIS");
    D_LAST_VIS = DateField(dataSet, "D_LAST_VIS");
    N_NR_ORD = IntField(dataSet, "N_NR_ORD");
    N_TOT_USED = MoneyField(dataSet, "N_TOT_USED");
    D_EXPIR = DateField(dataSet, "D_EXPIR");
    N_VALUES = IntField(dataSet, "N_VALUES");
    N_TICKETS = IntField(dataSet, "N_TICKETS");
    L_DELETED = BoolField(dataSet, "L_DELETED");
    C_PHOTO = TextField(dataSet, "C_PHOTO");
    N_GROUP = IntField(dataSet, "N_GROUP");
    C_CARDCODE = TextField(dataSet, "C_CARDCODE");
    L_USEBGT = BoolField(dataSet, "L_USEBGT");
    L_PRNBGT = BoolField(dataSet, "L_PRNBGT");
    N_BUDGET = MoneyField(dataSet, "N_BUDGET");
    N_BGTSTATE = MoneyField(dataSet, "N_BGTSTATE");
}

void TRepCard::SaveToDataSet(TTable &dataSet)
{
    const auto field = [&dataSet](const char *name) -> TField & {
        return dataSet.FieldByName(QString::fromLatin1(name));
    };
    field("N_CL_NR").SetAsInteger(ID());
    field("C_NAME1").SetAsString(GetName());
    TField &cardNumber = field("N_CRD_NR");
    // The column may be text or numeric, so the number is written in the column's own type. In a
    // text column 0 is stored as "0", which loads as no number again.
    if (cardNumber.DataType() == ftString)
        cardNumber.SetAsString(QString::number(N_CRD_NR));
    else
        cardNumber.SetAsInteger(N_CRD_NR);
    // Never used (0) is an empty date, as it was read; not the day-number origin of 1899.
    SetDate(field("D_FRST_VIS"), D_FRST_VIS);
    SetDate(field("D_LAST_VIS"), D_LAST_VIS);
    field("N_NR_ORD").SetAsInteger(N_NR_ORD);
    field("N_TOT_USED").SetAsCurrencyRaw(N_TOT_USED.Raw());
    // This column may be absent when saving; the expiry is then not stored, and the card loads
    // with 0, does not expire.
    if (TField *expires = dataSet.FindField(QStringLiteral("D_EXPIR")))
        SetDate(*expires, D_EXPIR);
    field("N_VALUES").SetAsInteger(N_VALUES);
    field("N_TICKETS").SetAsInteger(N_TICKETS);
    field("L_DELETED").SetAsBoolean(L_DELETED);
    field("C_PHOTO").SetAsString(C_PHOTO);
    field("N_GROUP").SetAsInteger(N_GROUP);
    field("C_CARDCODE").SetAsString(C_CARDCODE);
    field("L_USEBGT").SetAsBoolean(L_USEBGT);
    field("L_PRNBGT").SetAsBoolean(L_PRNBGT);
    field("N_BUDGET").SetAsCurrencyRaw(N_BUDGET.Raw());
    field("N_BGTSTATE").SetAsCurrencyRaw(N_BGTSTATE.Raw());
}

// ---- TRepCardList ----

TRepCardList::TRepCardList(const QString &databaseName)
    : TqDBObjectList(ItemClassOf<TRepCard>()), FGroups(std::make_unique<TRepGroupList>(databaseName)),
      FTable(std::make_unique<TTable>())
{
    // The groups were already loaded by the initializer list, from the same database. A card table
    // that fails to open leaves them in place.
    FTable->SetDatabaseName(databaseName);
    FTable->SetTableName(QStringLiteral("Rep_card.DBF"));
    SetDataSet(FTable.get());
    OpenQuietly(*FTable);
    if (FTable->Active())
        LoadFromDataSet(*FTable);
}

TRepCardList::~TRepCardList()
{
    // The cards reach their groups through this list: they go first.
    Clear();
}

bool TRepCardList::Active() const
{
    // Speaks for the card table alone; the group table may be closed while this is true.
    return FTable->Active();
}

int TRepCardList::GetNewID()
{
    return NextID(*FTable, KeyFieldName());
}

void TRepCardList::SaveCard(TRepCard &card)
{
    SaveObject(*this, *FTable, card);
}

// Searches from the start and stops at the first match. 0 gets no special treatment: it finds the
// first card without a number.
TRepCard *TRepCardList::FindCard(std::int64_t cardNumber) const
{
    for (int i = 0; i < Count(); ++i) {
        auto *card = static_cast<TRepCard *>(Items(i));
        if (card->N_CRD_NR == cardNumber)
            return card;
    }
    return nullptr;
}

// ---- TRepCardFilter ----

bool TRepCardFilter::Accept(TqObject *object)
{
    // Null and objects of other types fail the cast and are left out, whatever ShowDeleted says.
    const auto *card = dynamic_cast<const TRepCard *>(object);
    return card && (ShowDeleted || !card->L_DELETED);
}

// ---- budgets ----

TRepCardBudgetResult ChangeRepCardBudget(const QString &databaseName, int cardID, Money amount, QString *errorText)
{
    TTable table;
    table.SetDatabaseName(databaseName);
    table.SetTableName(QStringLiteral("Rep_card.DBF"));
    const auto failed = [errorText](const QString &reason) {
        if (errorText)
            *errorText = reason;
        return TRepCardBudgetResult::Failed;
    };
    try {
        table.Open();
        if (!table.Locate(QStringLiteral("N_CL_NR"), {cardID}))
            return TRepCardBudgetResult::NotFound;
        // Checked before editing, so a card without a budget never has its record locked.
        if (!table.FieldByName(QStringLiteral("L_USEBGT")).AsBoolean())
            return TRepCardBudgetResult::NotLimited;
        if (!EditRecord(table, false))
            return failed(QStringLiteral("Record locked by another user."));
        // Edit read the record again under its lock: the flag and the state are the file's.
        if (!table.FieldByName(QStringLiteral("L_USEBGT")).AsBoolean()) {
            // Ends the edit without writing; the flag was switched off between the first look and
            // the lock.
            table.Cancel();
            return TRepCardBudgetResult::NotLimited;
        }
        TField &state = table.FieldByName(QStringLiteral("N_BGTSTATE"));
        // Adds to the state just read from the file, not to a loaded card's copy: 50.00 with an
        // amount of -12.50 becomes 37.50. There is no lower limit, so the state can go below zero.
        state.SetAsCurrencyRaw(state.AsCurrencyRaw() + amount.Raw());
        table.Post();
        return TRepCardBudgetResult::Changed;
    } catch (const Exception &error) {
        // Open itself may have failed, so Active() is asked before the state. An edit under way is
        // dropped and the record keeps its old budget state.
        if (table.Active() && (table.State() == dsEdit || table.State() == dsInsert))
            table.Cancel();
        return failed(error.Message());
    }
}
