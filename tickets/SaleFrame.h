#pragma once
#include "foundation/qGridModel.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QTreeView;
class QTreeWidget;
class TGridView;
class TProductInfo;
class TPromoDef;
class TSaleDoc;
class TSaleItem;

// What every editor of a sale document's lines does the same way: the grid columns, adding
// chosen products, the promotion check and the rows of the sub-lines.
namespace SaleLines {

// A grid column of a line value: caption (untranslated), the value ID and its kind.
struct TLineColumn {
    const char *Caption;
    int Tag;
    TqColumnKind Kind;
};

// The lines grid of a priced sale document: product, quantity, prices, the discount steps and VAT.
const std::vector<TLineColumn> &PricedColumns();
// The columns translated; money columns show four decimals for the unit prices, else two.
std::vector<TqColumn> GridColumns(const std::vector<TLineColumn> &columns);

// Adds each product with quantity 1 in one update of the document; with `saleOnly` products not
// for sale are skipped. True when a line was added or joined.
bool AddProducts(TSaleDoc &doc, const QList<TProductInfo *> &products, bool saleOnly);
// Runs the promotions over the document with the wait cursor; the engine is made on first use
// from the retail folder. True when a line changed.
bool CheckPromotions(TSaleDoc &doc, std::unique_ptr<TPromoDef> &engine);
// One row per top line with sub-lines (PLU, description, quantity), its sub-lines below it.
void FillSubLines(QTreeWidget &tree, const TSaleDoc &doc);
// The top line a row of the document's grid shows; none outside the document.
TSaleItem *LineOfRow(const TSaleDoc &doc, int row);

} // namespace SaleLines

// The lines of a sale document in a grid over the document's grid data source, with the rows of
// the lines' sub-lines below it. Cells are edited in place; rows are never added or removed
// through the grid. OnEditing, when set, answers whether a cell (row, value ID) may be edited.
class TSaleFrame : public QWidget {
public:
    explicit TSaleFrame(QWidget *parent = nullptr);
    ~TSaleFrame() override;

    // Binds the grid to the document's lines with these columns; none unbinds.
    void SetDocument(TSaleDoc *doc, const std::vector<TqColumn> &columns = GridColumnsOfPricedLines());
    // From now on the lines show grouped by the column of value `groupTag` (hidden; each group
    // row shows its value, every group open) with the sums of the columns of `summedTags` below
    // the grid, each line's amount rounded to the currency's decimals as billed. Grid() is then
    // the grouped grid's tree; rows and records are mapped through it.
    void GroupLines(int groupTag, const std::vector<int> &summedTags);
    // The grouped grid; none while the lines are not grouped.
    TGridView *GroupedGrid() const { return FGridView; }
    TSaleDoc *Document() const { return FDoc; }

    int GetFocusedRecordIndex() const;
    void SetFocusedRecordIndex(int index);
    TSaleItem *FocusedLine() const;
    // The grid and the sub-line rows read the document again.
    void Refresh();
    void RefreshSubLines();

    std::function<bool(int row, int tag)> OnEditing;
    // Set when the user moved or resized a column.
    bool FLayoutChanged = false;

    QTreeView *Grid() const { return FGrid; }
    QTreeWidget *SubLines() const { return FSubLines; }

    static std::vector<TqColumn> GridColumnsOfPricedLines();

private:
    class TEditGate;
    void SetUpGrid();
    // The record a row of the grid shows; -1 for none (a group row).
    int RecordOfGridRow(int row) const;
    void ApplyGrouping();

    TSaleDoc *FDoc = nullptr;
    QTreeView *FGrid;
    QTreeWidget *FSubLines;
    TGridView *FGridView = nullptr;
    int FGroupTag = -1;
    std::vector<int> FSummedTags;
    int FRegroupRecord = -1, FRegroupColumn = 0;   // the focused cell, kept across a regroup
    bool FExpanding = false;
};
