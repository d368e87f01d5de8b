/*
 * Builds, sorts and reads the check-box trees in which filter values are picked, and implements
 * the option box that goes with them. A filter item adds group and value nodes to an empty tree,
 * often while ReadMasterTable hands it the rows of a table, and ends with FinishTree. That call
 * sets the tree's tag last, so a fill that raises before it leaves the tag at 0. A node's ID and
 * tag are stored in column 0 beside its text and check state. TTreeUpdate works by scope: its
 * effect lasts as long as the object lives.
 */
#include "reports/framework/FilterView.h"

#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "reports/framework/TillDayTables.h"

#include <QDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>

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
    // The iterator accepts only a non-const tree; the walk itself changes nothing.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(&tree)); *it; ++it)
        nodes << *it;
    return nodes;
}

int TreeTag(const QTreeWidget &tree)
{
    // A tree that was never tagged has no such property; the invalid QVariant converts to 0, which
    // counts as empty.
    return tree.property(TreeTagProperty).toInt();
}

void SetTreeTag(QTreeWidget &tree, int tag)
{
    tree.setProperty(TreeTagProperty, tag);
}

void SetBold(QTreeWidgetItem &node)
{
    QFont font = node.font(0);
    font.setBold(true);
    node.setFont(0, font);
}

QTreeWidgetItem *AddGroupNode(QTreeWidget &tree, QTreeWidgetItem *parent, const QString &text, qint32 data)
{
    QTreeWidgetItem *node = AddNode(tree, parent, text, data, ntGroup);
    SetBold(*node);
    return node;
}

QTreeWidgetItem *AddValueNode(QTreeWidget &tree, QTreeWidgetItem *parent, const QString &text, qint32 data,
                              const QString &number)
{
    QTreeWidgetItem *node = AddNode(tree, parent, text, data, ntValue);
    if (!number.isEmpty())
        node->setText(1, number);
    return node;
}

QTreeWidgetItem *FindRootNode(const QTreeWidget &tree, qint32 data)
{
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = tree.topLevelItem(i);
        if (NodeData(*node) == data)
            return node;
    }
    return nullptr;
}

bool TextLess(const QTreeWidgetItem *a, const QTreeWidgetItem *b)
{
    // "bar" and "Bar" are equal when folded, so the second comparison decides and puts "Bar"
    // first. Without it their order would depend on the order of insertion.
    const int folded = a->text(0).compare(b->text(0), Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a->text(0) < b->text(0);
}

void SortNodeChildren(QTreeWidgetItem &node)
{
    if (node.childCount() == 0)
        return;
    // The children are detached while they are sorted and then handed back to the same node, so
    // ownership returns to it. The stable sort keeps nodes of equal text in the order they were
    // added.
    QList<QTreeWidgetItem *> children = node.takeChildren();
    std::stable_sort(children.begin(), children.end(), TextLess);
    node.addChildren(children);
    for (QTreeWidgetItem *child : children)
        SortNodeChildren(*child);
}

void SortTree(QTreeWidget &tree)
{
    QList<QTreeWidgetItem *> roots;
    while (tree.topLevelItemCount() > 0)
        roots << tree.takeTopLevelItem(0);
    std::stable_sort(roots.begin(), roots.end(), TextLess);
    tree.addTopLevelItems(roots);
    for (QTreeWidgetItem *root : roots)
        SortNodeChildren(*root);
}

void FinishTree(QTreeWidget &tree, bool sort)
{
    if (sort)
        SortTree(tree);
    PosTree::InstallCheckHandlers(tree);
    SetTreeTag(tree, 1);
}

void ReadMasterTable(const QString &folder, const QString &tableName, const std::function<void(TTable &)> &row)
{
    TTable table;
    bool exists = false;
    // Errors raised by `row` are caught here too and come out with the read-failure text. The
    // missing table is reported after the block, so that its message is not wrapped a second time.
    try {
        table.SetDatabaseName(folder);
        table.SetTableName(tableName);
        table.SetReadOnly(true);
        exists = table.Exists();
        if (exists) {
            table.Open();
            for (table.First(); !table.Eof(); table.Next())
                row(table);
        }
    } catch (const Exception &error) {
        throw Exception(TillDayTables::ReadFailureText(table, tableName, error.Message()));
    }
    if (!exists)
        throw Exception(CanNotText(QStringLiteral("read ") + QDir(folder).filePath(tableName), QStringLiteral("The table does not exist.")));
}

void FillOrRaise(QTreeWidget &tree, const std::function<void()> &fill)
{
    tree.clear();
    try {
        fill();
    } catch (...) {
        // Catches every exception type, so no half-filled tree remains whatever `fill` throws.
        tree.clear();
        throw;
    }
}

bool OptionalFlag(TTable &table, const char *name)
{
    const TField *field = table.FindField(QString::fromLatin1(name));
    return field && field->AsBoolean();
}

TTreeUpdate::TTreeUpdate(QTreeWidget &tree) : FTree(tree), FBlocker(&tree), FWasEnabled(tree.updatesEnabled())
{
    FTree.setUpdatesEnabled(false);
}

TTreeUpdate::~TTreeUpdate()
{
    // Restores the earlier state instead of switching updates on, so an inner guard does not end
    // an outer one. Signals are still blocked here, as FBlocker is destroyed after this body.
    FTree.setUpdatesEnabled(FWasEnabled);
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
    // With the values 0, 1, 2 for checked, grey and unchecked, 2 clears the box, while 1 and an
    // unknown 7 both show grey. If two states share a value, checked is tried first, then
    // unchecked.
    if (value == ValueChecked())
        setCheckState(Qt::Checked);
    else if (value == ValueUnchecked())
        setCheckState(Qt::Unchecked);
    else
        setCheckState(Qt::PartiallyChecked);
}
