#pragma once
#include "foundation/qGridModel.h"

#include <QAbstractItemModel>
#include <vector>

class TGroupContext;
class TPromoDetailDataSource;
class TPromoProductFilter;
class TPromoSetItem;

// A column of a detail tree: what it shows on a detail's row (a column of the detail source) and
// on a row below it (a value number of the line or product, formatted by its column).
struct TPromoDetailTreeColumn {
    QString Caption;
    int SetColumn = -1;   // -1: empty on set rows
    TqColumn Line = {};   // Tag 0: empty on line rows
};

// The sets or group discounts of a source as a tree: each set (in the source's order) over its
// main lines that pass the filter, each main line over its alternatives; each group discount over
// its products that pass the filter. A detail's cells are the source's, edited through it; the
// rows below are read only. Rows of products not valid here are red. Any change of the source's
// rows reads the tree again; a changed detail whose rows below stay as they were only repaints.
class TPromoDetailTree : public QAbstractItemModel {
public:
    explicit TPromoDetailTree(TPromoDetailDataSource &sets, QObject *parent = nullptr);

    void SetColumns(std::vector<TPromoDetailTreeColumn> columns);
    const std::vector<TPromoDetailTreeColumn> &Columns() const { return FColumns; }
    void SetFilter(TPromoProductFilter *filter);
    // The line of a row; null on a detail's row and a group's product.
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
        TGroupContext *Product = nullptr;
        std::vector<int> Children = {};
    };
    void Build();
    void AddLines(int parent, const std::vector<std::unique_ptr<TPromoSetItem>> &lines, bool filtered);
    // The rows a detail shows below it now, in order: main lines and their alternatives, or products.
    std::vector<const void *> ShownLines(int sourceRow) const;
    std::vector<const void *> NodeLines(int node) const;
    void Begin();
    void End();
    void SetsChanged(const QModelIndex &from, const QModelIndex &to);

    TPromoDetailDataSource &FSets;
    TPromoProductFilter *FFilter = nullptr;
    std::vector<TPromoDetailTreeColumn> FColumns;
    std::vector<TNode> FNodes;
    std::vector<int> FTop;          // the source's row -> its node
    int FResetting = 0;
};
