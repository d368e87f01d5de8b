#pragma once
#include "core/FormTallricPage.h"

#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QTreeView;
class TFuncDeletedFilter;
class TFuncItem;
class TFuncTables;
class TFuncTreeSource;
class TPaymentList;
class TqObjectList;

// Page 67, "Functions": every till function (internal functions, external functions, payment
// methods) with its key caption, picture and description. Change edits any function's key look,
// Add and Change edit external functions, Erase deletes an external function for good and marks
// the key look of the others deleted. A function table that can not be opened leaves the page
// with its error and without commands.
class TFuncViewForm : public TFormTallricPage {
public:
    // `databaseName`: the tables' database (alias or folder); `payments` null: Payments().
    explicit TFuncViewForm(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"),
                           TPaymentList *payments = nullptr);
    ~TFuncViewForm() override;
    void AfterConstruction() override;

    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;

    // The error of opening the tables; empty when they are open.
    const QString &LoadError() const { return FLoadError; }
    TFuncItem *SelectedItem() const;
    // Selects the item of a function number (negative: a root of that kind); false when not shown.
    bool SelectNumber(int number);
    void SetShowDeleted(bool value);
    TFuncTreeSource &Source() const { return *FSource; }
    TFuncTables *Tables() const { return FTables.get(); }

    QLabel *ErrorLabel;
    QCheckBox *ShowDeletedBox;
    QTreeView *Tree;
    QMenu *TreeMenu;
    QAction *EditAction;

private:
    void LoadTree();
    void ChangeLook(TFuncItem &item);
    void ChangeExternal(TFuncItem &item);
    void ItemChanged(TFuncItem &item);
    void ShowFailure(const QString &action, const std::exception &error);

    QString FDatabaseName;
    TPaymentList *FPayments;
    std::unique_ptr<TFuncTables> FTables;
    std::unique_ptr<TqObjectList> FList;
    std::unique_ptr<TFuncDeletedFilter> FFilter;
    std::unique_ptr<TFuncTreeSource> FSource;
    QString FLoadError;
    bool FRunning = false;
};
