#pragma once
#include "core/DataFilters.h"
#include "foundation/DBQUtils.h"
#include "foundation/Money.h"
#include "foundation/qDBClasses.h"

#include <QByteArray>
#include <QString>
#include <memory>

class TQBits;
class TTable;
class TqTreeDataSource;

// The ledger accounts table ACC_NR.DBF: one row per account or account group. Its first seventeen
// fields are read and written by position, so their order is part of the format; N_VALID and
// L_REP_SALE, which came later, by name.
enum TAccNrField : int {
    accN_NR,        // record number (key)
    accC_NR,        // account number as shown; for a group the number prefix of its accounts
    accC_TEXT,      // description
    accN_DEB_CRED,  // account type; 1 is a credit account
    accL_INT_SALE,  // internal sales
    accN_BUY_PERC,  // purchase %
    accN_BUY_ACC,   // purchase account
    accN_VAT_PERC,  // VAT %
    accN_CORR_BUY,  // correction account for purchase
    accN_CORR_PRC,  // correction %
    accN_CORR_VAT,  // correction account for VAT on purchase
    accN_CORR_SAL,  // correction account for sale
    accN_TEG_CORR,  // counter correction account for sales
    accL_DELETED,
    accN_PARENT,    // the group; 0 none ("COMMON")
    accL_GROUP,     // the row is an account group
    accM_REMARKS,   // with HCDaily the VAT-to-account recalculation list
};

// One row of ACC_NR.DBF as values. Read and Write go by field position; a position beyond the
// table's last field reads as 0, false or empty and is not written.
struct TAccountRecord {
    int ID = 0;
    QString Number;
    QString Text;
    int DebCred = 0;
    bool IntSale = false;
    Money BuyPercent;
    int BuyAccount = 0;
    Money VatPercent;
    int CorrBuyAccount = 0;
    Money CorrPercent;
    int CorrVatAccount = 0;
    int CorrSaleAccount = 0;
    int TegCorrAccount = 0;
    bool Deleted = false;
    int Parent = 0;
    bool Group = false;
    QByteArray Remarks;     // read and written only when asked (HCDaily)
    bool RemarksUnreadable = false;   // the stored remarks could not be read: Write leaves them
    bool RepSale = false;   // L_REP_SALE, when the table has it

    // The defaults a group hands to a new account below it: type, percentages, internal sales and
    // the linked accounts.
    void TakeGroupDefaults(const TAccountRecord &group);
    void ClearGroupDefaults();

    // From the current record. `remarks`: read M_REMARKS too.
    void Read(TTable &table, bool remarks = false);
    // Into the current record (in edit or insert mode); the caller posts. `remarks`: write
    // M_REMARKS too. N_VALID is never written.
    void Write(TTable &table, bool remarks = false) const;
};

// A ledger account; its ID is N_NR and its parent the account group.
class TAccount : public TqDBTreeObject {
public:
    TAccount();
    ~TAccount() override;

    QString Number;
    bool Credit = false;
    bool IntSale = false;
    Money BuyPercent, VatPercent, CorrPercent;
    int BuyAccount = 0, CorrBuyAccount = 0, CorrVatAccount = 0, CorrSaleAccount = 0, TegCorrAccount = 0;
    bool Deleted = false;
    QString Remarks;
    // The stations the account serves; every station until the list reads them.
    TQBits &Validity() const { return *FValidity; }

    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
    // The grid values: 1 ID, 2 description, 3 number, 4 group name, 5 the translated "CREDIT" or
    // "DEBET", 6 internal sale, 7 purchase %, 8 VAT %, 9 correction %, 10 to 14 the purchase,
    // correction purchase, correction VAT, correction sale and counter correction accounts as
    // number, a blank and description (empty when the account is not in the list).
    QVariant GetValue(int valueIndex) const override;

    // The name of the account's group: "COMMON" when the list has no such group, "UNKNOWN"
    // outside a list.
    QString GroupName() const;
    // True when `groupID` is the account's group or a group above it.
    bool InGroup(int groupID) const;

private:
    std::unique_ptr<TQBits> FValidity;
};

// An account group; the fixed groups are the root "Accounts" (-1) and "COMMON" (0).
class TAccountGroup : public TqTreeObject {
public:
    QString Number;   // the number prefix of its accounts
};

constexpr int ACCOUNTS_ROOT_GROUP = -1;
constexpr int ACCOUNTS_COMMON_GROUP = 0;

// The ledger accounts of ACC_NR.DBF (account rows, deleted ones included) and, beside them, their
// account groups as a tree under the root "Accounts".
class TAccountList : public TqDBObjectList {
public:
    explicit TAccountList(const QString &dataPath);
    ~TAccountList() override;

    // Reloads when `hard` or when another program changed the table since the last load.
    void Refresh(bool hard);
    using TqDBObjectList::Refresh;
    // Reads one account's row again (a new account is added); its row repaints. The account, or
    // null when the table has no account row of that number.
    TAccount *RefreshAccount(int accountID);
    // Reads one group's row again into the groups.
    void RefreshGroup(int groupID);
    // The account's number, "-" and description; empty when the list has no such account.
    QString GetAccountFullName(int accountID);
    // True when no account that is not deleted has the group as its own group (groups below it
    // do not count).
    bool EmptyGroup(int groupID) const;
    // A group's row is deleted and the group leaves the groups; an account's row is marked
    // deleted and the account, marked too, stays in the list. A record another program holds
    // locked raises.
    void DeleteObject(TqObject *object) override;

    QString KeyFieldName() const override { return QStringLiteral("N_NR"); }

    TqObjectList &AccountGroups() const { return *FAccountGroups; }
    TAccountGroup *FindGroup(int groupID) const;
    // The groups as a tree, root first.
    TqTreeDataSource &GroupSource() const { return *FGroupSource; }
    TAccount *FindAccount(int accountID);
    TTable &Table() const { return *FTable; }

protected:
    void BeforeLoad(TTable &dataSet) override;
    bool BeforeLoadItem(TTable &dataSet) override;
    bool AfterLoadItem(TTable &dataSet, TqObject *object) override;
    bool BeforeDeleteItem(TTable &dataSet, TqObject *object) override;

private:
    void Load();
    void AddFixedGroups();
    // The group row the table stands on, into the groups (made when new).
    void LoadGroup(TTable &table);
    // Runs `action` on the row of that number (the table refreshed or opened for it, closed
    // again when it was closed); false when the row is not there or the table does not open.
    bool WithRow(int id, const std::function<void(TTable &)> &action);
    void ReadValidity(TAccount &account);

    std::unique_ptr<TTable> FTable;
    std::unique_ptr<TqObjectList> FAccountGroups;
    std::unique_ptr<TqTreeDataSource> FGroupSource;
    std::unique_ptr<TDBTableWatcher> FWatcher;
    bool FHasValidityField = false;
};

// The program's ledger accounts, made on first use over the data module's data folder and loaded.
TAccountList &Accounts();
// Frees them (the data module's end; tests that change the data folder).
void FreeAccounts();

// The filter of account views: deleted accounts, stations, and the group with the groups below it
// (GroupID below 0: every group).
class TAccountFilter : public TCustomDataFilter {
public:
    using TCustomDataFilter::TCustomDataFilter;
    int GroupID = -1;

    bool Accept(TqObject *object) override;
    TCustomValidity &GetValidity() override;
    bool GetObjectDeleted(TqObject *object) override;
};
