#pragma once
#include "foundation/qComputedRows.h"

#include <QColor>
#include <QTreeView>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

class TProductDataSource;
class TProductGroupDataSource;
class TqMasterDetailDataSource;
class TqObject;

// The grid of the price pages: product groups as top rows with their products below them, or the
// products alone. Both levels share the columns, so a column's width and the sideways scroll are
// the same for groups and products.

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

// The rows of a price grid, computed from the page's grid sources: groups as top rows with their
// products below them, or the products alone. Rows sort within their level, so a group keeps its
// products under it. Values are the sources' raw values (a Money stays a Money; a text such as
// "<...>" where the business units disagree is shown as it is, also where a flag stands), read
// as the cells are painted or sorted by: the rows are built again when the sources reset, read
// again when they change, and an edit reads again its row (a group's: with its products, whose
// prices follow the group's).
class TPriceRows : public TqComputedRows {
public:
    // `groups` null: the products alone whatever Grouped says.
    TPriceRows(TProductDataSource &products, TProductGroupDataSource *groups, QObject *parent = nullptr);
    ~TPriceRows() override;

    void SetPriceColumns(std::vector<TPriceGridColumn> columns);
    const std::vector<TPriceGridColumn> &PriceColumns() const { return FPriceColumns; }
    // Changes what a column reads (the "Is Different" tag that is worked out only while shown).
    void SetProductTag(int column, int tag);

    bool Grouped() const { return FGrouped && FGroups; }
    void SetGrouped(bool grouped);

    // The style code of a cell (the page's own numbering), and the colours of each code.
    std::function<int(const TqObject &object, bool isGroup, int tag)> StyleOf;
    std::map<int, TPriceCellColors> Styles;
    // Asked before a value is written; false refuses the write.
    std::function<bool()> CanEdit;

    // The object of a row, and whether it is a group row.
    TqObject *ObjectOf(const QModelIndex &index) const;
    bool IsGroupRow(const QModelIndex &index) const;
    // A row by its group ID or PLU, wherever the sort put it; invalid when not shown.
    QModelIndex GroupIndex(int groupId) const;
    QModelIndex ProductIndex(int plu, int column = 0) const;
    // Every row's values are read again (the prices behind them changed).
    void RefreshAll() { RefreshRows(); }
    // The rows are built again from the sources.
    void Rebuild();

    // While one is held, the rows shown stay as they are and the rebuilds the sources ask for run
    // once, as the last hold ends (a page setting up its sources and columns).
    class THold {
    public:
        explicit THold(TPriceRows &rows) : FRows(rows) { ++FRows.FHolds; }
        ~THold();
        THold(const THold &) = delete;
        THold &operator=(const THold &) = delete;

    private:
        TPriceRows &FRows;
    };

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    bool IsGroupNode(int node) const { return node >= 0 && node < int(FIsGroup.size()) && FIsGroup[size_t(node)]; }
    int TagOf(int node, int column) const;
    TqMasterDetailDataSource &SourceOf(int node) const;
    void SourceReset();
    void SourceChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    TProductDataSource &FProducts;
    TProductGroupDataSource *FGroups;
    std::vector<TPriceGridColumn> FPriceColumns;
    bool FGrouped = false;
    bool FRebuilding = false;
    int FHolds = 0;
    bool FRebuildWanted = false, FGroupsStale = false;
    std::vector<TqObject *> FObjects;   // by node
    std::vector<bool> FIsGroup;         // by node
    std::unordered_map<int, int> FGroupNodes, FProductNodes;   // ID -> node
};

// A band of the header: a caption over some columns.
struct TPriceGridBand {
    QString Caption;
    std::vector<int> Columns;
    bool Visible = true;
};

// The tree view with the band captions drawn above its column heads; a click on a column head
// sorts the rows within their level. Editing asks BeforeEdit first, so a page can refuse it with
// a message.
class TPriceGridView : public QWidget {
public:
    explicit TPriceGridView(QWidget *parent = nullptr);
    ~TPriceGridView() override;

    void SetModel(TPriceRows *model);
    TPriceRows *Model() const { return FModel; }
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
    TPriceRows *FModel = nullptr;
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
