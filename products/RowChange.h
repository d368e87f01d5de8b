#pragma once
#include "platform/db/FieldDefs.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TTable;
class TTableChange;

// A value of a field as the product dialog keeps it: text (QString), a whole number (qint64), an
// amount (Money), a flag (bool), a date (QDate), a date and time (QDateTime); invalid for blank.
struct TFieldValue {
    int Field = 0;   // 0-based position in the table
    QVariant Value;
};

// Field types kept as whole numbers (qint64) and as amounts (Money).
bool IsWholeNumberField(TFieldType type);
bool IsAmountField(TFieldType type);
// The field's value of the table's current row in that form; invalid for a blank value.
QVariant ReadFieldValue(TTable &table, int field);
// Writes the value into the field of the row being edited; amounts exactly, as scaled numbers.
void WriteFieldValue(TTable &table, int field, const QVariant &value);
// Whether two values of a field of that type stand for the same stored value: text without its
// trailing blanks, a blank number as 0, a blank flag as false.
bool SameFieldValue(TFieldType type, const QVariant &a, const QVariant &b);
// Why the value can not be stored in the field as it is (a text longer than the field, a number
// with more digits or decimals than it holds, a character outside the table's code page), naming
// the field and the table; empty when it fits.
QString FieldRefusal(TTable &table, int field, const QVariant &value);

// Rows of several tables changed as one, written through one TTableChange. Check tests every
// value against its field, then hands each row to the change (an edited or deleted row is locked
// there), so that a refused value or a row another program holds stops the change before
// anything is written; Write commits it: every row or none, also when the process is killed half
// way. Rows are written in the order given. The caller opens the tables for writing and keeps
// them open while the change lives; the change lets go of its locks when it is done or destroyed.
class TRowChange {
public:
    explicit TRowChange(const QString &description = QString());
    ~TRowChange();
    TRowChange(const TRowChange &) = delete;
    TRowChange &operator=(const TRowChange &) = delete;

    // `what` names the row in errors: "Product 1001", "The barcode 5400000010016 of product 1001".
    // `complete` runs on the row being edited when Check hands it to the change (IDs from the
    // record-ID generator are taken there, before anything is written).
    void Edit(TTable &table, qint64 recNo, std::vector<TFieldValue> values, QString what,
              std::function<void(TTable &)> complete = {});
    void Append(TTable &table, std::vector<TFieldValue> values, QString what, std::function<void(TTable &)> complete = {});
    void Delete(TTable &table, qint64 recNo, QString what);
    bool IsEmpty() const;
    size_t Count() const { return FRows.size(); }

    // Raises an Exception naming the field and the table when a value does not fit; locks nothing.
    void CheckValues();
    // CheckValues, then every row given to the change. Raises an Exception with the reason, having
    // written nothing.
    void Check();
    // After Check: writes every row or, raising, none.
    void Write();
    // Drops the rows given to the change and lets go of their locks.
    void Release();

private:
    struct TRow;
    std::vector<std::unique_ptr<TRow>> FRows;
    std::unique_ptr<TTableChange> FChange;
    bool FChecked = false;
};
