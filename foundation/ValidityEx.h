#pragma once
#include "foundation/QBits.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

class TField;
class TTable;
class TTableChange;
class TValidityTableWatch;

// One validity kind: for which stations (or concepts) each record of a master table is valid.
// A mode below 1 switches the kind off: every record is then valid everywhere and nothing is
// stored. The kind holds the set of one record at a time (CurrentRecordId); callers that keep a
// record's set copy it before the next request. A set staged for a change is the record's only
// once the change commits: after staging, the current set is read again at its next use.
class TCustomValidity {
public:
    TCustomValidity();
    virtual ~TCustomValidity();
    TCustomValidity(const TCustomValidity &) = delete;
    TCustomValidity &operator=(const TCustomValidity &) = delete;

    // The class name, by which plug-in libraries name the kind.
    virtual QString ClassName() const = 0;

    int Mode() const { return FMode; }
    void SetMode(int mode) { FMode = mode; }
    bool Ignore() const { return FMode < 1; }
    int Size() const { return FSize; }
    // The number of bits of the sets; a new size drops the current set (made again on next use).
    virtual void SetSize(int size);

    virtual int GetBitsSize() const { return FSize > 0 ? FSize : 0; }
    virtual TQBits &GetBits();
    TQBits &Bits() { return GetBits(); }
    // Valid everywhere when the kind is off; else bit number - 1 of the current record's set.
    virtual bool GetValid(int number);
    virtual void SetValid(int number, bool value);

    int CurrentRecordId() const { return FCurrentRecordId; }
    virtual void SetCurrentRecordId(int recordId);
    TQBits &GetRecordBits(int recordId);
    bool GetRecordValid(int recordId, int number);
    // Stores a copy of the bits for the record; nothing when the kind is off.
    void SetRecordBits(int recordId, const TQBits &bits);
    // As SetRecordBits, the row given to `change` to be written with the rest of it; a kind kept
    // elsewhere than in a table stores at once. The kind's current set shows the staged one only
    // when the change committed (it is read again from the table at its next use).
    void StageRecordBits(int recordId, const TQBits &bits, TTableChange &change);
    // The sets of two kinds of one record (stations and concepts), given to `change`. Kinds kept
    // in one table (those of keyboards) give it one row holding both sets: one table object
    // stages that row, as a change takes each table through one object.
    void StageRecordBits(int recordId, const TQBits &bits, TCustomValidity &other, const TQBits &otherBits, TTableChange &change);

    virtual void Reset();

protected:
    virtual std::unique_ptr<TQBits> CreateBits();
    virtual void LoadBits();
    virtual void SaveBits(int recordId);
    virtual void StageBits(int recordId, TTableChange &change);

    std::unique_ptr<TQBits> FBits;
    int FCurrentRecordId = -1;
    // The current set is read again before its next use (a set was staged since it was read).
    bool FReloadPending = false;
    int FMode = 0;
    int FSize = 0;
};

// A kind kept in a dBASE table: one row per record ID holding the set as hexadecimal text, cut
// into the table's text fields.
class TCustomDBValidity : public TCustomValidity {
public:
    TCustomDBValidity();
    ~TCustomDBValidity() override;

    virtual QString GetTableName() const = 0;
    virtual QString GetDataBaseName() const = 0;
    virtual QString GetIndexName() const { return QStringLiteral("ID"); }
    virtual QString GetIdFieldName() const { return QStringLiteral("ID"); }
    // The table, opened on first use.
    TTable &GetTable();
    // The text fields the set is stored in, in order.
    const QList<TField *> &Fields() { GetTable(); return FFields; }
    // Frees the table (it is opened again on next use).
    void CloseTable();
    // A new size also opens the table again: how many text fields it takes follows the size.
    void SetSize(int size) override;
    // How long after looking at the table's file a lookup trusts it unchanged (1 ms): writes by
    // other programs and other table objects show after at most this time, this kind's own at once.
    void SetRecheckMs(int ms);

protected:
    virtual bool FindRecord(int recordId);
    // Writes the set into `fields`, the kind's text fields in the table holding the row.
    virtual void SaveToFields(int recordId, const QList<TField *> &fields);
    virtual void LoadFromFields();
    virtual void FillFields();
    // The text fields the kind keeps its set in, as `table` has them.
    virtual QList<TField *> ValueFields(TTable &table) const;
    void LoadBits() override;
    void SaveBits(int recordId) override;
    void StageBits(int recordId, TTableChange &change) override;

    std::unique_ptr<TTable> FTable;
    QList<TField *> FFields;
    TField *FIdField = nullptr;

private:
    QString TablePathText() const;
    // Reads the table again when another program changed its file since the last look.
    TTable &CurrentTable();
    friend class TCustomValidity;
    // The record's row, posted (null `change`) or given to the change; `other` (a kind of the
    // same table) writes its current set into the same row.
    void WriteBits(int recordId, TTableChange *change, TCustomDBValidity *other = nullptr);

    std::unique_ptr<TValidityTableWatch> FWatch;
    int FRecheckMs = 1;
};

// Stations or concepts in a table of a given folder; a record without a row is valid everywhere
// or nowhere, as the default says.
class TPosOrConceptValidity : public TCustomDBValidity {
public:
    void Setup(int mode, const QString &folder) { Setup(mode, folder, true); }
    void Setup(int mode, const QString &folder, bool defaultValue);
    QString GetDataBaseName() const override { return FContructorsDbName; }
    bool DefaultValue() const { return FDefaultValue; }
    virtual bool IsConceptValidity() const = 0;

protected:
    virtual QString GetFirstValidityFieldName() const = 0;
    virtual QString GetNumberedValidityFieldName() const = 0;
    std::unique_ptr<TQBits> CreateBits() override;
    QList<TField *> ValueFields(TTable &table) const override;

    QString FContructorsDbName;
    bool FDefaultValue = true;
};

class TCustomPosValidity : public TPosOrConceptValidity {
public:
    bool IsConceptValidity() const override { return false; }

protected:
    QString GetFirstValidityFieldName() const override { return QStringLiteral("VALIDITY"); }
    QString GetNumberedValidityFieldName() const override { return QStringLiteral("VALIDITY"); }
};

class TCustomConceptValidity : public TPosOrConceptValidity {
public:
    bool IsConceptValidity() const override { return true; }

protected:
    QString GetFirstValidityFieldName() const override { return QStringLiteral("CNCPTVALID"); }
    QString GetNumberedValidityFieldName() const override { return QStringLiteral("CONVALID"); }
};

// The kinds, once: X(name, base, table) for the class T<name>, its table and the registry's
// accessor <name>(). The class name is what plug-in libraries name a kind by.
#define TALLRIC_VALIDITY_KINDS(X)                                          \
    X(SupplierValidity, TCustomPosValidity, "VendorsValid.dbf")            \
    X(ClientValidity, TCustomPosValidity, "ClientsValid.DBF")              \
    X(RomPosSystems, TCustomPosValidity, "RomPosSystems.DBF")              \
    X(UserValidity, TCustomPosValidity, "USERVALID.DBF")                   \
    X(UserGroupValidity, TCustomPosValidity, "USRGRPVALID.DBF")            \
    X(CardValidity, TCustomPosValidity, "CARDVALID.DBF")                   \
    X(ProductValidity, TCustomPosValidity, "PRODVALID.DBF")                \
    X(AccountValidity, TCustomPosValidity, "ACCVALID.DBF")                 \
    X(PaymentValidity, TCustomPosValidity, "PAYVALID.DBF")                 \
    X(PaymentGroupValidity, TCustomPosValidity, "PAYGRPVALID.DBF")         \
    X(ChoiProdValidity, TCustomPosValidity, "CHPRODVALID.DBF")             \
    X(KeyboardValidity, TCustomPosValidity, "KBDVALID.DBF")                \
    X(KeyboardGroupValidity, TCustomPosValidity, "KBDGRPVALID.DBF")        \
    X(KeyboardConceptValidity, TCustomConceptValidity, "KBDVALID.DBF")     \
    X(KeyboardGroupConceptValidity, TCustomConceptValidity, "KBDGRPVALID.DBF") \
    X(PromoValidity, TCustomPosValidity, "PROMOVALID.DBF")                 \
    X(TableValidity, TCustomPosValidity, "TABLEVALID.DBF")                 \
    X(StockValidity, TCustomPosValidity, "STOCKVALID.DBF")                 \
    X(LKPPosValidity, TCustomPosValidity, "LKPVALID.DBF")                  \
    X(CCWizPosValidity, TCustomPosValidity, "CCWIZCONFIGVALID.DBF")        \
    X(CCWizFuncPosValidity, TCustomPosValidity, "CCWIZFUNCTIONSVALID.DBF")

#define TALLRIC_VALIDITY_CLASS(Name, Base, Table)                                    \
    class T##Name : public Base {                                                    \
    public:                                                                          \
        QString ClassName() const override { return QStringLiteral("T" #Name); }     \
        QString GetTableName() const override { return QStringLiteral(Table); }      \
    };
TALLRIC_VALIDITY_KINDS(TALLRIC_VALIDITY_CLASS)
#undef TALLRIC_VALIDITY_CLASS

// The registry of the validity kinds: each is created (switched off) on first request with the
// default size of its kind and registered under its class name. The data module sets the sizes
// and then sets the kinds up from Sales.ini.
class TValidities {
public:
    TValidities();
    ~TValidities();
    TValidities(const TValidities &) = delete;
    TValidities &operator=(const TValidities &) = delete;

#define TALLRIC_VALIDITY_ACCESSOR(Name, Base, Table) T##Name &Name() { return Kind(F##Name); }
    TALLRIC_VALIDITY_KINDS(TALLRIC_VALIDITY_ACCESSOR)
#undef TALLRIC_VALIDITY_ACCESSOR

    // The kind of that class name (any letter case), created switched off on first request;
    // nullptr for a name that no kind has.
    TCustomValidity *FindValidity(const QString &className);
    // The kinds created so far, in the order of their first request.
    const std::vector<std::unique_ptr<TPosOrConceptValidity>> &Kinds() const { return FValidityList; }
    // The record's set in the kind's own set (overwritten by the next load); nullptr for an
    // unknown name.
    TQBits *GetValidityBits(const QString &className, int recordId);
    // Nothing for an unknown name.
    void SetValidityBits(const QString &className, int recordId, const TQBits &bits);

    int DefaultBitsSize = 0;
    int DefaultConceptBitsSize = 0;

private:
    template <class T>
    T &Kind(T *&field)
    {
        if (!field) {
            auto kind = std::make_unique<T>();
            field = kind.get();
            Register(std::move(kind));
        }
        return *field;
    }
    void Register(std::unique_ptr<TPosOrConceptValidity> kind);

    std::vector<std::unique_ptr<TPosOrConceptValidity>> FValidityList;
#define TALLRIC_VALIDITY_FIELD(Name, Base, Table) T##Name *F##Name = nullptr;
    TALLRIC_VALIDITY_KINDS(TALLRIC_VALIDITY_FIELD)
#undef TALLRIC_VALIDITY_FIELD
};

// The program's registry, created by the first call; FreeValidities ends it (the data module
// does so when it is destroyed).
TValidities &Validities();
void FreeValidities();

// The services behind the plug-in exports 1 and 2. A table error reaches the caller.
void ExtSetValidityBits(const QString &validityName, int recordId, const TQBits &bits);
// Owned by the program; the caller copies what it needs before the next call. nullptr for a
// name that no kind has.
TQBits *ExtGetValidityBits(const QString &validityName, int recordId);
