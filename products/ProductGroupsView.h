#pragma once
#include "core/FormTallricPage.h"
#include "platform/db/Table.h"
#include "products/GroupsLoader.h"

#include <memory>

class QCheckBox;
class QTreeView;
class TFrameCheckTree;
class TGroupData;
class TGroupFilter;
class TGroupsList;

// The group tree of the groups page: VAT and upmark as percentages, groups of the first level in
// bold, deleted groups struck out in grey.
class TGroupsViewDataSource : public TGroupDataSource {
public:
    using TGroupDataSource::TGroupDataSource;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Value indexes of the columns shown as percentages.
    static constexpr int VatValue = 5, UpmarkValue = 6;
};

// The groups page: the product group tree with its accounts, VAT and upmark, narrowed by the
// " Filter" panel (deleted groups, business units). Add and Change go through the group editor
// (GroupEditor.h); Erase marks the focused group and every group below it deleted in GROUPS.DBF.
// Groups never leave the table.
class TProductGroupsView : public TFormCustomWithSidePanels {
public:
    explicit TProductGroupsView(QWidget *owner = nullptr);
    ~TProductGroupsView() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    bool CanNavigate(int direction) const override;
    void Navigate(int direction) override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void LanguageChanged(int languageIndex) override;

    // The focused group; null when none.
    TGroupData *FocusedGroup() const;
    // Focuses the group's node; false when it is not shown.
    bool FocusGroup(const TGroupData *group);
    // Filters by the panel's choices, opens the whole tree and keeps the focused group.
    void ApplyFilter();

    TGroupsViewDataSource *DataSource() const { return FDataSource.get(); }
    TGroupFilter *GroupFilter() const { return FGroupFilter.get(); }
    QTreeView *Tree;
    QCheckBox *ShowDeletedBox;
    TFrameCheckTree *BusinessUnitsFrame;
    // The user moved or sized a column: the tree's layout is stored when the page goes.

private:
    void SetColumns();
    bool OpenGroupsTable();

    TGroupsList *FGroups;
    std::unique_ptr<TGroupsViewDataSource> FDataSource;
    std::unique_ptr<TGroupFilter> FGroupFilter;
    TTable FGroupsTable;
    bool FEditing = false;   // the editor is open: double clicks wait
};
