/*
 * Shows a set of IDs as ticks in a tree and turns the ticks back into a set. The nodes are built
 * first, all ticked, from an access list or a flat list; a bit set loaded after that is remembered
 * in FLoaded and spread over the nodes present at that moment. Presses on a tick and the space key
 * arrive through the event filter and end in one toggle routine, which keeps group ticks in line
 * with their children. Reading back starts from the remembered set and lays the entries' ticks
 * over it.
 */
#include "till-config/CheckTreeList.h"

#include "core/DravikData.h"
#include "foundation/QBits.h"
#include "till-config/AccessLists.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace CheckTreeListDetail {
// A role of its own above Qt::UserRole keeps the node's number apart from the caption and tick
// held in the same column.
constexpr int NodeDataRole = Qt::UserRole + 1;
constexpr int DescriptionColumn = 0;
constexpr int IDColumn = 1;
} // namespace CheckTreeListDetail

using namespace CheckTreeListDetail;

TCheckTreeList::TCheckTreeList(QWidget *parent)
    : QFrame(parent)
{
    TreeList = new QTreeWidget(this);
    TreeList->setColumnCount(2);
    TreeList->setHeaderHidden(true);
    TreeList->setColumnHidden(IDColumn, true);
    TreeList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TreeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Mouse events reach the viewport and key events the tree itself, so the filter has to sit on
    // both.
    TreeList->viewport()->installEventFilter(this);
    TreeList->installEventFilter(this);
    TreeImageList = {QIcon(), QApplication::style()->standardIcon(QStyle::SP_ComputerIcon),
                     QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon)};
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TreeList);
    // Ctrl while folding a group folds the whole tree.
    connect(TreeList, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (!item->parent() && (QApplication::keyboardModifiers() & Qt::ControlModifier))
            TreeList->expandAll();
    });
    connect(TreeList, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (!item->parent() && (QApplication::keyboardModifiers() & Qt::ControlModifier))
            TreeList->collapseAll();
    });
}

// `data` decides what the node is: above 0 it is an entry and gets its ID in the hidden column, at
// 0 or below it is a group.
QTreeWidgetItem *TCheckTreeList::AddNode(QTreeWidgetItem *parent, const QString &caption, int id, int data, int imageIndex)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeList);
    node->setText(DescriptionColumn, caption);
    if (data > 0)
        node->setText(IDColumn, QString::number(id));
    node->setTextAlignment(IDColumn, Qt::AlignRight | Qt::AlignVCenter);
    node->setData(DescriptionColumn, NodeDataRole, data);
    // Without Qt::ItemIsUserCheckable Qt draws the tick but does not change it on a click, which
    // leaves toggling to ToggleNode.
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // An index outside the list, such as the -1 passed for groups, leaves the node without a
    // picture.
    if (imageIndex >= 0 && imageIndex < TreeImageList.size())
        node->setIcon(DescriptionColumn, TreeImageList[imageIndex]);
    SetTick(node, Ticked);
    return node;
}

void TCheckTreeList::LoadAccess(const TAccessItemList &list, int imageIndex)
{
    // Painting stays off until FinishLoading turns it on again, so each way out of the fill has to
    // pass through there.
    TreeList->setUpdatesEnabled(false);
    TreeList->clear();
    for (int i = 0; i < list.Count(); ++i) {
        const auto *item = static_cast<const TAccessItem *>(list.Items(i));
        const TAccessGroup *group = item->Group();
        // The minus sign keeps a group from being taken for an entry: group 7 gets -7, entry 7
        // keeps 7. Items without a group share one nameless node with 0.
        const int groupData = group ? -group->ID() : 0;
        QTreeWidgetItem *groupNode = nullptr;
        // Searches the group nodes made so far, so the items of one group need not follow one
        // another in the list.
        for (int g = 0; g < TreeList->topLevelItemCount() && !groupNode; ++g)
            if (NodeData(TreeList->topLevelItem(g)) == groupData)
                groupNode = TreeList->topLevelItem(g);
        if (!groupNode)
            groupNode = AddNode(nullptr, group ? group->Name() : QString(), 0, groupData, -1);
        AddNode(groupNode, item->Name(), item->ID(), item->ID(), imageIndex);
    }
    FinishLoading();
    const TDravikData *data = DravikData();
    // Has to come after FinishLoading: which group is the first visible one is settled only by the
    // sorting.
    if (data && data->ExpandPosFilter)
        for (int g = 0; g < TreeList->topLevelItemCount(); ++g)
            if (!TreeList->topLevelItem(g)->isHidden()) {
                TreeList->topLevelItem(g)->setExpanded(true);
                break;
            }
}

void TCheckTreeList::LoadJList(const TqObjectList &list, int imageIndex)
{
    TreeList->setUpdatesEnabled(false);
    TreeList->clear();
    // These entries have no parent, so ToggleNode handles them as top-level nodes without
    // children.
    for (int i = 0; i < list.Count(); ++i)
        AddNode(nullptr, list.Items(i)->Name(), list.Items(i)->ID(), list.Items(i)->ID(), imageIndex);
    FinishLoading();
}

void TCheckTreeList::FinishLoading()
{
    // Orders the nodes by caption, whatever order the list had.
    TreeList->sortItems(DescriptionColumn, Qt::AscendingOrder);
    TreeList->setUpdatesEnabled(true);
}

TCheckTreeList::TTick TCheckTreeList::Tick(const QTreeWidgetItem *node)
{
    switch (node->checkState(DescriptionColumn)) {
    case Qt::Checked: return Ticked;
    case Qt::PartiallyChecked: return PartlyTicked;
    default: return Unticked;
    }
}

int TCheckTreeList::NodeData(const QTreeWidgetItem *node)
{
    return node ? node->data(DescriptionColumn, NodeDataRole).toInt() : 0;
}

void TCheckTreeList::SetTick(QTreeWidgetItem *node, TTick tick)
{
    // Indexed by TTick, whose numbers differ from Qt's: Ticked is 1, but Qt::Checked is 2 and
    // Qt::PartiallyChecked is 1. A plain cast would swap the two.
    static constexpr Qt::CheckState states[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
    node->setCheckState(DescriptionColumn, states[tick]);
}

QList<QTreeWidgetItem *> TCheckTreeList::Nodes() const
{
    // The pointers hold only until the tree is filled again, since clear() deletes the items.
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(TreeList); *it; ++it)
        nodes << *it;
    return nodes;
}

void TCheckTreeList::UpdateGroupTick(QTreeWidgetItem *group)
{
    // A node without children keeps its own tick. This is what lets UpdateGroupTicks pass over the
    // entries of a flat list unharmed.
    if (!group || group->childCount() == 0)
        return;
    bool anyTicked = false, anyUnticked = false;
    for (int i = 0; i < group->childCount(); ++i)
        (Tick(group->child(i)) == Unticked ? anyUnticked : anyTicked) = true;
    // Ticks of on, off, on set both flags and give PartlyTicked; all on gives Ticked, all off
    // Unticked.
    SetTick(group, !anyTicked ? Unticked : !anyUnticked ? Ticked : PartlyTicked);
}

void TCheckTreeList::UpdateGroupTicks()
{
    for (int g = 0; g < TreeList->topLevelItemCount(); ++g)
        UpdateGroupTick(TreeList->topLevelItem(g));
}

void TCheckTreeList::LoadBinValidity(qint64 bits)
{
    // Remembers all 64 bits, also those no node shows, for GetBinValidity to give back.
    FLoaded.assign(64, false);
    for (int bit = 0; bit < 64; ++bit)
        FLoaded[size_t(bit)] = (quint64(bits) >> bit) & 1;
    for (QTreeWidgetItem *node : Nodes()) {
        const int id = NodeData(node);
        // The test for 64 comes first because a shift by 64 or more is undefined. With bits = 5,
        // entries 1 and 3 are ticked and entry 2 is not; entry 70 is left unticked.
        if (id > 0)
            SetTick(node, id <= 64 && (quint64(bits) >> (id - 1)) & 1 ? Ticked : Unticked);
    }
    UpdateGroupTicks();
}

qint64 TCheckTreeList::GetBinValidity() const
{
    // IDs without a node (a site or job the tables do not list, or could not be read) keep the
    // bits they were loaded with.
    quint64 bits = 0;
    // FLoaded may hold more than 64 bits after LoadBitValidity; those beyond 64 do not fit here
    // and are left out.
    for (size_t bit = 0; bit < FLoaded.size() && bit < 64; ++bit)
        if (FLoaded[bit])
            bits |= quint64(1) << bit;
    for (const QTreeWidgetItem *node : Nodes()) {
        const int id = NodeData(node);
        if (id < 1 || id > 64)
            continue;
        const quint64 bit = quint64(1) << (id - 1);
        // Each listed entry overrides its loaded bit. Loaded with 5 in a tree that lists only IDs
        // 1 and 2, then 1 unticked and 2 ticked: 5 becomes 4, then 6, and ID 3 keeps its bit.
        bits = Tick(node) == Ticked ? bits | bit : bits & ~bit;
    }
    return qint64(bits);
}

void TCheckTreeList::LoadBitValidity(const TQBits &bits)
{
    // Keeps the set at its own length, with no limit of 64.
    FLoaded.assign(size_t(bits.Size()), false);
    for (int bit = 0; bit < bits.Size(); ++bit)
        FLoaded[size_t(bit)] = bits.GetBit(bit);
    for (QTreeWidgetItem *node : Nodes()) {
        const int id = NodeData(node);
        // The size is tested before the bit is read; an entry beyond the end of the set is
        // unticked.
        if (id > 0)
            SetTick(node, bits.Size() >= id && bits.GetBit(id - 1) ? Ticked : Unticked);
    }
    UpdateGroupTicks();
}

bool TCheckTreeList::GetBitValidity(TQBits &bits) const
{
    // Drops what the caller's set held, so the result comes from FLoaded and the ticks alone.
    bits.SetSize(0);
    for (size_t bit = 0; bit < FLoaded.size(); ++bit)
        bits.SetBit(int(bit), FLoaded[bit]);
    bool all = true;
    for (const QTreeWidgetItem *node : Nodes()) {
        const int id = NodeData(node);
        if (id > 0)
            bits.SetBit(id - 1, Tick(node) == Ticked);
        // Groups count here too, unlike in GetAllSelected, which looks at entries only. A tree
        // without nodes gives true in both.
        all = all && Tick(node) == Ticked;
    }
    return all;
}

bool TCheckTreeList::GetAllSelected() const
{
    const QList<QTreeWidgetItem *> nodes = Nodes();
    return std::all_of(nodes.begin(), nodes.end(), [](const QTreeWidgetItem *node) { return NodeData(node) <= 0 || Tick(node) == Ticked; });
}

void TCheckTreeList::ToggleNode(QTreeWidgetItem *node, bool control)
{
    if (!node)
        return;
    // An entry under a group changes alone, and `control` has no effect on it. The group's tick is
    // brought up to date before the callback runs, so the callback sees the new state.
    if (node->parent()) {
        SetTick(node, Tick(node) == Unticked ? Ticked : Unticked);
        UpdateGroupTick(node->parent());
        if (OnNodeCheckBoxChanged)
            OnNodeCheckBoxChanged(node);
        return;
    }
    // A partly ticked group counts as not Unticked, so the first press clears all its children and
    // the second ticks them.
    const TTick tick = Tick(node) == Unticked ? Ticked : Unticked;
    if (control)
        for (QTreeWidgetItem *each : Nodes())
            SetTick(each, tick);
    else {
        SetTick(node, tick);
        for (int i = 0; i < node->childCount(); ++i)
            SetTick(node->child(i), tick);
    }
    // Entries of a flat list come this way as well, so their change is also reported with nullptr.
    if (OnNodeCheckBoxChanged)
        OnNodeCheckBoxChanged(nullptr);
}

bool TCheckTreeList::OnTick(QTreeWidgetItem *node, const QPoint &pos) const
{
    QStyleOptionViewItem option;
    option.initFrom(TreeList);
    option.rect = TreeList->visualItemRect(node);
    // The style reserves room for a tick only when the option says the item has one.
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect check = TreeList->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, TreeList);
    return check.contains(pos);
}

bool TCheckTreeList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TreeList->viewport()) {
        // A quick second press arrives as a double click instead of a press; handling both makes
        // each of them toggle.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            QTreeWidgetItem *node = TreeList->itemAt(mouse->position().toPoint());
            if (node && OnTick(node, mouse->position().toPoint())) {
                ToggleNode(node, mouse->modifiers() & Qt::ControlModifier);
                // Consumes the press, so that the tree does not also select or fold the node. A
                // press beside the tick goes on to the tree as usual.
                return true;
            }
        } else if (event->type() == QEvent::MouseMove) {
            QTreeWidgetItem *node = TreeList->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            const bool over = node && OnTick(node, static_cast<QMouseEvent *>(event)->position().toPoint());
            TreeList->viewport()->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
    } else if (watched == TreeList && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && TreeList->currentItem()) {
            // Space works on the current node wherever the mouse is, with Ctrl meaning the same as
            // for a press.
            ToggleNode(TreeList->currentItem(), key->modifiers() & Qt::ControlModifier);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
