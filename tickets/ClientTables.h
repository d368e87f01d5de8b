#pragma once
#include "foundation/Money.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class TTable;

// The columns of one client row that tickets show (Cliens.DB of the client database).
struct TClientRecord {
    int ClientID = 0;
    int Sexe = 0;                 // 0 or 1 a person, 2 a company
    QString Name;                 // title
    QString Prename, Surnames;
    QString StreetNr, PostCode, City;
    Money Discount;               // N_DESCPERC
    QString CardID, Email, Gsm, Phone, Fax;
    QString PassportNr;           // a person's passport, a company's VAT number
    QString Str6;                 // a company's chamber-of-commerce number
    int Country = 0, DeliveryCountry = 0;
    QString DeliveryAddress, DeliveryPostCode, DeliveryPlace;
    std::optional<int> ContactPerson;   // INT10: the client number of a company's contact
};

// Where the name provider finds clients and countries. The program reads the client database's
// tables directly (TClientTables); the clients subsystem may hand in its own source instead.
class IClientDirectory {
public:
    virtual ~IClientDirectory() = default;
    virtual std::optional<TClientRecord> FindClient(int clientID) = 0;
    // The clients of `clientIDs` that exist, for a reader that needs a few of a large table at once.
    virtual QHash<int, TClientRecord> FindClients(const QSet<int> &clientIDs);
    // The NAME of the country; empty when unknown.
    virtual QString CountryName(int countryID) = 0;
};

// Reads Cliens.DB and Countrys.DB of a database (name or folder) by column name, read-only. A
// table that cannot be opened is logged once and answers nothing; a missing column reads empty.
// Each table is opened at its first lookup. FindClients reads the rows asked for by key: the few
// blocks the primary index (Cliens.PX) names for each, or, where the index can not tell (older than
// the table, missing, naming no row of a client), one pass over the table that holds only those
// rows; so a few names from a table of a hundred thousand clients cost neither the whole table in
// memory nor an index over it, and a current index spares reading it at all.
class TClientTables final : public IClientDirectory {
public:
    explicit TClientTables(const QString &databaseName);
    ~TClientTables() override;
    std::optional<TClientRecord> FindClient(int clientID) override;
    QHash<int, TClientRecord> FindClients(const QSet<int> &clientIDs) override;
    QString CountryName(int countryID) override;

private:
    QString FDatabaseName;
    std::unique_ptr<TTable> FClients, FCountries;
    bool FClientsTried = false, FCountriesTried = false;
};

// The directory a new name provider uses; the clients subsystem may register a maker of its own.
// (null: the tables of the client database again).
using TClientDirectoryMaker = std::unique_ptr<IClientDirectory> (*)(const QString &databaseName);
void SetClientDirectoryMaker(TClientDirectoryMaker maker);
std::unique_ptr<IClientDirectory> MakeClientDirectory(const QString &databaseName);

// Opens a lookup table of a database read-only with an in-memory index on `keyField`; logs
// "Can not open <table>. Reason: ..." and gives none when it cannot be opened or lacks the key.
std::unique_ptr<TTable> OpenKeyedLookup(const QString &databaseName, const QString &tableName, const QString &keyField);
// The text of a column of the table's current row, blanks at the end dropped; empty without the column.
QString LookupText(TTable &table, const QString &field);
// The integer of a column of the current row; 0 without the column.
int LookupInt(TTable &table, const QString &field);
