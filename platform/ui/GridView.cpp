/*
 * Draws a grid as a tree view over regrouped rows, with painted strips for band captions above it
 * and totals below. The strips have no layout of their own: they compute each rectangle from the
 * tree's header, so whatever moves, resizes or scrolls its sections must repaint them. Band, width
 * and option setters change stored state and then call ApplyColumns, which brings order, widths
 * and visibility of the header in line and ends by fitting the summaries. Inside BeginUpdate and
 * EndUpdate that layout waits for the outermost end. Sorting, regrouping and opening of groups are
 * left to the row model, whose signals come back here.
 */
#include "platform/ui/GridView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace GridViewDetail {

constexpr int GroupIndent = 16;   // pixels per group level in group rows
// A cell's margins of 3 on each side, and room for rounding of the painter's font: what a column
// needs beside its text.
constexpr int CellMargins = 6 + 4;

// The colours of group rows and footers, from the palette so that skins carry over.
QColor GroupFill(const QPalette &palette)
{
    return palette.color(QPalette::Button);
}

QColor FooterFill(const QPalette &palette)
{
    return palette.color(QPalette::AlternateBase);
}

// The tree of the grid: flat rows of the grouped model, with group rows and footers drawn across
// the row.
class TGridTree : public QTreeView {
public:
    TGridTree(TGroupedGridModel &rows, QWidget *parent) : QTreeView(parent), FRows(rows)
    {
        setModel(&rows);
        // The tree's own branch signs and expanding are off because the grouped rows are flat; a
        // group opens through SetExpanded of the row model, which the mouse and key handlers below
        // call.
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        header()->setStretchLastSection(false);
        header()->setSectionsClickable(true);
        header()->setSortIndicatorShown(true);
        header()->setSortIndicator(-1, Qt::AscendingOrder);
        header()->setDefaultSectionSize(100);
    }

    std::function<void()> OnScrolled;

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TGridRow row = FRows.RowAt(index.row());
        if (row.Kind == TGridRowKind::Data) {
            QTreeView::drawRow(painter, option, index);
            return;
        }
        // Group rows and footers are painted from x 0 over the whole viewport width, not from the
        // option's rectangle, so the fill and the group caption do not depend on the column widths
        // or the horizontal scroll position.
        const QRect rect(0, option.rect.top(), viewport()->width(), option.rect.height());
        painter->save();
        const bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
        if (row.Kind == TGridRowKind::Group) {
            painter->fillRect(rect, selected ? palette().color(QPalette::Highlight) : GroupFill(palette()));
            painter->setPen(selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::ButtonText));
            // At level 2 the sign starts at 4 + 2 * 16 = 36 and the caption 14 pixels further, at
            // 50. mousePressEvent repeats this sum for its hit area, so the two must change
            // together.
            const int left = rect.left() + 4 + row.Level * GroupIndent;
            // The open or closed sign: a small triangle.
            const int mid = rect.center().y();
            QPolygon sign;
            if (FRows.IsExpanded(index.row()))
                sign << QPoint(left, mid - 2) << QPoint(left + 8, mid - 2) << QPoint(left + 4, mid + 3);
            else
                sign << QPoint(left + 2, mid - 4) << QPoint(left + 2, mid + 4) << QPoint(left + 7, mid);
            painter->setBrush(painter->pen().color());
            painter->drawPolygon(sign);
            QFont font = painter->font();
            font.setBold(true);
            painter->setFont(font);
            painter->drawText(rect.adjusted(left + 14 - rect.left(), 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              FRows.GroupText(row));
        } else {
            painter->fillRect(rect, FooterFill(palette()));
            painter->setPen(palette().color(QPalette::Mid));
            painter->drawLine(rect.topLeft(), rect.topRight());
            painter->setPen(palette().color(QPalette::Text));
            for (int column = 0; column < FRows.columnCount(); ++column) {
                if (header()->isSectionHidden(column))
                    continue;
                const QString text = FRows.CellText(row, column);
                if (text.isEmpty())
                    continue;
                // The cell's place is asked from the header, so the summary stands under its
                // column after scrolling, resizing or moving. The 3 pixels left free on each side
                // are the 6 counted in CellMargins.
                const QRect cell(header()->sectionViewportPosition(column) + 3, rect.top(),
                                 header()->sectionSize(column) - 6, rect.height());
                painter->drawText(cell, int(FRows.ColumnAlignment(column) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, text);
            }
        }
        // These rows do not pass through the base class's drawRow, so the focus frame has to be
        // drawn here.
        if (currentIndex().row() == index.row() && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.rect = rect;
            focus.state = QStyle::State_HasFocus;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
        }
        painter->restore();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        const TGridRow row = FRows.RowAt(index.row());
        // Only a left press on or before the sign toggles at once: at level 1 that is x below 4 +
        // 16 + 12 = 32, with the sign at 20 to 28. A press further right goes to the base class,
        // which focuses and selects the row without opening it.
        if (index.isValid() && row.Kind == TGridRowKind::Group && event->button() == Qt::LeftButton
            && event->position().x() < 4 + row.Level * GroupIndent + 12) {
            setCurrentIndex(index);
            FRows.SetExpanded(index.row(), !FRows.IsExpanded(index.row()));
            return;
        }
        QTreeView::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        // A double click toggles anywhere on the group row. On the sign the first press has
        // toggled already, so two quick clicks leave the group as it was.
        if (index.isValid() && FRows.RowAt(index.row()).Kind == TGridRowKind::Group) {
            FRows.SetExpanded(index.row(), !FRows.IsExpanded(index.row()));
            return;
        }
        QTreeView::mouseDoubleClickEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int row = currentIndex().row();
        // The keys below act on groups only while a group row is focused; on other rows, and for
        // other keys, the tree's own handling applies, such as Left and Right for scrolling.
        if (FRows.RowAt(row).Kind == TGridRowKind::Group) {
            const bool recursive = event->modifiers() & Qt::ShiftModifier;
            switch (event->key()) {
            case Qt::Key_Right: case Qt::Key_Plus:
                FRows.SetExpanded(row, true, recursive);
                return;
            case Qt::Key_Left: case Qt::Key_Minus:
                FRows.SetExpanded(row, false, recursive);
                return;
            case Qt::Key_Return: case Qt::Key_Enter:
                FRows.SetExpanded(row, !FRows.IsExpanded(row));
                return;
            default: break;
            }
        }
        QTreeView::keyPressEvent(event);
    }

    void scrollContentsBy(int dx, int dy) override
    {
        QTreeView::scrollContentsBy(dx, dy);
        // The strips are separate widgets and do not scroll with the viewport. Vertical scrolling
        // does not change their column positions, so only a horizontal move is reported.
        if (dx != 0 && OnScrolled)
            OnScrolled();
    }

private:
    TGroupedGridModel &FRows;
};

// Paints through a function of its owner: the band captions and the total footer.
class TPaintStrip : public QWidget {
public:
    TPaintStrip(QWidget *parent, std::function<void(QPainter &)> paint) : QWidget(parent), FPaint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        FPaint(painter);
    }

private:
    std::function<void(QPainter &)> FPaint;
};

} // namespace GridViewDetail

// Held by the view's d, so it is destroyed before QWidget deletes the child widgets. Rows is a
// plain member and dies with this object; the three widgets are children of the view, and the
// pointers here do not own them.
class TGridView::TPrivate {
public:
    TGroupedGridModel Rows;
    GridViewDetail::TGridTree *Tree = nullptr;
    GridViewDetail::TPaintStrip *BandStrip = nullptr;
    GridViewDetail::TPaintStrip *Footer = nullptr;
    int RowHeight = 20;
};

TGridView::TGridView(QWidget *parent) : QWidget(parent), d(std::make_unique<TPrivate>())
{
    using namespace GridViewDetail;
    d->Tree = new TGridTree(d->Rows, this);
    // Six pixels over the font's height, but at least 20: a font 13 high gives 20, one 18 high
    // gives 24. It is measured once, here, and then sets the height of each band row and of the
    // footer.
    d->RowHeight = std::max(20, fontMetrics().height() + 6);
    d->BandStrip = new TPaintStrip(this, [this](QPainter &painter) {
        const QRect strip = d->BandStrip->geometry();
        painter.fillRect(d->BandStrip->rect(), palette().color(QPalette::Button));
        for (int b = 0; b < int(FBands.size()); ++b) {
            // BandRect answers in the view's coordinates while the painter works in the strip's,
            // so the strip's corner is taken off.
            const QRect rect = BandRect(b).translated(-strip.topLeft());
            if (rect.isEmpty())
                continue;
            painter.setPen(palette().color(QPalette::Mid));
            // With a thin pen drawRect reaches one pixel beyond the rectangle's width and height;
            // the adjustment keeps the frame inside its own band.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.setPen(palette().color(QPalette::ButtonText));
            QFont font = painter.font();
            font.setBold(FBands[b].Bold);
            painter.setFont(font);
            painter.drawText(rect.adjusted(3, 0, -3, 0), int(FBands[b].Alignment) | Qt::TextSingleLine, FBands[b].Caption);
        }
    });
    d->Footer = new TPaintStrip(this, [this](QPainter &painter) {
        painter.fillRect(d->Footer->rect(), FooterFill(palette()));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, d->Footer->width(), 0);
        painter.setPen(palette().color(QPalette::Text));
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        // Section positions count from the left edge of the tree's viewport; x0 is that edge in
        // the footer's coordinates, so frames and margins of the tree do not shift the totals
        // against their columns.
        const int x0 = d->Tree->x() + d->Tree->viewport()->x() - d->Footer->x();
        for (int column : ShownColumns()) {
            const QString text = d->Rows.FooterText(column);
            if (text.isEmpty())
                continue;
            const QHeaderView *header = d->Tree->header();
            const QRect cell(x0 + header->sectionViewportPosition(column) + 3, 0, header->sectionSize(column) - 6, d->Footer->height());
            painter.drawText(cell, int(d->Rows.ColumnAlignment(column) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, text);
        }
    });
    d->BandStrip->hide();
    d->Footer->hide();
    d->Footer->setFixedHeight(d->RowHeight + 2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->BandStrip);
    layout->addWidget(d->Tree, 1);
    layout->addWidget(d->Footer);
    // Giving the view the focus gives it to the tree, where the keys for groups are handled.
    setFocusProxy(d->Tree);

    const auto repaint = [this] {
        d->BandStrip->update();
        d->Footer->update();
    };
    QHeaderView *header = d->Tree->header();
    // The widening is queued so that the header is not resized from inside its own signal. It ends
    // by itself: the resize it makes arrives with size equal to the minimum, which is no longer
    // smaller, and queues nothing more.
    connect(header, &QHeaderView::sectionResized, this, [this, repaint](int column, int, int size) {
        // A column made narrower than a summary it shows (by hand, or a kept layout) widens back.
        if (column < int(FSummaryWidth.size()) && size < FSummaryWidth[std::size_t(column)])
            QMetaObject::invokeMethod(this, [this] { WidenForSummaries(); }, Qt::QueuedConnection);
        repaint();
    });
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    d->Tree->OnScrolled = repaint;
    // A reset can bring other columns, so order, pending widths and visibility are applied again
    // before the strips are repainted.
    connect(&d->Rows, &QAbstractItemModel::modelReset, this, [this, repaint] {
        ApplyColumns();
        repaint();
    });
    // Changed values and opened groups (which bring their footers) may need wider columns: looked
    // at once when the changes are over, not per changed row.
    const auto refit = [this] {
        if (FFitPending)
            return;
        FFitPending = true;
        QMetaObject::invokeMethod(this, [this] {
            // Cleared before the fit, so that a change arriving during it can queue another one.
            FFitPending = false;
            FitSummaries();
        }, Qt::QueuedConnection);
    };
    connect(&d->Rows, &QAbstractItemModel::dataChanged, this, [repaint, refit] {
        refit();
        repaint();
    });
    connect(&d->Rows, &QAbstractItemModel::rowsInserted, this, refit);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        // The header has moved its indicator to the clicked column before this signal comes. For a
        // column that cannot be sorted it is put back to the order the rows really have.
        if (!d->Rows.ColumnOptions(column).Sortable) {
            d->Tree->header()->setSortIndicator(d->Rows.SortColumn(), d->Rows.SortOrder());
            return;
        }
        const QHeaderView *h = d->Tree->header();
        // The header has flipped its indicator already when the column was the sorted one.
        const Qt::SortOrder order = h->sortIndicatorSection() == column ? h->sortIndicatorOrder() : Qt::AscendingOrder;
        // The indicator's own signal, handled below, has normally sorted the rows by now; the
        // comparison keeps one click from sorting twice.
        if (d->Rows.SortColumn() != column || d->Rows.SortOrder() != order)
            d->Rows.sort(column, order);
        d->Tree->header()->setSortIndicator(column, order);
    });
    // An indicator set from outside (a restored layout) sorts the rows as a click does.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        // The section is -1 when no column carries the indicator, so the range is tested before
        // the options are read.
        if (column >= 0 && column < d->Rows.columnCount() && d->Rows.ColumnOptions(column).Sortable
            && (d->Rows.SortColumn() != column || d->Rows.SortOrder() != order))
            d->Rows.sort(column, order);
    });
}

TGridView::~TGridView()
{
    // The tree goes while the rows and the strips it repaints are still here.
    delete d->Tree;
    d->Tree = nullptr;
}

void TGridView::SetSourceModel(QAbstractItemModel *model)
{
    d->Rows.SetSourceModel(model);
}

void TGridView::SetTreeModel(QAbstractItemModel *model)
{
    // The grouped rows let go of their source here. A later call with null shows them again, but
    // without that source, which the caller then has to set anew.
    d->Rows.SetSourceModel(nullptr);
    d->Tree->setModel(model ? model : &d->Rows);
    d->Tree->setRootIsDecorated(model != nullptr);
    d->Tree->setItemsExpandable(model != nullptr);
    d->Tree->header()->setSortIndicatorShown(model == nullptr);
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, [this] { ApplyColumns(); });
    ApplyColumns();
}

QAbstractItemModel *TGridView::SourceModel() const
{
    return d->Rows.SourceModel();
}

TGroupedGridModel &TGridView::Rows() const
{
    return d->Rows;
}

QTreeView *TGridView::TreeView() const
{
    return d->Tree;
}

int TGridView::ColumnCount() const
{
    return d->Rows.columnCount();
}

const TGridColumnOptions &TGridView::ColumnOptions(int column) const
{
    return d->Rows.ColumnOptions(column);
}

void TGridView::SetColumnOptions(int column, const TGridColumnOptions &options)
{
    d->Rows.SetColumnOptions(column, options);
    if (FUpdateDepth == 0)
        ApplyColumns();
}

void TGridView::SetGroupColumn(int column, int groupIndex)
{
    // The options are copied whole and handed back with one field changed, so the column's other
    // settings survive the regrouping.
    TGridColumnOptions options = ColumnOptions(column);
    options.GroupIndex = groupIndex;
    SetColumnOptions(column, options);
}

void TGridView::SetColumnWidth(int column, int width)
{
    if (column < 0 || width <= 0)
        return;
    QHeaderView *header = d->Tree->header();
    if (column < header->count()) {
        header->resizeSection(column, width);
        return;
    }
    // With two sections in the header, a width of 120 for column 4 is kept as {0, 0, 0, 0, 120}.
    // Zero marks "nothing pending", which is why widths of zero or less are turned away above.
    if (column >= int(FPendingWidth.size()))
        FPendingWidth.resize(column + 1, 0);
    FPendingWidth[column] = width;
}

int TGridView::ColumnWidth(int column) const
{
    return d->Tree->header()->sectionSize(column);
}

int TGridView::TextColumnWidth(const QString &sample) const
{
    // A sample 52 pixels wide needs 52 + 10 = 62. The tree's font is measured, not the view's,
    // since the tree draws the cells.
    return QFontMetrics(d->Tree->font()).horizontalAdvance(sample) + GridViewDetail::CellMargins;
}

QList<int> TGridView::ShownColumns() const
{
    const QHeaderView *header = d->Tree->header();
    QList<int> columns;
    // Walking the visual positions gives the order on screen: with logical columns standing as 2,
    // 0, 1 and column 0 hidden, the answer is 2, 1.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns << logical;
    }
    return columns;
}

int TGridView::AddBand(const TGridBand &band)
{
    TGridBand added = band;
    // A parent must have been added before its band; an index not yet in use makes this a top
    // band. Each parent therefore has a smaller index than its band, and the upward walks and the
    // ordering in ApplyColumns rely on that.
    if (added.Parent >= int(FBands.size()))
        added.Parent = -1;
    FBands.push_back(added);
    if (FUpdateDepth == 0)
        ApplyColumns();
    return int(FBands.size()) - 1;
}

void TGridView::SetColumnBand(int column, int band)
{
    if (column < 0)
        return;
    if (column >= int(FColumnBand.size())) {
        FColumnBand.resize(column + 1, -1);
        FBandOrder.resize(column + 1, 0);
    }
    FColumnBand[column] = band >= 0 && band < int(FBands.size()) ? band : -1;
    // The new place is one past the highest place among the band's other columns, not their count,
    // so gaps left by columns moved away do no harm. Columns 5 and then 2 put in one band get
    // places 0 and 1 and stand in that order.
    int last = 0;
    for (size_t c = 0; c < FColumnBand.size(); ++c)
        if (int(c) != column && FColumnBand[c] == FColumnBand[column])
            last = std::max(last, FBandOrder[c] + 1);
    FBandOrder[column] = last;
    if (FUpdateDepth == 0)
        ApplyColumns();
}

int TGridView::ColumnBand(int column) const
{
    return column >= 0 && column < int(FColumnBand.size()) ? FColumnBand[column] : -1;
}

int TGridView::BandLevel(int band) const
{
    // The index must be a valid one, as at() throws otherwise. For band 0 at the top, band 1 under
    // it and band 3 under band 1, the walk from 3 passes 1 and 0 and answers 2.
    int level = 0;
    // Parents always come before their bands, so the walk ends.
    for (int b = FBands.at(band).Parent; b >= 0 && b < band; b = FBands[b].Parent)
        ++level;
    return level;
}

bool TGridView::BandShown(int band) const
{
    // One hidden ancestor hides the whole branch. Each step must go to a smaller index, which
    // bounds the walk. An index outside the list, such as -1, answers true because nothing above
    // it can hide it.
    for (int b = band; b >= 0 && b < int(FBands.size()); b = FBands[b].Parent < b ? FBands[b].Parent : -1)
        if (!FBands[b].Visible)
            return false;
    return true;
}

int TGridView::BandRowCount() const
{
    int rows = 0;
    // Hidden bands take no row, so hiding the only band at the deepest level makes the strip one
    // row lower.
    for (int b = 0; b < int(FBands.size()); ++b)
        if (BandShown(b))
            rows = std::max(rows, BandLevel(b) + 1);
    return rows;
}

QRect TGridView::ColumnHeadRect(int column) const
{
    const QHeaderView *header = d->Tree->header();
    if (column < 0 || column >= header->count() || header->isSectionHidden(column))
        return {};
    // The section's position already includes the horizontal scroll, so a head scrolled out to the
    // left gets an x left of the viewport instead of an empty rectangle.
    const int x = d->Tree->x() + d->Tree->viewport()->x() + header->sectionViewportPosition(column);
    return QRect(x, d->Tree->y() + header->y(), header->sectionSize(column), header->height());
}

bool TGridView::ColumnUnderBand(int column, int band) const
{
    for (int b = ColumnBand(column); b >= 0 && b < int(FBands.size()); b = FBands[b].Parent < b ? FBands[b].Parent : -1)
        if (b == band)
            return true;
    return false;
}

bool TGridView::BandHasSubBands(int band) const
{
    // Sub-bands stand behind their parent in the list, so the search can begin after it. Hidden
    // ones do not count: a band whose sub-bands are all hidden reaches down to the column heads.
    for (int b = band + 1; b < int(FBands.size()); ++b)
        if (FBands[b].Parent == band && BandShown(b))
            return true;
    return false;
}

void TGridView::SetBandCaption(int band, const QString &caption)
{
    if (band < 0 || band >= int(FBands.size()))
        return;
    FBands[size_t(band)].Caption = caption;
    // A caption does not affect the columns, so a repaint is enough and no layout is run.
    d->BandStrip->update();
}

void TGridView::SetBandBold(int band, bool bold)
{
    if (band < 0 || band >= int(FBands.size()) || FBands[size_t(band)].Bold == bold)
        return;
    FBands[size_t(band)].Bold = bold;
    d->BandStrip->update();
}

QRect TGridView::BandRect(int band) const
{
    if (band < 0 || band >= int(FBands.size()) || !BandShown(band))
        return {};
    // The band spans the heads of the columns under it and under its sub-bands.
    int left = INT_MAX, right = INT_MIN;
    for (int column : ShownColumns())
        if (ColumnUnderBand(column, band)) {
            const QRect head = ColumnHeadRect(column);
            left = std::min(left, head.left());
            right = std::max(right, head.right());
        }
    if (left > right)
        return {};
    const int level = BandLevel(band);
    // With three caption rows of 20, a top band without sub-bands takes all three and is 60 high;
    // one with sub-bands takes 20. A level 1 band without sub-bands starts at 20 and takes 3 - 1 =
    // 2 rows, 40 high.
    const int rows = BandHasSubBands(band) ? 1 : BandRowCount() - level;
    const int top = d->BandStrip->y() + level * d->RowHeight;
    return QRect(left, top, right - left + 1, rows * d->RowHeight);
}

void TGridView::ApplyColumns()
{
    QHeaderView *header = d->Tree->header();
    const int columns = header->count();
    const int bandRows = BandRowCount();
    if (!FBands.empty()) {
        // Bands in order, fixed top bands first; a band's own columns come before its sub-bands.
        std::vector<int> order;
        std::vector<bool> seen(FBands.size(), false);
        // Puts a band's own columns by their places in the band, then goes down into its
        // sub-bands. Take band 0 holding column 1, fixed band 1 holding column 2, band 2 under
        // band 0 holding column 0, and column 3 without a band: the order becomes 2, 1, 0, 3.
        std::function<void(int)> visit = [&](int band) {
            if (seen[band])
                return;
            seen[band] = true;
            std::vector<int> own;
            for (int c = 0; c < columns; ++c)
                if (ColumnBand(c) == band)
                    own.push_back(c);
            std::stable_sort(own.begin(), own.end(), [this](int a, int b) { return FBandOrder[a] < FBandOrder[b]; });
            order.insert(order.end(), own.begin(), own.end());
            for (int b = band + 1; b < int(FBands.size()); ++b)
                if (FBands[b].Parent == band)
                    visit(b);
        };
        // The first pass takes the fixed top bands, the second the others. Fixed is read only on
        // top bands; a sub-band follows its parent.
        for (int pass = 0; pass < 2; ++pass)
            for (int b = 0; b < int(FBands.size()); ++b)
                if (FBands[b].Parent < 0 && FBands[b].Fixed == (pass == 0))
                    visit(b);
        for (int c = 0; c < columns; ++c)
            if (ColumnBand(c) < 0)
                order.push_back(c);
        // Positions before i are settled already, so the wanted section is at i or to its right
        // and moving it leaves them alone. The visual index is asked afresh because each move
        // shifts the sections between.
        for (int i = 0; i < int(order.size()); ++i)
            if (header->visualIndex(order[i]) != i)
                header->moveSection(header->visualIndex(order[i]), i);
        // Dragging a head by hand could pull a band's columns apart, so it is allowed only without
        // bands.
        header->setSectionsMovable(false);
    } else {
        header->setSectionsMovable(true);
    }
    for (int c = 0; c < columns && c < int(FPendingWidth.size()); ++c)
        if (FPendingWidth[c] > 0) {
            header->resizeSection(c, FPendingWidth[c]);
            // A pending width is used once; otherwise the next layout would undo a width the user
            // has set since.
            FPendingWidth[c] = 0;
        }
    for (int c = 0; c < columns; ++c) {
        const int band = ColumnBand(c);
        header->setSectionHidden(c, !ColumnOptions(c).Visible || (band >= 0 && !BandShown(band)));
    }
    d->BandStrip->setVisible(bandRows > 0);
    d->BandStrip->setFixedHeight(bandRows * d->RowHeight);
    d->Footer->setVisible(FShowFooter);
    // Comes after the pending widths, so that one too small for a summary is widened again.
    FitSummaries();
    d->BandStrip->update();
    d->Footer->update();
}

// A sum or a count is never cut: each column is at least as wide as the widest summary it shows,
// the group footers' and the total footer's (bold), with the cell's margins.
void TGridView::FitSummaries()
{
    const int columns = d->Rows.columnCount();
    FSummaryWidth.assign(std::size_t(std::max(columns, 0)), 0);
    // The two fonts follow the painting: group footers are drawn plain, the total footer bold, and
    // bold text is usually wider.
    const QFontMetrics plain(d->Tree->font());
    QFont boldFont = d->Tree->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    // The footer rows are gathered once, so the loop over the columns need not go through all
    // shown rows for each column.
    std::vector<int> footerRows;
    const std::vector<TGridRow> &rows = d->Rows.ShownRows();
    for (int row = 0; row < int(rows.size()); ++row)
        if (rows[std::size_t(row)].Kind == TGridRowKind::GroupFooter)
            footerRows.push_back(row);
    for (int column = 0; column < columns; ++column) {
        int width = 0;
        if (FShowFooter) {
            const QString text = d->Rows.FooterText(column);
            if (!text.isEmpty())
                width = bold.horizontalAdvance(text);
        }
        for (const int row : footerRows) {
            const QString text = d->Rows.CellText(rows[std::size_t(row)], column);
            if (!text.isEmpty())
                width = std::max(width, plain.horizontalAdvance(text));
        }
        // A bold total of 71 pixels and a widest group footer of 64 give 71 + 10 = 81. Zero stays
        // zero, so a column without summaries has no least width and can be made as narrow as the
        // user likes.
        FSummaryWidth[std::size_t(column)] = width > 0 ? width + GridViewDetail::CellMargins : 0;
    }
    WidenForSummaries();
}

void TGridView::WidenForSummaries()
{
    QHeaderView *header = d->Tree->header();
    // Columns are only widened, never narrowed: when a large total shrinks, the column keeps its
    // width. Both counts bound the loop because the header may show a model other than the grouped
    // rows.
    for (int column = 0; column < header->count() && column < int(FSummaryWidth.size()); ++column)
        if (header->sectionSize(column) < FSummaryWidth[std::size_t(column)])
            header->resizeSection(column, FSummaryWidth[std::size_t(column)]);
}

int TGridView::SummaryWidth(int column) const
{
    return column >= 0 && column < int(FSummaryWidth.size()) ? FSummaryWidth[std::size_t(column)] : 0;
}

void TGridView::SetShowFooter(bool show)
{
    FShowFooter = show;
    if (FUpdateDepth == 0)
        ApplyColumns();
}

int TGridView::FocusedSourceRow() const
{
    const TGridRow row = d->Rows.RowAt(d->Tree->currentIndex().row());
    return row.Kind == TGridRowKind::Data ? row.Index : -1;
}

void TGridView::BeginUpdate()
{
    if (FUpdateDepth++ == 0)
        d->Rows.BeginUpdate();
}

void TGridView::EndUpdate()
{
    // Only the outermost end does the work: two begins take the depth to 2, the first end to 1,
    // the second to 0. An end without a begin returns before the count is touched, so the depth
    // cannot go negative.
    if (FUpdateDepth == 0 || --FUpdateDepth > 0)
        return;
    d->Rows.EndUpdate();
    // Runs after the rows have left their own bracket, so that the layout and the summary widths
    // are taken from the regrouped rows.
    ApplyColumns();
}
