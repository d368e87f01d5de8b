#include "menus/MenuTemplateTree.h"

#include "foundation/LanguageManager.h"
#include "foundation/qGridModel.h"
#include "foundation/QBits.h"
#include "menus/MenuSchema.h"
#include "menus/MenuTemplates.h"
#include "products/SelectionFrames.h"

#include <QCollator>
#include <QDockWidget>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

namespace MenuTemplateTreeDetail {

// Product rows carry their template's row + 1; template rows 0.
constexpr quintptr TopLevel = 0;
const int ProductTags[] = {1, 2, 3, 4};

TqColumn ProductColumn(int column)
{
    static const char *const captions[] = {"PLU", "Article", "Description", "Price"};
    TqColumn result{.Tag = ProductTags[column], .Caption = Translate(QString::fromLatin1(captions[column]))};
    if (column == 0)
        result.Kind = TqColumnKind::Integer;
    if (column == 3)
        result.Kind = TqColumnKind::Money;
    return result;
}

} // namespace MenuTemplateTreeDetail

using namespace MenuTemplateTreeDetail;

const QString TMenuTemplateTreeModel::MimeType = QStringLiteral("application/x-tallric-menu-template");

TMenuTemplateTreeModel::TMenuTemplateTreeModel(TMenuList &list, QObject *parent) : QAbstractItemModel(parent), FList(list)
{
    QAbstractItemModel *source = &list.DataSource();
    // The list's rows change before its signals end: the tree forgets them when they start going.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); FOrder.clear(); endResetModel(); });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { beginResetModel(); FOrder.clear(); endResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, &TMenuTemplateTreeModel::Refresh);
    connect(source, &QAbstractItemModel::layoutChanged, this, &TMenuTemplateTreeModel::Refresh);
    connect(source, &QAbstractItemModel::rowsInserted, this, &TMenuTemplateTreeModel::Refresh);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &TMenuTemplateTreeModel::Refresh);
    connect(source, &QAbstractItemModel::dataChanged, this, &TMenuTemplateTreeModel::Refresh);
    Refresh();
}

TMenuTemplateTreeModel::~TMenuTemplateTreeModel() = default;

void TMenuTemplateTreeModel::Refresh()
{
    beginResetModel();
    FOrder.resize(size_t(FList.Count()));
    for (int i = 0; i < FList.Count(); ++i)
        FOrder[size_t(i)] = i;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(FOrder.begin(), FOrder.end(), [&](int a, int b) { return collator.compare(FList.Menus(a)->Name(), FList.Menus(b)->Name()) < 0; });
    endResetModel();
}

TMenu *TMenuTemplateTreeModel::MenuAt(int row) const
{
    if (row < 0 || row >= int(FOrder.size()) || FOrder[size_t(row)] >= FList.Count())
        return nullptr;
    return FList.Menus(FOrder[size_t(row)]);
}

TMenu *TMenuTemplateTreeModel::MenuOf(const QModelIndex &index) const
{
    const int listIndex = ListIndexOf(index);
    return listIndex >= 0 ? FList.Menus(listIndex) : nullptr;
}

int TMenuTemplateTreeModel::ListIndexOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    const int row = index.internalId() == TopLevel ? index.row() : int(index.internalId()) - 1;
    return MenuAt(row) ? FOrder[size_t(row)] : -1;
}

QModelIndex TMenuTemplateTreeModel::IndexOfMenu(const TMenu *menu) const
{
    for (int row = 0; row < int(FOrder.size()); ++row)
        if (MenuAt(row) == menu)
            return index(row, 0);
    return {};
}

QModelIndex TMenuTemplateTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= 4)
        return {};
    if (!parent.isValid())
        return row < int(FOrder.size()) ? createIndex(row, column, TopLevel) : QModelIndex();
    if (parent.internalId() != TopLevel)
        return {};
    const TMenu *menu = MenuAt(parent.row());
    return menu && row < int(menu->Context().size()) ? createIndex(row, column, quintptr(parent.row() + 1)) : QModelIndex();
}

QModelIndex TMenuTemplateTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == TopLevel)
        return {};
    return createIndex(int(child.internalId()) - 1, 0, TopLevel);
}

int TMenuTemplateTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(FOrder.size());
    if (parent.internalId() != TopLevel || parent.column() != 0)
        return 0;
    const TMenu *menu = MenuAt(parent.row());
    return menu ? int(menu->Context().size()) : 0;
}

int TMenuTemplateTreeModel::columnCount(const QModelIndex &) const
{
    return 4;
}

QVariant TMenuTemplateTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == TopLevel) {
        const TMenu *menu = MenuAt(index.row());
        if (!menu || index.column() != 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return menu->Name();
    }
    const TMenu *menu = MenuAt(int(index.internalId()) - 1);
    if (!menu)
        return {};
    const TqColumn column = ProductColumn(index.column());
    QVariant raw = TMenuProductsSource::ProductValue(*menu, index.row(), column.Tag);
    // A price of 0 shows blank, as the grids of the menus do.
    if (column.Kind == TqColumnKind::Money && role == Qt::DisplayRole) {
        const auto money = TqCells::MoneyValue(raw);
        if (!money || money->IsZero())
            return QString();
    }
    return TqCells::Data(column, raw, role);
}

QVariant TMenuTemplateTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 4)
        return {};
    return section == 0 ? Translate(QStringLiteral("Menu templates")) : ProductColumn(section).Caption;
}

Qt::ItemFlags TMenuTemplateTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TMenuTemplateTreeModel::mimeTypes() const
{
    return {MimeType};
}

QMimeData *TMenuTemplateTreeModel::mimeData(const QModelIndexList &indexes) const
{
    if ((CanDrag && !CanDrag()) || indexes.isEmpty())
        return nullptr;
    const int listIndex = ListIndexOf(indexes.first());
    if (listIndex < 0)
        return nullptr;
    auto *data = new QMimeData;
    data->setData(MimeType, QByteArray::number(listIndex));
    return data;
}

void SetupTemplateTree(QTreeView &view, TMenuTemplateTreeModel &model)
{
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.header()->resizeSection(0, 180);
}

int DraggedTemplate(const QMimeData *data)
{
    if (!data || !data->hasFormat(TMenuTemplateTreeModel::MimeType))
        return -1;
    bool ok = false;
    const int index = data->data(TMenuTemplateTreeModel::MimeType).toInt(&ok);
    return ok ? index : -1;
}

bool HandleTemplateDrop(const TTemplateDropTarget &target, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (DraggedTemplate(drag->mimeData()) >= 0 && target.CanDrop(target.RowAt(drag->position().toPoint())))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const int dragged = DraggedTemplate(drop->mimeData());
        if (dragged >= 0 && target.Drop(dragged, target.RowAt(drop->position().toPoint())))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return false;
    }
}

void ReadConceptFrame(const TFrameConcepts &frame, TMenuFilter &filter, QDockWidget &panel)
{
    filter.InclNotConn2Concept = frame.InclNotConn2Concept();
    filter.AllConceptsSelected = frame.AllConceptsSelected();
    if (const TQBits *bits = frame.GetFilter())
        filter.ConceptsFilter().Assign(*bits);
    const bool marked = frame.IsFiltered();
    panel.setProperty("BarImageIndex", marked ? 5 : -1);
    panel.setWindowIcon(marked ? panel.style()->standardIcon(QStyle::SP_FileDialogContentsView) : QIcon());
}
