#include "reports/framework/FilterView.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace FilterTree {

const char *const TreeTagProperty = "tallricFilterTreeTag";

int NodeTag(const QTreeWidgetItem &node)
{
    return node.data(0, FilterNodeTagRole).toInt();
}

qint32 NodeData(const QTreeWidgetItem &node)
{
    return node.data(0, FilterNodeDataRole).toInt();
}

bool IsChecked(const QTreeWidgetItem &node)
{
    return node.checkState(0) == Qt::Checked;
}

bool IsThreeState(const QTreeWidgetItem &node)
{
    return node.checkState(0) == Qt::PartiallyChecked;
}

QTreeWidgetItem *AddNode(QTreeWidget &tree, QTreeWidgetItem *parent, const QString &text, qint32 data, int tag)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
    node->setText(0, text);
    node->setData(0, FilterNodeDataRole, data);
    node->setData(0, FilterNodeTagRole, tag);
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    node->setCheckState(0, Qt::Unchecked);
    return node;
}

QList<QTreeWidgetItem *> AllNodes(const QTreeWidget &tree)
{
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(&tree)); *it; ++it)
        nodes << *it;
    return nodes;
}

int TreeTag(const QTreeWidget &tree)
{
    return tree.property(TreeTagProperty).toInt();
}

void SetTreeTag(QTreeWidget &tree, int tag)
{
    tree.setProperty(TreeTagProperty, tag);
}

} // namespace FilterTree

TFilterOptionBox::TFilterOptionBox(const QString &text, QWidget *parent) : QCheckBox(text, parent) {}

void TFilterOptionBox::SetStateValues(int checked, int grayed, int unchecked)
{
    FValues = std::array<int, 3>{checked, grayed, unchecked};
    setTristate(true);
}

int TFilterOptionBox::StateValue() const
{
    switch (checkState()) {
    case Qt::Checked: return ValueChecked();
    case Qt::PartiallyChecked: return ValueGrayed();
    default: return ValueUnchecked();
    }
}

void TFilterOptionBox::SetStateValue(int value)
{
    if (value == ValueChecked())
        setCheckState(Qt::Checked);
    else if (value == ValueUnchecked())
        setCheckState(Qt::Unchecked);
    else
        setCheckState(Qt::PartiallyChecked);
}
