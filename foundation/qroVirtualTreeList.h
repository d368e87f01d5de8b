#pragma once
#include "foundation/qroDataSourceRelated.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QTreeView>

// A tree model over a TqroDataSource: each node is a record handle, the children of a node are the
// data source's child records of it, and the top nodes are the children of its root record.
class TqroTreeModel : public QAbstractItemModel {
public:
    explicit TqroTreeModel(TqroDataSource *source, QObject *parent = nullptr);

    TqroDataSource *DataSource() const { return FSource; }
    qintptr RecordHandle(const QModelIndex &index) const;
    // The node of an object; invalid when the object is not in the tree.
    QModelIndex IndexOfItem(TqroObject *item, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void SourceRowsChanged(int first, int last);

    QPointer<TqroDataSource> FSource;
    std::vector<QVariant> FCaptions;
};

// A tree view over a qro data source: column captions from the data source, and the data source's
// focused and selected records kept in step with the view's.
class TqroVirtualTreeList : public QTreeView, public IqDataSourcedControl {
public:
    explicit TqroVirtualTreeList(QWidget *parent = nullptr);
    ~TqroVirtualTreeList() override;

    TqroDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(TqroDataSource *source);
    TqroTreeModel *TreeModel() const { return FModel; }

    // Column captions follow the data source's captions of the columns' value indexes.
    bool AutoSetCaptions = false;
    void UpdateColumnCaptions();
    // Passes the view's current node and, when several rows may be selected, its selection to
    // the data source.
    void UpdateSelection();

    // The tree as a whole has no single value.
    QVariant GetValue() const override { return QString(); }
    void SetValue(const QVariant &) override {}
    int Tag() const override { return 0; }

protected:
    // The model the view shows over the data source; descendants may show more (check boxes).
    virtual TqroTreeModel *CreateTreeModel(TqroDataSource *source);

private:
    QPointer<TqroDataSource> FDataSource;
    TqroTreeModel *FModel = nullptr;
    QItemSelectionModel *FSourceSelection = nullptr;
};
