#pragma once
#include "core/FormTallricPage.h"

#include <memory>

class QMenu;
class QTreeView;
class TMoneyAction;
class TMoneyActionList;
class TReport;
class TqDataSourceEx;

// The money actions page: the kinds of MoneyActions.dbf in a grid ("ID", "Description",
// "Account", "Ask remarks", "Is Money transfer", "Default remark prefix", "DataExchange
// Function"). Add, Change and Erase run while the table is open; Preview shows the grid as printed
// (A4 landscape), Print pops up "Print" and "Export to Excel".
class TMoneyActionsView : public TFormTallricPage {
public:
    explicit TMoneyActionsView(QWidget *owner = nullptr);
    ~TMoneyActionsView() override;

    void AfterConstruction() override;
    // Reads the table again (keeping the focused kind); a table that cannot be read is an error
    // box, once for the same error.
    void OpenView() override;
    void LanguageChanged(int languageIndex) override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    QAbstractItemView *MainGrid() const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;

    // The Print button's menu: "Print" and "Export to Excel".
    std::unique_ptr<QMenu> PrintMenu();
    // The print dialog, then the grid on the chosen printer.
    void PrintGrid();
    // Asks for a file, exports the grid to it and opens it in the desktop's program.
    void ExportToExcel();
    // The grid as a printed report: the columns and widths shown, A4 landscape, the standard header
    // and footer.
    void BuildReport(TReport &report) const;
    // The grid as an .xlsx sheet (the extension is added when missing); the name written.
    QString ExportTo(const QString &fileName) const;

    TMoneyAction *FocusedAction() const;
    void FocusAction(const TMoneyAction *action);
    TMoneyActionList &List() const { return *FList; }
    TqDataSourceEx &DataSource() const { return *FSource; }
    QTreeView *Grid() const { return FGrid; }

private:
    void SetColumns();

    std::unique_ptr<TMoneyActionList> FList;
    std::unique_ptr<TqDataSourceEx> FSource;
    QTreeView *FGrid;
    std::unique_ptr<QMenu> FMenu;   // the menu last popped up
    QString FShownError;
    bool FEditing = false;
};
