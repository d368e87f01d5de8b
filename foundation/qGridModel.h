#pragma once
#include "foundation/Money.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

// The grid contract every list page builds on: typed columns, cells formatted by the program's
// settings, and row-level change notices.

// What the values of a column are. Objects answer raw values (a Money, a QDate, a bool, a key);
// the models turn them into text by kind.
enum class TqColumnKind {
    Text,       // any value, shown as its text (Money, dates and times still in the program's forms)
    Integer,    // whole numbers, right-aligned
    Money,      // Money (a double, a whole number or a text is taken too), with Decimals decimals
    Date,       // QDate, QDateTime or a day number, in the program's short date form
    DateTime,   // QDateTime or a day number with its time: short date and long time
    Time,       // QTime, QDateTime or the fraction of a day number, in the long time form
    ShortTime,  // the same values in hours and minutes
    Flag,       // a Boolean shown as a check box, without text
    Lookup,     // a key shown as the text Lookup gives for it
};

// One column of a grid or tree: the value index it shows (its tag), its caption and its kind.
//
//     {.Tag = 5, .Caption = Translate("Price"), .Kind = TqColumnKind::Money, .Decimals = 2}
struct TqColumn {
    int Tag = 0;
    QString Caption = {};
    TqColumnKind Kind = TqColumnKind::Text;
    int Decimals = 2;              // Money: decimals shown, 0 to 4
    bool BlankZero = false;        // Integer and Money: a zero shows no text (the value stays 0)
    Qt::Alignment Alignment = {};  // none: by kind (numbers right, flags centred, the rest left)
    // Lookup: the text shown for a key; the key stays the edit value. Without it the key's text.
    std::function<QString(const QVariant &key)> Lookup = {};
};

// The roles of a cell, by its column: display text, raw edit value, alignment and check state.
namespace TqCells {

// The text a cell shows for a raw value (empty for a Null, a flag, or a zero of a BlankZero column).
QString DisplayText(const TqColumn &column, const QVariant &raw);
// Qt::DisplayRole, EditRole, TextAlignmentRole and CheckStateRole; anything else is invalid.
// `raw` is only read for the value roles.
QVariant Data(const TqColumn &column, const QVariant &raw, int role);
// The value setData writes for a role: the value itself for EditRole, a Boolean for the check
// state of a flag; invalid (nothing to write) for anything else.
QVariant WrittenValue(const TqColumn &column, const QVariant &value, int role);
Qt::ItemFlags Flags(const TqColumn &column, bool editable);
// A horizontal head's caption set through setHeaderData (the language switch); false for any
// other head or role, which the model leaves as it was.
bool SetCaption(std::vector<TqColumn> &columns, int section, Qt::Orientation orientation, const QVariant &value, int role);
// The sort order of two raw values: Null first; money by its scaled integer, dates and times by
// their moments, texts without regard to case, lookups by the text shown.
int Compare(const TqColumn &column, const QVariant &a, const QVariant &b);
// A raw value as money: a Money, a whole number, a real, or a text that reads as an amount;
// none for a Null, an empty text or anything else.
std::optional<Money> MoneyValue(const QVariant &raw);

// The values of one column, read once per sort and kept as whole numbers, reals or texts.
class TSortKeys {
public:
    TSortKeys(const TqColumn &column, int count, const std::function<QVariant(int)> &valueOf);
    int Compare(int a, int b) const;

private:
    enum Form : char { fNull, fNumber, fReal, fText, fOther };
    std::vector<char> FForm;
    std::vector<qint64> FNumber;   // also the bits of a real
    std::vector<QString> FText;    // made when a text appears
    std::vector<QVariant> FOther;  // made when a value of no other form appears
};

} // namespace TqCells

// A flat grid model over records 0 .. GridRecordCount() - 1 of a descendant. It keeps the rows
// the views were told about and the sort order, formats the cells by the columns, and turns a
// single record's insert, removal and change into row signals; a bulk change resets once.
// Sorting permutes the rows over record indexes and keeps persistent indexes.
class TqGridModel : public QAbstractTableModel {
public:
    explicit TqGridModel(QObject *parent = nullptr);

    void SetColumns(std::vector<TqColumn> columns);
    const std::vector<TqColumn> &Columns() const { return FColumns; }
    // The value index shown by the column at that position; 0 for none.
    virtual int GetItemHandle(int itemIndex) const;
    bool Editable() const { return FEditable; }
    void SetEditable(bool value) { FEditable = value; }

    // The row of a record index and back, through the current sort; -1 when out of range.
    int RowOfRecord(int record) const;
    int RecordOfRow(int row) const;
    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A column's caption may be replaced (a language change); other header roles stay.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    // What the rows show.
    virtual int GridRecordCount() const = 0;
    virtual QVariant GridValue(int record, int itemHandle) const = 0;
    // Writes an edited value; the row is repainted afterwards.
    virtual void GridSetValue(int record, int itemHandle, const QVariant &value) = 0;
    // True: rows sort by GridCompare; false: by the values shown.
    virtual bool GridNativeCompare() const { return false; }
    virtual int GridCompare(int recordA, int recordB, int itemHandle) const { return 0; }
    virtual QString ColumnCaption(int section) const;
    // Called inside a reset, before the rows are counted and sorted.
    virtual void PrepareRows() {}

    // Everything is read again: one reset, the sort applied anew. `change`, when given, runs
    // between the reset signals.
    void ResetRows(const std::function<void()> &change = {});
    // Record `record` is new (the records from it on moved one up): one row is inserted, at its
    // place in the sort.
    void InsertRecordRow(int record);
    // Record `record` is about to go: its row's removal begins. EndRemoveRecordRow, once the
    // record has gone from the numbering, ends it (without a begun removal it checks the count).
    void BeginRemoveRecordRow(int record);
    void EndRemoveRecordRow();
    // The values of one record changed: the row repaints, moved to its place in the sort.
    void RefreshRecordRow(int record);
    // The values of every record changed (none came or went): one repaint, resorted.
    void RefreshAllRows();

private:
    void BuildOrder();
    bool IsSorted() const { return FSortColumn >= 0 && FSortColumn < int(FColumns.size()); }
    // Whether record a comes before record b in the current sort (ties by record index).
    bool SortsBefore(int a, int b) const;
    // The row a record takes among the rows other than `skipRow` (for a move), in the sort.
    int SortedRow(int record, int skipRow) const;
    void RebuildRowOf();

    std::vector<TqColumn> FColumns;
    bool FEditable = false;
    int FRowCount = 0;              // what the views were last told
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    std::vector<int> FOrder;        // row -> record while sorted (else the same numbers)
    std::vector<int> FRowOf;        // record -> row while sorted
    int FInsertedRecord = -1;       // while a row is inserted: the new record, not yet in FOrder
    int FRemovingRecord = -1;       // while a row is removed: the record going
    int FRemovingRow = -1;
    int FRefreshes = 0;             // rows repainted so far
};
