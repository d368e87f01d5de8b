#pragma once
#include "platform/ui/GroupedGridModel.h"

#include <QRect>
#include <QWidget>
#include <memory>

class QTreeView;

// A band of a banded header: a caption over the columns placed in it and over its sub-bands.
struct TGridBand {
    QString Caption = {};
    int Parent = -1;            // the band above; -1 for a top band
    bool Visible = true;        // a hidden band hides its columns and sub-bands (grouping columns)
    bool Fixed = false;         // a top band kept at the left, before the others
    bool Bold = false;          // caption in a bold font (the band of the focused column, say)
    Qt::Alignment Alignment = Qt::AlignCenter;
};

// A grid over a flat source model: the grouped rows of TGroupedGridModel in a tree view, a
// banded header above the column heads, and a footer with the totals below. Group rows open and
// close with a click, the Right and Left keys, + and -. See docs/report-grid-views.md.
//
//     TGridView view;
//     view.SetSourceModel(&source);                      // TqDataSourceEx, a report's records ...
//     auto price = view.ColumnOptions(3);
//     price.FooterSummary.Kind = TGridSummaryKind::Sum;
//     view.SetColumnOptions(3, price);
//     view.SetGroupColumn(1, 0);                         // grouped by column 1
//     view.ExpandToLevel(1);
class TGridView : public QWidget {
public:
    explicit TGridView(QWidget *parent = nullptr);
    ~TGridView() override;

    // Not owned.
    void SetSourceModel(QAbstractItemModel *model);
    // A tree model of its own in place of the grouped rows (master rows over their details; not
    // owned): the bands, widths and the kept layout work as over a flat source; grouping, sorting
    // and footers do not apply.
    void SetTreeModel(QAbstractItemModel *model);
    QAbstractItemModel *SourceModel() const;
    TGroupedGridModel &Rows() const;
    QTreeView *TreeView() const;
    int ColumnCount() const;

    // ---- columns ----
    const TGridColumnOptions &ColumnOptions(int column) const;
    // Applies all of a column's options (visibility, grouping, summaries, hooks).
    void SetColumnOptions(int column, const TGridColumnOptions &options);
    // Groups by a column at a level (0 outermost); -1 takes it out of the grouping.
    void SetGroupColumn(int column, int groupIndex);
    // Kept until the column is there when set before the model has it.
    void SetColumnWidth(int column, int width);
    int ColumnWidth(int column) const;
    // The width a column needs to show `sample` whole in the grid's font, margins included.
    int TextColumnWidth(const QString &sample) const;
    // The visible columns from left to right.
    QList<int> ShownColumns() const;
    // The least width of a column that shows its widest footer or total whole (0: none shown);
    // the view keeps every column at least that wide.
    int SummaryWidth(int column) const;

    // ---- bands ----
    // Adds a band; answers its index.
    int AddBand(const TGridBand &band);
    const std::vector<TGridBand> &Bands() const { return FBands; }
    void SetBandBold(int band, bool bold);
    void SetBandCaption(int band, const QString &caption);
    // Places a column under a band (-1: none), after the columns already there.
    void SetColumnBand(int column, int band);
    int ColumnBand(int column) const;
    // Rows of band captions above the column heads (0 without bands).
    int BandRowCount() const;
    // The depth of a band (0 for a top band).
    int BandLevel(int band) const;
    // Whether a band and its ancestors are visible.
    bool BandShown(int band) const;
    // Whether a column stands under a band, directly or under one of its sub-bands.
    bool ColumnUnderBand(int column, int band) const;
    // Whether a band has visible sub-bands (its caption then takes one row; else it reaches down
    // to the column heads).
    bool BandHasSubBands(int band) const;
    // Where a band's caption is drawn and where a column's head is, in the view's coordinates;
    // empty when nothing of it is shown.
    QRect BandRect(int band) const;
    QRect ColumnHeadRect(int column) const;

    // ---- rows ----
    bool ExpandToLevel(int level) { return Rows().ExpandToLevel(level); }
    void ExpandAll() { Rows().ExpandAll(); }
    void CollapseAll() { Rows().CollapseAll(); }
    int GroupLevelCount() const { return Rows().GroupLevelCount(); }
    void SetGroupFooters(TGridFooterMode mode) { Rows().SetGroupFooters(mode); }
    void SetShowFooter(bool show);
    bool ShowFooter() const { return FShowFooter; }
    void SetRowStyle(TGroupedGridModel::TRowStyleHook hook) { Rows().SetRowStyle(std::move(hook)); }
    // The source row of the focused data row; -1 on a group row or footer.
    int FocusedSourceRow() const;

    // Changes inside the bracket regroup and lay the columns out once at its end.
    void BeginUpdate();
    void EndUpdate();

private:
    class TPrivate;
    void ApplyColumns();
    void FitSummaries();
    void WidenForSummaries();
    std::unique_ptr<TPrivate> d;
    std::vector<TGridBand> FBands;
    std::vector<int> FColumnBand;    // column -> band
    std::vector<int> FBandOrder;     // column -> its place among its band's columns
    std::vector<int> FPendingWidth;  // column -> a width set before the column came (0: none)
    std::vector<int> FSummaryWidth;  // column -> the least width its summaries need (0: none)
    bool FShowFooter = false;
    int FUpdateDepth = 0;
    bool FFitPending = false;
};
