#pragma once
#include "foundation/qGridModel.h"

#include <QAbstractItemModel>
#include <vector>

class TPromoDetailDataSource;
class TPromoProductFilter;
class TPromoSetItem;

// A column of the set tree: what it shows on a set's row (a column of the set source) and on a
// line's row (a value number of the line, formatted by its column).
struct TPromoSetTreeColumn {
    QString Caption;
    int SetColumn = -1;   // -1: empty on set rows
    TqColumn Line = {};   // Tag 0: empty on line rows
};

// The sets of a set source as a tree: each set (in the source's order) over its main lines that
// pass the filter, each main line over its alternatives. A set's cells are the source's, edited
// through it; a line's cells are read only. Rows of products not valid here are red. Any change
// of the source's rows reads the tree again; a changed set whose lines stay as they were only
// repaints.
class TPromoSetTree : public QAbstractItemModel {
public:
    explicit TPromoSetTree(TPromoDetailDataSource &sets, QObject *parent = nullptr);

    void SetColumns(std::vector<TPromoSetTreeColumn> columns);
    const std::vector<TPromoSetTreeColumn> &Columns() const { return FColumns; }
    void SetFilter(TPromoProductFilter *filter);
    // The line of a row; null on a set's row.
    TPromoSetItem *Line(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct TNode {
        int Parent = -1;            // -1: a set's row
        int Row = 0;                // its row under its parent (a set: the source's row)
        TPromoSetItem *Line = nullptr;
        std::vector<int> Children;
    };
    void Build();
    void AddLines(int parent, const std::vector<std::unique_ptr<TPromoSetItem>> &lines, bool filtered);
    // The lines a set shows now, in order: main lines and their alternatives.
    std::vector<const TPromoSetItem *> ShownLines(int sourceRow) const;
    std::vector<const TPromoSetItem *> NodeLines(int node) const;
    void Begin();
    void End();
    void SetsChanged(const QModelIndex &from, const QModelIndex &to);

    TPromoDetailDataSource &FSets;
    TPromoProductFilter *FFilter = nullptr;
    std::vector<TPromoSetTreeColumn> FColumns;
    std::vector<TNode> FNodes;
    std::vector<int> FTop;          // the source's row -> its node
    int FResetting = 0;
};
