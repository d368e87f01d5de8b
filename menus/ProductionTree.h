#pragma once
#include "foundation/qGridModel.h"

#include <QColor>
#include <QIdentityProxyModel>
#include <QStyledItemDelegate>
#include <vector>

class QTreeView;
class TProduction;
class TProductionList;

// The header role under which a tree printed by the tree print module names the value tag of
// each column.
inline constexpr int TreeColumnTagRole = Qt::UserRole + 71;

// The columns of a production tree, in order, each showing the line value of its tag; captions
// translated.
std::vector<TqColumn> ProductionColumns();

// A production document as its tree lists show it: the list's tree with the "Done" box on root
// lines only, quantities as whole units or, in the package view, with three decimals (zero blank),
// and the row colours of root, production and other lines. Cells are editable only as the editing
// rules allow, and only while the model is editable (the dialog; the page shows it read-only).
class TProductionTreeModel : public QIdentityProxyModel {
public:
    explicit TProductionTreeModel(TProductionList &list, QObject *parent = nullptr);

    void SetEditable(bool value) { FEditable = value; }
    bool Editable() const { return FEditable; }
    TProductionList &List() const { return FList; }
    TProduction *LineOf(const QModelIndex &index) const;
    QModelIndex IndexOf(const TProduction *line, int column = 0) const;
    static int ColumnOf(int tag);
    // The value tag of the column a line's cursor goes to: "Use" on an ingredient line, "To
    // produce" on a root line not done, "Done" on one done; 0 (none) in a finished document.
    int FocusTag(const TProduction *line) const;
    bool CellEditable(const TProduction *line, int tag) const;
    // The zero-blank text of a shown quantity.
    QString QuantityText(const QVariant &value) const;

    QColor RootColor{232, 237, 255};
    QColor ProductionColor{232, 237, 255};
    QColor DefaultColor{244, 250, 255};
    QColor TextColor;   // invalid: the view's own

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int TagOf(int column) const;
    TProductionList &FList;
    bool FEditable = false;
};

// The number editor of the quantity columns: right-aligned, with three decimals in the package view
// and none otherwise.
class TProductionQtyDelegate : public QStyledItemDelegate {
public:
    TProductionQtyDelegate(TProductionTreeModel &model, QObject *parent);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    TProductionTreeModel &FModel;
};

// Sets a tree list up over a production model: columns, widths, the quantity editor.
void SetupProductionTree(QTreeView &tree, TProductionTreeModel &model);
