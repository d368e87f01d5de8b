#pragma once
#include <QHash>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QVariantList>
#include <array>
#include <functional>
#include <memory>

class QListWidget;
class TField;
class TTable;
class TTableChange;

// The lookup rows one save of a client adds (typed countries, places, ...), given to the save's
// change so that they are stored with the client or not at all. A name or place given twice is
// added once; each new row takes an ID past the table's highest, its counter and the rows added
// before it, so that the finishing of a killed change finds it by its key (a row written
// meanwhile with that ID makes the change's key check refuse the save).
class TLookupAdditions {
public:
    explicit TLookupAdditions(TTableChange &change) : FChange(change) {}
    // How many rows were given to the change.
    int Count() const { return int(FAdded.size()); }

private:
    friend class TDmReferenceData;
    TTableChange &FChange;
    QHash<const TTable *, int> FNextId;
    QHash<QPair<const TTable *, QString>, int> FAdded;   // the new row's ID by table and name or place
};

// What the client editor needs around one client besides its row: the lookup tables (languages,
// nationalities, countries, places, client groups, mailing types) and the adding of typed values,
// client names by ID, the group's icon, the payment methods the client may use and its ledger
// accounts.
class TDmReferenceData {
public:
    // The lookup tables and Cliens.DB of `clientsDatabase` and PAYMENTS.DBF of `mainDatabase` must
    // open (the error's text is raised); ClientPayment.DB and rtClientAccounts.DBF of
    // `retailDatabase` are used when they are there.
    explicit TDmReferenceData(const QString &clientsDatabase = QStringLiteral("KMData"),
                              const QString &mainDatabase = QStringLiteral("DRAVIK"),
                              const QString &retailDatabase = QStringLiteral("RETAIL"));
    ~TDmReferenceData();

    TTable &LangTable() { return *FLangTable; }
    TTable &NationalTable() { return *FNationalTable; }
    TTable &CountryTable() { return *FCountryTable; }
    TTable &PlaceTable() { return *FPlaceTable; }
    TTable &ClTypeTable() { return *FClTypeTable; }
    TTable &MlTypeTable() { return *FMlTypeTable; }
    TTable &ClientLookupTable() { return *FClientLookupTable; }

    // A typed name of a lookup table: its row's ID and false when the name is there (exactly, as
    // the ByName index holds it), else a row is given to `added` and its new ID given with true.
    // An empty name gives ID 0 and true; a name longer than the field is refused (Exception).
    bool CheckIsNewValue(TTable &table, const QString &nameField, int &id, const QString &name, TLookupAdditions &added,
                         const QString &idField = QStringLiteral("ID"));
    bool CheckIsNewCountry(int &id, const QString &name, TLookupAdditions &added);
    bool CheckIsNewLanguage(int &id, const QString &name, TLookupAdditions &added);
    bool CheckIsNewNationality(int &id, const QString &name, TLookupAdditions &added);
    bool CheckIsNewMailingList(int &id, const QString &name, TLookupAdditions &added);
    // Gives the place (post code, city, country) of Gemeente.DB to `added` when all three are given
    // and it is not there yet; true when it was given.
    bool CheckIsNewPlace(const QString &postCode, const QString &city, int countryId, TLookupAdditions &added);
    // The country of the editor's place key (post code, city, country ID); 0 when unknown.
    int GetCountryIdByKey(const QVariantList &key);

    bool FindLookupClient(int clientId);
    // First, middle and last name with single blanks (empty parts left out); empty when unknown.
    QString GetClientNameByClientId(int clientId);
    QString GetCompanyNameByClientId(int clientId);
    // The client group's icon; none for an unknown group.
    void SetClientTypePicture(QPixmap &picture, int clientTypeId);

    // The payment methods that are not deleted, sorted, each checked, its ID in Qt::UserRole.
    void FillCheckListBoxWithPayments(QListWidget &list);
    static void CheckUncheckAllCheckListBoxItems(QListWidget &list, bool check);
    // Checks the methods the client may use (all when it has no restriction rows).
    void LoadPaymentCheckListBox(QListWidget &list, int clientId);
    // Stores the client's restriction in the shorter form: the marker and the unchecked methods,
    // or the checked methods (a tie keeps the checked ones); nothing when every one is checked.
    // With none checked the marker form is stored, so that it reads back as no method allowed.
    // Rows the same as stored are not written again.
    void SavePaymentCheckListBox(const QListWidget &list, int clientId);
    // As SavePaymentCheckListBox, the rows given to `change`.
    void StagePaymentCheckListBox(const QListWidget &list, int clientId, TTableChange &change);

    // ORD_AMOUNT, ORD_DISC, DEL_AMOUNT, DEL_DISC, INV_AMOUNT, INV_DISC, INV_PURCH, INV_OVER.
    using TClientAccounts = std::array<int, 8>;
    void SaveClientAccounts(int clientId, const TClientAccounts &accounts);
    void StageClientAccounts(int clientId, const TClientAccounts &accounts, TTableChange &change);
    void LoadClientAccounts(int clientId, TClientAccounts &accounts);

    bool PaymentRestrictionsOpen() const { return FClientPaymentTable != nullptr; }

private:
    // The ID of the row for `key` in `added`, given to the change as a new row (ID, then `fill`)
    // unless it was given before.
    int AddLookupRow(TTable &table, const QString &key, TLookupAdditions &added, const std::function<void()> &fill);

    QString FClientsDatabase;
    std::unique_ptr<TTable> FLangTable, FNationalTable, FCountryTable, FPlaceTable, FClTypeTable, FMlTypeTable,
        FClientLookupTable, FValuesTable, FClientPaymentTable, FClAccountsTable;
};

// Writes the picture into a blob field as a bitmap; no picture clears the field. The field's
// record must be in edit or insert mode.
void PutDBPicture(const QPixmap &picture, TField &field);
