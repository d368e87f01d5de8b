#pragma once
#include "core/DataFilters.h"
#include "foundation/Money.h"
#include "foundation/qDBClasses.h"

#include <QString>
#include <memory>

class QTimer;
class TDBTableWatcher;
class TQBits;
class TTable;
class TqTreeDataSource;

// The payment methods of the tills (PAYMENTS.DBF) and their groups (PAYGROUP.DBF), read-only: the
// payment dialogs write them. Both tables lie in the data folder. See docs/payments.md.

// PAYMENTS.DBF is read by field position: its physical field order is part of the format. N_VALID
// (the stations as hex text) is found by name; L_DELETED is written by name.
enum TPaymentsField : int {
    payN_FIX_CST, payN_FIX_PRCT, payC_ABBREV, payN_BUY_VAL, payN_BUY_RND, payN_SELL_VAL, payN_SELL_RND,
    payN_RET_VAL,
    payN_UNIT1, payN_UNIT20 = payN_UNIT1 + 19,
    payN_START, payN_END, payN_FIN_ACC, payL_CASH,
    payL_INT_SALE, payN_BUY_PERC, payN_BUY_ACC, payN_VAT_PERC, payN_CORR_BUY, payN_CORR_PRC, payN_CORR_VAT,
    payN_CORR_SAL,
    payL_DELETED,    // 40
    payN_ID,         // 41: the field named ID, the record's key
    payN_PAYTYPE, payN_GROUPID, payD_VAILDFROM, payD_VALIDUNTIL, payN_COPIES, payN_EXTRALN, payPR_LEVEL,
    payN_ENDDIFF, payL_DIFPERC, payC_INVNOTES, payN_VALID, payL_DRWROPN, payL_CORALLOW, payL_ANLCCOIN,
    payFieldCount    // 56
};

// A table must have every field up to the record ID to be read by position; the fields after it
// came later, and a table without them reads them as 0, false or empty.
constexpr int PaymentsRequiredFields = payN_ID + 1;

// A payment method is also a till function: number 2000 + its ID (2001 to 2999).
constexpr int PaymentFunctionBase = 2000;

enum TPaymentType : int { ptStandart, ptInternal, ptClient, ptStaf, ptOwnUse, ptBonus };

// One payment method as its row holds it. No writing operation: the methods are kept by the
// payment dialogs.
class TPaymentInfo : public TqDBObject {
public:
    TPaymentInfo();
    ~TPaymentInfo() override;

    QString Description() const { return Name(); }
    int FunctionNumber() const { return PaymentFunctionBase + ID(); }
    QString CreditText() const { return FCreditText; }
    bool Credit() const { return FCredit; }             // an invoice method: CreditText is not empty
    Money BayValue() const { return FBayValue; }        // the buy value (exchange rate; 1 for the local money)
    Money SaleValue() const { return FSaleValue; }
    int RetVal() const { return FRetVal; }              // the method change is given back in; 0 none
    int StartModeID() const { return FStartModeID; }    // start money: 1 total, 2 detail
    int EndModeID() const { return FEndModeID; }        // end money, the same way
    bool Cash() const { return FCash; }
    bool DrawerOpen() const { return FDrawerOpen; }
    bool AllowCorrection() const { return FAllowCorrection; }
    bool AnnulateOnLocalCoin() const { return FAnnulateOnLocalCoin; }
    bool Deleted() const { return FDeleted; }
    int GroupID() const { return FGroupID; }            // 0: "COMMON"
    double ValidFrom() const { return FValidFrom; }     // day numbers; 0 is no limit
    double ValidUntil() const { return FValidUntil; }
    int FinAccount() const { return FFinAccount; }      // N_NR of ACC_NR.DBF; 0 none
    TPaymentType PaymentType() const { return FPaymentType; }
    int Copies() const { return FCopies; }
    int ExtraLines() const { return FExtraLines; }
    int PriceLevel() const { return FPriceLevel; }      // 0 or less: none
    Money EndDiff() const { return FEndDiff; }
    bool DiffPercent() const { return FDiffPercent; }   // EndDiff is a percentage
    // The stations of N_VALID, sized to the installation's highest station; every station when
    // the table has no N_VALID.
    const TQBits &Validity() const { return *FValidity; }

    // By position; a position the table lacks, or a value that cannot be read, gives 0, false,
    // empty or day 0.
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &) override {}
    // The grid values: 1 ID, 2 name, 3 empty, 4 the kind's name (empty for a standard method),
    // 5 cash, 6 the name of the RetVal method, 7 buy value, 8 sale value, 9 the ledger account as
    // number "-" name, 10 and 11 valid from and until (dates, Null for no limit), 12 and 13 the
    // start and end money modes ("Total", "Detail"), 14 copies, 15 extra lines, 16 the price
    // level's name (Null for none), 17 the end difference without decimals, "%" after a
    // percentage (Null for 0 or less), 18 open drawer, 19 correction allowed, 20 annul in the
    // local money.
    QVariant GetValue(int valueIndex) const override;

private:
    friend class TPaymentList;
    // Takes every value of `source` but the list's own bookkeeping.
    void Assign(const TPaymentInfo &source);

    QString FCreditText;
    bool FCredit = false;
    Money FBayValue, FSaleValue;
    int FRetVal = 0, FStartModeID = 0, FEndModeID = 0;
    bool FCash = false, FDrawerOpen = false, FAllowCorrection = false, FAnnulateOnLocalCoin = false, FDeleted = false;
    int FGroupID = 0;
    double FValidFrom = 0, FValidUntil = 0;
    int FFinAccount = 0;
    TPaymentType FPaymentType = ptStandart;
    int FCopies = 0, FExtraLines = 0, FPriceLevel = 0;
    Money FEndDiff;
    bool FDiffPercent = false;
    std::unique_ptr<TQBits> FValidity;
};

// The payment methods of PAYMENTS.DBF in table order, deleted ones too when asked for. The table
// is open only while the list reads it.
//
// A reload keeps the objects: a method still in the table is the same object with its new
// values, a new one is added, and one that left the table is marked deleted (or, in a list without
// deleted methods, removed). So a TPaymentInfo the list handed out stays valid while its method
// is in the list.
class TPaymentList : public TqDBObjectList {
public:
    // Reads PAYMENTS.DBF of `dataPath` (empty: the data module's data folder).
    explicit TPaymentList(bool loadDeleted, const QString &dataPath = {});
    ~TPaymentList() override;

    // The method with that ID, or null: a search of the ID index, nothing read from the table.
    TPaymentInfo *SeekPayment(int id);
    // The method of a till function number (2001 to 2999), or null.
    TPaymentInfo *SeekFunction(int functionNumber);
    // The method of Sales.ini's "LocCoin", or null.
    TPaymentInfo *LocalCurrency() const { return FLocalCurrency; }
    bool LoadDeleted() const { return FLoadDeleted; }

    // Reloads when `hard`, or when the table changed since the last load. A table that cannot be
    // read leaves the methods as they were and sets LastError. True when it read the table again.
    bool Refresh(bool hard);
    using TqDBObjectList::Refresh;
    // Why the last load failed ("Can not read payment methods from <file>. Reason: ..."), empty
    // when it read the table.
    const QString &LastError() const { return FLastError; }

    // Looks at the table's file every `ms` milliseconds (from the event loop) and reloads when
    // another program changed it; 0 stops watching. Lookups never look at the file.
    void SetWatchInterval(int ms);
    int WatchInterval() const;

    // True when no method that is not deleted has that group (groups below it do not count).
    bool EmptyGroup(int groupID) const;
    // Marks the method's row L_DELETED and the object deleted; the object stays in the list. A
    // row that is not there changes nothing; a row another program holds raises.
    void DeleteObject(TqObject *object) override;

    QString KeyFieldName() const override { return QStringLiteral("ID"); }
    TTable &Table() const { return *FTable; }

private:
    bool Load();
    // The table's rows as new objects, in table order; raises when the table cannot be read.
    std::vector<std::unique_ptr<TPaymentInfo>> ReadTable();
    void Merge(std::vector<std::unique_ptr<TPaymentInfo>> rows);

    std::unique_ptr<TTable> FTable;
    std::unique_ptr<TDBTableWatcher> FWatcher;
    std::unique_ptr<QTimer> FWatchTimer;
    bool FLoadDeleted;
    TPaymentInfo *FLocalCurrency = nullptr;
    QString FLastError;
};

// The program's payment methods, deleted ones included, made and loaded on first use over the
// data module's data folder; its table is watched once a second.
TPaymentList &Payments();
// Frees them (the data module's end; tests that change the data folder).
void FreePayments();

// A payment group; its parent is -1 (the root "Groups") for a top group.
class TPaymentGroup : public TqDBTreeObject {
public:
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &) override {}

    // N_BUSINESS: the business units that may use the group, a 64-bit mask as text; empty
    // without the field.
    QString BusinessUnits;
};

constexpr int PAYMENT_GROUPS_ROOT = -1;
constexpr int PAYMENT_GROUP_COMMON = 0;

// The groups of PAYGROUP.DBF that are not deleted, under the root "Groups" (-1) beside "COMMON"
// (0), and a tree over them.
class TPaymentGroupList : public TqDBObjectList {
public:
    explicit TPaymentGroupList(const QString &dataPath = {});
    ~TPaymentGroupList() override;

    // Reads the table again; a table that cannot be read leaves the groups as they were and sets
    // LastError. True when it read the table.
    bool Load();
    const QString &LastError() const { return FLastError; }
    TPaymentGroup *FindGroup(int id) { return static_cast<TPaymentGroup *>(FindKey(id)); }
    // Whether the table read last has N_BUSINESS: the groups are then meant for some business
    // units only.
    bool HasBusinessUnits() const { return FHasBusinessUnits; }
    // The groups as a tree, the root first.
    TqTreeDataSource &DataSource() const { return *FDataSource; }

private:
    void AddFixedGroups();

    std::unique_ptr<TTable> FTable;
    std::unique_ptr<TqTreeDataSource> FDataSource;
    QString FLastError;
    bool FHasBusinessUnits = false;
};

// The filter of payment-method lists: deleted methods, the stations (payment validity) and the
// group (GroupID below 0: every group; sub-groups are not included).
class TPaymentFilter : public TCustomDataFilter {
public:
    using TCustomDataFilter::TCustomDataFilter;
    int GroupID = -1;

    bool Accept(TqObject *object) override;
    TCustomValidity &GetValidity() override;
    bool GetObjectDeleted(TqObject *object) override;
};
