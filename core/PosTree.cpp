#include "core/PosTree.h"

#include "core/PosList.h"
#include "foundation/QBits.h"

#include <QGuiApplication>
#include <QTreeWidget>

namespace PosTreeDetail {

const char *const HandlersProperty = "tallricPosTreeHandlers";

int Tag(const QTreeWidgetItem &item)
{
    return item.data(0, PosTree::PosTreeTagRole).toInt();
}

int Id(const QTreeWidgetItem &item)
{
    return item.data(0, Qt::UserRole).toInt();
}

QTreeWidgetItem *NewItem(QTreeWidget &tree, QTreeWidgetItem *parent, const QString &text, int id, int tag)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, id);
    item->setData(0, PosTree::PosTreeTagRole, tag);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
    return item;
}

// The child of `parent` (or top-level item of the tree) with that id and tag.
QTreeWidgetItem *FindChild(QTreeWidget &tree, QTreeWidgetItem *parent, int id, int tag)
{
    const int count = parent ? parent->childCount() : tree.topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *child = parent ? parent->child(i) : tree.topLevelItem(i);
        if (Id(*child) == id && Tag(*child) == tag)
            return child;
    }
    return nullptr;
}

// A business-unit item anywhere in the tree.
QTreeWidgetItem *FindUnitAnywhere(QTreeWidget &tree, int id)
{
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if (Tag(**it) == PosTree::ttBusinessUnit && Id(**it) == id)
            return *it;
    return nullptr;
}

void SetSubtree(QTreeWidgetItem &item, Qt::CheckState state)
{
    item.setCheckState(0, state);
    for (int i = 0; i < item.childCount(); ++i)
        SetSubtree(*item.child(i), state);
}

// The state a group shows for its children.
Qt::CheckState GroupState(const QTreeWidgetItem &item)
{
    int checked = 0;
    for (int i = 0; i < item.childCount(); ++i) {
        const Qt::CheckState state = item.child(i)->checkState(0);
        if (state == Qt::PartiallyChecked)
            return Qt::PartiallyChecked;
        checked += state == Qt::Checked;
    }
    return checked == 0 ? Qt::Unchecked : checked == item.childCount() ? Qt::Checked : Qt::PartiallyChecked;
}

Qt::CheckState UpdateGroup(QTreeWidgetItem &item)
{
    if (item.childCount() == 0)
        return item.checkState(0);
    for (int i = 0; i < item.childCount(); ++i)
        UpdateGroup(*item.child(i));
    item.setCheckState(0, GroupState(item));
    return item.checkState(0);
}

void InstallHandlers(QTreeWidget &tree)
{
    if (tree.property(HandlersProperty).toBool())
        return;
    tree.setProperty(HandlersProperty, true);
    QObject::connect(&tree, &QTreeWidget::itemChanged, &tree, [&tree](QTreeWidgetItem *item, int column) {
        if (column != 0)
            return;
        const QSignalBlocker blocker(&tree);   // the handler's own changes are not new clicks
        PosTree::PosTreeItemChecked(*item, QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    });
    // With Ctrl held, collapsing or expanding one item does so to the whole tree.
    QObject::connect(&tree, &QTreeWidget::itemCollapsed, &tree, [&tree](QTreeWidgetItem *) {
        if (QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier))
            tree.collapseAll();
    });
    QObject::connect(&tree, &QTreeWidget::itemExpanded, &tree, [&tree](QTreeWidgetItem *) {
        if (QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier))
            tree.expandAll();
    });
}

void AddStation(QTreeWidget &tree, QTreeWidgetItem *unitItem, const TPosInfo &pos)
{
    QTreeWidgetItem *item = NewItem(tree, unitItem, pos.Name, pos.ID, PosTree::ttStation);
    item->setText(1, QString::number(pos.ID));
}

void Finish(QTreeWidget &tree, bool expand)
{
    tree.sortItems(0, Qt::AscendingOrder);
    if (expand)
        tree.expandAll();
    InstallHandlers(tree);
}

} // namespace PosTreeDetail

namespace PosTree {

using namespace PosTreeDetail;

void LoadTreeView(const TPosList &list, QTreeWidget &tree, QTreeWidgetItem *node, bool expand)
{
    {
        const QSignalBlocker blocker(&tree);
        for (int i = 0; i < list.Count(); ++i) {
            TPosInfo &pos = *list.Items(i);
            TBusinessUnit *unit = pos.GetBusinessUnit();
            QTreeWidgetItem *unitItem = FindUnitAnywhere(tree, unit->ID);
            if (!unitItem)
                unitItem = NewItem(tree, node, unit->Name, unit->ID, ttBusinessUnit);
            AddStation(tree, unitItem, pos);
        }
    }
    Finish(tree, expand);
}

void LoadTreeViewConcepts(const TPosList &list, QTreeWidget &tree, QTreeWidgetItem *node, bool expand)
{
    {
        const QSignalBlocker blocker(&tree);
        for (int i = 0; i < list.Count(); ++i) {
            TPosInfo &pos = *list.Items(i);
            TBusinessUnit *unit = pos.GetBusinessUnit();
            QTreeWidgetItem *conceptItem = FindChild(tree, node, pos.ConceptID, ttStation);
            if (!conceptItem)
                conceptItem = NewItem(tree, node, pos.ConceptName, pos.ConceptID, ttStation);
            QTreeWidgetItem *unitItem = FindChild(tree, conceptItem, unit->ID, ttBusinessUnit);
            if (!unitItem)
                unitItem = NewItem(tree, conceptItem, unit->Name, unit->ID, ttBusinessUnit);
            AddStation(tree, unitItem, pos);
        }
    }
    Finish(tree, expand);
}

void PosTreeItemChecked(QTreeWidgetItem &item, bool ctrl)
{
    const Qt::CheckState state = item.checkState(0) == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    QTreeWidget *tree = item.treeWidget();
    if (ctrl && !item.parent() && tree) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            SetSubtree(*tree->topLevelItem(i), state);
        return;
    }
    SetSubtree(item, state);
    for (QTreeWidgetItem *ancestor = item.parent(); ancestor; ancestor = ancestor->parent())
        ancestor->setCheckState(0, GroupState(*ancestor));
}

void SetValidity(QTreeWidget &tree, const TQBits &validity)
{
    {
        const QSignalBlocker blocker(&tree);
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if ((*it)->childCount() == 0 && Tag(**it) == ttStation) {
                const int bit = Id(**it) - 1;
                (*it)->setCheckState(0, bit >= 0 && bit < validity.Size() && validity.GetBit(bit) ? Qt::Checked : Qt::Unchecked);
            }
    }
    UpdateValidity(tree);
}

void UpdateValidity(QTreeWidget &tree)
{
    const QSignalBlocker blocker(&tree);
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        UpdateGroup(*tree.topLevelItem(i));
}

void InstallCheckHandlers(QTreeWidget &tree)
{
    InstallHandlers(tree);
}

} // namespace PosTree
