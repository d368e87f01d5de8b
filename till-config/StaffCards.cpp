/*
 * Reads and writes staff groups and their cards in two dBase tables of one data folder, and keeps
 * a copy of both in memory. Load fills the copy and the Find methods answer from it alone, so they
 * see nothing until Load has run or something has been added. Adding, changing and deleting go to
 * the table first and touch the copy only once that has succeeded, so an exception leaves the copy
 * as it was. Photos stay out of the copy: PhotoOf reads them from the table on request, and the
 * card writes store them only when told that they changed.
 */
#include "till-config/StaffCards.h"

#include "core/DravikData.h"
#include "foundation/DBQUtils.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"


namespace StaffCardsDetail {

const QString StaffGroupsTable = QStringLiteral("StaffGrp.DBF");
const QString StaffCardsTable = QStringLiteral("staffcrd.DBF");
// This date and earlier ones count as no end date; StaffValidDate turns them into a null QDate.
const QDate NoEnd(1899, 12, 30);

void OpenOn(TTable &table, const QString &folder, const QString &name)
{
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.Open();
}

// A missing column reads the same as an empty field, here and in the three readers below, so a
// table without one of the columns still loads. Blanks at both ends are dropped.
QString TextOf(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? field->AsString().trimmed() : QString();
}

int IntOf(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? field->AsInteger() : 0;
}

// The amount travels in its raw currency form, and the Fill functions write it back the same way,
// so no rounding comes in between.
Money MoneyOf(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? Money::FromRaw(field->AsCurrencyRaw()) : Money();
}

QDate DateOf(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? StaffValidDate(field->AsDate()) : QDate();
}

// An invalid date empties the field, which DateOf later reads back as a null QDate.
void SetDate(TTable &table, const char *name, const QDate &date)
{
    TField &field = table.FieldByName(QString::fromLatin1(name));
    if (date.isValid())
        field.SetAsDate(date);
    else
        field.Clear();
}

// A new record ID of the generator's definition, held until Accept or the scope ends.
class TNewKey {
public:
    explicit TNewKey(int definition)
    {
        FKeys = KeyGenerator();
        FID = FKeys ? FKeys->GetNewID(definition) : 0;
        // Throwing here means the destructor never runs, so the other methods can use FKeys
        // without testing it for null.
        if (FID == 0)
            throw Exception(QStringLiteral("no new record ID could be taken"));
    }
    ~TNewKey()
    {
        // Also runs when AcceptNewKey refused the ID, because FAccepted is set only after that
        // call succeeded.
        if (!FAccepted)
            FKeys->CancelKey();
    }
    // A copy would cancel or accept the same pending key a second time.
    TNewKey(const TNewKey &) = delete;
    TNewKey &operator=(const TNewKey &) = delete;
    int ID() const { return FID; }
    void Accept()
    {
        if (!FKeys->AcceptNewKey(FID))
            throw Exception(QStringLiteral("the new record ID %1 could not be kept").arg(FID));
        FAccepted = true;
    }

private:
    TKeyGen *FKeys = nullptr;
    int FID = 0;
    bool FAccepted = false;
};

// Writes one row: appended, or the row whose `keyField` is `id`; a failed write cancels the row.
template <class TFill>
void WriteRow(const QString &folder, const QString &tableName, const char *keyField, int id, bool append, TFill fill)
{
    TTable table;
    OpenOn(table, folder, tableName);
    if (append) {
        table.Append();
    } else {
        // Locate also moves the table to the row it finds, and Edit then works on that row. A
        // change to a record that is gone is an error, not a silent insert.
        if (!table.Locate(QString::fromLatin1(keyField), {id}))
            throw Exception(QStringLiteral("record %1 is not found").arg(id));
        table.Edit();
    }
    // The exception is passed on after the cancel, which makes the callers skip their update of
    // the lists in memory.
    try {
        table.FieldByName(QString::fromLatin1(keyField)).SetAsInteger(id);
        fill(table);
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

void FillGroup(TTable &table, const TStaffGroup &group)
{
    SetFittingText(table, QStringLiteral("C_DESCRIPT"), group.Description);
    table.FieldByName(QStringLiteral("N_FINACC")).SetAsInteger(group.AccountID);
    table.FieldByName(QStringLiteral("N_DISCOUNT")).SetAsCurrencyRaw(group.Discount.Raw());
    SetDate(table, "D_VALID", group.ValidUntil);
}

void FillCard(TTable &table, const TStaffCard &card, const QByteArray &photo, bool photoChanged)
{
    SetFittingText(table, QStringLiteral("C_CARDID"), card.CardID);
    SetFittingText(table, QStringLiteral("C_SURNAME"), card.Surname);
    SetFittingText(table, QStringLiteral("C_MIDNAME"), card.MidName);
    SetFittingText(table, QStringLiteral("C_NAME"), card.Name);
    table.FieldByName(QStringLiteral("N_GROUP")).SetAsInteger(card.GroupID);
    table.FieldByName(QStringLiteral("N_DISCOUNT")).SetAsCurrencyRaw(card.Discount.Raw());
    table.FieldByName(QStringLiteral("N_FINACC")).SetAsInteger(card.AccountID);
    SetDate(table, "D_VALID", card.ValidUntil);
    // Three cases: an unchanged photo leaves the stored one alone, whatever `photo` holds; a
    // changed and empty one clears the field; a changed one with bytes replaces it.
    if (photoChanged) {
        TField &field = table.FieldByName(QStringLiteral("M_PHOTO"));
        if (photo.isEmpty())
            field.Clear();
        else
            field.SetAsBytes(photo);
    }
}

// The kept copy of a written group or card.
template <class T>
void ReplaceKept(std::vector<T> &items, const T &item)
{
    // Assigns in place, so pointers handed out by the Find methods stay valid and show the new
    // values. An ID that is not in the list changes nothing.
    for (T &kept : items)
        if (kept.ID == item.ID)
            kept = item;
}

void DeleteRow(const QString &folder, const QString &tableName, const QString &keyField, int id)
{
    TTable table;
    OpenOn(table, folder, tableName);
    // A row that is already gone is no error here, unlike in WriteRow.
    if (table.Locate(keyField, {id}))
        table.Delete();
}

} // namespace StaffCardsDetail

using namespace StaffCardsDetail;

// The middle name brings its own blank, so "Ann", "" and "Lee" give "Ann Lee" without a double
// space.
QString StaffCardName(const TStaffCard &card)
{
    QString name = card.Name + u' ';
    if (!card.MidName.isEmpty())
        name += card.MidName + u' ';
    return name + card.Surname;
}

// The limit itself is excluded: 1899-12-30 becomes null, while 1899-12-31 is kept.
QDate StaffValidDate(const QDate &stored)
{
    return stored.isValid() && stored > NoEnd ? stored : QDate();
}

QString StaffValidText(const QDate &date)
{
    return StaffValidDate(date).isValid() ? ProgramDateText(date) : QString();
}

QString StaffDiscountText(Money discount)
{
    return discount.ToString(2) + QStringLiteral(" %");
}

TStaffData::TStaffData(const QString &dataFolder) : FDataFolder(dataFolder) {}

int TStaffData::TextWidth(bool cards, const QString &field) const
{
    TTable table;
    // A table that cannot be opened gives a width of 0 instead of an error.
    try {
        OpenOn(table, FDataFolder, cards ? StaffCardsTable : StaffGroupsTable);
    } catch (const std::exception &) {
        return 0;   // the write says why
    }
    return TextFieldWidth(table, field);
}

void TStaffData::Load()
{
    // Both tables are read into local lists that replace the members only at the end; if either
    // read throws, the previous lists remain whole.
    std::vector<TStaffGroup> groups;
    std::vector<TStaffCard> cards;
    TTable table;
    OpenOn(table, FDataFolder, StaffGroupsTable);
    // The values are matched to the struct by position, so their order must follow the order of
    // its fields; the same goes for the cards below.
    for (table.First(); !table.Eof(); table.Next())
        groups.push_back({IntOf(table, "N_GROUP"), TextOf(table, "C_DESCRIPT"), IntOf(table, "N_FINACC"),
                          MoneyOf(table, "N_DISCOUNT"), DateOf(table, "D_VALID")});
    table.Close();
    OpenOn(table, FDataFolder, StaffCardsTable);
    for (table.First(); !table.Eof(); table.Next())
        cards.push_back({IntOf(table, "N_ID"), TextOf(table, "C_CARDID"), TextOf(table, "C_SURNAME"),
                         TextOf(table, "C_MIDNAME"), TextOf(table, "C_NAME"), IntOf(table, "N_GROUP"),
                         MoneyOf(table, "N_DISCOUNT"), IntOf(table, "N_FINACC"), DateOf(table, "D_VALID")});
    FGroups = std::move(groups);
    FCards = std::move(cards);
}

// The pointer leads into the list itself: adding, deleting or loading groups can make it invalid,
// so it should not be kept across those calls. FindCard and FindCardByNumber do the same with the
// cards.
const TStaffGroup *TStaffData::FindGroup(int id) const
{
    for (const TStaffGroup &group : FGroups)
        if (group.ID == id)
            return &group;
    return nullptr;
}

const TStaffCard *TStaffData::FindCard(int id) const
{
    for (const TStaffCard &card : FCards)
        if (card.ID == id)
            return &card;
    return nullptr;
}

// The match is exact, including case. Load trimmed the stored numbers, so an argument with blanks
// around it finds no loaded card; with duplicates the first in the list wins.
const TStaffCard *TStaffData::FindCardByNumber(const QString &cardNumber) const
{
    for (const TStaffCard &card : FCards)
        if (card.CardID == cardNumber)
            return &card;
    return nullptr;
}

int TStaffData::AddGroup(TStaffGroup group)
{
    TNewKey key(KG_STAFF_GROUP);
    group.ID = key.ID();
    // Kept before the row is written: a failed write leaves a gap, never a number used twice.
    key.Accept();
    WriteRow(FDataFolder, StaffGroupsTable, "N_GROUP", group.ID, true, [&group](TTable &table) { FillGroup(table, group); });
    // Reached only when the row was posted, so the list holds no group that the table lacks.
    FGroups.push_back(group);
    return group.ID;
}

void TStaffData::ChangeGroup(const TStaffGroup &group)
{
    WriteRow(FDataFolder, StaffGroupsTable, "N_GROUP", group.ID, false, [&group](TTable &table) { FillGroup(table, group); });
    ReplaceKept(FGroups, group);
}

void TStaffData::DeleteGroup(int id)
{
    // The group goes with its cards, or nothing goes.
    TTable cards, groups;
    OpenOn(cards, FDataFolder, StaffCardsTable);
    OpenOn(groups, FDataFolder, StaffGroupsTable);
    TTableChange change(QStringLiteral("staff group %1 deleted").arg(id));
    // IntOf gives 0 for an empty group field, so an `id` of 0 would also take in the cards without
    // a group.
    for (cards.First(); !cards.Eof(); cards.Next())
        if (IntOf(cards, "N_GROUP") == id)
            change.Delete(cards);
    if (groups.Locate(QStringLiteral("N_GROUP"), {id}))
        change.Delete(groups);
    // The lists are trimmed only after the commit; if it throws, they still show the group and its
    // cards.
    change.Commit();
    std::erase_if(FCards, [id](const TStaffCard &card) { return card.GroupID == id; });
    std::erase_if(FGroups, [id](const TStaffGroup &group) { return group.ID == id; });
}

int TStaffData::AddCard(TStaffCard card, const QByteArray &photo, bool photoChanged)
{
    TNewKey key(KG_STAFF_CARD);
    card.ID = key.ID();
    key.Accept();   // as for a group
    WriteRow(FDataFolder, StaffCardsTable, "N_ID", card.ID, true,
             [&](TTable &table) { FillCard(table, card, photo, photoChanged); });
    FCards.push_back(card);
    return card.ID;
}

// `photo` matters only when `photoChanged` is true, so a caller that edits just the text need not
// read the stored photo first.
void TStaffData::ChangeCard(const TStaffCard &card, const QByteArray &photo, bool photoChanged)
{
    WriteRow(FDataFolder, StaffCardsTable, "N_ID", card.ID, false,
             [&](TTable &table) { FillCard(table, card, photo, photoChanged); });
    ReplaceKept(FCards, card);
}

void TStaffData::DeleteCard(int id)
{
    DeleteRow(FDataFolder, StaffCardsTable, QStringLiteral("N_ID"), id);
    std::erase_if(FCards, [id](const TStaffCard &card) { return card.ID == id; });
}

// Opens the table on each call and returns the bytes as stored, undecoded. No such card, no photo
// column and an empty field all give an empty array.
QByteArray TStaffData::PhotoOf(int id) const
{
    TTable table;
    OpenOn(table, FDataFolder, StaffCardsTable);
    if (!table.Locate(QStringLiteral("N_ID"), {id}))
        return {};
    TField *field = table.FindField(QStringLiteral("M_PHOTO"));
    return field && !field->IsNull() ? field->AsBytes() : QByteArray();
}

// The column names must stay the same as those used by the readers and Fill functions above: a
// reader takes an unknown name for an empty field and reports nothing.
void CreateStaffTables(const QString &dataFolder)
{
    TTable groups;
    groups.SetDatabaseName(dataFolder);
    groups.SetTableName(StaffGroupsTable);
    groups.FieldDefs().Add(QStringLiteral("N_GROUP"), ftInteger, 0);
    groups.FieldDefs().Add(QStringLiteral("C_DESCRIPT"), ftString, 40);
    groups.FieldDefs().Add(QStringLiteral("N_FINACC"), ftInteger, 0);
    groups.FieldDefs().Add(QStringLiteral("N_DISCOUNT"), ftCurrency, 0);
    groups.FieldDefs().Add(QStringLiteral("D_VALID"), ftDate, 0);
    groups.CreateTable();

    TTable cards;
    cards.SetDatabaseName(dataFolder);
    cards.SetTableName(StaffCardsTable);
    cards.SetTableLevel(7);   // the photo's JPEG bytes go into a binary column
    cards.FieldDefs().Add(QStringLiteral("N_ID"), ftInteger, 0);
    cards.FieldDefs().Add(QStringLiteral("C_CARDID"), ftString, 64);
    cards.FieldDefs().Add(QStringLiteral("C_SURNAME"), ftString, 32);
    cards.FieldDefs().Add(QStringLiteral("C_MIDNAME"), ftString, 10);
    cards.FieldDefs().Add(QStringLiteral("C_NAME"), ftString, 16);
    cards.FieldDefs().Add(QStringLiteral("N_GROUP"), ftInteger, 0);
    cards.FieldDefs().Add(QStringLiteral("N_DISCOUNT"), ftCurrency, 0);
    cards.FieldDefs().Add(QStringLiteral("N_FINACC"), ftInteger, 0);
    cards.FieldDefs().Add(QStringLiteral("D_VALID"), ftDate, 0);
    cards.FieldDefs().Add(QStringLiteral("M_PHOTO"), ftBlob, 0);
    cards.CreateTable();
}
