/*
 * Filters report data by a list of products and by product groups chosen as a whole, and lets the
 * user edit both in a tree of check boxes. SetupView fills the tree once per view; LoadView then
 * marks it from FList, FCount, FChecked and SelectedGroupList. An ordinary click on a box runs
 * through TreeViewItemChecked, while a Ctrl click on a group's box or picture reaches TreeMouseUp,
 * which changes SelectedGroupList through UpdateGroup. FilterData works from the lists alone and
 * needs no tree. Saving and loading also set FOrgGroupList, the state that Modified compares with
 * and ResetChanges returns to.
 */
#include "reports/framework/ProductsFilter.h"

#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/ReportStream.h"
#include "reports/framework/StockReportData.h"
#include "tickets/JournalTicket.h"

#include <QApplication>
#include <QCollator>
#include <QHash>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

namespace ProductsFilterDetail {

using namespace FilterTree;

// The picture index a group node shows while it is chosen as a whole; -1 or none: no picture.
constexpr int GroupSelectedImage = 12;
// The picture index is stored beside the icon, and ShowsGroupPicture reads this role, not the
// icon, to tell whether a group is chosen as a whole.
constexpr int ImageIndexRole = Qt::UserRole + 3;
// A bit in the first byte of the stream which says that a list of groups comes before the usual
// data.
constexpr quint8 GroupMarker = 16;

// A green box with a white tick: unlike a check box, it reads as "the whole group".
QIcon GroupSelectedIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1B, 0x5E, 0x20), 1));
    painter.setBrush(QColor(0x43, 0xA0, 0x47));
    // The half-pixel inset lets the outline, 1 wide, fill whole pixels: its left edge is centred
    // on 0.5 and covers 0 to 1, its right edge on 15.5 and covers 15 to 16.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QPainterPath tick;
    tick.moveTo(3.5, 8.5);
    tick.lineTo(6.5, 11.5);
    tick.lineTo(12.5, 4.5);
    painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    return QIcon(pixmap);
}

// A node has a box as long as it holds a check state at all; SetGroupPicture takes the box away by
// storing an empty value.
bool BoxShown(const QTreeWidgetItem &node)
{
    return node.data(0, Qt::CheckStateRole).isValid();
}

// Unlocking makes a node checkable only if it has a box, so a group that shows its picture does
// not become checkable by it.
void SetLocked(QTreeWidgetItem &node, bool locked)
{
    Qt::ItemFlags flags = node.flags();
    if (locked)
        flags &= ~(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    else
        flags |= Qt::ItemIsEnabled | (BoxShown(node) ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
    node.setFlags(flags);
}

bool BoxUsable(const QTreeWidgetItem &node)
{
    return BoxShown(node) && node.flags().testFlag(Qt::ItemIsUserCheckable) && node.flags().testFlag(Qt::ItemIsEnabled);
}

// A group chosen as a whole has no box; it counts as checked for the groups above it.
Qt::CheckState ChildState(const QTreeWidgetItem &node)
{
    // Needed because checkState of a node without a stored state reads as unchecked, which would
    // make the groups above look partly or not chosen.
    return TProductsFilter::ShowsGroupPicture(node) ? Qt::Checked : node.checkState(0);
}

Qt::CheckState StateOfChildren(const QTreeWidgetItem &node)
{
    int checked = 0;
    for (int i = 0; i < node.childCount(); ++i) {
        const Qt::CheckState state = ChildState(*node.child(i));
        if (state == Qt::PartiallyChecked)
            return Qt::PartiallyChecked;
        checked += state == Qt::Checked ? 1 : 0;
    }
    // Of three children, none checked gives unchecked, two give partially checked and three give
    // checked. A single partial child has already decided the result above.
    return checked == 0 ? Qt::Unchecked : checked == node.childCount() ? Qt::Checked : Qt::PartiallyChecked;
}

// Children first, as the base item does; a group without a box keeps it hidden.
void UpdateProductNode(QTreeWidgetItem &node)
{
    // A node without children keeps its state; the states of the groups are worked out from these.
    if (node.childCount() == 0)
        return;
    for (int i = 0; i < node.childCount(); ++i)
        UpdateProductNode(*node.child(i));
    if (BoxShown(node))
        node.setCheckState(0, StateOfChildren(node));
}

// Passes a state down to the boxes the user could click. Locked nodes and whole groups keep
// theirs, but the walk still goes on below them.
void FollowNode(QTreeWidgetItem &node, Qt::CheckState state)
{
    for (int i = 0; i < node.childCount(); ++i) {
        QTreeWidgetItem &child = *node.child(i);
        if (BoxUsable(child))
            child.setCheckState(0, state);
        FollowNode(child, state);
    }
}

// Finds the index by way of the parents: the parent's index first, then the row below it. A
// top-level node has the empty index as parent. The casts are there because Qt's row lookups take
// non-const pointers.
QModelIndex IndexOf(const QTreeWidget &view, const QTreeWidgetItem &node)
{
    const QTreeWidgetItem *parent = node.parent();
    const int row = parent ? parent->indexOfChild(const_cast<QTreeWidgetItem *>(&node))
                           : view.indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(&node));
    const QModelIndex parentIndex = parent ? IndexOf(view, *parent) : QModelIndex();
    return view.model()->index(row, 0, parentIndex);
}

// The parts of a node's first cell as the view's style lays them out.
QRect ItemElementRect(const QTreeWidget &view, const QTreeWidgetItem &node, QStyle::SubElement element)
{
    // The option must describe the cell as the view draws it, because TreeMouseUp tests clicks
    // against the rectangle worked out from it.
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.index = IndexOf(view, node);
    option.rect = view.visualRect(option.index);
    option.widget = &view;
    option.text = node.text(0);
    option.font = node.font(0);
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.decorationAlignment = Qt::AlignCenter;
    option.decorationPosition = QStyleOptionViewItem::Left;
    const int iconSide = view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(iconSide, iconSide);
    // The style leaves room for a box or a picture only if the matching feature is set; without it
    // the other parts would be placed wrongly.
    if (BoxShown(node)) {
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.checkState = node.checkState(0);
    }
    if (!node.icon(0).isNull()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.icon = node.icon(0);
        option.decorationSize = option.icon.actualSize(option.decorationSize);
    }
    return view.style()->subElementRect(element, &option, &view);
}

// Hands the releases of the mouse over a tree to the products item that showed it.
class TProductsTreeMouse : public QObject {
public:
    // The view is the QObject parent, so this object goes with the view at the latest. It holds a
    // plain reference to the filter item, which therefore deletes it in its own destructor.
    TProductsTreeMouse(TProductsFilter &item, QTreeWidget &view) : QObject(&view), FItem(item) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // The filter sits on the viewport, so the position is already in the coordinates that
            // itemAt and visualRect use.
            if (FItem.TreeMouseUp(mouse->button(), mouse->modifiers(), mouse->position().toPoint()))
                return true;   // the view's own handling would toggle the check box
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TProductsFilter &FItem;
};

const char *const ProductsHandlerProperty = "tallricProductsTreeHandler";

// Group nodes before product nodes, then by text without regard to case, in the user's locale.
void SortProductNodes(QList<QTreeWidgetItem *> &nodes, const QCollator &collator)
{
    // The sort is stable: nodes whose texts compare equal keep the order in which they were added.
    std::stable_sort(nodes.begin(), nodes.end(), [&collator](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        const bool groupA = NodeTag(*a) != ntValue, groupB = NodeTag(*b) != ntValue;
        if (groupA != groupB)
            return groupA;
        return collator.compare(a->text(0), b->text(0)) < 0;
    });
}

void SortProductChildren(QTreeWidgetItem &node, const QCollator &collator)
{
    if (node.childCount() == 0)
        return;
    QList<QTreeWidgetItem *> children = node.takeChildren();
    SortProductNodes(children, collator);
    node.addChildren(children);
    for (QTreeWidgetItem *child : children)
        SortProductChildren(*child, collator);
}

int LinePlu(const TProduct &line)
{
    // Rounded first, because the integer division alone drops the fraction: 41.6 becomes 42 and
    // not 41.
    return int(line.nPlu.Round(0).Raw() / Money::Scale);
}

// Order and repeats do not count: 3, 7 is the same choice as 7, 3.
bool SameGroups(const QList<qint32> &a, const QList<qint32> &b)
{
    return QSet<qint32>(a.begin(), a.end()) == QSet<qint32>(b.begin(), b.end());
}

} // namespace ProductsFilterDetail

using namespace ProductsFilterDetail;

TProductsFilter::TProductsFilter() : TFilterItem(2) {}

TProductsFilter::~TProductsFilter()
{
    delete FMouseFilter.data();
}

void TProductsFilter::SetLists(TGroupsList *groups, TProductsList *products)
{
    FGroups = groups;
    FProducts = products;
}

TGroupsList *TProductsFilter::Groups() const
{
    return FGroups ? FGroups : GroupsList();
}

TProductsList *TProductsFilter::Products() const
{
    return FProducts ? FProducts : ProductsList();
}

// ---- the test ----

bool TProductsFilter::IsSelectedGroups(const QString &groupText)
{
    if (SelectedGroupList.isEmpty())
        return false;
    bool ok = false;
    // The group of a sale line is text: " 12 " is read as 12, while an empty text or one that is
    // no number belongs to no chosen group.
    const int groupID = QStringView(groupText).trimmed().toInt(&ok);
    TGroupsList *groups = ok ? Groups() : nullptr;
    if (!groups || !groups->GetGroupList(groupID, FSeekList))
        return false;
    return std::any_of(FSeekList.begin(), FSeekList.end(),
                       [this](const TGroupData *group) { return SelectedGroupList.contains(group->ID()); });
}

bool TProductsFilter::FilterSaleData(TTicket &ticket)
{
    // Include list: listed or of a chosen group; exclude list: not listed or of a chosen group.
    return KeepProductLines(ticket, FOnlyRecords, [this](const TProduct &line) {
        return InList(LinePlu(line)) == FChecked || IsSelectedGroups(line.cGroup);
    });
}

bool TProductsFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    // Without a value list FChecked alone decides, whatever the record holds.
    if (!HasValueList())
        return FChecked;
    switch (dataType) {
    case rdSales:
        // Only sales are tested line by line, which is why the ticket is passed on as changeable;
        // the other kinds carry one PLU and are kept or dropped whole. Data that As does not
        // return as the expected type passes.
        if (TTicket *ticket = data.As<TTicket>())
            return FilterSaleData(*ticket);
        return true;
    case rdCheckEx:
        if (const TCheckRecordEx *record = data.As<TCheckRecordEx>())
            return ValueTest(qint32(record->cValue.Raw() / Money::Scale));
        return true;
    case rdStock:
        if (const TStockTicket *figure = data.As<TStockTicket>())
            return ValueTest(figure->PLU);
        return true;
    case rdEntrance:
        if (const TEntranceAction *action = data.As<TEntranceAction>())
            return ValueTest(action->PLU);
        return true;
    default:
        return true;
    }
}

// ---- the tree ----

void TProductsFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    // A tree that is already built is kept, and LoadView resets its marks. The tag is set at the
    // very end of this method.
    if (TreeTag(view) != 0)
        return;
    const TTreeUpdate update(view);
    view.clear();

    QHash<int, QTreeWidgetItem *> groupNodes;
    if (TGroupsList *groups = Groups()) {
        QHash<int, QList<TGroupData *>> children;
        for (int i = 0; i < groups->Count(); ++i) {
            auto *group = static_cast<TGroupData *>(groups->Items(i));
            // A deleted group is left out together with its subgroups, since the walk from the top
            // never reaches them.
            if (group->ID() != 0 && !group->l_Deleted)
                children[group->ParentID()].append(group);
        }
        // Each group once, so a chain of parents that comes back on itself ends.
        std::function<void(QTreeWidgetItem *, int)> fill = [&](QTreeWidgetItem *node, int parentID) {
            for (TGroupData *group : children.value(parentID)) {
                if (groupNodes.contains(group->ID()))
                    continue;
                QTreeWidgetItem *groupNode = AddGroupNode(view, node, group->Name(), group->ID());
                // Entered before going down; otherwise a group that turns up again below itself
                // would be filled without end.
                groupNodes.insert(group->ID(), groupNode);
                fill(groupNode, group->ID());
            }
        };
        fill(nullptr, 0);
    }
    if (TProductsList *products = Products()) {
        for (int i = 0; i < products->Count(); ++i) {
            const TProductInfo &product = *products->Items(i);
            if (!product.SaleProduct)
                continue;
            // A product whose group has no node gets a null parent, the same value that fill uses
            // for the top level.
            QTreeWidgetItem *node = AddValueNode(view, groupNodes.value(product.Group), product.LongName, product.PLU(),
                                                 QString::number(product.PLU()));
            // Deleted products can still be chosen and are only struck through, unlike products
            // not meant for sale, which are skipped above.
            if (product.Deleted) {
                QFont font = node->font(0);
                font.setStrikeOut(true);
                node->setFont(0, font);
            }
        }
    }

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<QTreeWidgetItem *> roots;
    while (view.topLevelItemCount() > 0)
        roots << view.takeTopLevelItem(0);
    SortProductNodes(roots, collator);
    view.addTopLevelItems(roots);
    for (QTreeWidgetItem *root : roots)
        SortProductChildren(*root, collator);

    // Connected once per view even if the tree is filled again, as a second connection would
    // handle each change twice. The handler captures the view and not this item, so it does not
    // depend on how long the item lives.
    if (!view.property(ProductsHandlerProperty).toBool()) {
        view.setProperty(ProductsHandlerProperty, true);
        QObject::connect(&view, &QTreeWidget::itemChanged, &view, [&view](QTreeWidgetItem *node, int column) {
            if (column == 0)
                TreeViewItemChecked(view, *node);
        });
    }
    SetTreeTag(view, 1);
}

// The order matters: old marks are cleared first, then empty groups removed, products marked from
// the list, whole groups laid over them, and at last the states of the remaining groups worked out
// from below.
void TProductsFilter::LoadView(QTreeWidget &view, const TReportPeriod &period)
{
    FView = &view;
    ListenTo(view);
    const TTreeUpdate update(view);
    SetupView(view, period);

    // The tree may come from an earlier showing: every box shown, usable and without picture.
    for (QTreeWidgetItem *node : AllNodes(view)) {
        node->setIcon(0, QIcon());
        node->setData(0, ImageIndexRole, QVariant());
        node->setFlags(node->flags() | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        node->setCheckState(0, Qt::Unchecked);
    }
    QList<QTreeWidgetItem *> nodes = AllNodes(view);
    // Taken backwards so that subgroups go before their parents: a group whose only subgroup was
    // just removed is then empty itself and goes too. This relies on AllNodes naming parents
    // before children.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (NodeTag(**it) != ntValue && (*it)->childCount() == 0)
            delete *it;
    }
    // Fetched again because the former list still holds pointers to the deleted nodes.
    nodes = AllNodes(view);

    const QSet<qint32> listed(FList.begin(), FList.end());
    for (QTreeWidgetItem *node : nodes) {
        // A negative FCount means there is no list, and all boxes show FChecked. Otherwise, with 4
        // and 9 listed and FChecked off, product 4 shows unchecked and product 5 checked. Group
        // boxes follow in UpdateEnables.
        if (FCount < 0)
            node->setCheckState(0, FChecked ? Qt::Checked : Qt::Unchecked);
        else if (NodeTag(*node) == ntValue)
            node->setCheckState(0, listed.contains(NodeData(*node)) == FChecked ? Qt::Checked : Qt::Unchecked);
    }
    // Whole groups after the values, so that products added to a group since show checked too.
    const QList<qint32> wholeGroups = SelectedGroupList;
    // Runs over a copy, since UpdateGroup writes to SelectedGroupList. A group without a node is
    // passed over here but stays chosen.
    for (qint32 groupID : wholeGroups) {
        if (QTreeWidgetItem *node = FindGroupItem(view, groupID)) {
            SetGroupPicture(*node, true);
            UpdateGroup(*node);
        }
    }
    UpdateEnables(view);
}

// Works out the check states of groups from their children; it does not touch what is enabled.
void TProductsFilter::UpdateEnables(QTreeWidget &view)
{
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        UpdateProductNode(*view.topLevelItem(i));
}

QTreeWidgetItem *TProductsFilter::FindGroupItem(const QTreeWidget &view, qint32 groupID)
{
    // The tag is tested as well as the number, because a product may have the same number as a
    // group.
    for (QTreeWidgetItem *node : AllNodes(view))
        if (NodeTag(*node) != ntValue && NodeData(*node) == groupID)
            return node;
    return nullptr;
}

bool TProductsFilter::ShowsGroupPicture(const QTreeWidgetItem &node)
{
    const QVariant image = node.data(0, ImageIndexRole);
    return image.isValid() && image.toInt() >= 0;
}

// Changes the node alone. UpdateGroup must follow, as it reads the picture to bring the children
// and SelectedGroupList into line.
void TProductsFilter::SetGroupPicture(QTreeWidgetItem &node, bool shown)
{
    // Each change below would otherwise send itemChanged and be handled as a click on the box.
    const QSignalBlocker blocker(node.treeWidget());
    if (shown) {
        node.setData(0, Qt::CheckStateRole, QVariant());
        node.setFlags(node.flags() & ~Qt::ItemIsUserCheckable);
        node.setIcon(0, GroupSelectedIcon());
        node.setData(0, ImageIndexRole, GroupSelectedImage);
    } else {
        node.setIcon(0, QIcon());
        node.setData(0, ImageIndexRole, QVariant());
        node.setFlags(node.flags() | Qt::ItemIsUserCheckable);
        node.setCheckState(0, Qt::Unchecked);
    }
}

// Brings everything below a group into line with its picture. Say group A holds product P and the
// whole group B. Choosing A checks and locks P and locks B with its contents. Letting A go
// unchecks and unlocks P, while B is only unlocked and its contents stay checked and locked.
void TProductsFilter::UpdateGroup(QTreeWidgetItem &groupNode)
{
    const bool selected = ShowsGroupPicture(groupNode);
    const QSignalBlocker blocker(groupNode.treeWidget());
    std::function<void(QTreeWidgetItem &)> apply = [&](QTreeWidgetItem &node) {
        for (int i = 0; i < node.childCount(); ++i) {
            QTreeWidgetItem &child = *node.child(i);
            if (ShowsGroupPicture(child)) {
                // A group chosen as a whole inside keeps its own choice when this one is let go.
                SetLocked(child, selected);
                if (!selected)
                    continue;
            } else {
                child.setCheckState(0, selected ? Qt::Checked : Qt::Unchecked);
                SetLocked(child, selected);
            }
            apply(child);
        }
    };
    apply(groupNode);
    const qint32 groupID = NodeData(groupNode);
    // The list holds each group once, so choosing a group that LoadView has just marked from the
    // list adds nothing.
    if (selected && !SelectedGroupList.contains(groupID))
        SelectedGroupList.append(groupID);
    else if (!selected)
        SelectedGroupList.removeAll(groupID);
}

void TProductsFilter::TreeViewItemChecked(QTreeWidget &view, QTreeWidgetItem &node)
{
    const QSignalBlocker blocker(&view);   // the handler's own changes are no new clicks
    // A partially checked box is passed down as unchecked. A group showing its picture has no box,
    // so only the groups above it are worked out anew.
    if (BoxShown(node))
        FollowNode(node, node.checkState(0) == Qt::Checked ? Qt::Checked : Qt::Unchecked);
    // Goes from the nearest parent outwards, because each state is worked out from children that
    // must already be right.
    for (QTreeWidgetItem *parent = node.parent(); parent; parent = parent->parent())
        if (BoxShown(*parent))
            parent->setCheckState(0, StateOfChildren(*parent));
}

QRect TProductsFilter::CheckBoxRect(const QTreeWidget &view, const QTreeWidgetItem &node)
{
    // An empty rectangle contains no point, so a node without a box cannot be hit by a click.
    return BoxShown(node) ? ItemElementRect(view, node, QStyle::SE_ItemViewItemCheckIndicator) : QRect();
}

QRect TProductsFilter::PictureRect(const QTreeWidget &view, const QTreeWidgetItem &node)
{
    return node.icon(0).isNull() ? QRect() : ItemElementRect(view, node, QStyle::SE_ItemViewItemDecoration);
}

// Returns true only if the click switched a whole group on or off; any other release goes on to
// the view. Ctrl must be the only modifier held.
bool TProductsFilter::TreeMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos)
{
    if (!FView || button != Qt::LeftButton || modifiers != Qt::ControlModifier)
        return false;
    QTreeWidgetItem *node = FView->itemAt(pos);
    // A group inside one that is chosen as a whole is disabled, so it cannot be switched until the
    // outer one is let go.
    if (!node || NodeTag(*node) == ntValue || !node->flags().testFlag(Qt::ItemIsEnabled))
        return false;
    if (!ShowsGroupPicture(*node) && CheckBoxRect(*FView, *node).contains(pos))
        SetGroupPicture(*node, true);
    else if (ShowsGroupPicture(*node) && PictureRect(*FView, *node).contains(pos))
        SetGroupPicture(*node, false);
    else
        return false;
    QApplication::beep();
    // The group's own contents and the list come first, then the groups above, whose states depend
    // on this one.
    UpdateGroup(*node);
    TreeViewItemChecked(*FView, *node);
    return true;
}

void TProductsFilter::ListenTo(QTreeWidget &view)
{
    // Showing the item again in the same view keeps its one filter; a second would answer the same
    // click and undo the switch. For another view the old filter is deleted first.
    if (FMouseFilter && FMouseFilter->parent() == &view)
        return;
    delete FMouseFilter.data();
    FMouseFilter = new TProductsTreeMouse(*this, view);
    view.viewport()->installEventFilter(FMouseFilter);
}

// ---- the stream ----

void TProductsFilter::SaveToStream(TReportStream &stream)
{
    // Groups 3 and 7 are written as the marker, the count 2, then 3 and 7. Without groups the
    // stream starts directly with FOnlyRecords.
    if (!SelectedGroupList.isEmpty()) {
        stream.WriteByte(GroupMarker);
        stream.WriteInt32(qint32(SelectedGroupList.size()));
        for (qint32 id : SelectedGroupList)
            stream.WriteInt32(id);
    }
    stream.WriteBool(FOnlyRecords);
    stream.WriteBool(FChecked);
    // A count of 0 or below is written as it is, with no IDs after it, so that the negative value
    // for "no list" survives loading.
    if (FCount > 0) {
        stream.WriteInt32(qint32(FList.size()));
        for (qint32 id : FList)
            stream.WriteInt32(id);
    } else {
        stream.WriteInt32(FCount);
    }
    UpdateChanges();
    FOrgGroupList = SelectedGroupList;
}

void TProductsFilter::LoadFromStream(TReportStream &stream, bool)
{
    // Everything is read before anything changes: a damaged stream leaves the item as it was.
    const auto readIDs = [&stream](qint32 count, QList<qint32> &ids) {
        // Each ID takes 4 bytes, so a count of 1000 with 40 bytes left is refused before anything
        // is read. The product is formed in 64 bits, as a large count would overflow 32. Moving to
        // the end leaves nothing for later reads to misread.
        if (count < 0 || qint64(count) * 4 > stream.BytesLeft()) {
            stream.Seek(stream.Size());
            stream.MarkDamaged();
            return false;
        }
        for (qint32 i = 0; i < count; ++i) {
            qint32 id = 0;
            stream.ReadInt32(id);
            ids << id;
        }
        return true;
    };
    quint8 first = 0;
    if (!stream.ReadByte(first))
        return;
    QList<qint32> groups;
    // Without the marker the first byte already is FOnlyRecords; with it, that byte comes after
    // the groups and is read there.
    quint8 onlyRecords = first;
    if (first & GroupMarker) {
        qint32 groupCount = 0;
        if (!stream.ReadInt32(groupCount) || !readIDs(groupCount, groups) || !stream.ReadByte(onlyRecords))
            return;
    }
    bool checked = false;
    qint32 count = 0;
    if (!stream.ReadBool(checked) || !stream.ReadInt32(count))
        return;
    QList<qint32> list;
    if (count > 0 && !readIDs(count, list))
        return;

    FOnlyRecords = onlyRecords != 0;
    FChecked = checked;
    FCount = count;
    FList = list;
    SelectedGroupList = groups;
    // Called once all fields agree with each other; the loaded state then becomes the one that
    // later changes are measured against.
    ListChanged();
    UpdateChanges();
    FOrgGroupList = SelectedGroupList;
}

bool TProductsFilter::Modified() const
{
    // The base class knows nothing of the chosen groups, so they are compared here.
    return TFilterItem::Modified() || !SameGroups(SelectedGroupList, FOrgGroupList);
}

void TProductsFilter::ResetChanges()
{
    TFilterItem::ResetChanges();
    // Returns to the groups of the last save or load, next to what the base class restores.
    SelectedGroupList = FOrgGroupList;
}
