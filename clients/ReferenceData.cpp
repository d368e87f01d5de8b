/*
 * Opens the lookup tables of the client database and reads and writes the lists and per-client
 * rows that depend on them. New lookup names are only staged: they join the caller's
 * TLookupAdditions, which also remembers the IDs given out, and nothing here commits them. Payment
 * restrictions and account amounts each have a Stage method that joins a caller's TTableChange and
 * a Save method that wraps it in a change of its own. The methods move the shared cursors of these
 * tables, except the place lookup, which opens its own.
 */
#include "clients/ReferenceData.h"

#include "clients/ClientTables.h"
#include "foundation/DBQUtils.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "products/GroupsLoader.h"

#include <QBuffer>
#include <QListWidget>

namespace ReferenceDataDetail {

// Position is the link: entry i of a TClientAccounts is kept in column i of this list. Both must
// keep the same order, and the accounts may hold no more entries than there are names here.
const char *const AccountFields[8] = {"ORD_AMOUNT", "ORD_DISC", "DEL_AMOUNT", "DEL_DISC",
                                      "INV_AMOUNT", "INV_DISC", "INV_PURCH", "INV_OVER"};

// Opens a table the object can't do without: a failure is thrown again with the table's name in
// the text, which ends the construction of TDmReferenceData. A missing index is no failure; the
// table then stays unindexed and CheckIsNewValue searches it by field.
std::unique_ptr<TTable> MustOpen(const QString &database, const QString &name, const QString &index = QString())
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(database);
    table->SetTableName(name);
    try {
        table->Open();
        if (!index.isEmpty() && table->IndexNames().contains(index, Qt::CaseInsensitive))
            table->SetIndexName(index);
    } catch (const Exception &error) {
        throw Exception(CanNotText(QStringLiteral("open table %1").arg(name), error.Message()));
    }
    return table;
}

// Null stands for a table that did not open. The methods that use ClientPayment.DB and
// rtClientAccounts.DBF test for it before they touch the table.
std::unique_ptr<TTable> MayOpen(const QString &database, const QString &name)
{
    auto table = std::make_unique<TTable>();
    return OpenClientTable(*table, database, name) ? std::move(table) : nullptr;
}

// The client's rows of ClientPayment.DB in the order they were written.
QList<int> PaymentRows(TTable &table, int clientId)
{
    // The order has to survive, because a leading 0 changes the meaning of the rows after it; see
    // LoadPaymentCheckListBox.
    QList<int> rows;
    table.Refresh();
    for (table.First(); !table.Eof(); table.Next())
        if (table.FieldByName(QStringLiteral("ClientID")).AsInteger() == clientId)
            rows.append(table.FieldByName(QStringLiteral("PaymentID")).AsInteger());
    return rows;
}

} // namespace ReferenceDataDetail

using namespace ReferenceDataDetail;

TDmReferenceData::TDmReferenceData(const QString &clientsDatabase, const QString &mainDatabase, const QString &retailDatabase)
    : FClientsDatabase(clientsDatabase)
{
    const QString byName = QStringLiteral("ByName");
    FLangTable = MustOpen(clientsDatabase, QStringLiteral("Language.DB"), byName);
    FNationalTable = MustOpen(clientsDatabase, QStringLiteral("National.DB"), byName);
    FCountryTable = MustOpen(clientsDatabase, QStringLiteral("Countrys.DB"), byName);
    FPlaceTable = MustOpen(clientsDatabase, QStringLiteral("Gemeente.DB"));
    FClTypeTable = MustOpen(clientsDatabase, QStringLiteral("Cltype.DB"), byName);
    FMlTypeTable = MustOpen(clientsDatabase, QStringLiteral("Mltype.DB"), byName);
    FClientLookupTable = MustOpen(clientsDatabase, QStringLiteral("Cliens.DB"));
    FValuesTable = MustOpen(mainDatabase, QStringLiteral("PAYMENTS.DBF"));
    FClientPaymentTable = MayOpen(clientsDatabase, QStringLiteral("ClientPayment.DB"));
    FClAccountsTable = MayOpen(retailDatabase, QStringLiteral("rtClientAccounts.DBF"));
}

TDmReferenceData::~TDmReferenceData() = default;

// Finds the ID of a name and stages a row when the table has none. True does not prove that a row
// was added: an empty name answers true with id 0, and a name already staged in `added` answers
// true with the ID it got then.
bool TDmReferenceData::CheckIsNewValue(TTable &table, const QString &nameField, int &id, const QString &name,
                                       TLookupAdditions &added, const QString &idField)
{
    id = 0;
    if (name.isEmpty())
        return true;
    table.Refresh();
    // FindKey searches the active index, so it serves only when MustOpen could set one.
    const bool found = table.IndexName().isEmpty() ? table.Locate(nameField, {name}) : table.FindKey({name});
    if (found) {
        id = table.FieldByName(idField).AsInteger();
        return false;
    }
    id = AddLookupRow(table, name, added, [&] { SetFittingText(table, nameField, name); });
    return true;
}

// Stages at most one row per table and key within one set of additions. If the next free ID is 12,
// a first name gets 12, a second one 13, and the first name asked again gets 12 without another
// row.
int TDmReferenceData::AddLookupRow(TTable &table, const QString &key, TLookupAdditions &added, const std::function<void()> &fill)
{
    const QPair<const TTable *, QString> row(&table, key);
    if (const auto given = added.FAdded.constFind(row); given != added.FAdded.cend())
        return *given;
    // 0 means that no ID was fetched for this table yet. Later rows count on from the first one
    // fetched, so that several rows staged together get different IDs.
    int &next = added.FNextId[&table];
    if (next == 0)
        next = NextTableId(table, QStringLiteral("ID"));
    table.Append();
    StageOrCancel(table, added.FChange, [&] {
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(next);
        fill();
    });
    // Noted only once the row is staged: if staging throws, the key stays unknown and the number
    // is not used up.
    added.FAdded.insert(row, next);
    return next++;
}

bool TDmReferenceData::CheckIsNewCountry(int &id, const QString &name, TLookupAdditions &added)
{
    return CheckIsNewValue(*FCountryTable, QStringLiteral("Name"), id, name, added);
}

bool TDmReferenceData::CheckIsNewLanguage(int &id, const QString &name, TLookupAdditions &added)
{
    return CheckIsNewValue(*FLangTable, QStringLiteral("Name"), id, name, added);
}

bool TDmReferenceData::CheckIsNewNationality(int &id, const QString &name, TLookupAdditions &added)
{
    return CheckIsNewValue(*FNationalTable, QStringLiteral("Name"), id, name, added);
}

bool TDmReferenceData::CheckIsNewMailingList(int &id, const QString &name, TLookupAdditions &added)
{
    return CheckIsNewValue(*FMlTypeTable, QStringLiteral("Name"), id, name, added);
}

// True means the place is not in the table, also when these additions already hold it. A place
// without postcode, city or country answers false and stages nothing.
bool TDmReferenceData::CheckIsNewPlace(const QString &postCode, const QString &city, int countryId, TLookupAdditions &added)
{
    if (postCode.isEmpty() || city.isEmpty() || countryId == 0)
        return false;
    if (GetCountryIdByKey({postCode, city, countryId}) != 0)
        return false;
    TTable &places = *FPlaceTable;
    // The line breaks keep the parts apart: country 1 with postcode 23 and country 12 with
    // postcode 3 would otherwise both begin with 123. Both texts go into one arg call so that a %
    // sign in the postcode is not taken for a place marker.
    AddLookupRow(places, QStringLiteral("%1\n%2\n%3").arg(countryId).arg(postCode, city), added, [&] {
        SetFittingText(places, QStringLiteral("POSTNR"), postCode);
        SetFittingText(places, QStringLiteral("GEMEENTE"), city);
        places.FieldByName(QStringLiteral("COUNTRYID")).SetAsInteger(countryId);
    });
    return true;
}

// Expects postcode, city and country, in that order, and hands them on as country, postcode and
// city, the order of the search. Since the country is part of the key, the answer mainly tells
// whether the place exists; 0 also stands for a short key or a table that does not open.
int TDmReferenceData::GetCountryIdByKey(const QVariantList &key)
{
    if (key.size() < 3)
        return 0;
    // The place table's own cursor stays where the editor's place list shows it.
    TTable places;
    if (!OpenClientTable(places, FClientsDatabase, QStringLiteral("Gemeente.DB")))
        return 0;
    const bool found = places.IndexNames().contains(QStringLiteral("ByCountryPC"), Qt::CaseInsensitive)
                           ? (places.SetIndexName(QStringLiteral("ByCountryPC")), places.FindKey({key[2], key[0], key[1]}))
                           : places.Locate(QStringLiteral("COUNTRYID;POSTNR;GEMEENTE"), {key[2], key[0], key[1]});
    return found ? places.FieldByName(QStringLiteral("COUNTRYID")).AsInteger() : 0;
}

// Leaves the shared cursor on the client's row, and the two name methods read their fields from
// there. After false the cursor is not on that client.
bool TDmReferenceData::FindLookupClient(int clientId)
{
    FClientLookupTable->Refresh();
    return FClientLookupTable->Locate(QStringLiteral("ClientID"), {clientId});
}

QString TDmReferenceData::GetClientNameByClientId(int clientId)
{
    if (!FindLookupClient(clientId))
        return {};
    QStringList parts;
    // Empty parts are left out so that no double blanks arise: "A", "" and "C" give "A C".
    for (const char *name : {"Name", "Prename", "Surnames"})
        if (const QString part = FClientLookupTable->FieldByName(QString::fromLatin1(name)).AsString(); !part.isEmpty())
            parts << part;
    return parts.join(u' ');
}

QString TDmReferenceData::GetCompanyNameByClientId(int clientId)
{
    return FindLookupClient(clientId) ? FClientLookupTable->FieldByName(QStringLiteral("Surnames")).AsString() : QString();
}

void TDmReferenceData::SetClientTypePicture(QPixmap &picture, int clientTypeId)
{
    TTable &groups = *FClTypeTable;
    // The search by ID runs without an index; the former one is set again at the end so that the
    // table keeps its order for its other users.
    const QString index = groups.IndexName();
    groups.SetIndexName(QString());
    groups.Refresh();
    if (groups.Locate(QStringLiteral("ID"), {clientTypeId}))
        GetDBPicture(groups.FindField(QStringLiteral("Image")), picture);
    else
        picture = QPixmap();
    groups.SetIndexName(index);
}

void TDmReferenceData::FillCheckListBoxWithPayments(QListWidget &list)
{
    list.clear();
    TCloseAgain closeAgain(*FValuesTable);
    FValuesTable->Refresh();
    for (FValuesTable->First(); !FValuesTable->Eof(); FValuesTable->Next()) {
        // The column may be absent; then no method counts as deleted.
        const TField *deleted = FValuesTable->FindField(QStringLiteral("L_DELETED"));
        if (deleted && deleted->AsBoolean())
            continue;
        auto *item = new QListWidgetItem(FValuesTable->FieldByName(QStringLiteral("C_ABBREV")).AsString().trimmed(), &list);
        // The load and stage methods match table rows to list items by this ID, not by text or
        // position, so sorting the list does no harm.
        item->setData(Qt::UserRole, FValuesTable->FieldByName(QStringLiteral("ID")).AsInteger());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    list.sortItems();
}

void TDmReferenceData::CheckUncheckAllCheckListBoxItems(QListWidget &list, bool check)
{
    for (int i = 0; i < list.count(); ++i)
        list.item(i)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
}

// The list must already hold the methods, as only the check marks are set here. Rows 0, 3 leave
// everything checked but method 3; rows 3, 5 check only those two; no rows check everything.
void TDmReferenceData::LoadPaymentCheckListBox(QListWidget &list, int clientId)
{
    if (!FClientPaymentTable) {
        // Without the table no restriction can be stored, so the list shows every method as
        // allowed and can't be changed.
        list.setEnabled(false);
        CheckUncheckAllCheckListBoxItems(list, true);
        return;
    }
    const QList<int> rows = PaymentRows(*FClientPaymentTable, clientId);
    // No rows: every method; a first row of 0 marks the methods that follow as refused; any other
    // first row starts the list of the only methods allowed.
    const bool excluding = rows.isEmpty() || rows.first() == 0;
    CheckUncheckAllCheckListBoxItems(list, excluding);
    for (int i = 0; i < list.count(); ++i)
        if (rows.contains(list.item(i)->data(Qt::UserRole).toInt()))
            list.item(i)->setCheckState(excluding ? Qt::Unchecked : Qt::Checked);
}

void TDmReferenceData::SavePaymentCheckListBox(const QListWidget &list, int clientId)
{
    TTableChange change(QStringLiteral("payment restriction of client %1").arg(clientId));
    StagePaymentCheckListBox(list, clientId, change);
    change.Commit();
}

// Writes the check marks in the form LoadPaymentCheckListBox reads, and leaves `change` untouched
// when the client's rows already say the same in the same order. The commit is up to the caller.
void TDmReferenceData::StagePaymentCheckListBox(const QListWidget &list, int clientId, TTableChange &change)
{
    if (!FClientPaymentTable)
        return;
    TTable &table = *FClientPaymentTable;
    QList<int> checked, unchecked;
    for (int i = 0; i < list.count(); ++i)
        (list.item(i)->checkState() == Qt::Checked ? checked : unchecked) << list.item(i)->data(Qt::UserRole).toInt();
    // No rows read back as every method allowed: "none allowed" needs the marker and every method.
    QList<int> rows;
    // Takes the shorter form; the + 1 counts the marker row. With 8 checked and 2 unchecked, 3 < 8
    // stores 0 and the two refused methods; with 5 and 5, 6 < 5 fails and the five allowed ones
    // are stored. The forms differ for a method added later: the refusing form allows it, the
    // other does not.
    if (!unchecked.isEmpty())
        rows = checked.isEmpty() || unchecked.size() + 1 < checked.size() ? QList<int>{0} + unchecked : checked;
    if (rows == PaymentRows(table, clientId))
        return;
    // In one change: no rows at all reads as every method allowed, so no reader may see the old
    // rows gone before the new ones are there, and a failure leaves the old rows.
    for (table.First(); !table.Eof(); table.Next())
        if (table.FieldByName(QStringLiteral("ClientID")).AsInteger() == clientId)
            change.Delete(table);
    // Posted in list order, since the marker 0 only works as the client's first row.
    for (int payment : rows) {
        table.Append();
        table.FieldByName(QStringLiteral("ClientID")).SetAsInteger(clientId);
        table.FieldByName(QStringLiteral("PaymentID")).SetAsInteger(payment);
        change.Post(table);
    }
}

void TDmReferenceData::SaveClientAccounts(int clientId, const TClientAccounts &accounts)
{
    TTableChange change(QStringLiteral("accounts of client %1").arg(clientId));
    StageClientAccounts(clientId, accounts, change);
    change.Commit();
}

void TDmReferenceData::StageClientAccounts(int clientId, const TClientAccounts &accounts, TTableChange &change)
{
    if (!FClAccountsTable)
        return;
    TTable &table = *FClAccountsTable;
    table.Refresh();
    // An existing row is edited and only a missing one appended, so saving again does not add a
    // second row for the client.
    if (table.Locate(QStringLiteral("CLIENTID"), {clientId})) {
        // Throwing keeps SaveClientAccounts from reaching its Commit when the row can't be edited.
        if (!EditRecord(table, false))
            throw Exception(QString::fromLatin1("Record locked by another user."));
    } else {
        table.Append();
        table.FieldByName(QStringLiteral("CLIENTID")).SetAsInteger(clientId);
    }
    try {
        // A column the table lacks is skipped, here and in LoadClientAccounts, where its amount
        // stays 0.
        for (size_t i = 0; i < accounts.size(); ++i)
            if (TField *field = table.FindField(QString::fromLatin1(AccountFields[i])))
                field->SetAsInteger(accounts[i]);
        change.Post(table);
    } catch (...) {
        table.Cancel();   // lets go of the row's lock
        throw;
    }
}

void TDmReferenceData::LoadClientAccounts(int clientId, TClientAccounts &accounts)
{
    // Cleared before the early returns, so that a client without a row shows zeros and not the
    // amounts of the client loaded before.
    accounts = {};
    if (!FClAccountsTable || clientId <= 0)
        return;
    FClAccountsTable->Refresh();
    if (!FClAccountsTable->Locate(QStringLiteral("CLIENTID"), {clientId}))
        return;
    for (size_t i = 0; i < accounts.size(); ++i)
        if (const TField *field = FClAccountsTable->FindField(QString::fromLatin1(AccountFields[i])))
            accounts[i] = field->AsInteger();
}

// Stores the picture as BMP bytes, or clears the field for a null picture. Only the field is set;
// posting the record is left to the caller.
void PutDBPicture(const QPixmap &picture, TField &field)
{
    if (picture.isNull()) {
        field.Clear();
        return;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    field.SetAsBytes(buffer.data());
}
