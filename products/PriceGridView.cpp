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
#include <unordered_map>

namespace PriceGridViewDetail {

// Rows of the top level carry internal id 0; a product under a group the group's row + 1.
constexpr quintptr TopLevel = 0;

// The tree that asks its owner before an editor opens.
class TPriceTree : public QTreeView {
public:
    explicit TPriceTree(TPriceGridView &owner) : QTreeView(&owner), FOwner(owner) {}

protected:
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
            if (area.isEmpty())
                continue;
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawRect(area.adjusted(0, 0, -1, -1));
            painter.setPen(palette().color(QPalette::ButtonText));
            painter.drawText(area.adjusted(3, 0, -3, 0), Qt::AlignCenter | Qt::TextSingleLine,
                             fontMetrics().elidedText(FOwner.Bands()[size_t(band)].Caption, Qt::ElideRight, area.width() - 6));
        }
    }

private:
    TPriceGridView &FOwner;
};

} // namespace PriceGridViewDetail

using namespace PriceGridViewDetail;

// ---- TPriceTreeModel ----

TPriceTreeModel::TPriceTreeModel(TProductDataSource &products, TProductGroupDataSource *groups, QObject *parent)
    : QAbstractItemModel(parent), FProducts(products), FGroups(groups)
{
    // The sources reset on a refilter, new concepts, a reload of the list: the rows follow.
    for (QAbstractItemModel *source : {static_cast<QAbstractItemModel *>(&products), static_cast<QAbstractItemModel *>(groups)}) {
        if (!source)
            continue;
        connect(source, &QAbstractItemModel::modelReset, this, &TPriceTreeModel::SourceReset);
        connect(source, &QAbstractItemModel::rowsInserted, this, &TPriceTreeModel::SourceReset);
        connect(source, &QAbstractItemModel::rowsRemoved, this, &TPriceTreeModel::SourceReset);
        connect(source, &QAbstractItemModel::dataChanged, this, &TPriceTreeModel::RefreshAll);
    }
    Rebuild();
}

TPriceTreeModel::~TPriceTreeModel() = default;

void TPriceTreeModel::SetColumns(std::vector<TPriceGridColumn> columns)
{
    beginResetModel();
    FColumns = std::move(columns);
    endResetModel();
}

void TPriceTreeModel::SetProductTag(int column, int tag)
{
    if (column < 0 || column >= int(FColumns.size()) || FColumns[size_t(column)].ProductTag == tag)
        return;
    FColumns[size_t(column)].ProductTag = tag;
    RefreshAll();
}

void TPriceTreeModel::SetGrouped(bool grouped)
{
    if (FGrouped == grouped)
        return;
    FGrouped = grouped;
    Rebuild();
}

void TPriceTreeModel::SourceReset()
{
    if (FRebuilding)
        return;
    // The groups shown are those of the products shown.
    if (FGroups && sender() == &FProducts) {
        FRebuilding = true;
        FGroups->RenewGroups();
        FRebuilding = false;
    }
    Rebuild();
}

void TPriceTreeModel::Rebuild()
{
    beginResetModel();
    FTop.clear();
    FChildren.clear();
    const int productCount = FProducts.FilteredRecordCount();
    if (Grouped()) {
        std::unordered_map<int, size_t> rowOfGroup;
        const int groupCount = FGroups->FilteredRecordCount();
        for (int i = 0; i < groupCount; ++i)
            if (TqObject *group = FGroups->GetObject(i)) {
                rowOfGroup.emplace(group->ID(), FTop.size());
                FTop.push_back(group);
            }
        FChildren.resize(FTop.size());
        for (int i = 0; i < productCount; ++i) {
            auto *product = dynamic_cast<TProductInfo *>(FProducts.GetObject(i));
            if (!product)
                continue;
            if (const auto row = rowOfGroup.find(product->Group); row != rowOfGroup.end())
                FChildren[row->second].push_back(product);
        }
    } else {
        FTop.reserve(size_t(productCount));
        for (int i = 0; i < productCount; ++i)
            if (TqObject *product = FProducts.GetObject(i))
                FTop.push_back(product);
    }
    endResetModel();
}

void TPriceTreeModel::RefreshAll()
{
    if (FTop.empty() || FColumns.empty())
        return;
    const int last = int(FColumns.size()) - 1;
    emit dataChanged(index(0, 0), index(int(FTop.size()) - 1, last));
    for (size_t row = 0; row < FChildren.size(); ++row)
        if (!FChildren[row].empty()) {
            const QModelIndex group = index(int(row), 0);
            emit dataChanged(index(0, 0, group), index(int(FChildren[row].size()) - 1, last, group));
        }
}

TqObject *TPriceTreeModel::ObjectOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    if (index.internalId() == TopLevel)
        return index.row() < int(FTop.size()) ? FTop[size_t(index.row())] : nullptr;
    const size_t group = size_t(index.internalId() - 1);
    if (group >= FChildren.size() || index.row() >= int(FChildren[group].size()))
        return nullptr;
    return FChildren[group][size_t(index.row())];
}

bool TPriceTreeModel::IsGroupRow(const QModelIndex &index) const
{
    return index.isValid() && index.internalId() == TopLevel && Grouped();
}

QModelIndex TPriceTreeModel::GroupIndex(int groupId) const
{
    if (!Grouped())
        return {};
    for (size_t row = 0; row < FTop.size(); ++row)
        if (FTop[row]->ID() == groupId)
            return index(int(row), 0);
    return {};
}

QModelIndex TPriceTreeModel::ProductIndex(int plu, int column) const
{
    if (!Grouped()) {
        for (size_t row = 0; row < FTop.size(); ++row)
            if (FTop[row]->ID() == plu)
                return index(int(row), column);
        return {};
    }
    for (size_t group = 0; group < FChildren.size(); ++group)
        for (size_t row = 0; row < FChildren[group].size(); ++row)
            if (FChildren[group][row]->ID() == plu)
                return index(int(row), column, index(int(group), 0));
    return {};
}

QModelIndex TPriceTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= int(FColumns.size()))
        return {};
    if (!parent.isValid())
        return row < int(FTop.size()) ? createIndex(row, column, TopLevel) : QModelIndex();
    if (!IsGroupRow(parent) || parent.row() >= int(FChildren.size()) || row >= int(FChildren[size_t(parent.row())].size()))
        return {};
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex TPriceTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == TopLevel)
        return {};
    return createIndex(int(child.internalId() - 1), 0, TopLevel);
}

int TPriceTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(FTop.size());
    if (parent.column() != 0 || !IsGroupRow(parent) || parent.row() >= int(FChildren.size()))
        return 0;
    return int(FChildren[size_t(parent.row())].size());
}

int TPriceTreeModel::columnCount(const QModelIndex &) const
{
    return int(FColumns.size());
}

int TPriceTreeModel::TagOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.column() >= int(FColumns.size()))
        return 0;
    const TPriceGridColumn &column = FColumns[size_t(index.column())];
    return IsGroupRow(index) ? column.GroupTag : column.ProductTag;
}

QVariant TPriceTreeModel::data(const QModelIndex &index, int role) const
{
    TqObject *object = ObjectOf(index);
    const int tag = TagOf(index);
    if (!object || tag == 0)
        return {};
    const bool isGroup = IsGroupRow(index);
    if (role == Qt::ForegroundRole || role == Qt::BackgroundRole) {
        if (!CellStyle)
            return {};
        const auto style = Styles.find(CellStyle(*object, isGroup, tag));
        if (style == Styles.end())
            return {};
        const QColor &colour = role == Qt::ForegroundRole ? style->second.Text : style->second.Background;
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    const TqColumn &format = FColumns[size_t(index.column())].Format;
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole && role != Qt::CheckStateRole)
        return {};
    const TqMasterDetailDataSource &source = isGroup ? static_cast<TqMasterDetailDataSource &>(*FGroups) : FProducts;
    const QVariant raw = role == Qt::TextAlignmentRole ? QVariant() : source.GetObjectValue(object, tag);
    // A text where a number or flag stands ("<...>": the business units disagree) is shown as it is.
    if (raw.typeId() == QMetaType::QString && format.Kind != TqColumnKind::Text) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return raw;
        if (role == Qt::CheckStateRole)
            return {};
    }
    return TqCells::Data(format, raw, role);
}

bool TPriceTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TqObject *object = ObjectOf(index);
    const int tag = TagOf(index);
    if (!object || tag == 0 || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const QVariant written = TqCells::WrittenValue(FColumns[size_t(index.column())].Format, value, role);
    if (!written.isValid() && role != Qt::EditRole)
        return false;
    if (CanEdit && !CanEdit())
        return false;
    TqMasterDetailDataSource &source = IsGroupRow(index) ? static_cast<TqMasterDetailDataSource &>(*FGroups) : FProducts;
    source.SetObjectValue(object, tag, written);
    // A group's value can change the prices of its products.
    RefreshAll();
    return true;
}

QVariant TPriceTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(FColumns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return FColumns[size_t(section)].Format.Caption;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags TPriceTreeModel::flags(const QModelIndex &index) const
{
    if (!ObjectOf(index))
        return Qt::NoItemFlags;
    const TPriceGridColumn &column = FColumns[size_t(index.column())];
    const bool group = IsGroupRow(index);
    const bool editable = TagOf(index) != 0 && (group ? column.GroupEditable : column.ProductEditable);
    Qt::ItemFlags flags = TqCells::Flags(column.Format, editable) | Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (group)
        flags &= ~Qt::ItemNeverHasChildren;
    else if (Grouped())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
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
    FTree->setUniformRowHeights(true);
    FTree->setAlternatingRowColors(true);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    FTree->header()->setSectionsMovable(false);
    FTree->header()->setStretchLastSection(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FStrip);
    layout->addWidget(FTree);
    const auto repaint = [this] { FStrip->update(); };
    connect(FTree->header(), &QHeaderView::sectionResized, FStrip, repaint);
    connect(FTree->header(), &QHeaderView::geometriesChanged, FStrip, repaint);
    connect(FTree->horizontalScrollBar(), &QScrollBar::valueChanged, FStrip, repaint);
}

TPriceGridView::~TPriceGridView() = default;

void TPriceGridView::SetModel(TPriceTreeModel *model)
{
    FModel = model;
    FTree->setModel(model);
    if (model)
        model->CanEdit = [this] { return !BeforeEdit || BeforeEdit(); };
    SetBands(FBands);
}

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
    if (left >= right)
        return {};
    const int offset = header->mapTo(this, QPoint(0, 0)).x() - FStrip->x();
    return QRect(left + offset, 0, right - left, FStrip->height()).intersected(FStrip->rect());
}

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
    FTree->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FTree->scrollTo(target);
}

// ---- TPriceColorShapes ----

TPriceColorShapes::TPriceColorShapes(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(Translate(QStringLiteral("Colors")), this);
    box->setObjectName(QStringLiteral("ColorsGroup"));
    new QGridLayout(box);
    layout->addWidget(box);
    layout->addStretch(1);
    AskColor = [this](const QColor &initial) { return QColorDialog::getColor(initial, this); };
}

int TPriceColorShapes::AddShape(const QString &label, const QColor &colour)
{
    auto *box = findChild<QGroupBox *>(QStringLiteral("ColorsGroup"));
    auto *grid = static_cast<QGridLayout *>(box->layout());
    auto *shape = new QFrame(box);
    shape->setFrameShape(QFrame::Box);
    shape->setFixedSize(24, 16);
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

QColor TPriceColorShapes::ShapeColor(int index) const
{
    return FShapes.at(size_t(index))->palette().color(QPalette::Window);
}

void TPriceColorShapes::SetShapeColor(int index, const QColor &colour)
{
    QWidget *shape = FShapes.at(size_t(index));
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, colour);
    shape->setPalette(palette);
}

void TPriceColorShapes::ChooseColor(int index)
{
    const QColor colour = AskColor ? AskColor(ShapeColor(index)) : QColor();
    if (!colour.isValid())
        return;
    SetShapeColor(index, colour);
    if (OnColorChosen)
        OnColorChosen(index, colour);
}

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
