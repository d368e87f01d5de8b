#pragma once
#include "core/DataFilters.h"
#include "core/FormTallricPage.h"
#include "till-config/PointerListSource.h"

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
class TUserGroupsSource : public TPointerListSource<TPersonnelGroup> {
public:
    explicit TUserGroupsSource(TPersonnelGroupList &list, QObject *parent = nullptr);

    void SetFilter(TPersonnelGroupFilter *filter);
    TPersonnelGroup *Group(int record) const { return Item(record); }
    void GroupAdded(TPersonnelGroup *group) { ItemAdded(group); }
    void GroupChanged(const TPersonnelGroup *group) { ItemChanged(group); }

protected:
    QVariant GridValue(int record, int itemHandle) const override;
    bool Accept(const TPersonnelGroup &group) const override;
    std::vector<TPersonnelGroup *> AllItems() const override;

private:
    TPersonnelGroupList &FList;
    TPersonnelGroupFilter *FFilter = nullptr;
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
    QAbstractItemView *MainGrid() const override;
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
    bool FRunning = false;   // the dialog is open
};
