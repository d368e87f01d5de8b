#include "tickets/ClientTables.h"

#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "platform/os/Exception.h"

namespace ClientTablesImpl {

TClientDirectoryMaker DirectoryMaker = nullptr;

} // namespace ClientTablesImpl

std::unique_ptr<TTable> OpenKeyedLookup(const QString &databaseName, const QString &tableName, const QString &keyField)
{
    auto table = std::make_unique<TTable>();
    try {
        table->SetDatabaseName(databaseName);
        table->SetTableName(tableName);
        table->SetReadOnly(true);
        table->Open();
        if (!table->FindField(keyField))
            throw Exception(QStringLiteral("The table has no field %1.").arg(keyField));
        table->SetIndexFieldNames(keyField);
        return table;
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("open %1").arg(tableName), error.Message()));
        return nullptr;
    }
}

QString LookupText(TTable &table, const QString &field)
{
    TField *f = table.FindField(field);
    if (!f)
        return {};
    QString text = f->AsString();
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

int LookupInt(TTable &table, const QString &field)
{
    TField *f = table.FindField(field);
    return f ? f->AsInteger() : 0;
}

QHash<int, TClientRecord> IClientDirectory::FindClients(const QSet<int> &clientIDs)
{
    QHash<int, TClientRecord> found;
    for (const int id : clientIDs)
        if (std::optional<TClientRecord> client = FindClient(id))
            found.insert(id, std::move(*client));
    return found;
}

namespace ClientTablesImpl {

// The columns of the clients table's current row.
TClientRecord ReadClient(TTable &t)
{
    TClientRecord c;
    c.ClientID = LookupInt(t, QStringLiteral("ClientID"));
    c.Sexe = LookupInt(t, QStringLiteral("Sexe"));
    c.Name = LookupText(t, QStringLiteral("Name"));
    c.Prename = LookupText(t, QStringLiteral("Prename"));
    c.Surnames = LookupText(t, QStringLiteral("Surnames"));
    c.StreetNr = LookupText(t, QStringLiteral("Street_nr"));
    c.PostCode = LookupText(t, QStringLiteral("Post_Code"));
    c.City = LookupText(t, QStringLiteral("City"));
    if (TField *f = t.FindField(QStringLiteral("N_DESCPERC")))
        c.Discount = Money::FromRaw(f->AsCurrencyRaw());
    c.CardID = LookupText(t, QStringLiteral("CARDID"));
    c.Email = LookupText(t, QStringLiteral("EMAIL"));
    c.Gsm = LookupText(t, QStringLiteral("GSM"));
    c.Phone = LookupText(t, QStringLiteral("PHONE"));
    c.Fax = LookupText(t, QStringLiteral("FAX"));
    c.PassportNr = LookupText(t, QStringLiteral("PASSPORT_NR"));
    c.Str6 = LookupText(t, QStringLiteral("STR6"));
    c.Country = LookupInt(t, QStringLiteral("COUNTRY"));
    c.DeliveryCountry = LookupInt(t, QStringLiteral("DELIVERYCOUNTRY"));
    c.DeliveryAddress = LookupText(t, QStringLiteral("DELIVERYADDRESS"));
    c.DeliveryPostCode = LookupText(t, QStringLiteral("DELIVERYPOSTCODE"));
    c.DeliveryPlace = LookupText(t, QStringLiteral("DELIVERYPLACE"));
    if (TField *f = t.FindField(QStringLiteral("INT10")); f && !f->IsNull())
        c.ContactPerson = f->AsInteger();
    return c;
}

// Whether the open table has a primary key other than the client number alone: the keys of a
// lookup by client are not the table's then.
bool KeyedOtherwise(const TTable &table)
{
    const TTableFile *file = table.File();
    if (!file || file->PrimaryKeyLength() == 0)
        return false;
    const TPhysicalField &first = file->Fields().first();
    return first.Name.compare(QStringLiteral("ClientID"), Qt::CaseInsensitive) != 0
        || file->PrimaryKeyLength() != first.Offset + first.Length;
}

} // namespace ClientTablesImpl

TClientTables::TClientTables(const QString &databaseName) : FDatabaseName(databaseName) {}

TClientTables::~TClientTables() = default;

std::optional<TClientRecord> TClientTables::FindClient(int clientID)
{
    if (!FClientsTried) {
        FClientsTried = true;
        FClients = OpenKeyedLookup(FDatabaseName, QStringLiteral("Cliens.DB"), QStringLiteral("ClientID"));
    }
    if (!FClients || !FClients->FindKey({clientID}))
        return std::nullopt;
    return ClientTablesImpl::ReadClient(*FClients);
}

QHash<int, TClientRecord> TClientTables::FindClients(const QSet<int> &clientIDs)
{
    QHash<int, TClientRecord> found;
    if (clientIDs.isEmpty())
        return found;
    TTable table;
    try {
        table.SetDatabaseName(FDatabaseName);
        table.SetTableName(QStringLiteral("Cliens.DB"));
        table.SetReadOnly(true);
        // By key: the blocks the primary index names for each client, or one pass over the table
        // when the index can not tell (older than the table, say).
        QList<QVariantList> keys;
        keys.reserve(clientIDs.size());
        for (const int id : clientIDs)
            keys << QVariantList{id};
        table.SetKeepKeys(keys);
        // A table keyed otherwise, or without a key, is read in one pass holding only these rows.
        int idField = -1;
        table.SetKeepRecords([&](TTableFile &file, const char *record) {
            if (idField < 0)
                for (int i = 0; i < file.Fields().size() && idField < 0; ++i)
                    if (file.Fields()[i].Name.compare(QStringLiteral("ClientID"), Qt::CaseInsensitive) == 0)
                        idField = i;
            bool isNull = false;
            return idField >= 0 && clientIDs.contains(int(file.AsInteger(record, idField, &isNull))) && !isNull;
        });
        table.Open();
        TField *id = table.FindField(QStringLiteral("ClientID"));
        if (!id)
            throw Exception(QStringLiteral("The table has no field ClientID."));
        if (ClientTablesImpl::KeyedOtherwise(table))
            table.SetKeepKeys({});
        for (table.First(); !table.Eof(); table.Next())
            if (!id->IsNull() && clientIDs.contains(id->AsInteger()) && !found.contains(id->AsInteger()))
                found.insert(id->AsInteger(), ClientTablesImpl::ReadClient(table));
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("open Cliens.DB"), error.Message()));
    }
    return found;
}

QString TClientTables::CountryName(int countryID)
{
    if (!FCountriesTried) {
        FCountriesTried = true;
        FCountries = OpenKeyedLookup(FDatabaseName, QStringLiteral("Countrys.DB"), QStringLiteral("ID"));
    }
    if (!FCountries || !FCountries->FindKey({countryID}))
        return {};
    return LookupText(*FCountries, QStringLiteral("NAME"));
}

void SetClientDirectoryMaker(TClientDirectoryMaker maker)
{
    ClientTablesImpl::DirectoryMaker = maker;
}

std::unique_ptr<IClientDirectory> MakeClientDirectory(const QString &databaseName)
{
    using namespace ClientTablesImpl;
    return DirectoryMaker ? DirectoryMaker(databaseName) : std::make_unique<TClientTables>(databaseName);
}
