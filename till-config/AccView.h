#pragma once
#include "core/Accounts.h"
#include "core/FormTallricPage.h"
#include "foundation/qDataSources.h"

#include <memory>

class QCheckBox;
class QDockWidget;
class QMenu;
class QTreeView;
class TFramePosValidityForFilters;

// The grid of the accounts page: percentages at or below 0 show nothing, deleted accounts grey.
class TAccountsDataSource : public TqDataSourceEx {
public:
    using TqDataSourceEx::TqDataSourceEx;
    QVariant GetValue(int recordHandle, int itemHandle) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

// The ledger accounts page: the accounts of the program's list in a grid, a " Groups" panel with
// the group tree and "Show deleted accounts", and a " POS systems" panel with the station filter.
// A chosen group shows its accounts and those of the groups below it. Add, Change and Erase act
// on a group or an account, chosen from a menu under the ribbon's button.
class TAccViewForm : public TFormCustomWithSidePanels {
public:
    explicit TAccViewForm(QWidget *owner = nullptr);
    ~TAccViewForm() override;

    void AfterConstruction() override;
    void OpenView() override;
    void Add() override;
    void Change() override;
    void Delete() override;
    QAbstractItemView *MainGrid() const override;
    bool GetCommandEnable(int command) const override;
    int GetDockManagerLayoutFileVersion() const override { return 2; }

    // The menu an account command pops up: "Group" and "Account", enabled as they may run now.
    std::unique_ptr<QMenu> CommandMenu(TMenuMode mode);
    void AddGroup();
    void AddAccount();
    void ChangeGroup();
    void ChangeAccount();
    void DeleteGroup();
    void DeleteAccount();

    // Filters the grid by the panels' choices and keeps the focused account (or `focus`) focused.
    void UpdateGrid(TAccount *focus = nullptr);
    // The group chosen in the tree: its number, -1 for none or the root "Accounts".
    int ChosenGroup() const;
    void ChooseGroup(int groupID);
    TAccount *FocusedAccount() const;
    void FocusAccount(const TAccount *account);

    QTreeView *Grid() const { return FGrid; }
    QTreeView *GroupTree() const { return FGroupTree; }
    QCheckBox *ShowDeletedBox() const { return FShowDeleted; }
    TFramePosValidityForFilters *PosFrame() const { return FPosFrame; }
    QDockWidget *GroupsPanel() const;
    QDockWidget *PosPanel() const { return FPosPanel; }
    TAccountsDataSource &DataSource() const { return *FSource; }
    TAccountFilter &Filter() const { return *FFilter; }

private:
    void SetCaptions();
    void ExpandGroups();

    std::unique_ptr<TAccountFilter> FFilter;
    std::unique_ptr<TAccountsDataSource> FSource;
    QTreeView *FGrid;
    QTreeView *FGroupTree;
    QCheckBox *FShowDeleted;
    QDockWidget *FPosPanel;
    TFramePosValidityForFilters *FPosFrame;
    std::unique_ptr<QMenu> FMenu;   // the menu last popped up
    bool FUpdating = false;
};

