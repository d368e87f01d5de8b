/*
 * Shows the image groups of PluginData as a tree and keeps the tree and the group list in step.
 * UpdateGroupTree flattens the groups into rows that name their parent by row index, and a group's
 * row carries the group's pointer as key, which GroupOf reads back. Selecting, adding and editing
 * work on the focused row, and the owner takes part through the callbacks. Deleting first removes
 * the stored rows, then the tree rows and the group objects, so a refused delete leaves the rest
 * unchanged.
 */
#include "keyboards/frameKBGroupTree.h"

#include "core/DeleteDlg.h"
#include "foundation/LanguageManager.h"
#include "foundation/qComputedRows.h"
#include "core/MessageBoxes.h"
#include "keyboards/dmData.h"
#include "keyboards/pluginClasses.h"
#include "platform/os/Exception.h"

#include <QAction>
#include <QHeaderView>
#include <QPalette>
#include <QSet>
#include <QTreeView>
#include <QVBoxLayout>

namespace GroupTreeImpl {

// Adds the group and then everything below it, parent before child, so a parent index always
// refers to a row already in the list. With group A holding B, the rows are 0 GROUPS, 1 A with
// parent 0, and 2 B with parent 1.
void AddGroupRows(std::vector<TqComputedRow> &rows, int parent, TDbImageGroupItem *group, QSet<const TDbImageGroupItem *> &shown)
{
    // A cycle in stored parent IDs shows each group once.
    if (shown.contains(group))
        return;
    shown.insert(group);
    rows.push_back({{group->Name, group->Description}, parent, quintptr(group)});
    const int node = int(rows.size()) - 1;
    for (TDbImageGroupItem *child : group->GetChildList())
        AddGroupRows(rows, node, child, shown);
}

} // namespace GroupTreeImpl

TFrameImageGroups::TFrameImageGroups(QWidget *parent) : TFrameBase(parent)
{
    Rows = new TqComputedRows({{.Tag = 0, .Caption = Translate(QStringLiteral("Name"))},
                               {.Tag = 1, .Caption = Translate(QStringLiteral("Description"))}},
                              this);
    cxTreeListGroup = new QTreeView(this);
    cxTreeListGroup->setObjectName(QStringLiteral("cxTreeListGroup"));
    cxTreeListGroup->setModel(Rows);
    cxTreeListGroup->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sortable, but shown in the stored order until the user sorts.
    cxTreeListGroup->setSortingEnabled(true);
    // setSortingEnabled(true) sorts at once by the header's current column, so this has to come
    // after it to undo that.
    cxTreeListGroup->sortByColumn(-1, Qt::AscendingOrder);
    cxTreeListGroup->header()->resizeSection(0, 200);   // the user may widen it; the width is kept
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
    connect(cxTreeListGroup->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // The root row also counts as a selection: OnSelectGroupItem then gets a null group.
        if (current.isValid() && OnSelectGroupItem)
            OnSelectGroupItem(*this, GroupOf(current));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxTreeListGroup);
}

// Reads the key from column 0, so an index in the Description column gives the same group. The
// root and an invalid index have no key and give null.
TDbImageGroupItem *TFrameImageGroups::GroupOf(const QModelIndex &node)
{
    return reinterpret_cast<TDbImageGroupItem *>(node.siblingAtColumn(0).data(TqComputedRows::KeyRole).value<quintptr>());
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

void TFrameImageGroups::UpdateGroupTree()
{
    // Replacing the rows can change the current row; with the signals blocked, OnSelectGroupItem
    // does not run for it.
    const QSignalBlocker quiet(cxTreeListGroup->selectionModel());
    std::vector<TqComputedRow> rows{{{QStringLiteral("GROUPS"), QString()}, -1, QVariant()}};
    if (PluginData) {
        TDbImageGroupItemList &groups = PluginData->ImageGroupItemList();
        QSet<const TDbImageGroupItem *> shown;
        for (int i = 0; i < groups.Count(); ++i)
            if (!groups.Groups(i)->ParentGroup)
                GroupTreeImpl::AddGroupRows(rows, 0, groups.Groups(i), shown);
    }
    Rows->SetRows(std::move(rows));
    cxTreeListGroup->expand(Rows->IndexOf(0));
}

void TFrameImageGroups::SelectGroup(int groupId)
{
    if (groupId == 0) {
        cxTreeListGroup->setCurrentIndex({});
        return;
    }
    // An ID that no row has leaves the focus where it was.
    for (int node = 0; node < Rows->NodeCount(); ++node)
        if (const QModelIndex row = Rows->IndexOf(node); row.isValid())
            if (TDbImageGroupItem *group = GroupOf(row); group && group->Id == groupId) {
                cxTreeListGroup->setCurrentIndex(row);
                return;
            }
}

TDbImageGroupItem *TFrameImageGroups::GetSelectedGroup() const
{
    return GroupOf(cxTreeListGroup->currentIndex());
}

int TFrameImageGroups::GetSelectedGroupId() const
{
    const TDbImageGroupItem *group = GetSelectedGroup();
    return group ? group->Id : 0;
}

void TFrameImageGroups::AddItemToFocusedNode(TDbImageGroupItem *group)
{
    QModelIndex parent = cxTreeListGroup->currentIndex().siblingAtColumn(0);
    if (!parent.isValid())
        parent = Rows->index(0, 0);
    if (!parent.isValid())
        throw Exception(QStringLiteral("Can not find parent group"));
    const int node = Rows->AddRow({{group->Name, group->Description}, Rows->NodeOf(parent), quintptr(group)});
    cxTreeListGroup->expand(parent);
    cxTreeListGroup->setCurrentIndex(Rows->IndexOf(node));
}

void TFrameImageGroups::SaveItemToFocusedNode(TDbImageGroupItem *group)
{
    const int node = Rows->NodeOf(cxTreeListGroup->currentIndex());
    // The text is changed only when the focused row is the group's own, so a focus moved elsewhere
    // cannot put this group's name on another row.
    if (node < 0 || GroupOf(Rows->IndexOf(node)) != group)
        return;
    Rows->ChangeRow(node, {group->Name, group->Description});
}

void TFrameImageGroups::DeleteSelectedGroup()
{
    ActionDelete->trigger();
}

// On the root, the question names GROUPS and a yes deletes the groups below it, while the root row
// itself stays.
void TFrameImageGroups::DeleteGroupAction()
{
    const QModelIndex node = cxTreeListGroup->currentIndex().siblingAtColumn(0);
    if (!node.isValid())
        return;
    if (!ConfirmWarningDlg(QStringLiteral("Do you really want to delete group %1 and its subgroups?").arg(node.data().toString())))
        return;
    DeleteNode(Rows->NodeOf(node));
}

// Lists children before their parent: for A holding B, which holds C, the order is C, B, A.
// DeleteNode relies on this to remove a row only after the rows below it, and to find a chosen
// group's name at the back.
void TFrameImageGroups::CollectGroups(int node, std::vector<std::pair<int, TDbImageGroupItem *>> &groups) const
{
    const QModelIndex row = Rows->IndexOf(node);
    for (int i = 0; i < Rows->rowCount(row); ++i)
        CollectGroups(Rows->NodeAt(i, node), groups);
    if (TDbImageGroupItem *group = GroupOf(row))
        groups.emplace_back(node, group);   // the root has none and stays
}

void TFrameImageGroups::DeleteNode(int node)
{
    std::vector<std::pair<int, TDbImageGroupItem *>> groups;   // sub-groups before their group
    CollectGroups(node, groups);
    if (groups.empty() || !PluginData)
        return;
    QList<int> ids;
    for (const auto &[groupNode, group] : groups)
        ids << group->Id;
    // The groups go with their pictures freed, or nothing changes.
    try {
        // The stored rows go first, while the objects and the tree are still whole; when this
        // raises, the return below leaves both untouched.
        PluginData->DeleteGroupRows(ids);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete group %1").arg(groups.back().second->Name), error.Message()),
                                MessageBoxes::OkButton);
        return;
    }
    for (const auto &[groupNode, group] : groups) {
        // The row's key points to the group, so the row goes before the group is freed. The node
        // numbers were collected beforehand, so they must stay valid while other rows are removed.
        Rows->RemoveRow(groupNode);
        // The ID is copied out because the callback runs after the group is gone.
        const int groupId = group->Id;
        group->RemoveSelfFromItemList();   // freed here
        if (OnDeleteGroupItem)
            OnDeleteGroupItem(*this, groupId);
    }
}
