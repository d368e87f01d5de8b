#pragma once
#include "foundation/Money.h"
#include "foundation/qDBClasses.h"
#include "foundation/qDataSources.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TClientList;
class TClientLoad;

// A client's sales terms, kept only where the installation keeps them (Sales.ini ClientRetailData).
// Items are payment-method IDs: the only methods the client may use when ListKeepEnables is set,
// else the methods it may not use; no items allow every method.
class TClientRetailData {
public:
    QList<int> Items;
    bool ListKeepEnables = false;
    int CreditDays = 0;             // EntranceCode
    int NormalPriceLevel = 1;       // N_PR_LEV1 (0 stored means 1)
    int SpecialPriceLevel = 1;      // N_PR_LEV2
    Money Discount;                 // percent
    Money FreeDeliveryLimit;
    bool BackorderEnabled = false;
    QString VatNumber;              // Passport_Nr of an organisation
    QString DeliveryAddress, DeliveryPostal, DeliveryPlace;
    int DeliveryCountryID = 0;
    QString DeliveryCountry;        // filled by whoever knows the country names
};

// One client of Cliens.DB: the ID is ClientID, the name is Surnames (a company's name for an
// organisation). Fields are read and written by position (ClientTables.h); the fields the record
// does not hold are never written, so the other program's data stays as it is.
class TClient : public TqDBObject {
public:
    TClient();
    ~TClient() override;

    // Clients come in blocks from one pool: the list of all clients holds a hundred thousand, and
    // one allocation each was a good part of its load.
    static void *operator new(std::size_t size);
    static void operator delete(void *object, std::size_t size);

    bool FIsDeleted = false;
    QString FMidName, FFirstName;
    double FBirthdate = 0;              // day numbers, 0 none
    QString FAddress, FPlace, FPostCode, FGSM, FEMail;
    int FSex = 0;                       // 0 female, 1 male, 2 and above organisation
    int FCountryID = 0;
    QString FCountry;
    int FNationalityID = 0;
    QString FNationality;
    int FLanguageID = 0;
    QString FLanguage;
    int FGroupID = 0;
    QString FGroupName;
    int FMailingID = 0;
    QString FMailingType;
    std::array<bool, 5> IntValue{};     // Int1 .. Int5
    std::array<QString, 5> StrValue{};  // Str1 .. Str5
    std::uint64_t bMail = 0;            // mailing lists 1 to 64, bit n-1 for list n
    double FValidUntil = 0;
    std::int32_t FBitState = 0;         // Flags
    bool FSendMail = false, FSendSMS = false, FSendEMail = false;
    bool FHasRemarks = false;
    int FVisitsInRange = 0;             // counted for a visitor period; not stored
    double FFirstVisit = 0, FLastVisit = 0;
    int FVisitCount = 0;
    Money FMoneyCredit;
    int FBonusAmount = 0;
    QString FCardId;

    QString ClientName() const { return Name(); }

    // Status bits of Flags.
    bool GetBlocked() const { return FBitState & 0x01; }
    bool GetStopped() const { return FBitState & 0x02; }
    bool GetWatched() const { return FBitState & 0x04; }
    bool GetBadPhoto() const { return FBitState & 0x10; }
    bool GetBadDocument() const { return FBitState & 0x20; }
    bool GetSeeManager() const { return FBitState & 0x40; }
    bool IsOrganisation() const { return FSex > 1; }

    // "Female", "Male" or "Organisation", translated.
    QString GetClientKind() const;
    // A person's first, middle and last name with single blanks; an organisation's name.
    QString GetFullName() const;
    // A person's last name, a blank and first name; an organisation's name.
    QString GetSortedFullName() const;
    // Prices include VAT for every person and for an organisation whose Nationality is not 0.
    bool GetVatInclude() const;

    // The sales terms, read from the client's row when first asked for (a list of 100,000 clients
    // loads without them); null where the client's list keeps none or its row can not be read.
    const TClientRetailData *SalesTerms() const;
    // Reads the sales terms from the current row of `dataSet` (its ClientPayment.DB restrictions
    // and country name are left to the list's OnSalesTermsRead).
    TClientRetailData &LoadSalesTerms(TTable &dataSet);
    // The record of the list's table the client was last read from.
    qint64 RecNo() const { return FRecNo; }
    // Terms read before the list's table was read again are read again when next asked for.
    void ReadSalesTermsAgain()
    {
        if (FRetailData)
            FRetailRead = false;
    }

    // The sales terms, or their defaults when the installation keeps none.
    int GetCreditDays() const;
    int GetNormalPriceLevel() const;
    int GetSpecialPriceLevel() const;
    Money GetDiscount() const;
    Money GetFreeDeliveryLimit() const;
    bool GetBackorderEnabled() const;
    QString GetVatNumber() const;
    QString GetDeliveryAddress() const;
    QString GetDeliveryPostal() const;
    QString GetDeliveryPlace() const;
    QString GetDeliveryCountry() const;

    // Grid values by index: 0 ClientID, 1 ClientName, 2 FirstName, 3 ClientKind, 4 Birthdate,
    // 5 Place, 6 PostCode, 7 Country, 8 Nationality, 9 Language, 10 GSM, 11 EMail, 12 GroupName,
    // 13 MailingType, 14 ValidUntil, 15-20 the status bits, 21 SendMail, 22 SendSMS, 23 SendEMail,
    // 24 HasRemarks, 25 FirstVisit, 26 LastVisit, 27 VisitCount, 28 MoneyCredit, 29 BonusAmount,
    // 30 VisitsInRange, 31 Address, 32 MidName, 33 CardId. Null for any other.
    QVariant GetValue(int valueIndex) const override;
    int Compare(const TqObject &other, int valueIndex) const override;

    // The public property of that name (report templates and mail merges use these), else the
    // table field of that name of the client's row; Null when there is neither.
    QVariant GetPropertyValue(const QString &propName) const;
    // Only IsDeleted can be set by name; false for any other.
    bool SetPropertyValue(const QString &propName, const QVariant &value);

    // True when every part the mask selects is equal: 1 name, 2 middle name, 4 first name,
    // 8 birth date, 16 place, 32 post code (digits only), 64 e-mail, 128 GSM (digits only).
    bool Same(const TClient &other, int mask) const;

    // Copies every value (the owner list stays), for lists that show the same client.
    void Assign(const TClient &source);

    void LoadFromDataSet(TTable &dataSet) override;
    // Writes what the record holds into the current row (in edit or insert mode).
    void SaveToDataSet(TTable &dataSet) override;
    // The visit figures of the current ClVisits.DB row.
    void LoadVisitsData(TTable &dataSet);

private:
    bool WantsRetailData() const;

    // Filled on first use (SalesTerms); a const read may fill them.
    mutable std::unique_ptr<TClientRetailData> FRetailData;
    mutable bool FRetailRead = true;
    qint64 FRecNo = 0;
};

// Clients by ID. The list of all clients is loaded from Cliens.DB; other lists (a selection)
// hold copies of the clients they show, looked up in that list.
class TClientList : public TqDBObjectList {
public:
    explicit TClientList(TTable *dataSet = nullptr);
    ~TClientList() override;

    QString KeyFieldName() const override { return QStringLiteral("ClientID"); }
    // Whether loaded clients carry their sales terms; Sales.ini ClientRetailData by default.
    bool WithRetailData = false;
    bool ExtDataLoaded = false;         // the visit figures of ClVisits.DB are in the items
    // Told of each client whose sales terms were just read from the list's table, to fill in what
    // other tables hold (the delivery country's name, the payment restrictions).
    std::function<void(const TClient &client, TClientRetailData &terms)> OnSalesTermsRead;
    // Called before a client of the list hands out its sales terms, so that the list's owner can
    // read the table again when another program wrote it since (ReadSalesTermsAgain).
    std::function<void()> OnSalesTermsWanted;

    // Reads the client's sales terms from its row of the list's table: the record it was read
    // from when that still holds it, else the row of its ID. False when the list keeps none or
    // the row can not be reached (the table busy with an edit, the client gone).
    bool ReadSalesTerms(TClient &client);

    TClient *Client(int index) const { return static_cast<TClient *>(Items(index)); }
    TClient *FindClient(int id) { return static_cast<TClient *>(FindKey(id)); }
    // A client, copied from `source`, added to this list; an ID already here gives that client.
    TClient *AddCopy(const TClient &source);

    // Writes the clients' IDs in list order as 32-bit little-endian numbers; with `join` after
    // an existing file's IDs. With `filter`, only the clients it accepts. False (with the reason
    // in `errorText`) when the file can not be written.
    bool SaveToFile(const QString &fileName, bool join, TqBaseFilter *filter = nullptr,
                    QString *errorText = nullptr);
    // What a load left out: IDs of no known client, and the bytes of an incomplete last ID.
    struct TLoadSkipped {
        int UnknownIds = 0;
        int TrailingBytes = 0;
    };
    // Reads a saved list: without `join` the list is emptied first. IDs already in the list are
    // skipped, others are looked up in `lookup` (loaded from the table when needed) and copied in;
    // unknown IDs are dropped. A missing file leaves the list alone. An incomplete last ID (the
    // file's size not a multiple of four) is ignored and logged.
    bool LoadFromFile(const QString &fileName, bool join, TClientList *lookup, TLoadSkipped *skipped = nullptr);

    // While the list loads from its table: what the clients read row after row share. Null
    // otherwise (a single client read again reads its row alone).
    TClientLoad *Loading() const { return FLoading.get(); }

    bool LoadFromDataSet(TTable &dataSet, const ProgressEvent &progress = {}) override;
    bool LoadVisiting(TTable &dataSet, const ProgressEvent &progress = {}) override;

    // A read-only table of the list's clients table that finds a client's row alone
    // (TTable::SetKeepKey): the lookups by ID after the load read that row as it is now, and the
    // list's own table need not hold every record. Not owned; none: the list's own table.
    void SetRowTable(TTable *table) { FRowTable = table; }
    // Runs `action` with a table on the row of client `id`; false when there is none.
    bool WithRecord(int id, const std::function<void(TTable &)> &action) override;

protected:
    void BeforeLoad(TTable &dataSet) override;

private:
    bool EndingLoad(const std::function<bool()> &load);

    std::unique_ptr<TClientLoad> FLoading;
    TTable *FRowTable = nullptr;
};

// The grid source of the client pages over a client list.
class TClientDataSource : public TqDataSource {
public:
    using TqDataSource::TqDataSource;
};

// Writes client IDs as a selection file (32-bit little-endian); with `join` after an existing
// file's IDs. False (with the reason in `errorText`) when the file can not be written.
bool SaveSelectionIds(const QString &fileName, bool join, const QList<int> &ids, QString *errorText = nullptr);

// The file of a saved selection: `name`.slk in Selections of the clients folder. Empty when the
// name is not one safe file name (a path, "..", control characters).
QString SelectionFileName(const QString &clientsFolder, const QString &name);

// The names of the client's public properties (GetPropertyValue) in their declared order.
const QStringList &ClientPropertyNames();
