#pragma once
#include "foundation/QBits.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

class TField;
class TTable;

// One validity kind: for which stations (or concepts) each record of a master table is valid.
// A mode below 1 switches the kind off: every record is then valid everywhere and nothing is
// stored. The kind holds the set of one record at a time (CurrentRecordId); callers that keep a
// record's set copy it before the next request.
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
    void SetSize(int size) { FSize = size; }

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

    virtual void Reset();

protected:
    virtual std::unique_ptr<TQBits> CreateBits();
    virtual void LoadBits();
    virtual void SaveBits(int recordId);

    std::unique_ptr<TQBits> FBits;
    int FCurrentRecordId = -1;
    int FMode = 0;
    int FSize = 0;
};

// A kind kept in a dBASE table: one row per record ID holding the set as hexadecimal text, cut
// into the table's text fields.
class TCustomDBValidity : public TCustomValidity {
public:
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

protected:
    virtual bool FindRecord(int recordId);
    virtual void SaveToFields(int recordId);
    virtual void LoadFromFields();
    virtual void FillFields();
    void LoadBits() override;
    void SaveBits(int recordId) override;

    std::unique_ptr<TTable> FTable;
    QList<TField *> FFields;
    TField *FIdField = nullptr;

private:
    QString TablePathText() const;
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
    void FillFields() override;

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

#define TALLRIC_VALIDITY_KIND(ClassName_, Base, Table)                                  \
    class ClassName_ : public Base {                                                     \
    public:                                                                              \
        QString ClassName() const override { return QStringLiteral(#ClassName_); }       \
        QString GetTableName() const override { return QStringLiteral(Table); }          \
    };

TALLRIC_VALIDITY_KIND(TSupplierValidity, TCustomPosValidity, "VendorsValid.dbf")
TALLRIC_VALIDITY_KIND(TClientValidity, TCustomPosValidity, "ClientsValid.DBF")
TALLRIC_VALIDITY_KIND(TRomPosSystems, TCustomPosValidity, "RomPosSystems.DBF")
TALLRIC_VALIDITY_KIND(TUserValidity, TCustomPosValidity, "USERVALID.DBF")
TALLRIC_VALIDITY_KIND(TUserGroupValidity, TCustomPosValidity, "USRGRPVALID.DBF")
TALLRIC_VALIDITY_KIND(TCardValidity, TCustomPosValidity, "CARDVALID.DBF")
TALLRIC_VALIDITY_KIND(TProductValidity, TCustomPosValidity, "PRODVALID.DBF")
TALLRIC_VALIDITY_KIND(TAccountValidity, TCustomPosValidity, "ACCVALID.DBF")
TALLRIC_VALIDITY_KIND(TPaymentValidity, TCustomPosValidity, "PAYVALID.DBF")
TALLRIC_VALIDITY_KIND(TPaymentGroupValidity, TCustomPosValidity, "PAYGRPVALID.DBF")
TALLRIC_VALIDITY_KIND(TChoiProdValidity, TCustomPosValidity, "CHPRODVALID.DBF")
TALLRIC_VALIDITY_KIND(TKeyboardValidity, TCustomPosValidity, "KBDVALID.DBF")
TALLRIC_VALIDITY_KIND(TKeyboardGroupValidity, TCustomPosValidity, "KBDGRPVALID.DBF")
TALLRIC_VALIDITY_KIND(TKeyboardConceptValidity, TCustomConceptValidity, "KBDVALID.DBF")
TALLRIC_VALIDITY_KIND(TKeyboardGroupConceptValidity, TCustomConceptValidity, "KBDGRPVALID.DBF")
TALLRIC_VALIDITY_KIND(TPromoValidity, TCustomPosValidity, "PROMOVALID.DBF")
TALLRIC_VALIDITY_KIND(TTableValidity, TCustomPosValidity, "TABLEVALID.DBF")
TALLRIC_VALIDITY_KIND(TStockValidity, TCustomPosValidity, "STOCKVALID.DBF")
TALLRIC_VALIDITY_KIND(TLKPPosValidity, TCustomPosValidity, "LKPVALID.DBF")
TALLRIC_VALIDITY_KIND(TCCWizPosValidity, TCustomPosValidity, "CCWIZCONFIGVALID.DBF")
TALLRIC_VALIDITY_KIND(TCCWizFuncPosValidity, TCustomPosValidity, "CCWIZFUNCTIONSVALID.DBF")

#undef TALLRIC_VALIDITY_KIND

// The registry of the validity kinds: each is created (switched off) on first request with the
// default size of its kind and registered under its class name. The data module sets the sizes
// and then sets the kinds up from Sales.ini.
class TValidities {
public:
    TValidities();
    ~TValidities();
    TValidities(const TValidities &) = delete;
    TValidities &operator=(const TValidities &) = delete;

    TSupplierValidity &SupplierValidity() { return Kind(FSupplierValidity); }
    TClientValidity &ClientValidity() { return Kind(FClientValidity); }
    TRomPosSystems &RomPosSystems() { return Kind(FRomPosSystems); }
    TUserValidity &UserValidity() { return Kind(FUserValidity); }
    TUserGroupValidity &UserGroupValidity() { return Kind(FUserGroupValidity); }
    TCardValidity &CardValidity() { return Kind(FCardValidity); }
    TProductValidity &ProductValidity() { return Kind(FProductValidity); }
    TAccountValidity &AccountValidity() { return Kind(FAccountValidity); }
    TPaymentValidity &PaymentValidity() { return Kind(FPaymentValidity); }
    TPaymentGroupValidity &PaymentGroupValidity() { return Kind(FPaymentGroupValidity); }
    TChoiProdValidity &ChoiProdValidity() { return Kind(FChoiProdValidity); }
    TKeyboardValidity &KeyboardValidity() { return Kind(FKeyboardValidity); }
    TKeyboardGroupValidity &KeyboardGroupValidity() { return Kind(FKeyboardGroupValidity); }
    TKeyboardConceptValidity &KeyboardConceptValidity() { return Kind(FKeyboardConceptValidity); }
    TKeyboardGroupConceptValidity &KeyboardGroupConceptValidity() { return Kind(FKeyboardGroupConceptValidity); }
    TPromoValidity &PromoValidity() { return Kind(FPromoValidity); }
    TTableValidity &TableValidity() { return Kind(FTableValidity); }
    TStockValidity &StockValidity() { return Kind(FStockValidity); }
    TLKPPosValidity &LKPPosValidity() { return Kind(FLKPPosValidity); }
    TCCWizPosValidity &CCWizPosValidity() { return Kind(FCCWizPosValidity); }
    TCCWizFuncPosValidity &CCWizFuncPosValidity() { return Kind(FCCWizFuncPosValidity); }

    // The registered kind of that class name (any letter case); nullptr when none.
    TCustomValidity *FindValidity(const QString &className) const;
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
    TSupplierValidity *FSupplierValidity = nullptr;
    TClientValidity *FClientValidity = nullptr;
    TRomPosSystems *FRomPosSystems = nullptr;
    TUserValidity *FUserValidity = nullptr;
    TUserGroupValidity *FUserGroupValidity = nullptr;
    TCardValidity *FCardValidity = nullptr;
    TProductValidity *FProductValidity = nullptr;
    TAccountValidity *FAccountValidity = nullptr;
    TPaymentValidity *FPaymentValidity = nullptr;
    TPaymentGroupValidity *FPaymentGroupValidity = nullptr;
    TChoiProdValidity *FChoiProdValidity = nullptr;
    TKeyboardValidity *FKeyboardValidity = nullptr;
    TKeyboardGroupValidity *FKeyboardGroupValidity = nullptr;
    TKeyboardConceptValidity *FKeyboardConceptValidity = nullptr;
    TKeyboardGroupConceptValidity *FKeyboardGroupConceptValidity = nullptr;
    TPromoValidity *FPromoValidity = nullptr;
    TTableValidity *FTableValidity = nullptr;
    TStockValidity *FStockValidity = nullptr;
    TLKPPosValidity *FLKPPosValidity = nullptr;
    TCCWizPosValidity *FCCWizPosValidity = nullptr;
    TCCWizFuncPosValidity *FCCWizFuncPosValidity = nullptr;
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
