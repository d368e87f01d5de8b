#pragma once
#include "foundation/qGridModel.h"

#include <QAbstractItemModel>
#include <QVariant>
#include <functional>
#include <vector>

// One row a page computed: its raw values in column order, its parent (an earlier row, -1 for a
// top-level row) and a key the page finds the row's object by (Qt::UserRole).
struct TqComputedRow {
    QVariantList Values;
    int Parent = -1;
    QVariant Key = {};
};

// The rows of a report or an analysis: computed by the page rather than kept in an object list,
// flat or as a tree, on the grid contract: typed columns format the raw values (EditRole gives
// them), sorting compares them among the rows of one parent, and a single row added, changed or
// removed is a row signal; a new set of rows is one reset. A page that lets the user edit cells says
// which (Editable) and stores what was entered (Write), then gives the row its new values.
//
// Rows are numbered in the order they came (node numbers); a node keeps its number until the
// next SetRows or Clear.
//
// A page whose values are dear to read sets ValueOf and gives its rows without values: a cell is
// read when it is first needed (painted, sorted by, asked for) and kept until its row is refreshed
// (RefreshRow, RefreshRows). Reading a cell emits nothing.
class TqComputedRows : public QAbstractItemModel {
public:
    static constexpr int KeyRole = Qt::UserRole;

    explicit TqComputedRows(QObject *parent = nullptr);
    explicit TqComputedRows(std::vector<TqColumn> columns, QObject *parent = nullptr);

    void SetColumns(std::vector<TqColumn> columns);
    const std::vector<TqColumn> &Columns() const { return FColumns; }
    void SetCaption(int column, const QString &caption);
    // A merged column shows its text only where it differs from the row above (of the same
    // parent), so equal texts read as one cell over the rows.
    void SetMerged(int column, bool merged);

    // Shows these rows instead of the ones shown: one reset, the current sort applied. A row's
    // parent must come before it.
    void SetRows(std::vector<TqComputedRow> rows);
    void Clear() { SetRows({}); }
    // One row more (a row inserted, at its place in the sort); its node number.
    int AddRow(TqComputedRow row);
    // New values for a row: repainted, moved to its place in the sort.
    void ChangeRow(int node, QVariantList values);
    // The row and its rows below leave the view.
    void RemoveRow(int node);
    // New values for every row (none came or went, a value behind many rows changed): one repaint,
    // the current sort applied anew.
    void ChangeRows(const std::function<QVariantList(int node)> &valuesOf);

    // Reads a cell on demand (see above); none: the rows carry their values.
    std::function<QVariant(int node, int column)> ValueOf;
    // With ValueOf: false reads a cell each time it is wanted instead of keeping it, for rows too
    // many to hold their values whose cells are cheap to compute.
    bool KeepReadValues = true;
    // The row's cells (with `below`, also those of its rows below) are read again as needed:
    // repainted, moved to their places in the sort.
    void RefreshRow(int node, bool below = false);
    // Every row's cells are read again as needed: one repaint per level, the sort applied anew.
    void RefreshRows();

    // Whether a cell takes the user's input; none: no cell does.
    std::function<bool(int node, int column)> Editable;
    // Stores a value the user entered (the edit value, or a flag's Boolean); true when it was
    // stored. The page gives the row (or every row) its new values afterwards.
    std::function<bool(int node, int column, const QVariant &value)> Write;
    // What a cell shows beyond its kind's roles (colours, a font); none: nothing.
    std::function<QVariant(int node, int column, int role)> CellStyle;

    bool IsEmpty() const { return FTop.empty(); }
    int NodeCount() const { return int(FNodes.size()); }
    // The node shown at that row below `parent` (-1: top level); -1 for none.
    int NodeAt(int row, int parent = -1) const;
    // The node of an index; -1 for none.
    int NodeOf(const QModelIndex &index) const;
    QModelIndex IndexOf(int node, int column = 0) const;
    QVariant Value(int node, int column) const;
    QVariant Key(int node) const;
    // The whole text of a cell (also where a merged column shows none).
    QString Text(int node, int column) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A column's caption may be replaced (a language change); other header roles stay.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct TNode {
        mutable QVariantList Values;     // with ValueOf: the cells read so far
        mutable std::vector<bool> Read;  // with ValueOf: which cells Values holds
        QVariant Key;
        int Parent = -1;
        int Row = -1;            // among its parent's rows; -1 once removed
        std::vector<int> Children;
    };
    std::vector<int> &RowsOf(int parent) { return parent < 0 ? FTop : FNodes[size_t(parent)].Children; }
    const std::vector<int> &RowsOf(int parent) const { return parent < 0 ? FTop : FNodes[size_t(parent)].Children; }
    bool Live(int node) const { return node >= 0 && node < int(FNodes.size()) && FNodes[size_t(node)].Row >= 0; }
    bool IsSorted() const { return FSortColumn >= 0 && FSortColumn < int(FColumns.size()); }
    bool SortsBefore(int a, int b) const;
    // The row a node takes among `rows` (without itself) in the current sort.
    int SortedRow(const std::vector<int> &rows, int node) const;
    void SortRows(std::vector<int> &rows);
    // A cell's value, read through ValueOf the first time when the page gives one.
    QVariant Cell(int node, int column) const;
    void Forget(int node);
    // Moves a row whose values changed to its place among its parent's rows.
    void PlaceRow(int node);
    // A dataChanged over every row of a parent.
    void RepaintRowsOf(int parent);
    void RepaintAll();
    void Renumber(int parent);
    // Sorts the rows of a parent (-1: the top rows; AllParents: every parent's) anew, keeping
    // persistent indexes on their nodes.
    static constexpr int AllParents = -2;
    void Resort(int parent = AllParents);

    std::vector<TqColumn> FColumns;
    std::vector<bool> FMerged;
    std::vector<TNode> FNodes;
    std::vector<int> FTop;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};
