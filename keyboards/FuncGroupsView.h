#pragma once
#include "core/FormTallricPage.h"

#include <QList>
#include <memory>

class QCheckBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TFuncSelector;
class TReport;
class TTable;

// Page 7, "Choifunc": the choice functions of CHOIFUNC.DBF (groups, each a till key offering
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
    // The group item of an item (itself for a group); null for none.
    static QTreeWidgetItem *GroupOf(QTreeWidgetItem *item);
    static bool IsGroup(const QTreeWidgetItem *item);
    static int ItemID(const QTreeWidgetItem *item);
    static bool ItemDeleted(const QTreeWidgetItem *item);
    QTreeWidgetItem *SelectedItem() const;
    QTreeWidgetItem *GroupItem(int groupID) const;
    // The number of N_FUN columns of the table.
    int FunctionColumns() const { return FFunctionColumns; }
    const QString &LoadError() const { return FLoadError; }
    TFuncSelector &Selector() const { return *FSelector; }
    // Gives the report "ChFuncReport" its data sets and variables.
    void SetupReport(TReport &report);

    QLabel *ErrorLabel;
    QCheckBox *ShowDeletedBox;
    QTreeWidget *Tree;

private:
    // Pops the command's menu up under its button; a beep when there is nothing to act on.
    void PopupCommand(int command, TMenuMode mode);
    bool LocateGroup(int id);
    void MarkDeleted(QTreeWidgetItem *group, bool deleted);
    QTreeWidgetItem *AddFunctionItem(QTreeWidgetItem *group, int functionID);
    void SaveGroupFunctions(QTreeWidgetItem *group);
    void ShowFailure(const QString &action, const std::exception &error);
    void RunReport(bool print);

    QString FDatabaseName;
    std::unique_ptr<TTable> FTable;
    std::unique_ptr<TFuncSelector> FSelector;
    std::unique_ptr<QMenu> FMenu;
    int FFunctionColumns = 0;
    QString FLoadError;
    bool FRunning = false;
};
