#pragma once
#include "core/FormTallricPage.h"
#include "foundation/qDataSources.h"
#include "till-config/PaymentList.h"

#include <memory>

class QCheckBox;
class QDockWidget;
class QMenu;
class QTreeView;
class TFramePosValidityForFilters;
class TReportMemTable;

// The rows of the printed payment methods list ("PaymentList"): the methods that are not
// deleted with their group and return method (either may be missing), by group and method name.
// Raises when PAYMENTS.DBF cannot be read.
std::shared_ptr<TReportMemTable> PaymentListReportData(const QString &dataFolder = {});

// The grid of the payment methods page: the group's name, zero rates and counts empty, deleted
// methods grey.
class TPaymentsDataSource : public TqDataSourceEx {
public:
    TPaymentsDataSource(TqObjectList *list, TPaymentGroupList &groups) : TqDataSourceEx(list), FGroups(groups) {}
    QVariant GetValue(int recordHandle, int itemHandle) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    TPaymentGroupList &FGroups;
};

// Page 66, "Payment methods": the program's payment methods in a grid, a " Groups" panel with the
// group tree and "Show deleted", a " POS systems" panel with the station filter. Add, Change and
// Erase act on a group or a method, chosen from a menu under the ribbon's button; Preview and
// Print run the report "PaymentList".
class TPaymentsViewForm : public TFormCustomWithSidePanels {
public:
    explicit TPaymentsViewForm(QWidget *owner = nullptr);
    ~TPaymentsViewForm() override;

    void AfterConstruction() override;
    void OpenView() override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;
    QAbstractItemView *MainGrid() const override;
    bool GetCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;

    // The menu a command pops up: "Group" and "Method", enabled as they may run now.
    std::unique_ptr<QMenu> CommandMenu(TMenuMode mode);
    void AddGroup();
    void AddMethod();
    void ChangeGroup();
    void ChangeMethod();
    void DeleteGroup();
    void DeleteMethod();

    // Filters the grid by the panels' choices and keeps the focused method (or `focus`) focused.
    void UpdateGrid(TPaymentInfo *focus = nullptr);
    // The group chosen in the tree: its ID (0 "COMMON"), -1 for none or the root.
    int ChosenGroup() const;
    void ChooseGroup(int groupID);
    TPaymentInfo *FocusedMethod() const;
    void FocusMethod(const TPaymentInfo *method);
    // Why the payment tables could not be read; empty when they were. While set, nothing is written.
    QString TableError() const;

    QTreeView *Grid() const { return FGrid; }
    QTreeView *GroupTree() const { return FGroupTree; }
    QCheckBox *ShowDeletedBox() const { return FShowDeleted; }
    TFramePosValidityForFilters *PosFrame() const { return FPosFrame; }
    QDockWidget *GroupsPanel() const { return FilterPanel(); }
    QDockWidget *PosPanel() const { return FPosPanel; }
    TPaymentsDataSource &DataSource() const { return *FSource; }
    TPaymentFilter &Filter() const { return *FFilter; }
    TPaymentGroupList &Groups() const { return *FGroups; }

private:
    void SetCaptions();
    void RunReport(bool print);

    std::unique_ptr<TPaymentFilter> FFilter;
    std::unique_ptr<TPaymentGroupList> FGroups;
    std::unique_ptr<TPaymentsDataSource> FSource;
    QTreeView *FGrid;
    QTreeView *FGroupTree;
    QCheckBox *FShowDeleted;
    QDockWidget *FPosPanel;
    TFramePosValidityForFilters *FPosFrame;
    std::unique_ptr<QMenu> FMenu;   // the menu last popped up
    bool FUpdating = false;
    bool FRunning = false;          // a dialog is open
    bool FErrorShown = false;
};
