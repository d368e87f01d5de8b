#include "keyboards/frameKBGroupTree.h"

#include "core/DeleteDlg.h"
#include "foundation/LanguageManager.h"
#include "keyboards/dmData.h"

#include <QAction>
#include <QHeaderView>
#include <QPalette>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace GroupTreeImpl {
constexpr int GroupRole = Qt::UserRole + 1;
}

TFrameImageGroups::TFrameImageGroups(QWidget *parent) : TFrameBase(parent)
{
    cxTreeListGroup = new QTreeWidget(this);
    cxTreeListGroup->setColumnCount(2);
    cxTreeListGroup->setHeaderLabels({Translate(QStringLiteral("Name")), Translate(QStringLiteral("Description"))});
    cxTreeListGroup->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeListGroup->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The chosen group stays marked in the highlight colour when the tree loses the focus.
    QPalette palette = cxTreeListGroup->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::HighlightedText));
    cxTreeListGroup->setPalette(palette);

    ActionAddGroup = new QAction(Translate(QStringLiteral("Add group")), this);
    ActionEdit = new QAction(Translate(QStringLiteral("Edit")), this);
    ActionDelete = new QAction(Translate(QStringLiteral("Delete")), this);
    cxTreeListGroup->addActions({ActionAddGroup, ActionEdit, ActionDelete});
    cxTreeListGroup->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(ActionAddGroup, &QAction::triggered, this, [this] {
        if (OnAddGroup)
            OnAddGroup(*this);
    });
    connect(ActionEdit, &QAction::triggered, this, [this] {
        if (OnEditGroup)
            OnEditGroup(*this);
    });
    connect(ActionDelete, &QAction::triggered, this, [this] { DeleteGroupAction(); });
    connect(cxTreeListGroup, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (current && OnSelectGroupItem)
            OnSelectGroupItem(*this, GroupOf(current));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxTreeListGroup);
}

TDbImageGroupItem *TFrameImageGroups::GroupOf(const QTreeWidgetItem *node)
{
    return node ? static_cast<TDbImageGroupItem *>(node->data(0, GroupTreeImpl::GroupRole).value<void *>()) : nullptr;
}

void TFrameImageGroups::DoAfterCreate()
{
    UpdateGroupTree();
    cxTreeListGroup->expandAll();
}

void TFrameImageGroups::SetTreeReadOnly(bool readOnly)
{
    FTreeReadOnly = readOnly;
    ActionAddGroup->setEnabled(!readOnly);
    ActionEdit->setEnabled(!readOnly);
    cxTreeListGroup->setContextMenuPolicy(readOnly ? Qt::NoContextMenu : Qt::ActionsContextMenu);
}

void TFrameImageGroups::AddGroupNodes(QTreeWidgetItem *parent, TDbImageGroupItem *group, QSet<const TDbImageGroupItem *> &shown)
{
    // A cycle in stored parent IDs shows each group once.
    if (shown.contains(group))
        return;
    shown.insert(group);
    auto *node = new QTreeWidgetItem(parent, {group->Name, group->Description});
    node->setData(0, GroupTreeImpl::GroupRole, QVariant::fromValue<void *>(group));
    for (TDbImageGroupItem *child : group->GetChildList())
        AddGroupNodes(node, child, shown);
}

void TFrameImageGroups::UpdateGroupTree()
{
    const QSignalBlocker quiet(cxTreeListGroup);
    cxTreeListGroup->clear();
    auto *root = new QTreeWidgetItem(cxTreeListGroup, {QStringLiteral("GROUPS")});
    if (PluginData) {
        TDbImageGroupItemList &groups = PluginData->ImageGroupItemList();
        QSet<const TDbImageGroupItem *> shown;
        for (int i = 0; i < groups.Count(); ++i)
            if (!groups.Groups(i)->ParentGroup)
                AddGroupNodes(root, groups.Groups(i), shown);
    }
    root->setExpanded(true);
}

void TFrameImageGroups::SelectGroup(int groupId)
{
    if (groupId == 0) {
        cxTreeListGroup->setCurrentItem(nullptr);
        return;
    }
    for (QTreeWidgetItemIterator it(cxTreeListGroup); *it; ++it)
        if (TDbImageGroupItem *group = GroupOf(*it); group && group->Id == groupId) {
            cxTreeListGroup->setCurrentItem(*it);
            return;
        }
}

TDbImageGroupItem *TFrameImageGroups::GetSelectedGroup() const
{
    return GroupOf(cxTreeListGroup->currentItem());
}

int TFrameImageGroups::GetSelectedGroupId() const
{
    const TDbImageGroupItem *group = GetSelectedGroup();
    return group ? group->Id : 0;
}

void TFrameImageGroups::AddItemToFocusedNode(TDbImageGroupItem *group)
{
    QTreeWidgetItem *parent = cxTreeListGroup->currentItem();
    if (!parent)
        parent = cxTreeListGroup->topLevelItem(0);
    if (!parent)
        throw Exception(QStringLiteral("Can not find parent group"));
    auto *node = new QTreeWidgetItem(parent, {group->Name, group->Description});
    node->setData(0, GroupTreeImpl::GroupRole, QVariant::fromValue<void *>(group));
    parent->setExpanded(true);
    cxTreeListGroup->setCurrentItem(node);
}

void TFrameImageGroups::SaveItemToFocusedNode(TDbImageGroupItem *group)
{
    QTreeWidgetItem *node = cxTreeListGroup->currentItem();
    if (!node)
        return;
    node->setData(0, GroupTreeImpl::GroupRole, QVariant::fromValue<void *>(group));
    node->setText(0, group->Name);
    node->setText(1, group->Description);
}

void TFrameImageGroups::DeleteSelectedGroup()
{
    ActionDelete->trigger();
}

void TFrameImageGroups::DeleteGroupAction()
{
    QTreeWidgetItem *node = cxTreeListGroup->currentItem();
    if (!node)
        return;
    if (!ConfirmWarningDlg(QStringLiteral("Do you really want to delete group %1 and its subgroups?").arg(node->text(0))))
        return;
    DeleteNode(node);
}

void TFrameImageGroups::DeleteNode(QTreeWidgetItem *node)
{
    while (node->childCount() > 0)
        DeleteNode(node->child(0));
    TDbImageGroupItem *group = GroupOf(node);
    if (!group)
        return;   // the root stays
    const int groupId = group->Id;
    std::unique_ptr<TDbItem> removed = group->RemoveSelfFromItemList();
    group->DeleteFromTable();
    removed.reset();
    delete node;
    if (OnDeleteGroupItem)
        OnDeleteGroupItem(*this, groupId);
}
