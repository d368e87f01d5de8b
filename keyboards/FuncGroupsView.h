#pragma once
#include "core/FormTallricPage.h"

#include <QList>
#include <QString>
#include <vector>
#include <memory>

class QCheckBox;
class QLabel;
class QMenu;
class QModelIndex;
class QTreeView;
class TFuncSelector;
class TReport;
class TTable;
namespace FuncGroupsDetail {
class TGroupRows;
}

// Page 7, "Choice functions": the choice functions of CHOIFUNC.DBF (groups, each a till key offering
// a choice among till functions) as a tree of groups with their functions, in table order. Add,
// Change and Erase pop up "Group" and "Function"; a group's look is edited with the choice key
// dialog, its functions are picked with "Select function". Rows are never removed: a deleted
// group is marked L_DELETED. A table that can not be read leaves the page with its error and
// without Add, Change and Erase.
class TFuncGroupsView : public TFormTallricPage {
public:
    // `databaseName`: where CHOIFUNC.DBF, the function tables and KEYIMAGE.DBF lie.
    explicit TFuncGroupsView(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));
    ~TFuncGroupsView() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;

    // The menu a command pops up: "Group" and "Function", enabled as they may run now; null when
    // the command has nothing to act on (the page beeps).
    std::unique_ptr<QMenu> CommandMenu(TMenuMode mode);
    void AddGroup();
    void ChangeGroup();
    void DeleteGroup();
    void AddFunction();
    void ChangeFunction();
    void DeleteFunction();

    // Reads the table again into the tree.
    void LoadTree();
    void SetShowDeleted(bool value);
    // The row of a group (its functions are the rows below it); invalid for none.
    QModelIndex GroupIndex(int groupID) const;
    // The number of N_FUN columns of the table.
    int FunctionColumns() const { return FFunctionColumns; }
    const QString &LoadError() const { return FLoadError; }
    TFuncSelector &Selector() const { return *FSelector; }
    // Gives the report "ChFuncReport" its data sets and variables.
    void SetupReport(TReport &report);

    QLabel *ErrorLabel;
    QCheckBox *ShowDeletedBox;
    // One column of names: the groups with their functions below them in their order.
    QTreeView *Tree;

private:
    // Pops the command's menu up under its button; a beep when there is nothing to act on.
    void PopupCommand(int command, TMenuMode mode);
    bool LocateGroup(int id);
    struct TGroup {
        int ID = 0;
        QString Name = {};
        bool Deleted = false;
        std::vector<int> Functions = {};   // in their order on the key
    };
    // The group of the focused row; null for none.
    TGroup *FocusedGroup() const;
    // The place of the focused function in its group; -1 on a group row or none.
    int FocusedFunction() const;
    // Shows the groups again (deleted ones only while "Show deleted" is ticked) with the group
    // `groupID`, or its function at `function`, in focus.
    void ShowGroups(int groupID = 0, int function = -1);
    void SaveGroupFunctions(const TGroup &group);
    void ShowFailure(const QString &action, const std::exception &error);
    void RunReport(bool print);

    QString FDatabaseName;
    std::unique_ptr<TTable> FTable;
    std::unique_ptr<TFuncSelector> FSelector;
    std::unique_ptr<QMenu> FMenu;
    std::vector<TGroup> FGroups;
    FuncGroupsDetail::TGroupRows *FRows;
    int FFunctionColumns = 0;
    QString FLoadError;
    bool FRunning = false;
};
