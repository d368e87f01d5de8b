#pragma once
#include "platform/db/FieldDefs.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TTable;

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

// Rows of several tables changed as one. Check tests every value against its field, takes the
// lock of every row to change or delete and the lock of every table written, so that no write
// after it can meet another program's lock; Write then writes the edits and appends in order and
// the deletions last. A write that fails all the same (the disk) puts back what the change wrote
// before it: edited fields get their old values, appended rows are marked deleted. The caller
// opens the tables for writing and keeps them open while the change lives; the change lets go
// of its locks when it is done or destroyed.
class TRowChange {
public:
    TRowChange();
    ~TRowChange();
    TRowChange(const TRowChange &) = delete;
    TRowChange &operator=(const TRowChange &) = delete;

    // `what` names the row in errors: "Product 1001", "The barcode 5400000010016 of product 1001".
    // `complete` runs on the row being edited before it is posted.
    void Edit(TTable &table, qint64 recNo, std::vector<TFieldValue> values, QString what,
              std::function<void(TTable &)> complete = {});
    // `complete` runs on the new row before it is posted (IDs from the record-ID generator),
    // `posted` right after the post.
    void Append(TTable &table, std::vector<TFieldValue> values, QString what,
                std::function<void(TTable &)> complete = {}, std::function<void(TTable &)> posted = {});
    void Delete(TTable &table, qint64 recNo, QString what);
    bool IsEmpty() const;
    size_t Count() const { return FRows.size(); }

    // Raises an Exception with the reason, having written nothing.
    void Check();
    // After Check. Raises, after putting back what it wrote, when a write fails.
    void Write();
    // Lets go of every lock the change holds.
    void Release();

private:
    struct TRow;
    std::vector<std::unique_ptr<TRow>> FRows;
    std::vector<TTable *> FLockedTables;
    bool FChecked = false;
};
