/*
 * Reads the identifiers of CARDS.DBF into memory, finds them by code or ID, and writes or deletes
 * their rows as single table changes. A list first takes hold of the shared users list and reads
 * the card kinds; its Load then brings in the cards, which look up their holder and kind names
 * through the list that owns them. Saving and dropping work on the tables directly and neither
 * adds nor removes objects in memory. The process shares one list through a holder count, so calls
 * that take and give back a hold must balance.
 */
#include "till-config/CardsInfo.h"

#include "core/DravikData.h"
#include "foundation/DBQUtils.h"
#include "foundation/KeyGen.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "till-config/UserInfo.h"

#include <QSet>
#include <vector>

namespace CardsInfoDetail {

const QString IdCardsTable = QStringLiteral("CARDS.DBF");
const QString CardTypesTable = QStringLiteral("CARDTYPE.DBF");
const QString CardStationsTable = QStringLiteral("CARDVALID.DBF");

// List exists only while Holders is above 0; CreateCardsList and DestroyCardsList keep the two in
// step.
struct TSharedCards {
    std::unique_ptr<TCardsInfoList> List;
    int Holders = 0;
};
TSharedCards SharedCards;

// A missing column and a Null value both give the fallback, so a table with fewer columns still
// loads.
int IntOf(TTable &table, const QString &name, int fallback = 0)
{
    TField *field = table.FindField(name);
    return field && !field->IsNull() ? field->AsInteger() : fallback;
}

} // namespace CardsInfoDetail

using namespace CardsInfoDetail;

// ---- TCardsTypeList ----

TCardsTypeList::TCardsTypeList() : TqObjectList(ItemClassOf<TCardType>()) {}

// Clears first, so that a second load does not double the kinds. A table error is logged and not
// passed on; kinds added before it stay in the list.
void TCardsTypeList::Load(const QString &dataFolder)
{
    Clear();
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(CardTypesTable);
    table.SetReadOnly(true);
    try {
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            auto type = CreateItem();
            type->SetID(IntOf(table, QStringLiteral("N_ID")));
            TField *name = table.FindField(QStringLiteral("C_DESCRIPT"));
            type->SetName(name ? name->AsString().trimmed() : QString());
            Add(std::move(type));
        }
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("Can not read %1. Reason: %2").arg(CardTypesTable, error.Message()));
    }
}

// Searches in list order, so the first of two rows with the same ID wins. The cast relies on the
// constructor naming TCardType as the item class.
TCardType *TCardsTypeList::FindType(int id) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ID() == id)
            return static_cast<TCardType *>(Items(i));
    return nullptr;
}

// ---- TCardInfo ----

void TCardInfo::SetUserID(int id)
{
    // The ID is kept even when it matches no user or the card stands in no TCardsInfoList. FUser
    // is then null, but a save still writes the stored holder ID.
    FUserID = id;
    const auto *owner = dynamic_cast<const TCardsInfoList *>(Owner());
    FUser = owner ? owner->GetUser(id) : nullptr;
}

void TCardInfo::SetUser(TUserInfo *user)
{
    // Takes the pointer as given, without a lookup in the owner, so it also works for a card
    // outside a list. After a null, User() is null while UserID() still returns the former number.
    FUser = user;
    if (user)
        FUserID = user->ID;
}

qint64 TCardInfo::GetBinAutoValidity() const
{
    // The text in AutoValidity is the only stored form; the number is worked out from it at each
    // call.
    return BinValidityFromText(AutoValidity);
}

void TCardInfo::SetBinAutoValidity(qint64 bits)
{
    AutoValidity = BinValidityToText(bits);
}

QString TCardInfo::strCardType() const
{
    const auto *owner = dynamic_cast<const TCardsInfoList *>(Owner());
    return owner ? owner->GetCardType(FCardType) : QString();
}

void TCardInfo::Assign(const TCardInfo *source)
{
    if (!source)
        return;
    // Comes before the check of FUser because it overwrites FUser with a lookup in this card's own
    // list. When that finds nobody, as for a copy outside any list, the source's pointer is
    // borrowed instead, so the users list must outlive its use here.
    SetUserID(source->FUserID);
    if (!FUser)
        FUser = source->FUser;
    FLevel = source->FLevel;
    FCardType = source->FCardType;
    AutoValidity = source->AutoValidity;
    SetName(source->Name());
    SetID(source->ID());
    FGroupID = source->FGroupID;
    AccessValidity = source->AccessValidity;
}

// The holder columns go by FUser and not by FUserID: a card whose stored holder ID matches no user
// shows Null, an empty name and group -1.
QVariant TCardInfo::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return ID();
    case 2: return FUser ? QVariant(FUser->ID) : QVariant();
    case 3: return FUser ? FUser->Name : QString();
    case 4: return Name();
    case 5: return FLevel;
    case 6: return strCardType();
    case 7: return FUser ? FUser->GroupID : -1;
    default: return {};
    }
}

// One Int side is enough for a comparison by number, and a Null then reads as 0. By group, a card
// without a holder (-1) against one in group 3 gives -4 and sorts first. Two Nulls compare as
// empty texts and are equal.
int TCardInfo::Compare(const TqObject &other, int valueIndex) const
{
    const QVariant a = GetValue(valueIndex), b = other.GetValue(valueIndex);
    if (a.typeId() == QMetaType::Int || b.typeId() == QMetaType::Int)
        return a.toInt() - b.toInt();
    return QString::localeAwareCompare(a.toString(), b.toString());
}

// ---- TCardsInfoList ----

TCardsInfoList::TCardsInfoList(const QString &dataFolder)
    : TqObjectList(ItemClassOf<TCardInfo>()), FDataFolder(dataFolder), FUsersList(CreateUsersList(dataFolder))
{
    // Only the kinds are read here. The cards need a separate Load, which by then finds the users
    // and the kinds in place.
    FCardsTypeList.Load(dataFolder);
}

TCardsInfoList::~TCardsInfoList()
{
    // Cards hold plain pointers to users, so they must go before the hold on the users list is
    // given back.
    Clear();
    DestroyUsersList();
}

// A table error is caught inside, so EndUpdate still balances BeginUpdate, and the cards added
// before the error stay in the list.
void TCardsInfoList::Load()
{
    BeginUpdate();
    Clear();
    TTable table;
    table.SetDatabaseName(FDataFolder);
    table.SetTableName(IdCardsTable);
    try {
        table.Open();
        // Columns by name, so a table whose columns moved is never misread.
        TField *id = table.FindField(QStringLiteral("N_NR")), *code = table.FindField(QStringLiteral("C_CARD_NR"));
        TField *user = table.FindField(QStringLiteral("N_USER_NR")), *level = table.FindField(QStringLiteral("N_TYPE"));
        TField *deleted = table.FindField(QStringLiteral("L_DELETED")), *kinds = table.FindField(QStringLiteral("N_CARD_TYP"));
        TField *automation = table.FindField(QStringLiteral("M_AUTO_VAL")), *access = table.FindField(QStringLiteral("B_ACCESS"));
        const auto number = [](TField *field, int fallback) { return field && !field->IsNull() ? field->AsInteger() : fallback; };
        for (table.First(); !table.Eof(); table.Next()) {
            auto item = CreateItem();
            auto *card = static_cast<TCardInfo *>(item.get());
            card->SetID(number(id, 0));
            card->SetName(code ? code->AsString().trimmed() : QString());
            // A missing column or a Null gives -1, the holder ID a newly made card has.
            card->SetUserID(number(user, -1));
            card->FLevel = number(level, 1);
            card->Deleted = deleted && !deleted->IsNull() && deleted->AsBoolean();
            card->FCardType = number(kinds, 0);
            card->AutoValidity = automation ? automation->AsString().trimmed() : QString();
            // A missing column and a blank memo both end up as AllIDsValidity, and the next save
            // writes that text into the row.
            if (card->AutoValidity.isEmpty())
                card->AutoValidity = AllIDsValidity;
            if (access && !access->IsNull())
                card->AccessValidity = access->AsBytes();
            Add(std::move(item));
        }
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("Can not read %1. Reason: %2").arg(IdCardsTable, error.Message()));
    }
    EndUpdate();
}

// Nothing is caught here. When the save throws, card.Stations is still set, so the same save can
// be tried again with the chosen stations.
void TCardsInfoList::Save(TCardInfo &card, const std::function<void(TTableChange &)> &alsoStage)
{
    TTable table;
    table.SetDatabaseName(FDataFolder);
    table.SetTableName(IdCardsTable);
    table.Open();
    TTableChange change(QStringLiteral("card %1").arg(card.ID()));
    if (alsoStage)
        alsoStage(change);
    // A null pointer differs from an empty set: null stages nothing for the stations, while an
    // empty set is staged like any other.
    if (card.Stations)
        Validities().CardValidity().StageRecordBits(card.ID(), *card.Stations, change);
    // Locate leaves the table on the found row, so Edit changes that one. The card needs its own
    // ID before it comes here: two new cards both left at ID 0 would end up in the same row.
    if (table.Locate(QStringLiteral("N_NR"), {card.ID()}))
        table.Edit();
    else
        table.Append();
    StageOrCancel(table, change, [&] {
        table.FieldByName(QStringLiteral("N_NR")).SetAsInteger(card.ID());
        SetFittingText(table, QStringLiteral("C_CARD_NR"), card.Name(), true);   // a credential: not repeated
        table.FieldByName(QStringLiteral("N_USER_NR")).SetAsInteger(card.UserID());
        table.FieldByName(QStringLiteral("N_TYPE")).SetAsInteger(card.FLevel);
        table.FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(card.Deleted);
        table.FieldByName(QStringLiteral("N_CARD_TYP")).SetAsInteger(card.FCardType);
        table.FieldByName(QStringLiteral("M_AUTO_VAL")).SetAsString(card.AutoValidity);
        // Always written, so that an emptied set really revokes the locks.
        table.FieldByName(QStringLiteral("B_ACCESS")).SetAsBytes(card.AccessValidity);
    });
    change.Commit();
    card.Stations.reset();   // stored; a later save leaves them as they are then
}

int TCardsInfoList::CodeWidth() const
{
    TTable table;
    table.SetDatabaseName(FDataFolder);
    table.SetTableName(IdCardsTable);
    try {
        table.Open();
    } catch (const std::exception &) {
        return 0;   // the save says why
    }
    return TextFieldWidth(table, QStringLiteral("C_CARD_NR"));
}

void TCardsInfoList::DropUserCards(const QString &dataFolder, int userID)
{
    TTable cards;
    cards.SetDatabaseName(dataFolder);
    cards.SetTableName(IdCardsTable);
    cards.Open();
    // The first pass only collects: the IDs tie station rows to these cards, and the row numbers
    // name the card rows to delete. Staging starts after the scan has ended.
    QSet<int> ids;
    std::vector<qint64> rows;
    for (cards.First(); !cards.Eof(); cards.Next())
        if (cards.FieldByName(QStringLiteral("N_USER_NR")).AsInteger() == userID) {
            ids.insert(cards.FieldByName(QStringLiteral("N_NR")).AsInteger());
            rows.push_back(cards.RecNo());
        }
    if (rows.empty())
        return;
    TTableChange change(QStringLiteral("cards of user %1").arg(userID));
    TTable stations;
    stations.SetDatabaseName(dataFolder);
    stations.SetTableName(CardStationsTable);
    try {
        stations.Open();
    } catch (const Exception &) {
        // No stations are kept for cards here: the cards alone.
    }
    // Not active after a failed open above, in which case only the card rows are staged.
    if (stations.Active())
        for (stations.First(); !stations.Eof(); stations.Next())
            if (ids.contains(stations.FieldByName(QStringLiteral("ID")).AsInteger()))
                change.Delete(stations, stations.RecNo());
    for (const qint64 row : rows)
        change.Delete(cards, row);
    change.Commit();
}

bool SameCardCode(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    char16_t difference = 0;
    // Every character is visited and each difference is gathered by OR, with no early exit. For
    // "12A" and "12B" the last pair gives 0x41 ^ 0x42 = 3, so the result stays nonzero and the
    // codes differ.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a[i].unicode() ^ b[i].unicode();
    return difference == 0;
}

TCardInfo *TCardsInfoList::FindCard(const QString &code) const
{
    // Remembers the first deleted match while the search goes on for a live one. With a deleted
    // card ahead of a live one of the same code, the live one is returned; with deleted ones
    // alone, the first of them, so the caller has to look at Deleted.
    TCardInfo *deleted = nullptr;
    for (int i = 0; i < Count(); ++i) {
        auto *card = static_cast<TCardInfo *>(Items(i));
        if (!SameCardCode(card->Name(), code))
            continue;
        if (!card->Deleted)
            return card;
        if (!deleted)
            deleted = card;
    }
    return deleted;
}

// Leaving out `exceptID` keeps a card from clashing with itself when it is saved under its present
// code. Deleted cards are passed over, so their codes can be given out again.
TCardInfo *TCardsInfoList::FindCodeInUse(const QString &code, int exceptID) const
{
    for (int i = 0; i < Count(); ++i) {
        auto *card = static_cast<TCardInfo *>(Items(i));
        if (!card->Deleted && card->ID() != exceptID && SameCardCode(card->Name(), code))
            return card;
    }
    return nullptr;
}

TCardInfo *TCardsInfoList::FindID(int id) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ID() == id)
            return static_cast<TCardInfo *>(Items(i));
    return nullptr;
}

TUserInfo *TCardsInfoList::GetUser(int userID) const
{
    return FUsersList ? FUsersList->Find(userID) : nullptr;
}

QString TCardsInfoList::GetCardType(int kinds) const
{
    QStringList names;
    // Bit k stands for the kind with ID k + 1: kinds = 5 has bits 0 and 2 set and names kinds 1
    // and 3. A bit whose kind is not in the table is passed over. The unsigned casts keep bit 31
    // an ordinary bit.
    for (int bit = 0; bit < 32; ++bit)
        if (quint32(kinds) & (quint32(1) << bit))
            if (const TCardType *type = FCardsTypeList.FindType(bit + 1))
                names.append(type->Name());
    return names.join(QStringLiteral("; "));
}

int TCardsInfoList::GetNewID()
{
    TKeyGen *keys = KeyGenerator();
    if (!keys)
        return 0;
    const int id = keys->GetNewID(KG_USER_CARD_ID);
    // An ID counts only once AcceptNewKey has confirmed it. Callers must test for 0 before they
    // give the result to a card.
    if (id == 0 || !keys->AcceptNewKey(id))
        return 0;
    return id;
}

// ---- TCardsFilter ----

TCustomValidity &TCardsFilter::GetValidity()
{
    // The same card validity that Save stages stations into, so filter and save work on one
    // source.
    return Validities().CardValidity();
}

bool TCardsFilter::GetObjectDeleted(TqObject *object)
{
    // An object that is no card, null included, counts as not deleted.
    const auto *card = dynamic_cast<const TCardInfo *>(object);
    return card && card->Deleted;
}

// ---- the shared list ----

TCardsInfoList *CreateCardsList(const QString &dataFolder)
{
    // The folder matters only to the call that builds the list. Later holders get the existing
    // list whatever folder they name, until the count has fallen to 0.
    ++SharedCards.Holders;
    if (!SharedCards.List) {
        SharedCards.List = std::make_unique<TCardsInfoList>(dataFolder);
        SharedCards.List->Load();
    }
    return SharedCards.List.get();
}

void DestroyCardsList()
{
    // A call without a matching CreateCardsList is ignored, so the count cannot fall below 0.
    // After two creates and one destroy the count is 1 and the list stays.
    if (SharedCards.Holders <= 0)
        return;
    if (--SharedCards.Holders == 0)
        SharedCards.List.reset();
}

// CARDVALID.DBF is not made here; DropUserCards copes with its absence.
void CreateCardTables(const QString &dataFolder)
{
    TTable cards;
    cards.SetDatabaseName(dataFolder);
    cards.SetTableName(IdCardsTable);
    cards.SetTableLevel(7);   // binary column
    cards.FieldDefs().Add(QStringLiteral("N_NR"), ftInteger, 0);
    // In a table made here a code has room for 16 characters, the column width that CodeWidth asks
    // for.
    cards.FieldDefs().Add(QStringLiteral("C_CARD_NR"), ftString, 16);
    cards.FieldDefs().Add(QStringLiteral("N_USER_NR"), ftInteger, 0);
    cards.FieldDefs().Add(QStringLiteral("N_TYPE"), ftInteger, 0);
    cards.FieldDefs().Add(QStringLiteral("N_VALID"), ftString, 20);
    cards.FieldDefs().Add(QStringLiteral("L_DELETED"), ftBoolean, 0);
    cards.FieldDefs().Add(QStringLiteral("N_CARD_TYP"), ftInteger, 0);
    cards.FieldDefs().Add(QStringLiteral("M_AUTO_VAL"), ftMemo, 0);
    cards.FieldDefs().Add(QStringLiteral("B_ACCESS"), ftBlob, 0);
    cards.CreateTable();

    TTable types;
    types.SetDatabaseName(dataFolder);
    types.SetTableName(CardTypesTable);
    types.FieldDefs().Add(QStringLiteral("N_ID"), ftInteger, 0);
    types.FieldDefs().Add(QStringLiteral("C_DESCRIPT"), ftString, 30);
    types.CreateTable();
}
