#pragma once
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QModelIndex;
class QTreeView;
class TqComputedRows;
class TDbImageGroupItem;
class TPluginData;

// A frame that shows part of a key-image library; the owner sets PluginData, then calls
// DoAfterCreate.
class TFrameBase : public QWidget {
public:
    explicit TFrameBase(QWidget *parent = nullptr) : QWidget(parent) {}
    TPluginData *PluginData = nullptr;   // not owned
    virtual void DoAfterCreate() {}
};

// The tree of image groups below a root "GROUPS", with the actions Add group, Edit and Delete.
// Its rows are computed rows (the key of a group's row is the group; the root has none), shown
// in their stored order until the user sorts them.
class TFrameImageGroups : public TFrameBase {
public:
    explicit TFrameImageGroups(QWidget *parent = nullptr);

    void DoAfterCreate() override;
    void UpdateGroupTree();

    bool TreeReadOnly() const { return FTreeReadOnly; }
    void SetTreeReadOnly(bool readOnly);

    // Focuses the first node of that group; 0 takes the focus away.
    void SelectGroup(int groupId);
    TDbImageGroupItem *GetSelectedGroup() const;
    int GetSelectedGroupId() const;
    // A node for the group as last child of the focused node (the root when none), focused.
    void AddItemToFocusedNode(TDbImageGroupItem *group);
    void SaveItemToFocusedNode(TDbImageGroupItem *group);
    void DeleteSelectedGroup();

    std::function<void(TFrameImageGroups &, TDbImageGroupItem *)> OnSelectGroupItem;
    std::function<void(TFrameImageGroups &, int groupId)> OnDeleteGroupItem;
    // What the "Add group" and "Edit" actions run; set by the window that edits groups.
    std::function<void(TFrameImageGroups &)> OnAddGroup;
    std::function<void(TFrameImageGroups &)> OnEditGroup;

    QTreeView *cxTreeListGroup = nullptr;
    TqComputedRows *Rows = nullptr;
    QAction *ActionAddGroup = nullptr;
    QAction *ActionEdit = nullptr;
    QAction *ActionDelete = nullptr;

private:
    // Deletes the groups of the node and below it (pictures freed) as one unit; a refusal is
    // shown and the tree stays as it was.
    void DeleteNode(int node);
    void CollectGroups(int node, std::vector<std::pair<int, TDbImageGroupItem *>> &groups) const;
    void DeleteGroupAction();

public:
    static TDbImageGroupItem *GroupOf(const QModelIndex &node);

private:

    bool FTreeReadOnly = false;
};
