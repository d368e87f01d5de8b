/*
 * Turns the product and group sources into the rows of a price tree, and shows that tree under a
 * strip of band captions, with a small panel for choosing cell colours. A change in a source leads
 * to a rebuild that lists the source objects as numbered nodes; cell values and colours are then
 * fetched per node and column through callbacks, and edits go back to the source the same way. The
 * view puts its BeforeEdit check both before an editor opens and before the model writes. Column
 * bands are plain lists of column numbers, so the strip works out its rectangles from the tree's
 * header at each paint.
 */
#include "products/PriceGridView.h"

#include "core/TallricForm.h"
#include "products/PriceGridSources.h"
#include "products/ProductsList.h"

#include "foundation/LanguageManager.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace PriceGridViewDetail {

// The tree that asks its owner before an editor opens.
class TPriceTree : public QTreeView {
public:
    explicit TPriceTree(TPriceGridView &owner) : QTreeView(&owner), FOwner(owner) {}

protected:
    // The tree calls this for clicks and key presses that open nothing too. The owner is asked
    // only if the cell is editable and the trigger is one of those enabled, so a plain click does
    // not set off the question.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        const bool opens = index.isValid() && (model()->flags(index) & Qt::ItemIsEditable) && (editTriggers() & trigger);
        if (opens && FOwner.BeforeEdit && !FOwner.BeforeEdit())
            return false;
        return QTreeView::edit(index, trigger, event);
    }

private:
    TPriceGridView &FOwner;
};

// The band captions over the column heads.
class TBandStrip : public QWidget {
public:
    explicit TBandStrip(TPriceGridView &owner) : QWidget(&owner), FOwner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(rect().bottomLeft(), rect().bottomRight());
        for (int band = 0; band < int(FOwner.Bands().size()); ++band) {
            const QRect area = FOwner.BandRect(band);
            // A hidden band, or one scrolled out of sight, has an empty rectangle.
            if (area.isEmpty())
                continue;
            painter.setPen(palette().color(QPalette::Mid));
            // A one-pixel pen draws the right and bottom edges one pixel beyond the given size, so
            // the rectangle is made one smaller to keep them inside the band.
            painter.drawRect(area.adjusted(0, 0, -1, -1));
            painter.setPen(palette().color(QPalette::ButtonText));
            // The text keeps 3 pixels free on each side, which is why the caption is shortened to
            // the width less 6.
            painter.drawText(area.adjusted(3, 0, -3, 0), Qt::AlignCenter | Qt::TextSingleLine,
                             fontMetrics().elidedText(FOwner.Bands()[size_t(band)].Caption, Qt::ElideRight, area.width() - 6));
        }
    }

private:
    TPriceGridView &FOwner;
};

} // namespace PriceGridViewDetail

using namespace PriceGridViewDetail;

// ---- TPriceRows ----

TPriceRows::TPriceRows(TProductDataSource &products, TProductGroupDataSource *groups, QObject *parent)
    : TqComputedRows(parent), FProducts(products), FGroups(groups)
{
    // The sources reset on a refilter, new concepts, a reload of the list: the rows follow.
    for (QAbstractItemModel *source : {static_cast<QAbstractItemModel *>(&products), static_cast<QAbstractItemModel *>(groups)}) {
        // The group source is optional; without one only the product source is followed.
        if (!source)
            continue;
        connect(source, &QAbstractItemModel::modelReset, this, &TPriceRows::SourceReset);
        // Inserted or removed rows need the full rebuild as well, because the nodes hold plain
        // pointers to the source's objects.
        connect(source, &QAbstractItemModel::rowsInserted, this, &TPriceRows::SourceReset);
        connect(source, &QAbstractItemModel::rowsRemoved, this, &TPriceRows::SourceReset);
        connect(source, &QAbstractItemModel::dataChanged, this, &TPriceRows::SourceChanged);
    }
    // A cell is read as it is painted or sorted by: a price costs a look-up per concept or
    // business unit, and a page shows only a screenful of the rows.
    ValueOf = [this](int node, int column) {
        // TagOf gives 0 for an index out of range as well as for a column without a tag for this
        // kind of row, so any other result also vouches for the node index used next.
        const int tag = TagOf(node, column);
        return tag == 0 ? QVariant() : SourceOf(node).GetObjectValue(FObjects[size_t(node)], tag);
    };
    Editable = [this](int node, int column) {
        if (column < 0 || column >= int(FPriceColumns.size()) || TagOf(node, column) == 0)
            return false;
        const TPriceGridColumn &format = FPriceColumns[size_t(column)];
        return IsGroupNode(node) ? format.GroupEditable : format.ProductEditable;
    };
    // Returns false when the cell has no tag or CanEdit refuses; an unset CanEdit allows the
    // write. True means that the value was handed to the source, and the refresh then shows
    // whatever the source holds afterwards.
    Write = [this](int node, int column, const QVariant &value) {
        const int tag = TagOf(node, column);
        if (tag == 0 || (CanEdit && !CanEdit()))
            return false;
        SourceOf(node).SetObjectValue(FObjects[size_t(node)], tag, value);
        // A group's value can change the prices of its products.
        RefreshRow(node, IsGroupNode(node));
        return true;
    };
    // Gives a colour only where the page has set one. A style with a valid Text but no valid
    // Background colours the text and returns a null value for the background, so the tree's own
    // row colour stays.
    CellStyle = [this](int node, int column, int role) -> QVariant {
        const int tag = TagOf(node, column);
        if (role == Qt::FontRole || tag == 0 || !StyleOf)
            return {};
        const auto style = Styles.find(StyleOf(*FObjects[size_t(node)], IsGroupNode(node), tag));
        if (style == Styles.end())
            return {};
        const QColor &colour = role == Qt::ForegroundRole ? style->second.Text : style->second.Background;
        return colour.isValid() ? QVariant(colour) : QVariant();
    };
    // The rows come with the columns (SetPriceColumns).
}

TPriceRows::~TPriceRows() = default;

// Column n here and column n of the base model must describe the same column, since the callbacks
// index FPriceColumns by the model's column number. The formats are therefore set from the same
// list before the rows are rebuilt.
void TPriceRows::SetPriceColumns(std::vector<TPriceGridColumn> columns)
{
    FPriceColumns = std::move(columns);
    std::vector<TqColumn> formats;
    formats.reserve(FPriceColumns.size());
    for (const TPriceGridColumn &column : FPriceColumns)
        formats.push_back(column.Format);
    SetColumns(std::move(formats));
    Rebuild();
}

// Lets a column show another item for the product rows. The nodes stay as they are, so the rows
// are only read again and not rebuilt; group rows keep their own tag.
void TPriceRows::SetProductTag(int column, int tag)
{
    if (column < 0 || column >= int(FPriceColumns.size()) || FPriceColumns[size_t(column)].ProductTag == tag)
        return;
    FPriceColumns[size_t(column)].ProductTag = tag;
    RefreshRows();
}

void TPriceRows::SetGrouped(bool grouped)
{
    if (FGrouped == grouped)
        return;
    FGrouped = grouped;
    Rebuild();
}

void TPriceRows::SourceReset()
{
    // The groups' own resets matter only while they are shown.
    if (FRebuilding || (sender() == FGroups && !Grouped()))
        return;
    // The groups shown are those of the products shown.
    FGroupsStale = FGroupsStale || (FGroups && sender() == &FProducts);
    Rebuild();
}

// The source's row number is not the node number, as filtering by group and sorting differ, so the
// changed object is found through its ID. An object that has no node is passed over.
void TPriceRows::SourceChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // One object changed: its row is read again; more: every row.
    auto *source = dynamic_cast<TqMasterDetailDataSource *>(sender());
    if (!source || topLeft.row() != bottomRight.row()) {
        RefreshRows();
        return;
    }
    const TqObject *object = source->GetObject(source->RecordOfRow(topLeft.row()));
    const bool group = source == FGroups;
    // Groups and products have separate maps because a group and a product may carry the same ID.
    const auto &nodes = group ? FGroupNodes : FProductNodes;
    if (const auto node = object ? nodes.find(object->ID()) : nodes.end(); node != nodes.end())
        RefreshRow(node->second, group);
}

// Holds can be nested, and only the release of the last one rebuilds. Three resets during two
// nested holds thus cost one rebuild, and none happens if nothing asked for it. Until then the
// nodes keep the object pointers of the last rebuild.
TPriceRows::THold::~THold()
{
    if (--FRows.FHolds == 0 && FRows.FRebuildWanted)
        FRows.Rebuild();
}

int TPriceRows::TagOf(int node, int column) const
{
    if (node < 0 || node >= int(FObjects.size()) || column < 0 || column >= int(FPriceColumns.size()))
        return 0;
    const TPriceGridColumn &format = FPriceColumns[size_t(column)];
    return IsGroupNode(node) ? format.GroupTag : format.ProductTag;
}

// Group nodes are made only from FGroups, so it is not null whenever the node is a group.
TqMasterDetailDataSource &TPriceRows::SourceOf(int node) const
{
    return IsGroupNode(node) ? static_cast<TqMasterDetailDataSource &>(*FGroups) : FProducts;
}

// Builds the node lists anew from what the sources show now. Node n is position n in FObjects,
// FIsGroup and the rows passed on, so these must be filled in step.
void TPriceRows::Rebuild()
{
    if (FHolds > 0) {
        FRebuildWanted = true;
        return;
    }
    FRebuildWanted = false;
    if (FGroupsStale) {
        FGroupsStale = false;
        // Renewing the groups can make the group source signal a reset, which would come back here
        // through SourceReset; the flag makes that call return at once. FGroupsStale is only set
        // when there is a group source. The renewal must come before the groups are read below.
        FRebuilding = true;
        FGroups->RenewGroups();
        FRebuilding = false;
    }
    FObjects.clear();
    FIsGroup.clear();
    FGroupNodes.clear();
    FProductNodes.clear();
    // The node number is the position just added. If an ID occurs twice, both objects get a node,
    // but the map keeps the first.
    const auto add = [this](TqObject *object, bool group) {
        FObjects.push_back(object);
        FIsGroup.push_back(group);
        (group ? FGroupNodes : FProductNodes).emplace(object->ID(), int(FObjects.size()) - 1);
    };
    std::vector<int> parents;   // by node
    const int productCount = FProducts.FilteredRecordCount();
    FObjects.reserve(size_t(productCount));
    FProductNodes.reserve(size_t(productCount));
    if (Grouped()) {
        const int groupCount = FGroups->FilteredRecordCount();
        for (int i = 0; i < groupCount; ++i)
            if (TqObject *group = FGroups->GetObject(i))
                add(group, true);
        // All groups come before the first product, so a parent's node number is known when its
        // products are added. With two groups and three products, nodes 0 and 1 are groups with
        // parent -1, and nodes 2 to 4 are products whose parent is 0 or 1.
        parents.assign(FObjects.size(), -1);
        for (int i = 0; i < productCount; ++i) {
            auto *product = dynamic_cast<TProductInfo *>(FProducts.GetObject(i));
            if (!product)
                continue;
            // A product whose group is not shown gets no row while grouped; in the flat list below
            // it does.
            if (const auto group = FGroupNodes.find(product->Group); group != FGroupNodes.end()) {
                parents.push_back(group->second);
                add(product, false);
            }
        }
    } else {
        for (int i = 0; i < productCount; ++i)
            if (TqObject *product = FProducts.GetObject(i))
                add(product, false);
        parents.assign(FObjects.size(), -1);
    }
    std::vector<TqComputedRow> rows;
    rows.reserve(FObjects.size());
    for (int node = 0; node < int(FObjects.size()); ++node)
        rows.push_back({{}, parents[size_t(node)], FObjects[size_t(node)]->ID()});
    SetRows(std::move(rows));
}

// Null for an index without a node. The pointer should not be kept across a rebuild, which may
// replace the objects.
TqObject *TPriceRows::ObjectOf(const QModelIndex &index) const
{
    const int node = NodeOf(index);
    return node >= 0 && node < int(FObjects.size()) ? FObjects[size_t(node)] : nullptr;
}

bool TPriceRows::IsGroupRow(const QModelIndex &index) const
{
    return IsGroupNode(NodeOf(index));
}

// An invalid index if the group has no row, which is also the case for every group in the flat
// list.
QModelIndex TPriceRows::GroupIndex(int groupId) const
{
    const auto node = FGroupNodes.find(groupId);
    return node == FGroupNodes.end() ? QModelIndex() : IndexOf(node->second);
}

// The PLU is looked up as the product object's ID.
QModelIndex TPriceRows::ProductIndex(int plu, int column) const
{
    const auto node = FProductNodes.find(plu);
    return node == FProductNodes.end() ? QModelIndex() : IndexOf(node->second, column);
}

QVariant TPriceRows::data(const QModelIndex &index, int role) const
{
    // A text where a flag stands ("<...>": the business units disagree) shows as text, unticked.
    if (role == Qt::DisplayRole || role == Qt::CheckStateRole) {
        const int node = NodeOf(index);
        const QVariant raw = node < 0 ? QVariant() : Value(node, index.column());
        if (raw.typeId() == QMetaType::QString && Columns()[size_t(index.column())].Kind == TqColumnKind::Flag)
            return role == Qt::DisplayRole ? raw : QVariant();
    }
    return TqComputedRows::data(index, role);
}

// ---- TPriceGridView ----

TPriceGridView::TPriceGridView(QWidget *parent) : QWidget(parent)
{
    FStrip = new TBandStrip(*this);
    FStrip->setObjectName(QStringLiteral("BandStrip"));
    FStrip->setFixedHeight(fontMetrics().height() + 6);
    auto *tree = new TPriceTree(*this);
    FTree = tree;
    FTree->setObjectName(QStringLiteral("PriceTree"));
    // Spares the tree from measuring every row, which would read cells far outside the visible
    // part.
    FTree->setUniformRowHeights(true);
    FTree->setAlternatingRowColors(true);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // A band's rectangle runs from its leftmost to its rightmost column, so columns dragged apart
    // would make bands overlap.
    FTree->header()->setSectionsMovable(false);
    FTree->header()->setStretchLastSection(false);
    // Rows sort within their level; unsorted they keep the sources' order.
    FTree->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's indicator, so the indicator has to be cleared
    // first.
    FTree->setSortingEnabled(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FStrip);
    layout->addWidget(FTree);
    // The strip stores no positions, so a repaint is enough after columns are resized or scrolled.
    const auto repaint = [this] { FStrip->update(); };
    connect(FTree->header(), &QHeaderView::sectionResized, FStrip, repaint);
    connect(FTree->header(), &QHeaderView::geometriesChanged, FStrip, repaint);
    connect(FTree->horizontalScrollBar(), &QScrollBar::valueChanged, FStrip, repaint);
}

TPriceGridView::~TPriceGridView() = default;

// Accepts null to detach the model. The model's CanEdit refers to this view, so the view must
// still exist whenever that model takes a write.
void TPriceGridView::SetModel(TPriceRows *model)
{
    FModel = model;
    FTree->setModel(model);
    if (model)
        model->CanEdit = [this] { return !BeforeEdit || BeforeEdit(); };
    // Without a model the bands' visibility is only remembered, so it is applied to the header
    // now. The bands are passed as a copy, which lets SetBands move them back into FBands.
    SetBands(FBands);
}

// Only columns named in the new bands are shown or hidden; a column in none of them keeps the
// state it had. Where two bands name the same column, the later one decides.
void TPriceGridView::SetBands(std::vector<TPriceGridBand> bands)
{
    FBands = std::move(bands);
    for (int band = 0; band < int(FBands.size()); ++band)
        SetBandVisible(band, FBands[size_t(band)].Visible);
    FStrip->setVisible(!FBands.empty());
    FStrip->update();
}

void TPriceGridView::SetBandCaption(int band, const QString &caption)
{
    if (band < 0 || band >= int(FBands.size()))
        return;
    FBands[size_t(band)].Caption = caption;
    FStrip->update();
}

void TPriceGridView::SetBandVisible(int band, bool visible)
{
    if (band < 0 || band >= int(FBands.size()))
        return;
    FBands[size_t(band)].Visible = visible;
    if (FModel)
        for (const int column : FBands[size_t(band)].Columns)
            FTree->header()->setSectionHidden(column, !visible);
    FStrip->update();
}

// The band's area in the strip's coordinates, cut to the visible part. Columns at 100 (80 wide)
// and 180 (60 wide) give left 100 and right 240, so a width of 140. Scrolled so that left is -30,
// with an offset of 1, the area runs from -29 to 111 and is cut to a width of 111 starting at 0.
QRect TPriceGridView::BandRect(int band) const
{
    if (band < 0 || band >= int(FBands.size()) || !FBands[size_t(band)].Visible || !FModel)
        return {};
    const QHeaderView *header = FTree->header();
    int left = INT_MAX, right = INT_MIN;
    for (const int column : FBands[size_t(band)].Columns) {
        if (column >= header->count() || header->isSectionHidden(column))
            continue;
        const int at = header->sectionViewportPosition(column);
        left = std::min(left, at);
        right = std::max(right, at + header->sectionSize(column));
    }
    // With no visible column, left and right still have their starting values, and left is the
    // larger.
    if (left >= right)
        return {};
    // The header sits inside the tree's frame, so its x differs from the strip's by the frame's
    // width.
    const int offset = header->mapTo(this, QPoint(0, 0)).x() - FStrip->x();
    return QRect(left + offset, 0, right - left, FStrip->height()).intersected(FStrip->rect());
}

// Moves stay among the rows with the same parent: on the last product of a group there is no next,
// even if another group follows.
bool TPriceGridView::CanNavigate(int direction) const
{
    const QModelIndex current = FTree->currentIndex();
    if (!current.isValid() || !FModel)
        return false;
    const int count = FModel->rowCount(current.parent());
    switch (direction) {
    case NAVIGATE_TYPE_FIRST:
    case NAVIGATE_TYPE_PREV:
        return current.row() > 0;
    case NAVIGATE_TYPE_NEXT:
    case NAVIGATE_TYPE_LAST:
        return current.row() < count - 1;
    default:
        return false;
    }
}

// CanNavigate has already ruled out a missing model or current row and a step past either end, so
// the new row exists.
void TPriceGridView::Navigate(int direction)
{
    if (!CanNavigate(direction))
        return;
    const QModelIndex current = FTree->currentIndex();
    const int count = FModel->rowCount(current.parent());
    int row = current.row();
    switch (direction) {
    case NAVIGATE_TYPE_FIRST: row = 0; break;
    case NAVIGATE_TYPE_PREV: row -= 1; break;
    case NAVIGATE_TYPE_NEXT: row += 1; break;
    case NAVIGATE_TYPE_LAST: row = count - 1; break;
    default: return;
    }
    const QModelIndex target = FModel->index(row, current.column(), current.parent());
    // Replaces the selection with the whole target row, while the current column is kept.
    FTree->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FTree->scrollTo(target);
}

// ---- TPriceColorShapes ----

TPriceColorShapes::TPriceColorShapes(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(Translate(QStringLiteral("Colors")), this);
    box->setObjectName(QStringLiteral("ColorsGroup"));
    // A layout created with a widget as parent becomes that widget's layout; AddShape fetches it
    // from the box and relies on it being a grid.
    new QGridLayout(box);
    layout->addWidget(box);
    layout->addStretch(1);
    // The dialog returns an invalid colour when cancelled, which ChooseColor takes as no choice.
    // The callback can be replaced to ask in another way.
    AskColor = [this](const QColor &initial) { return QColorDialog::getColor(initial, this); };
}

// Returns the index by which the other methods know the shape; it is also its row in the grid, so
// shapes are numbered from 0 in the order added.
int TPriceColorShapes::AddShape(const QString &label, const QColor &colour)
{
    auto *box = findChild<QGroupBox *>(QStringLiteral("ColorsGroup"));
    auto *grid = static_cast<QGridLayout *>(box->layout());
    auto *shape = new QFrame(box);
    shape->setFrameShape(QFrame::Box);
    shape->setFixedSize(24, 16);
    // The chosen colour is kept in the shape's palette as its Window colour, which is painted only
    // with this setting on.
    shape->setAutoFillBackground(true);
    shape->installEventFilter(this);
    shape->setToolTip(Translate(QStringLiteral("Double click to change the colour")));
    const int row = int(FShapes.size());
    grid->addWidget(shape, row, 0);
    grid->addWidget(new QLabel(label, box), row, 1);
    FShapes.push_back(shape);
    SetShapeColor(row, colour);
    return row;
}

// The palette is the only place the colour is stored. An index out of range, negative ones
// included, makes at() throw.
QColor TPriceColorShapes::ShapeColor(int index) const
{
    return FShapes.at(size_t(index))->palette().color(QPalette::Window);
}

// Does not call OnColorChosen, so a page can set its stored colours without being told of them as
// a user's choice.
void TPriceColorShapes::SetShapeColor(int index, const QColor &colour)
{
    QWidget *shape = FShapes.at(size_t(index));
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, colour);
    shape->setPalette(palette);
}

// A cancelled dialog or an unset AskColor leaves the colour as it was and tells nobody.
void TPriceColorShapes::ChooseColor(int index)
{
    const QColor colour = AskColor ? AskColor(ShapeColor(index)) : QColor();
    if (!colour.isValid())
        return;
    SetShapeColor(index, colour);
    if (OnColorChosen)
        OnColorChosen(index, colour);
}

// Receives the events of the shapes because AddShape installs this object as their filter. A left
// double click on a shape is used up here; all other events go on as usual.
bool TPriceColorShapes::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        for (size_t index = 0; index < FShapes.size(); ++index)
            if (FShapes[index] == watched) {
                ChooseColor(int(index));
                return true;
            }
    return QWidget::eventFilter(watched, event);
}
