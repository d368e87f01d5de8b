#pragma once
#include "foundation/qDataSources.h"

#include <QString>
#include <functional>

class QPixmap;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QUuid;
class QWidget;
class TField;
class TGroupData;
class TTable;

// The group tree of the group pickers: a group added to the list joins the shown groups only
// when the active filter accepts it.
class TGroupDataSource : public TqTreeDataSource {
public:
    using TqTreeDataSource::TqTreeDataSource;
    void OnAddObject(TqObject *object) override;
};

// Called for each node made from a table row, with the caller's value and the table on that row.
using TGroupNodeCallback = std::function<void(void *userValue, TTable &groups, QTreeWidgetItem *node)>;

// Builds the group tree straight from a groups table: a root "GROUPS", then each row under the
// first node of its parent (the root when the parent has not been met yet). Each node owns a
// group object; deleted groups are drawn struck out in silver. The table's order and open state
// are kept.
void GroupsToTree(QTreeWidget *tree, TTable &groups, const TGroupNodeCallback &callback = {}, void *userValue = nullptr);
// The group object a node owns; null for the root or a node without one.
TGroupData *GroupOfNode(const QTreeWidgetItem *node);
// The root for ID 0; else the first node, in node order, of that group, or the root.
QTreeWidgetItem *GetParentNode(QTreeWidget *tree, int parentID);
// The node of that group, or null.
QTreeWidgetItem *GetGroupNode(QTreeWidget *tree, int groupID);
// Frees every node with its group.
void ClearGroupsTree(QTreeWidget *tree);
// The texts of the node and its ancestors below the root, the top-most first, joined by " \u2022 ".
QString GetLongGroupName(const QTreeWidgetItem *node);
// Whether a product of the group (text) passes a group filter set to the node.
bool GroupInSelectedElNode(const QTreeWidgetItem *node, const QString &groupText, bool businessUnitsUsed);

// Stretches or shrinks the visible columns of a grid to its width (a column without width counts
// as 64 points); nothing when they already fill it.
void NormalizeGrid(QTableView *grid);
// The picture of a blob field: a bitmap when it starts with "BM", else an icon; empty for no
// field, a blob of 10 bytes or less, or one that does not load.
void GetDBPicture(TField *field, QPixmap &picture);
// The GUID written as text in the field; the null GUID for no field or unreadable text.
QUuid StrToGuid(TField *field);
// The first widget of class T below `parent` (depth first) whose "tag" property is `tag`.
QWidget *FindControlByTag(QWidget *parent, int tag, const char *className);
template <class T>
T *FindControlByTag(QWidget *parent, int tag)
{
    return static_cast<T *>(FindControlByTag(parent, tag, T::staticMetaObject.className()));
}
