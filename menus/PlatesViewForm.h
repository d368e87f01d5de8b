#pragma once
#include "core/FormTallricPage.h"
#include "menus/Plates.h"

#include <QList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QDockWidget;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeView;
class TDmPlatePrinter;
class TFormLoader;
class TFrameConcepts;
class TFrameMenuPlannerFilter;
class TFramePosValidityForFilters;
class TGroupSelector;
class TProductEditor;
class TProductInfo;
class TProductSelector;
class TReport;
class TReportPageView;
class TTable;

// The plates page: the kitchen's dishes in a grid narrowed by the filter panels, with the card of
// the focused dish in a preview panel. Dishes are added and changed by the plate editor library
// (PlateEditor()), which writes the product tables; the page then reads the products again from
// PRODUCT.DBF. Erase marks the dish's product deleted; products never leave the table.
class TPlatesViewForm : public TFormCustomWithSidePanels {
public:
    static constexpr int PageID = 48;

    explicit TPlatesViewForm(QWidget *owner = nullptr);
    ~TPlatesViewForm() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    QAbstractItemView *MainGrid() const override;
    void Add() override;
    // Pops up the change menu: "Product" and "Ingredient".
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;
    void OpenView() override;
    void LanguageChanged(int languageIndex) override;

    // "Product": the editor on the selected dishes. "Ingredient": one ingredient replaced in every
    // recipe. Both need the right to change on this page, whichever way they are started.
    void ChangeProducts();
    void ChangeIngredient();
    // The right to change on this page: the supervisor's, or that of the user's group.
    bool ChangeAllowed() const;

    // Rebuilds the filter from the panels and selects the dishes; the first row is focused.
    void ApplyFilter();
    // Shows the focused dish's card in the preview panel (what the preview timer runs).
    void UpdatePreview();

    TPlateList *PlateList() const { return FPlateList.get(); }
    TPlateFilter &PlateFilter() { return FPlateFilter; }
    TPlate *FocusedPlate() const;
    // The dishes of the selected rows, top to bottom.
    QList<TPlate *> SelectedPlates() const;
    // Makes the dish's row current; false when it is not shown.
    bool FocusPlate(const TPlate *plate);
    // The report the preview panel shows; null when it shows none.
    TReport *PreviewReport() const { return FPreviewReport.get(); }
    bool DesignFormExists() const { return FDesignFormExists; }

    // Typed and ticked changes wait for FilterTimer; a new focus waits for PreviewTimer (both one
    // second, single shot; tests shorten them).
    QTimer *FilterTimer;
    QTimer *PreviewTimer;

    QTreeView *Grid;
    QMenu *ChangeMenu;
    QAction *ProductAction, *IngredientAction;
    // One item per plate card template when the forms folder offers several.
    QMenu *PrintMenu;
    QPushButton *DesignButton;
    QDockWidget *PreviewPanel;
    // The " Filters" panel.
    QLineEdit *IngredientEdit, *SeekEdit, *ArticleEdit, *NameEdit, *PluEdit;
    QToolButton *IngredientButton, *IngredientClearButton;
    QCheckBox *NotOrderableBox;
    TFrameMenuPlannerFilter *PlannerFrame;
    TGroupSelector *GroupFrame;
    TProductSelector *SelectorFrame;
    TFramePosValidityForFilters *PosFrame = nullptr;
    TFrameConcepts *ConceptFrame = nullptr;
    QDockWidget *GroupsPanel, *SelectorsPanel, *PosPanel = nullptr, *ConceptsPanel = nullptr;

    // The single-product seek of "Has ingredient"; the program's seek window unless replaced.
    std::function<bool(TProductInfo *&product, int startPLU)> SeekIngredient;
    // Where a prepared card goes; unset: the preview window, or the print dialog and the printer.
    std::function<void(TReport &report, bool print)> CardOutput;

private:
    void BuildFilterPanel();
    void BuildPreviewPanel();
    void BuildColumns();
    void RestartFilterTimer();
    void FillFilter();
    void MarkPanels();
    void FocusRow(int row);
    int CurrentRow() const;
    void FocusChanged();
    void ChooseIngredient();
    void ClearIngredient();
    // Reads the edited dishes' products, side data, values and recipes again.
    void ReloadPlates(const QList<TPlate *> &plates);
    void RunTemplate(const QString &file, bool print);
    void RunTemplates(bool print);
    // Marks the product deleted in its row of PRODUCT.DBF; false (reported) when it can not be.
    bool MarkProductDeleted(TProductInfo &product);

    TPlateFilter FPlateFilter;
    std::unique_ptr<TPlateList> FPlateList;
    std::unique_ptr<TDmPlatePrinter> FPrinter;
    std::unique_ptr<TFormLoader> FFormLoader;
    std::unique_ptr<TTable> FProductTable;
    std::unique_ptr<TReport> FPreviewReport;
    TReportPageView *FPreviewView = nullptr;
    QWidget *FPreviewHost;
    TPlate *FFocusedPlate = nullptr;
    QString FDesignForm;
    bool FDesignFormExists = false;
    bool FPreviewIsReady = true;
    bool FPreviewFailed = false;     // a template that can not be shown is logged once
    bool FChanging = false;          // the editor runs: double clicks wait
    bool FPrintMode = false;         // the print menu prints, else it previews
    bool FColumnsBuilt = false;
};

// The plate editor library: "MenuProductEditor" with the platform's library suffix in the plug-in
// folder, behind the product editor front. Made on first use, shared by every plates page and
// kept until the data module goes (FreePlateEditor).
TProductEditor *PlateEditor();
void FreePlateEditor();
