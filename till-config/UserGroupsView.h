#pragma once
#include "core/DataFilters.h"
#include "core/FormTallricPage.h"
#include "foundation/qGridModel.h"

#include <memory>
#include <vector>

class QCheckBox;
class QDockWidget;
class QTreeView;
class TFramePosValidityForFilters;
class TNavBar;
class TPersonnelGroup;
class TPersonnelGroupList;

// The groups a groups page shows: deleted ones only when asked, and those valid on the chosen
// stations under the user-group validity.
class TPersonnelGroupFilter : public TCustomDataFilter {
public:
    using TCustomDataFilter::TCustomDataFilter;
    TCustomValidity &GetValidity() override;
    bool AcceptGroup(const TPersonnelGroup &group);
};

// The grid of the user groups page: the groups of a group list that the filter passes, with the
// groups' values (1 ID, 2 name, 3 level); deleted groups grey.
class TUserGroupsSource : public TqGridModel {
public:
    explicit TUserGroupsSource(TPersonnelGroupList &list, QObject *parent = nullptr);

    void SetFilter(TPersonnelGroupFilter *filter);
    // Asks the filter again: one reset.
    void RefreshFilter();
    TPersonnelGroup *Group(int record) const;
    // The group's record, -1 when it is not shown.
    int RecordOf(const TPersonnelGroup *group) const;
    // A group that joined the list: one row when the filter passes it.
    void GroupAdded(TPersonnelGroup *group);
    // A shown group changed: its row repaints.
    void GroupChanged(const TPersonnelGroup *group);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    int GridRecordCount() const override { return int(FRecords.size()); }
    QVariant GridValue(int record, int itemHandle) const override;
    void GridSetValue(int, int, const QVariant &) override {}

private:
    void Select();

    TPersonnelGroupList &FList;
    TPersonnelGroupFilter *FFilter = nullptr;
    std::vector<TPersonnelGroup *> FRecords;
};

// Page 9, "User groups": the personnel groups in a grid, a preview of the focused group's
// navigation bar (" User settings") and a " Filter" panel with "Show deleted" and the stations.
// Groups are added, changed and erased through the "Personnel group" dialog; a user changes and
// erases only groups whose level does not exceed his own group's (the supervisor every group).
class TUserGroupsView : public TFormCustomWithSidePanels {
public:
    explicit TUserGroupsView(QWidget *owner = nullptr);
    ~TUserGroupsView() override;

    void AfterConstruction() override;
    void OpenView() override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Navigate(int direction) override;
    bool CanNavigate(int direction) const override;
    bool GetCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;

    // Whether the current user may change that group: he has no group, or his group's level is
    // at least the group's.
    static bool MayManage(const TPersonnelGroup &group);
    TPersonnelGroup *FocusedGroup() const;
    void FocusGroup(const TPersonnelGroup *group);
    // Filters again by the panel's choices, keeping the focused group focused.
    void RefreshGrid();
    // Shows the focused group's bar; an empty preview without a focused group.
    void LoadPreview();

    QTreeView *Grid() const { return FGrid; }
    TNavBar *Preview() const { return FPreview; }
    QCheckBox *ShowDeletedBox() const { return FShowDeleted; }
    TFramePosValidityForFilters *PosFrame() const { return FPosFrame; }
    TUserGroupsSource &DataSource() const { return *FSource; }
    TPersonnelGroupList &Groups() const { return *FGroups; }

private:
    void SetCaptions();
    // Saves the group; a failure is shown and answers false.
    bool SaveGroup(TPersonnelGroup &group);

    TPersonnelGroupList *FGroups;   // the shared list, held while the page lives
    std::unique_ptr<TPersonnelGroupFilter> FFilter;
    std::unique_ptr<TUserGroupsSource> FSource;
    QTreeView *FGrid;
    TNavBar *FPreview;
    QDockWidget *FPreviewPanel;
    QCheckBox *FShowDeleted;
    TFramePosValidityForFilters *FPosFrame;
    bool FGridLayoutChanged = false;
    bool FRunning = false;   // the dialog is open
};
