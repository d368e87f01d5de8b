#pragma once
#include "foundation/qGridModel.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QTreeView>
#include <functional>
#include <map>
#include <vector>

class TProductDataSource;
class TProductGroupDataSource;
class TqMasterDetailDataSource;
class TqObject;

// The grid of the price pages: product groups as top rows with their products below them, or the
// products alone. Both levels share the columns, so a column's width and the sideways scroll are
// the same for groups and products. Cells are read from the pages' grid sources by tag (a column
// may show nothing on one level) and typed values are written back through them.

// One column: the tag it reads on group rows and on product rows (0: nothing there).
struct TPriceGridColumn {
    int GroupTag = 0;
    int ProductTag = 0;
    TqColumn Format;          // caption, kind and decimals; its Tag is not used
    bool GroupEditable = false;
    bool ProductEditable = false;
};

// The colours of a cell style; an invalid colour keeps the view's.
struct TPriceCellColors {
    QColor Text;
    QColor Background;
};

class TPriceTreeModel : public QAbstractItemModel {
public:
    // `groups` null: the products alone whatever Grouped says.
    TPriceTreeModel(TProductDataSource &products, TProductGroupDataSource *groups, QObject *parent = nullptr);
    ~TPriceTreeModel() override;

    void SetColumns(std::vector<TPriceGridColumn> columns);
    const std::vector<TPriceGridColumn> &Columns() const { return FColumns; }
    // Changes what a column reads (the "Is Different" tag that is worked out only while shown).
    void SetProductTag(int column, int tag);

    bool Grouped() const { return FGrouped && FGroups; }
    void SetGrouped(bool grouped);

    // The style code of a cell (the page's own numbering), and the colours of each code.
    std::function<int(const TqObject &object, bool isGroup, int tag)> CellStyle;
    std::map<int, TPriceCellColors> Styles;
    // Asked before a value is written; false refuses the write.
    std::function<bool()> CanEdit;

    // The object of a row, and whether it is a group row.
    TqObject *ObjectOf(const QModelIndex &index) const;
    bool IsGroupRow(const QModelIndex &index) const;
    QModelIndex GroupIndex(int groupId) const;
    QModelIndex ProductIndex(int plu, int column = 0) const;
    // Every cell repaints (the prices behind them changed).
    void RefreshAll();
    // The rows are built again from the sources.
    void Rebuild();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int TagOf(const QModelIndex &index) const;
    void SourceReset();

    TProductDataSource &FProducts;
    TProductGroupDataSource *FGroups;
    std::vector<TPriceGridColumn> FColumns;
    bool FGrouped = false;
    bool FRebuilding = false;
    std::vector<TqObject *> FTop;                    // groups, or products when not grouped
    std::vector<std::vector<TqObject *>> FChildren;  // per group row, its products
};

// A band of the header: a caption over some columns.
struct TPriceGridBand {
    QString Caption;
    std::vector<int> Columns;
    bool Visible = true;
};

// The tree view with the band captions drawn above its column heads. Editing asks BeforeEdit
// first, so a page can refuse it with a message.
class TPriceGridView : public QWidget {
public:
    explicit TPriceGridView(QWidget *parent = nullptr);
    ~TPriceGridView() override;

    void SetModel(TPriceTreeModel *model);
    TPriceTreeModel *Model() const { return FModel; }
    QTreeView *TreeView() const { return FTree; }

    void SetBands(std::vector<TPriceGridBand> bands);
    const std::vector<TPriceGridBand> &Bands() const { return FBands; }
    void SetBandCaption(int band, const QString &caption);
    // Shows or hides a band with its columns.
    void SetBandVisible(int band, bool visible);
    // The band strip's rectangle of a band, in the strip's coordinates; empty when nothing shows.
    QRect BandRect(int band) const;
    QWidget *BandStrip() const { return FStrip; }

    std::function<bool()> BeforeEdit;

    // Moves the focus within the focused row's level: NAVIGATE_TYPE_FIRST .. LAST.
    bool CanNavigate(int direction) const;
    void Navigate(int direction);

private:
    QTreeView *FTree;
    QWidget *FStrip;
    TPriceTreeModel *FModel = nullptr;
    std::vector<TPriceGridBand> FBands;
};

// The "Colors" group of a price page's "Preferences" panel: a colour shape per cell style with its
// label. A double click with the left button on a shape asks for a colour.
class TPriceColorShapes : public QWidget {
public:
    explicit TPriceColorShapes(QWidget *parent = nullptr);

    // Adds a shape; answers its index.
    int AddShape(const QString &label, const QColor &colour);
    int ShapeCount() const { return int(FShapes.size()); }
    QWidget *Shape(int index) const { return FShapes.at(size_t(index)); }
    QColor ShapeColor(int index) const;
    void SetShapeColor(int index, const QColor &colour);
    // Asks for the colour of a shape (the double click); a chosen colour fills it and is told.
    void ChooseColor(int index);

    std::function<void(int index, const QColor &colour)> OnColorChosen;
    // The colour dialog; tests answer it.
    std::function<QColor(const QColor &initial)> AskColor;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<QWidget *> FShapes;
};
