/*
 * Shows product groups in Qt views: it fills a tree widget from a groups table and finds groups,
 * names and branches in that tree again. GroupsToTree makes one node per record, and the node owns
 * its group, so a pointer from GroupOfNode lives only as long as the node. The top node carries no
 * group and stands for the root. The rest are helpers for grids, table fields and child widgets.
 */
#include "products/GroupsLoader.h"

#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTableView>
#include <QTreeWidget>
#include <QUuid>
#include <QTreeWidgetItemIterator>
#include <memory>

void TGroupDataSource::OnAddObject(TqObject *object)
{
    if (!FRecords.Active())
        return;
    FRecords.AddIfAccepted(object);
    Reload();
}

namespace {

// The number marks the nodes that own a group; GroupOfNode casts by it alone, so no other item
// class in these trees may use it.
constexpr int GroupNodeType = QTreeWidgetItem::UserType + 17;

// A tree node that owns its group.
class TGroupTreeItem : public QTreeWidgetItem {
public:
    TGroupTreeItem(QTreeWidgetItem *parent, std::unique_ptr<TGroupData> group)
        : QTreeWidgetItem(parent, GroupNodeType), Group(std::move(group))
    {
    }
    std::unique_ptr<TGroupData> Group;
};

int GroupTreeIntOf(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool BranchHasGroup(const QTreeWidgetItem *node, int groupID)
{
    const TGroupData *group = GroupOfNode(node);
    if (group && group->ID() == groupID)
        return true;
    for (int i = 0; i < node->childCount(); ++i)
        if (BranchHasGroup(node->child(i), groupID))
            return true;
    return false;
}

} // namespace

TGroupData *GroupOfNode(const QTreeWidgetItem *node)
{
    return node && node->type() == GroupNodeType ? static_cast<const TGroupTreeItem *>(node)->Group.get() : nullptr;
}

QTreeWidgetItem *GetGroupNode(QTreeWidget *tree, int groupID)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const TGroupData *group = GroupOfNode(*it);
        if (group && group->ID() == groupID)
            return *it;
    }
    return nullptr;
}

QTreeWidgetItem *GetParentNode(QTreeWidget *tree, int parentID)
{
    QTreeWidgetItem *root = tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
    if (parentID == 0)
        return root;
    QTreeWidgetItem *node = GetGroupNode(tree, parentID);
    // A parent not yet in the tree yields the root, so its records still get a node; null comes
    // back only for a tree without nodes.
    return node ? node : root;
}

void ClearGroupsTree(QTreeWidget *tree)
{
    tree->clear();   // the nodes own their groups
}

void GroupsToTree(QTreeWidget *tree, TTable &groups, const TGroupNodeCallback &callback, void *userValue)
{
    // The index choice is set aside for the walk and put back at the end, by field names if there
    // were any, else by index name.
    const QString indexName = groups.IndexName(), indexFields = groups.IndexFieldNames();
    const bool wasOpen = groups.Active();
    tree->setUpdatesEnabled(false);
    ClearGroupsTree(tree);
    auto *root = new QTreeWidgetItem(tree);
    root->setText(0, Translate(QStringLiteral("GROUPS")));
    groups.SetIndexName(QString());
    if (!wasOpen)
        groups.Open();
    // Only two flags are filled in, so LoadFromDataSet passes over fashion and prices, and the
    // groups in the tree keep their defaults there.
    TGroupsList format;   // the table's format, as the group loader records it
    format.OldFormat = groups.FindField(QStringLiteral("C_PARENT")) == nullptr;
    format.BUnitUsed = groups.FindField(QStringLiteral("BU")) != nullptr;
    auto text = [&groups](const char *name) {
        TField *field = groups.FindField(QLatin1String(name));
        return field ? field->AsString().trimmed() : QString();
    };
    for (groups.First(); !groups.Eof(); groups.Next()) {
        auto group = std::make_unique<TGroupData>();
        group->LoadFromDataSet(groups, format);
        const QString code = text("C_GR");
        const int parentID = format.OldFormat ? GroupTreeIntOf(code.left(qMax(0, code.size() - 2)))
                                              : GroupTreeIntOf(text("C_PARENT"));
        group->SetParentID(parentID);
        QString caption;
        if (!format.OldFormat)
            caption = text("C_DISPLAY");
        else if (code.size() == 2 || code.size() == 4 || code.size() == 6)
            caption = text(code.size() == 2 ? "C_NAME1" : code.size() == 4 ? "C_NAME2" : "C_NAME3");
        // Read now, because the group is moved into the node on the next line and the pointer is
        // empty afterwards.
        const bool deleted = group->l_Deleted;
        auto *node = new TGroupTreeItem(GetParentNode(tree, parentID), std::move(group));
        node->setText(0, caption);
        if (deleted) {
            QFont font = node->font(0);
            font.setStrikeOut(true);
            node->setFont(0, font);
            node->setForeground(0, QColor(0xC0, 0xC0, 0xC0));
        }
        // The table still stands on the node's record, so the callback can read further fields; it
        // must not move the cursor, which the loop advances from here.
        if (callback)
            callback(userValue, groups, node);
    }
    if (!wasOpen)
        groups.Close();
    if (!indexFields.isEmpty())
        groups.SetIndexFieldNames(indexFields);
    else
        groups.SetIndexName(indexName);
    tree->setUpdatesEnabled(true);
}

QString GetLongGroupName(const QTreeWidgetItem *node)
{
    QStringList names;
    // The loop stops at the node without a parent, so the root's caption is left out and the root
    // itself gives an empty name.
    for (; node && node->parent(); node = node->parent())
        names.prepend(node->text(0));
    return names.join(QStringLiteral(" \u2022 "));
}

bool GroupInSelectedElNode(const QTreeWidgetItem *node, const QString &groupText, bool businessUnitsUsed)
{
    const int groupID = GroupTreeIntOf(groupText);
    if (groupID == 0)
        return true;
    // A selected group accepts its own branch only. Another node accepts everything, unless
    // business units are used: then the group must have a node somewhere in the tree.
    if (GroupOfNode(node))
        return BranchHasGroup(node, groupID);
    if (!businessUnitsUsed || !node)
        return true;
    const QTreeWidget *tree = node->treeWidget();
    if (!tree)
        return BranchHasGroup(node, groupID);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (BranchHasGroup(tree->topLevelItem(i), groupID))
            return true;
    return false;
}

void NormalizeGrid(QTableView *grid)
{
    QHeaderView *header = grid->horizontalHeader();
    const int count = header->count();
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        if (grid->isColumnHidden(i))
            continue;
        if (grid->columnWidth(i) <= 0)
            grid->setColumnWidth(i, 64);
        sum += grid->columnWidth(i);
    }
    // The viewport is the client area less the row header.
    const int available = grid->viewport()->width();
    if (sum <= 0 || available == sum)
        return;
    // Visible widths of 100 and 300 in a viewport of 200 get the factor 0.5 and become 50 and 150;
    // fractions of a pixel are dropped.
    const double factor = double(available) / double(sum);
    for (int i = count - 1; i >= 0; --i)
        if (!grid->isColumnHidden(i))
            grid->setColumnWidth(i, int(factor * grid->columnWidth(i)));
}

void GetDBPicture(TField *field, QPixmap &picture)
{
    const QByteArray bytes = field ? field->AsBytes() : QByteArray();
    // Ten bytes or fewer count as no picture. "BM" opens a BMP file; anything else is tried as an
    // icon, and a failure empties the pixmap, so no earlier picture stays in it.
    if (bytes.size() <= 10 || !picture.loadFromData(bytes, bytes.startsWith("BM") ? "BMP" : "ICO"))
        picture = QPixmap();
}

QUuid StrToGuid(TField *field)
{
    return field ? QUuid::fromString(field->AsString().trimmed()) : QUuid();
}

QWidget *FindControlByTag(QWidget *parent, int tag, const char *className)
{
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        // A widget without the property reads as tag 0, so a search for 0 finds it too. A child is
        // tested before its own children, and `parent` itself is not tested.
        if (widget->inherits(className) && widget->property("tag").toInt() == tag)
            return widget;
        if (QWidget *found = FindControlByTag(widget, tag, className))
            return found;
    }
    return nullptr;
}
