/*
 * Shows the lines of a sale document in an editable tree view, with the sub-lines in a small
 * read-only tree below. The free helpers build columns and change or list lines on a document
 * passed in; the widget binds one document and passes cell edits through a delegate that can
 * refuse them. The view shows either the document's grid source directly or, once grouped, a model
 * laid over it, so a view row is mapped to a source row and then to a record before it reaches a
 * line. SetDocument and GroupLines may come in either order.
 */
#include "tickets/SaleFrame.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"
#include "tickets/PromoDef.h"
#include "tickets/SaleDoc.h"

#include <QApplication>
#include <QLayout>
#include <algorithm>
#include <utility>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace SaleLines {

// The numbers are the value IDs that TSaleItem::GetValue answers to, and the list order need not
// follow them: client discount has ID 21 but stands between 14 and 16. An ID without a case in
// GetValue yields an empty value.
const std::vector<TLineColumn> &PricedColumns()
{
    static const std::vector<TLineColumn> columns = {
        {"Description", 1, TqColumnKind::Text},        {"PLU", 2, TqColumnKind::Integer},
        {"Article", 3, TqColumnKind::Text},            {"EAN", 4, TqColumnKind::Text},
        {"Qty", 5, TqColumnKind::Integer},             {"VAT", 6, TqColumnKind::Text},
        {"Unit Price", 7, TqColumnKind::Money},        {"Unit Price ex.VAT", 8, TqColumnKind::Money},
        {"Gross Amount", 9, TqColumnKind::Money},     {"Gross ex.VAT", 10, TqColumnKind::Money},
        {"Discount Percent", 11, TqColumnKind::Money}, {"Product Discount", 12, TqColumnKind::Money},
        {"Doc. Discount", 13, TqColumnKind::Money},    {"Total Discount", 14, TqColumnKind::Money},
        {"Client Discount", 21, TqColumnKind::Money},  {"Promo Discount", 16, TqColumnKind::Money},
        {"Net Amount", 17, TqColumnKind::Money},     {"Amount excl. VAT", 18, TqColumnKind::Money},
        {"Gross VAT", 19, TqColumnKind::Money},       {"Net VAT", 20, TqColumnKind::Money},
    };
    return columns;
}

std::vector<TqColumn> GridColumns(const std::vector<TLineColumn> &columns)
{
    constexpr int tagUnitPrice = 7, tagUnitPriceExVat = 8;
    std::vector<TqColumn> result;
    // BlankZero is set for amounts and whole numbers but not for texts. Decimals is filled in for
    // each kind, though it only matters where a number is shown.
    for (const TLineColumn &column : columns)
        result.push_back({.Tag = column.Tag, .Caption = Translate(QString::fromLatin1(column.Caption)), .Kind = column.Kind,
                          .Decimals = column.Tag == tagUnitPrice || column.Tag == tagUnitPriceExVat ? 4 : 2,
                          .BlankZero = column.Kind == TqColumnKind::Money || column.Kind == TqColumnKind::Integer});
    return result;
}

bool AddProducts(TSaleDoc &doc, const QList<TProductInfo *> &products, bool saleOnly)
{
    // AddProduct stands on the left of the || so that it runs for each accepted product; the other
    // way round, the first success would stop later products from being added. Null entries are
    // skipped.
    bool added = false;
    doc.BeginUpdate();
    for (TProductInfo *product : products)
        if (product && (product->SaleProduct || !saleOnly))
            added = doc.AddProduct(product, 1) || added;
    doc.EndUpdate();
    return added;
}

// An empty document returns before the engine is created. The caller keeps the engine in its own
// pointer, so later checks reuse it instead of building a new one.
bool CheckPromotions(TSaleDoc &doc, std::unique_ptr<TPromoDef> &engine)
{
    if (doc.Count() == 0)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!engine)
        engine = std::make_unique<TPromoDef>(DravikSettings().RetailPath);
    const bool changed = engine->CheckPromotions(doc);
    QApplication::restoreOverrideCursor();
    return changed;
}

// Goes one level down: sub-lines of sub-lines get no row. The tree is rebuilt from nothing on each
// call, so pointers to its earlier items are invalid afterwards.
void FillSubLines(QTreeWidget &tree, const TSaleDoc &doc)
{
    tree.clear();
    for (int i = 0; i < doc.Count(); ++i) {
        const TSaleItem &line = *doc.GetItems(i);
        if (line.Count() == 0)
            continue;
        // Constructing an item with the tree or another item as parent hands over its ownership,
        // so neither this item nor the ones below need a delete.
        auto *parent = new QTreeWidgetItem(&tree, {QString::number(line.GetPLU()), line.GetDescription(), QString::number(line.Qty())});
        for (int s = 0; s < line.Count(); ++s) {
            const TSaleItem &sub = *line.Items(s);
            new QTreeWidgetItem(parent, {QString::number(sub.GetPLU()), sub.GetDescription(), QString::number(sub.Qty())});
        }
    }
    tree.expandAll();
}

// The row is a row of the ungrouped source; rows of a grouped grid have to go through
// RecordOfGridRow instead.
TSaleItem *LineOfRow(const TSaleDoc &doc, int row)
{
    const int record = doc.DataSource()->RecordOfRow(row);
    return record >= 0 && record < doc.Count() ? doc.GetItems(record) : nullptr;
}

} // namespace SaleLines

// Opens an editor only where the frame's OnEditing allows it.
class TSaleFrame::TEditGate : public QStyledItemDelegate {
public:
    // A view does not own its delegate, so the frame is made the Qt parent and destroys it.
    explicit TEditGate(TSaleFrame &frame) : QStyledItemDelegate(&frame), FFrame(frame) {}

    // A null return tells the view not to open an editor. That happens without a document, on a
    // group row, and where OnEditing says no; with OnEditing unset, the cells of all data rows may
    // be edited.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        TSaleDoc *doc = FFrame.Document();
        if (!doc)
            return nullptr;
        const int tag = doc->DataSource()->GetItemHandle(index.column());
        const int record = FFrame.RecordOfGridRow(index.row());
        if (record < 0 || (FFrame.OnEditing && !FFrame.OnEditing(record, tag)))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

private:
    TSaleFrame &FFrame;
};

TSaleFrame::TSaleFrame(QWidget *parent) : QWidget(parent), FGrid(new QTreeView), FSubLines(new QTreeWidget)
{
    FGrid->setObjectName(QStringLiteral("SaleGrid"));
    FGrid->setRootIsDecorated(false);
    SetUpGrid();
    FSubLines->setHeaderHidden(true);
    FSubLines->setColumnCount(3);
    FSubLines->setMaximumHeight(120);
    FSubLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrid, 4);
    layout->addWidget(FSubLines, 1);
}

// Runs once for the plain tree and again for the tree of the grouped grid, because the edit
// triggers, the delegate and the header connections belong to one particular view.
void TSaleFrame::SetUpGrid()
{
    FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    FGrid->setItemDelegate(new TEditGate(*this));
    connect(FGrid->header(), &QHeaderView::sectionMoved, this, [this] { FLayoutChanged = true; });
    // Sections are also resized while the grid is still hidden, for instance when columns are
    // first laid out; those sizes do not count as a change by the user.
    connect(FGrid->header(), &QHeaderView::sectionResized, this, [this] {
        if (FGrid->isVisible())
            FLayoutChanged = true;
    });
}

// The first call swaps the plain tree for the grouped grid, and there is no way back. Later calls
// only change the group column and the sums. Without a document the choice is just stored, and
// SetDocument applies it.
void TSaleFrame::GroupLines(int groupTag, const std::vector<int> &summedTags)
{
    FGroupTag = groupTag;
    FSummedTags = summedTags;
    if (!FGridView) {
        FGridView = new TGridView;
        FGridView->setObjectName(QStringLiteral("SaleGroupedGrid"));
        delete layout()->replaceWidget(FGrid, FGridView);   // the old grid's layout item
        // Pointers obtained earlier from Grid() die here, so callers must ask for the tree again
        // after the first grouping.
        delete FGrid;
        FGrid = FGridView->TreeView();
        SetUpGrid();
        FGridView->SetShowFooter(true);
        // A regroup (a line added, an amount changed) rebuilds the rows: every group stays open
        // and the focused cell stays on its line.
        TGroupedGridModel &rows = FGridView->Rows();
        // Keeps the record rather than the row, since a regroup may move the line to another row.
        // Without a current cell the column would be -1, hence the lower bound of 0.
        connect(&rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            if (FExpanding)
                return;
            FRegroupRecord = GetFocusedRecordIndex();
            FRegroupColumn = std::max(0, FGrid->currentIndex().column());
        });
        // FExpanding keeps both handlers quiet while ExpandAll runs, so a reset raised by the
        // expanding itself neither recurses nor overwrites the remembered cell.
        connect(&rows, &QAbstractItemModel::modelReset, this, [this] {
            if (FExpanding)
                return;
            FExpanding = true;
            FGridView->ExpandAll();
            FExpanding = false;
            // The exchange uses up the remembered record, so a later reset cannot bring back an
            // old focus. The column is cleared only afterwards, because SetFocusedRecordIndex
            // still reads it.
            if (const int record = std::exchange(FRegroupRecord, -1); record >= 0)
                SetFocusedRecordIndex(record);
            FRegroupColumn = 0;
        });
    }
    if (FDoc)
        ApplyGrouping();
}

// Needs both a document and the grouped grid; the callers check this. Columns are matched by value
// ID, so the source must already have its columns.
void TSaleFrame::ApplyGrouping()
{
    TSaleDocSource *source = FDoc->DataSource();
    FGridView->BeginUpdate();
    FGridView->SetSourceModel(source);
    for (int column = 0; column < source->columnCount(); ++column) {
        const int tag = source->GetItemHandle(column);
        TGridColumnOptions options = FGridView->ColumnOptions(column);
        options.GroupIndex = tag == FGroupTag ? 0 : -1;
        options.Visible = tag != FGroupTag;
        // With two decimals, two lines of 1.004 each add up to 2.00 in the footer, whereas their
        // unrounded sum of 2.008 would show as 2.01.
        const bool summed = std::find(FSummedTags.begin(), FSummedTags.end(), tag) != FSummedTags.end();
        options.FooterSummary.Kind = summed ? TGridSummaryKind::Sum : TGridSummaryKind::None;
        // The lines are billed rounded one by one: the footer adds the billed figures, not the
        // unrounded amounts, so it never differs from the document's total by a cent.
        options.FooterSummary.RoundEach = DravikSettings().CurrencyDecimals;
        FGridView->SetColumnOptions(column, options);
    }
    FGridView->EndUpdate();
    FGridView->ExpandAll();
}

// With grouping, the shown row is first turned into a source row, and only then does the source
// turn that into a record. A group row stands for no line and gives -1, as do a negative row and a
// missing document.
int TSaleFrame::RecordOfGridRow(int row) const
{
    if (!FDoc || row < 0)
        return -1;
    if (FGridView) {
        const TGridRow shown = FGridView->Rows().RowAt(row);
        if (shown.Kind != TGridRowKind::Data)
            return -1;
        row = shown.Index;
    }
    return FDoc->DataSource()->RecordOfRow(row);
}

TSaleFrame::~TSaleFrame() = default;

std::vector<TqColumn> TSaleFrame::GridColumnsOfPricedLines()
{
    return SaleLines::GridColumns(SaleLines::PricedColumns());
}

// The document is only pointed to and stays the caller's. Columns are set before the grid gets the
// source, because ApplyGrouping walks the source's columns to set the options of each.
void TSaleFrame::SetDocument(TSaleDoc *doc, const std::vector<TqColumn> &columns)
{
    FDoc = doc;
    if (!doc) {
        if (FGridView)
            FGridView->SetSourceModel(nullptr);
        else
            FGrid->setModel(nullptr);
        FSubLines->clear();
        return;
    }
    TSaleDocSource *source = doc->DataSource();
    source->SetColumns(columns);
    source->SetEditable(true);
    if (FGridView)
        ApplyGrouping();
    else
        FGrid->setModel(source);
    connect(source, &QAbstractItemModel::dataChanged, this, [this] { RefreshSubLines(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] { RefreshSubLines(); });
    RefreshSubLines();
}

int TSaleFrame::GetFocusedRecordIndex() const
{
    const QModelIndex current = FGrid->currentIndex();
    return current.isValid() ? RecordOfGridRow(current.row()) : -1;
}

// An unknown record, or one that no shown row carries, leaves the focus where it is.
void TSaleFrame::SetFocusedRecordIndex(int index)
{
    if (!FDoc)
        return;
    const int row = FDoc->DataSource()->RowOfRecord(index);
    if (row < 0)
        return;
    if (!FGridView) {
        FGrid->setCurrentIndex(FDoc->DataSource()->index(row, 0));
        return;
    }
    const std::vector<TGridRow> &shown = FGridView->Rows().ShownRows();
    for (size_t at = 0; at < shown.size(); ++at)
        if (shown[at].Kind == TGridRowKind::Data && shown[at].Index == row) {
            // The column the focus was in (before a regroup: FRegroupColumn), else the first shown.
            const QModelIndex current = FGrid->currentIndex();
            // After a reset the view has no current cell, so the remembered column steps in. A
            // hidden column, such as the one grouped by, cannot take the focus and gives way to
            // the first shown one.
            int column = current.isValid() ? current.column() : FRegroupColumn;
            if (!FGridView->ShownColumns().contains(column))
                column = FGridView->ShownColumns().value(0, 0);
            FGrid->setCurrentIndex(FGridView->Rows().index(int(at), column));
            return;
        }
}

// Null when nothing is focused, when a group row is focused, or when the record lies outside the
// document.
TSaleItem *TSaleFrame::FocusedLine() const
{
    const int record = GetFocusedRecordIndex();
    return FDoc && record >= 0 && record < FDoc->Count() ? FDoc->GetItems(record) : nullptr;
}

// The direct call to RefreshSubLines also covers the case without a document, where it empties the
// lower tree.
void TSaleFrame::Refresh()
{
    if (FDoc)
        FDoc->DataSource()->DataChanged();
    RefreshSubLines();
}

void TSaleFrame::RefreshSubLines()
{
    if (FDoc)
        SaleLines::FillSubLines(*FSubLines, *FDoc);
    else
        FSubLines->clear();
}
