#pragma once
#include "core/FormTallricDialog.h"

#include <QDate>
#include <QList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QToolBar;
class QTreeView;
class TDmPlatePrinter;
class TProduction;
class TProductInfo;
class TProductionList;
class TProductionTreeModel;
class TReport;

// "Production": builds a new production document for a day or edits a stored one. Products, the
// day's menu and extra ingredients are added, quantities typed, lines ticked done; the document is
// finished, stored and printed from here. A finished document is shown read-only.
class TProductionDialog : public TFormTallricDialog {
public:
    explicit TProductionDialog(QWidget *owner = nullptr);
    ~TProductionDialog() override;

    TProductionList &List() const { return *FList; }
    TProductionTreeModel &Model() const { return *FModel; }
    // The line of the focused node; null when none.
    TProduction *FocusedLine() const;
    void FocusLine(const TProduction *line);

    // Add mode: the date stays editable. Change mode: the stored document of that number is
    // loaded with fresh stock figures and shown expanded; the date is fixed.
    void SetDate(const QDate &date);
    void StartAdd(const QDate &date);
    void StartChange(int docID, const QDate &date);

    // The commands.
    void AddProduct();
    void AddIngredient();
    void AddMenu();
    void DeleteLine();
    void FinishProduction();
    void SaveAndClose();
    bool PrintTree(bool toPrinter = false);
    void PrintRecept();
    void ShowPackages(bool value);
    // Makes every command's enabling follow the document and the focused line.
    void UpdateActions();
    // The editable cells and the cursor's column for the focused line.
    void ApplyEditRules();

    // The product seek: multi-select; `productionOnly` shows production products only. Tests
    // answer it; unset, the shared seek window runs.
    std::function<bool(QList<TProductInfo *> &list, bool productionOnly)> SeekProducts;
    // Where the tree print goes (preview, printer); tests send it to a file.
    std::function<void(TReport &report, bool toPrinter)> PrintOutput;
    // The recipe card preview of a plate; tests replace it.
    std::function<void(TDmPlatePrinter &printer, int plu, const QString &templateFile)> PreviewRecept;

    QLabel *DateLabel;
    QDateEdit *DateEdit;
    QCheckBox *PackagesBox;
    QTreeView *Tree;
    QToolBar *ToolBar;
    QAction *AddProductAction, *AddIngredientAction, *AddMenuAction, *DeleteAction, *PrintAction, *ReceptAction,
        *FinishAction, *SaveAction;

    void TranslateForm() override;

private:
    void ExpandLines(const QList<TProduction *> &lines);
    bool Seek(QList<TProductInfo *> &list, bool productionOnly);

    std::unique_ptr<TProductionList> FList;
    std::unique_ptr<TProductionTreeModel> FModel;
    std::unique_ptr<TDmPlatePrinter> FPlatePrinter;
    bool FApplying = false;
};

// Runs the dialog in add mode on `date`; the new document's number when closed with OK, else 0.
int AddProduction(const QDate &date, QWidget *owner = nullptr);
// Runs the dialog on the stored document; true when closed with OK.
bool ChangeProduction(int docID, const QDate &date, QWidget *owner = nullptr);
