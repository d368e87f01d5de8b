#pragma once
#include "platform/os/Exception.h"

#include <QString>
#include <memory>
#include <vector>

class TField;
class TKeyGen;
class TSession;
class TTable;

// A record ID or document number could not be handed out or stored.
class EKeyGenException : public Exception {
public:
    using Exception::Exception;
};

// The fixed counters: row numbers of Gen_ID.DBF.
enum : int {
    KG_STAFF_GROUP = 1,
    KG_FIRST = KG_STAFF_GROUP,
    KG_STAFF_CARD,
    KG_USER_GROUP,
    KG_USER_ID,
    KG_ACCOUNT,
    KG_INVOICES,
    KG_INV_DESCRIPT,
    KG_INV_TEXT_ID_NOT_USED,
    KG_JOB_ID_NOT_USED,
    KG_USER_CARD_ID,
    KG_PAYMENT_GROUP_ID,
    KG_PAYMENT_ID,
    KG_RESULTS4_ID,
    KG_DIMENSION_ID,
    KG_BRAND_ID,
    KG_DEPARTMENT_ID,
    KG_CATEGORY_ID,
    KG_VARIETY_ID,
    KG_WARRANTY_ID,
    KG_PACKAGE_ID,
    KG_PRODUCT_ID,
    KG_SHELF_EXPIRED,
    KG_SHELF_DURATION,
    KG_DELIVERY_TERM,
    KG_CONTAINER_ID_NOT_USED,
    KG_SUPPLY_ITEM,
    KG_CLIENT_ORDER,
    KG_CLIENT_DELIVERY,
    KG_CLIENT_PACKAGE,
    KG_ORDER_ACTIONS,
    KG_ORDER_ID,
    KG_DELIVERY_ID,
    KG_SUPPINVOICE,
    KG_PRODSELECTOR1,
    KG_PRODSELECTOR2,
    KG_PRODSELECTOR3,
    KG_PRODSELECTOR4,
    KG_PRODPACKAGEID_NOT_USED,
    KG_PRODPACKAGE_NOT_USED,
    KG_PROMODETAIL,
    KG_PROMOSETITEM,
    KG_CLIENT_OFFER,
    KG_INVOICETEMPLATE,
    KG_TRANSFER,
    KG_LAST = KG_TRANSFER,
};

// One counter: the table, ID field and folder key it serves, and its row in Gen_ID.DBF (0 while
// it has none).
class TKeyGenDef {
public:
    TKeyGenDef(QString description, QString tableName, QString fieldName, QString dbName);
    virtual ~TKeyGenDef();
    virtual bool GetIsRecordIdDef() const { return false; }

    QString Description;
    QString TableName;
    QString FieldName;
    QString DbName;
    int CounterRecordIndex = 0;
};

// A record-ID counter: its description is always the built-in one.
class TRecordIdKeyGenDef : public TKeyGenDef {
public:
    using TKeyGenDef::TKeyGenDef;
    bool GetIsRecordIdDef() const override { return true; }
};

// A document-number counter: the description is the number prefix, which users may change.
class TCustomDescriptionKeyGenDef : public TKeyGenDef {
public:
    using TKeyGenDef::TKeyGenDef;
};

// A reserved row number.
class TNotUsedKeyGenDef : public TKeyGenDef {
public:
    using TKeyGenDef::TKeyGenDef;
};

// The counters of a generator: the fixed ones first (numbers 1 to KG_LAST), then those added by
// table name. A definition's number is its position + 1.
class TKeyGenDefList {
public:
    explicit TKeyGenDefList(TKeyGen *keyGen);
    virtual ~TKeyGenDefList();

    int Count() const { return int(FItems.size()); }
    TKeyGenDef *Items(int index) const { return FItems[size_t(index)].get(); }
    TTable &Table() const;
    void Clear() { FItems.clear(); }

    virtual void InitKeyGenDefinitions();
    // Case-insensitive on all three names; nullptr when none.
    TKeyGenDef *FindKeyDef(const QString &table, const QString &field, const QString &dbName) const;
    TKeyGenDef *CreateKeyDef(const QString &description, const QString &table, const QString &dbName,
                             const QString &field);
    TKeyGenDef *GetKeyDef(const QString &description, const QString &table, const QString &dbName,
                          const QString &field);
    int IndexOf(const TKeyGenDef *def) const;

    // Gives every definition its counter row, adding rows where needed, then adds the counters
    // the table holds for other tables.
    void LoadFromTable();
    void UpdateGenIdtable();
    // Finds the definition's row by its names, else gives it the preferred row (0: none).
    void CheckInTable(TKeyGenDef &def, int preferredRow);
    bool LocateDef(const TKeyGenDef &def);
    void CreateRecordAtIndex(TKeyGenDef &def, int row);

private:
    void WriteDefValues(TKeyGenDef &def);
    // The row's names, description and counter, to tell whether writing them changes anything.
    QByteArray RowValues();
    bool RowIsFree();

    TKeyGen *FKeyGen;
    std::vector<std::unique_ptr<TKeyGenDef>> FItems;
};

// Hands out record IDs and document numbers from the counter table Gen_ID.DBF shared by every
// copy of the program and the tills. A counter row stays in edit mode, so locked for every other
// program, from GenerateKey until AcceptKey or CancelKey: two programs never hand out one value.
// One value per generator can be outstanding.
class TKeyGen {
public:
    TKeyGen();
    explicit TKeyGen(const QString &dataFolder, TSession *session = nullptr);
    virtual ~TKeyGen();
    TKeyGen(const TKeyGen &) = delete;
    TKeyGen &operator=(const TKeyGen &) = delete;

    void Open(const QString &dataFolder, TSession *session = nullptr);
    void Close();

    // The next value of counter `defNumber`; the counter row stays in edit mode.
    int GenerateKey(int defNumber);
    // By names; a number of 0 or less is looked up (the counter is added when the table has none)
    // and stored in `defNumber` for the next call.
    int GenerateKey(const QString &tableName, const QString &folderKey, int &defNumber,
                    const QString &idFieldName = QStringLiteral("ID"));
    int GenerateKey(const TTable &table, const QString &folderKey);
    // GenerateKey, or 0 on any failure; the caller still accepts or cancels.
    int GetNewID(int defNumber);
    // Generates by names and accepts at once; failures raise.
    int GetNewID(const QString &tableName, const QString &folderKey);

    // Stores the counter: `newId` when not 0, else the value generated, but never less than the
    // value generated, so a counter never goes back.
    void AcceptKey(int newId = 0);
    bool AcceptNewKey(int newId = 0);
    void CancelKey();
    void CancelNewKey() { CancelKey(); }

    // The counter row's description (a document counter's number prefix), or the built-in one
    // when the row has none; empty on any error.
    QString GetKeyDescription(int defNumber);
    bool GoToRecord(qint64 row);

    int LastID() const { return FLastID; }
    TTable &Table() const { return *GenTable; }
    TKeyGenDefList &Definitions() const { return *FKeyGenDefList; }

    virtual QString GetGenTableName() const { return QStringLiteral("Gen_ID.DBF"); }
    virtual QString GetDescriptionFieldName() const { return QStringLiteral("C_DESCRIPT"); }
    virtual QString GetIdFieldName() const { return QStringLiteral("N_ID"); }

protected:
    enum class TGotoResult { Ok, EndOfFile, BeginningOfFile, Failed };
    virtual TGotoResult InternalGotoRecord(qint64 row);
    virtual std::unique_ptr<TKeyGenDefList> CreateKeyGenDefList();

private:
    void EnsureDefinitions();
    int GenerateForDef(TKeyGenDef &def);
    int GenerateByNames(const QString &tableName, const QString &folderKey, const QString &idFieldName,
                        int *defNumber);

    std::unique_ptr<TKeyGenDefList> FKeyGenDefList;
    TField *NewIdField = nullptr;
    std::unique_ptr<TTable> GenTable;
    int FLastID = 0;
    int FGeneratedID = 0;
};

// Creates an empty Gen_ID.DBF in `folder` (an installation's first counter table).
void CreateKeyGenTable(const QString &folder);
