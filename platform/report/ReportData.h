#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class TQuery;
class TTable;

// The rows a data band of a report prints: a named data set of the report. Rows are read by
// number (0-based) and fields by index, so that a page can be drawn again at any time.
class IReportDataSet {
public:
    virtual ~IReportDataSet() = default;
    // The index of a field by name, without regard to case; -1 when the data set has none.
    virtual int FieldIndex(const QString &name) = 0;
    virtual int RowCount() = 0;
    virtual QVariant Value(int row, int field) = 0;
    // A data set printed by a detail band is told the row of the band above it before it is
    // counted or read; others ignore it.
    virtual void SetParentRow(int parentRow) {}
};

// A table in memory: the report's own data (a list built for one print run) and the copy of a
// table's or query's rows taken when a report is made.
class TReportMemTable : public IReportDataSet {
public:
    TReportMemTable() = default;
    explicit TReportMemTable(const QStringList &fieldNames);

    void AddField(const QString &name);
    const QStringList &FieldNames() const { return FFields; }
    // Appends a row; missing values are Null, extra ones are dropped.
    void AppendRow(const QVariantList &values);
    void SetValue(int row, int field, const QVariant &value);
    void Clear() { FRows.clear(); }

    int FieldIndex(const QString &name) override;
    int RowCount() override { return int(FRows.size()); }
    QVariant Value(int row, int field) override;

    // The rows the table's cursor reaches, in its order, range and filter (from First; the
    // table is left at its end). Opens a closed table for the copy and closes it again.
    static std::shared_ptr<TReportMemTable> FromTable(TTable &table);
    // The rows of an open query.
    static std::shared_ptr<TReportMemTable> FromQuery(TQuery &query);

private:
    template <typename TCursorSet>
    static std::shared_ptr<TReportMemTable> CopyRows(TCursorSet &cursor);

    QStringList FFields;
    QHash<QString, int> FIndex;   // upper-case name -> field
    std::vector<QVariantList> FRows;
};

// Rows answered by the caller: a list of objects read by value name ("Name", "Price", "Group.Name")
// or anything else that can count its rows and answer a value by name.
class TReportListDataSet : public IReportDataSet {
public:
    using TCount = std::function<int()>;
    using TValue = std::function<QVariant(int row, const QString &name)>;
    TReportListDataSet(TCount count, TValue value);

    int FieldIndex(const QString &name) override;
    int RowCount() override { return FCount ? std::max(0, FCount()) : 0; }
    QVariant Value(int row, int field) override;

private:
    TCount FCount;
    TValue FValue;
    QStringList FNames;           // the names asked for, by index
};

// Rows the caller walks itself: the report calls First, prints a row, calls Next, and stops when
// Eof answers true. Fields are answered for the row the caller stands on (the row number is not
// used), so the bands printed while the report walks it take their values at once.
class TReportRowSource : public IReportDataSet {
public:
    struct TCallbacks {
        std::function<void()> First;
        std::function<void()> Next;
        std::function<bool()> Eof;                               // unset: no rows
        std::function<QVariant(const QString &field)> Value;     // unset: every field is Null
    };
    explicit TReportRowSource(TCallbacks callbacks);

    void First();
    void Next();
    bool Eof();

    int FieldIndex(const QString &name) override;
    // Goes to the first row and answers 1 when there is one, else 0: whether a detail band
    // bound to it has anything to print.
    int RowCount() override;
    QVariant Value(int row, int field) override;

private:
    TCallbacks FCallbacks;
    QStringList FNames;           // the names asked for, by index
};

// The display texts of a model's rows (depth first through a tree), a tick for a ticked check box,
// with one field per column named by its header text, and "Column<n>" (from 1) as well.
class TReportModelDataSet : public IReportDataSet {
public:
    explicit TReportModelDataSet(const QAbstractItemModel &model, const QList<int> &columns = {});

    int FieldIndex(const QString &name) override;
    int RowCount() override { return int(FRows.size()); }
    QVariant Value(int row, int field) override;
    // The indentation level of a row (0 for the top).
    int Level(int row) const { return FLevels.at(row); }

private:
    QStringList FNames;
    std::vector<QStringList> FRows;
    std::vector<int> FLevels;
};
