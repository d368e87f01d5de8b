/*
 * Shows a list of menu templates as a two-level tree, products beneath their template, and lets a
 * template be dragged onto a target. Refresh rebuilds all rows whenever the list's source model
 * reports a change. Each row, template or product, carries its template's position in the list as
 * key; lookups and the drag data both rely on it. Positions hold only until the list changes, so
 * rows are cleared before a removal or reset. ReadConceptFrame works apart from the tree, copying
 * a concept selection into a filter and marking its panel.
 */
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
#include <numeric>

namespace MenuTemplateTreeDetail {

// Column 0 names a template on its own row and holds a product's number on the rows below.
std::vector<TqColumn> TemplateColumns()
{
    // The Tag is what Refresh passes to ProductValue for each cell. A column added here also needs
    // a value in the template row that Refresh builds by hand.
    return {
        {.Tag = 1, .Caption = Translate(QStringLiteral("Menu templates")), .Kind = TqColumnKind::Integer},
        {.Tag = 2, .Caption = Translate(QStringLiteral("Article"))},
        {.Tag = 3, .Caption = Translate(QStringLiteral("Description"))},
        {.Tag = 4, .Caption = Translate(QStringLiteral("Price")), .Kind = TqColumnKind::Money, .BlankZero = true},
    };
}

} // namespace MenuTemplateTreeDetail

using namespace MenuTemplateTreeDetail;

const QString TMenuTemplateRows::MimeType = QStringLiteral("application/x-tallric-menu-template");

TMenuTemplateRows::TMenuTemplateRows(TMenuList &list, QObject *parent) : TqComputedRows(TemplateColumns(), parent), FList(&list)
{
    // Paired with DetachSource in the destructor, which is skipped once ListDestroying has cleared
    // FList.
    list.AttachSource(this);
    QAbstractItemModel *source = &list.DataSource();
    // The rows' keys are list positions: the tree forgets them when the list's rows start going.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &TqComputedRows::Clear);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TqComputedRows::Clear);
    // One insertion or removal can shift the positions of the templates behind it, so the whole
    // tree is rebuilt rather than patched.
    connect(source, &QAbstractItemModel::modelReset, this, &TMenuTemplateRows::Refresh);
    connect(source, &QAbstractItemModel::layoutChanged, this, &TMenuTemplateRows::Refresh);
    connect(source, &QAbstractItemModel::rowsInserted, this, &TMenuTemplateRows::Refresh);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &TMenuTemplateRows::Refresh);
    connect(source, &QAbstractItemModel::dataChanged, this, &TMenuTemplateRows::Refresh);
    // Templates already in the list send no signal, so the first fill is done here.
    Refresh();
}

TMenuTemplateRows::~TMenuTemplateRows()
{
    if (FList)
        FList->DetachSource(this);
}

void TMenuTemplateRows::ListDestroying()
{
    // The rows go before the pointer. Afterwards Refresh only clears and ListIndexOf answers -1,
    // so the dying list is not reached again.
    Clear();
    FList = nullptr;
}

void TMenuTemplateRows::Refresh()
{
    if (!FList)
        return Clear();
    const TMenuList &list = *FList;
    // Positions are sorted instead of the list itself. With "Soup" at 0 and "bread" at 1 the order
    // becomes 1, 0, and the first tree row gets key 1. The stable sort leaves equal names in list
    // order.
    std::vector<int> order(size_t(list.Count()));
    std::iota(order.begin(), order.end(), 0);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return collator.compare(list.Menus(a)->Name(), list.Menus(b)->Name()) < 0; });
    std::vector<TqComputedRow> rows;
    for (int listIndex : order) {
        const TMenu &menu = *list.Menus(listIndex);
        // Taken before the push, this is the index the template's own row is about to get. If the
        // first template has two products it fills rows 0 to 2, and the next template's products
        // get parent 3.
        const int parent = int(rows.size());
        rows.push_back({{menu.Name(), {}, {}, {}}, -1, listIndex});
        for (int product = 0; product < int(menu.Context().size()); ++product) {
            QVariantList values;
            for (const TqColumn &column : Columns())
                values << TMenuProductsSource::ProductValue(menu, product, column.Tag);
            // A product row carries the key of its template, not a position of its own, so any row
            // leads back to the template.
            rows.push_back({std::move(values), parent, listIndex});
        }
    }
    SetRows(std::move(rows));
}

int TMenuTemplateRows::ListIndexOf(const QModelIndex &index) const
{
    bool ok = false;
    const int listIndex = Key(NodeOf(index)).toInt(&ok);
    // The range check keeps a key that no longer fits the list from reaching Menus().
    return ok && FList && listIndex >= 0 && listIndex < FList->Count() ? listIndex : -1;
}

TMenu *TMenuTemplateRows::MenuOf(const QModelIndex &index) const
{
    const int listIndex = ListIndexOf(index);
    return listIndex >= 0 ? FList->Menus(listIndex) : nullptr;
}

QModelIndex TMenuTemplateRows::IndexOfMenu(const TMenu *menu) const
{
    // Only top-level rows are searched; product rows would give the same menu but are not its own
    // row.
    for (int row = 0; row < rowCount(); ++row)
        if (const QModelIndex top = index(row, 0); MenuOf(top) == menu)
            return top;
    return {};
}

// Column 0 is declared Integer for the product numbers, so template names need their alignment set
// here; other cells keep the base class's answer.
QVariant TMenuTemplateRows::data(const QModelIndex &index, int role) const
{
    // A template's name reads from the left, as names do.
    if (role == Qt::TextAlignmentRole && index.isValid() && !index.parent().isValid() && index.column() == 0)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return TqComputedRows::data(index, role);
}

Qt::ItemFlags TMenuTemplateRows::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags result = TqComputedRows::flags(index);
    // Empty flags stay empty, so an index the base class gives no flags does not become draggable.
    return result ? result | Qt::ItemIsDragEnabled : result;
}

QStringList TMenuTemplateRows::mimeTypes() const
{
    return {MimeType};
}

QMimeData *TMenuTemplateRows::mimeData(const QModelIndexList &indexes) const
{
    // An unset CanDrag allows dragging. Returning nullptr keeps the view from starting a drag.
    if ((CanDrag && !CanDrag()) || indexes.isEmpty())
        return nullptr;
    // The first index is enough: the cells of a selected row share one key. Dragging a product row
    // therefore drags its whole template.
    const int listIndex = ListIndexOf(indexes.first());
    if (listIndex < 0)
        return nullptr;
    auto *data = new QMimeData;
    data->setData(MimeType, QByteArray::number(listIndex));
    return data;
}

void SetupTemplateTree(QTreeView &view, TMenuTemplateRows &model)
{
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.header()->resizeSection(0, 180);
    // Unsorted at first: templates by name, each one's products in its own order.
    view.header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the current indicator, so the indicator has to be set to
    // no column beforehand.
    view.setSortingEnabled(true);
}

int DraggedTemplate(const QMimeData *data)
{
    if (!data || !data->hasFormat(TMenuTemplateRows::MimeType))
        return -1;
    // Unreadable text also converts to 0, which is a valid position; only `ok` tells the two
    // apart.
    bool ok = false;
    const int index = data->data(TMenuTemplateRows::MimeType).toInt(&ok);
    return ok ? index : -1;
}

// True means the event was dealt with, even when the drop was refused; false leaves other event
// types to the caller.
bool HandleTemplateDrop(const TTemplateDropTarget &target, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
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
        // Drop does the work and its result decides acceptance. It is not called when the data
        // holds no template position.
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
    // When the frame gives no bits, those already in `filter` stay as they are.
    if (const TQBits *bits = frame.GetFilter())
        filter.ConceptsFilter().Assign(*bits);
    const bool marked = frame.IsFiltered();
    // The property and the icon are set on both outcomes, so a frame that no longer filters loses
    // its earlier mark.
    panel.setProperty("BarImageIndex", marked ? 5 : -1);
    panel.setWindowIcon(marked ? panel.style()->standardIcon(QStyle::SP_FileDialogContentsView) : QIcon());
}
