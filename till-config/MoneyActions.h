#pragma once
#include "foundation/qDBClasses.h"

#include <QString>
#include <memory>

class TTable;

// The money actions of MoneyActions.dbf: kinds of cash movement the tills record outside a sale,
// each booked on a ledger account. The rest of the system names a kind by its TYPEID.

// One kind; ID is TYPEID, Name is DESCRIPT.
class TMoneyAction : public TqDBObject {
public:
    int AccountID = 0;          // ACCOUNT: N_NR of ACC_NR.DBF; 0 none
    bool GetRemark = false;     // ASK_REMARK: the till asks for a remark
    bool MTType = false;        // MT_TYPE: a money transfer (false without the field)
    QString RemarkPrefix;       // REM_PREFIX: the remark's default prefix
    // EXCHNGFUNC: the name of the data-exchange function that handles the kind. Only stored and
    // shown here, never run.
    QString CashCheckXMLExchangeFunc;

    // By name; MT_TYPE and EXCHNGFUNC only when the table has them.
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
    // The grid values: 1 ID, 2 description, 3 the ledger account as number "-" name (empty when
    // unknown), 4 ask remark, 5 money transfer, 6 remark prefix, 7 data-exchange function; Null
    // for any other index.
    QVariant GetValue(int valueIndex) const override;
    // Takes every value of `source`, the ID too.
    void Assign(const TMoneyAction &source);
};

// The kinds of MoneyActions.dbf (database DRAVIK unless told), in table order. The table stays open
// while the list lives; one that cannot be opened, or lacks a field the kinds need, leaves the
// list as it was and names the file in OpenError.
class TMoneyActionList : public TqDBObjectList {
public:
    explicit TMoneyActionList(const QString &databaseName = QStringLiteral("DRAVIK"));
    ~TMoneyActionList() override;

    // Opens the table when it is closed, reads it again and loads one kind per row; false, the
    // kinds left as they were, when the table cannot be read.
    bool Load();
    bool Active() const;
    // "Can not open <file>. Reason: ..." after a failed Load; empty after a good one.
    const QString &OpenError() const { return FOpenError; }

    // The highest TYPEID of the table plus one (1 for an empty table); 0 when the table is not
    // open or no ID is left. Call it holding the table lock when the ID is to be used.
    int GetNewID() override;
    // Writes the kind into its row: a kind with ID 0 first takes a new ID, under the table lock
    // with its append; the row of its TYPEID is edited when there is one, else appended. False when
    // the table is not open. A failed write raises, with nothing posted and the kind's ID as it was.
    bool Save(TMoneyAction &action);

    QString KeyFieldName() const override { return QStringLiteral("TYPEID"); }
    TTable &Table() const { return *FTable; }

private:
    std::unique_ptr<TTable> FTable;
    QString FOpenError;
};
