#pragma once
#include "core/FormTallricDialog.h"

#include <QHash>
#include <QModelIndex>
#include <QString>
#include <memory>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QToolButton;
class TPersonnelGroupList;
class TqroDataSource;
class TqroObject;
class TqroObjectList;
class TqroVirtualTreeListEx;
class TReportTrustList;
class TUserInfoList;

// The last change made to a node's check box in the editor, and the state it was loaded with.
enum TValueEditState { vesUnchanged = 0, vesChecked = 1, vesUnchecked = 2 };

// What the editor keeps for one node of the trust tree: a personnel group (level 0) or one of
// its users (level 1).
class TMyNodeData {
public:
    TMyNodeData(int groupID, bool readOnly, TValueEditState originalState)
        : FOriginalState(originalState), ReadOnly(readOnly), GroupID(groupID) {}
    void SetTotalChecked(int value) { FTotalChecked = value > 0 ? value : 0; }

    int FTotalChecked = 0;
    TValueEditState FValueEditState = vesUnchanged;
    TValueEditState FOriginalState = vesUnchecked;
    bool ReadOnly = false;
    int GroupID = 0;
    int UserID = 0;
};

// "Report group": a report group's title, which users see it ("Report users") and which personnel
// groups get it when users are added ("Usergroups (defaults)"). Trust changes of an existing group
// are written on OK; a new group's trust rows are written by its creator with the group's record
// (CheckedUserIDs).
class TReportGroupEditor : public TFormTallricDialog {
public:
    TReportGroupEditor(QWidget *owner, bool isNew, int groupID);
    ~TReportGroupEditor() override;

    QString GetTitle() const;
    void SetTitle(const QString &title);
    // The default trust: bit g-1 of a signed 64-bit decimal number for personnel group g. Text
    // that is no number leaves the choice as it is.
    QString GetGroupTrust() const;
    void SetGroupTrust(const QString &trusts);
    // Checks or unchecks the users of personnel group `groupID` that may be changed.
    void CheckGroupUsers(int groupID, bool doCheck);
    // The user nodes (level 1) whose box is checked.
    QList<QModelIndex> CheckedUserNodes() const;
    // The users of the checked user nodes: who is trusted with a new group.
    QList<int> CheckedUserIDs() const;

    // "Check all" / "Uncheck all" on the tab shown; "Expand all" / "Collapse all".
    void CheckAll(bool value);
    void ExpandAll(bool expand);

    TMyNodeData *NodeData(const QModelIndex &node) const;
    // The first top-level node of a personnel group (0: the administrator), the node of a user.
    QModelIndex GroupNode(int groupID) const;
    QModelIndex UserNode(int userID) const;
    // The item of a personnel group in "Usergroups (defaults)"; null when not listed.
    QListWidgetItem *DefaultsItem(int groupID) const;
    TReportTrustList &ReportTrustList() { return *FReportTrustList; }
    int ReportGroupID() const { return FReportGroupID; }

    QLineEdit *TitleEdit = nullptr;
    QTabWidget *pcTrusts = nullptr;
    QListWidget *lbGroupDefaults = nullptr;
    TqroVirtualTreeListEx *TrustListBox = nullptr;
    QToolButton *btnExpandAll = nullptr, *btnCollapseAll = nullptr, *btnUncheckAll = nullptr, *btnCheckAll = nullptr;
    QPushButton *OKButton = nullptr, *CancelButton = nullptr;

private:
    void LoadTree();
    TqroObject *AddNode(const QString &text, TqroObject *parent, std::unique_ptr<TMyNodeData> data);
    void NodeCheckChanged(const QModelIndex &node, bool value);
    void ToggleChildren(const QModelIndex &group, bool value);
    void ToggleParent(const QModelIndex &user, bool value);
    void DetermineCBState(const QModelIndex &group);
    void SetNodeChecked(const QModelIndex &node, bool value);
    bool NodeChecked(const QModelIndex &node) const;
    void DefaultsItemChanged(QListWidgetItem *item);
    void UpdateExpandButtons();
    void TryAccept();

    bool IsDataLoading = false;
    bool FInternal = false;     // a change made by the editor itself, not by the user
    bool FIsNew = false;
    int FReportGroupID = 0;
    quint64 FLoadedTrust = 0;   // the default trust given to SetGroupTrust
    std::unique_ptr<TReportTrustList> FReportTrustList;
    std::unique_ptr<TqroObjectList> FNodes;
    std::unique_ptr<TqroDataSource> FSource;
    std::vector<std::unique_ptr<TMyNodeData>> FNodeData;
    QHash<const TqroObject *, TMyNodeData *> FDataOf;
};

// Edits an existing group's title and default trust; true on OK, with both given back.
bool EditReportGroup(int reportGroupID, QString &title, QString &trusts, QWidget *owner = nullptr);

// What the report group and report book editors lay out alike: the title row (60 characters), the
// trust tree's tool buttons and OK and Cancel centred side by side, 10 pixels apart. The rows are
// not parented yet.
struct TTrustEditorParts {
    QHBoxLayout *TitleRow = nullptr;
    QLineEdit *TitleEdit = nullptr;
    QHBoxLayout *ButtonRow = nullptr;
    QToolButton *ExpandAll = nullptr, *CollapseAll = nullptr, *UncheckAll = nullptr, *CheckAll = nullptr;
    QHBoxLayout *OkRow = nullptr;
    QPushButton *OK = nullptr, *Cancel = nullptr;
};
TTrustEditorParts MakeTrustEditorParts();

// The shared user and personnel group lists, held while a trust editor fills its tree.
struct TTrustUserLists {
    explicit TTrustUserLists(const QString &folder);
    ~TTrustUserLists();
    TTrustUserLists(const TTrustUserLists &) = delete;
    TTrustUserLists &operator=(const TTrustUserLists &) = delete;
    TUserInfoList *Users;
    TPersonnelGroupList *Groups;
};
