#pragma once
#include "core/FormTallricPage.h"
#include "products/ProductColumnValues.h"
#include "products/ProductFilter.h"

#include <QList>
#include <memory>

class QCheckBox;
class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QTreeView;
class TFrameConcepts;
class TFrameMenuPlannerFilter;
class TFramePosValidityForFilters;
class TGroupSelector;
class TLoadingForm;
class TProductInfo;
class TProductSelector;
class TProductsDataSource;
class TProductsList;

// The products page: the shared product list in a grid narrowed by the page's filter panels.
// Products are added and changed by the product editor library (ProductEditor.h); afterwards the
// page reads the product's object again from its table row, so every page that shows it sees the
// new values. Erase marks a product deleted; products never leave the table.
class TProductViewForm : public TFormCustomWithSidePanels {
public:
    explicit TProductViewForm(QWidget *owner = nullptr);
    ~TProductViewForm() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    bool CanNavigate(int direction) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Navigate(int direction) override;
    void Seek() override;
    void OpenView() override;
    void LanguageChanged(int languageIndex) override;
    void OnBarcode(const QString &code, double quantity) override;
    void Preview() override;
    void Print() override;

    // The filter as the panels last set it, and refiltering: at once, or after the pause that
    // typed and ticked changes wait for (EditChangeTimer, 1000 ms, single shot).
    TProductFilter &Filter() { return FFilter; }
    void RefreshGrid();
    QTimer *EditChangeTimer;

    TProductsDataSource *DataSource() const { return FDataSource.get(); }
    const TProductColumnValues &ColumnValues() const { return FValues; }
    // The focused product; null when none.
    TProductInfo *FocusedProduct() const;
    // The selected products, in row order.
    QList<TProductInfo *> SelectedProducts() const;
    // Focuses the product's row; false when it is not shown.
    bool FocusProduct(const TProductInfo *product);

    // The grid's menu: price change of the selected products, copy of the focused one; each item
    // asks for the right of the command it stands for (Change, Add). Enabled as the menu opens.
    void ChangePrice();
    void ExportCSV();
    void ImportCSV();
    TProductInfo *MakeCopy();
    void UpdateGridMenu();
    // Prints (or previews) the product list template `path` for the filter; two or more
    // selected rows print only their products (one selected row is just the focus).
    void PrintProductList(const QString &path, bool print);
    // The product list templates, one item each; made at creation.
    QMenu *PrintMenu;

    QTreeView *Grid;
    QMenu *GridPopupMenu;
    QAction *ChangePriceAction, *CreateCopyAction, *ExportCSVAction, *ImportCSVAction;
    // The " Filters" panel.
    QLineEdit *NameEdit, *ArticleEdit, *SeekEdit, *PluEdit;
    QComboBox *ProductTypeBox, *SupplierBox;
    QCheckBox *NotOrderableBox, *ShowDeletedBox, *ExcludeVatBox;
    TFrameMenuPlannerFilter *PlannerFrame;
    // The other panels; the station and concept panels only where the installation uses them.
    TGroupSelector *GroupFrame;
    TProductSelector *SelectorFrame;
    TFramePosValidityForFilters *PosFrame = nullptr;
    TFrameConcepts *ConceptFrame = nullptr;
    QDockWidget *GroupsPanel, *SelectorsPanel, *PosPanel = nullptr, *ConceptsPanel = nullptr;

private:
    void BuildFilterPanel();
    QDockWidget *AddSidePanel(const QString &objectName, const QString &title, QWidget *frame);
    // Makes the grid's columns from Sales.ini's ProductView, loading the side data they show.
    void BuildGridColumns();
    void LoadSideData(const QList<int> &columns);
    void RestartEditTimer();
    void RebuildFilter();
    void MarkPanels();
    // After the editor changed products: reads them again, with their side data and selector
    // descriptions, and refreshes the selector trees whose lists changed.
    void ReloadEdited(const QList<int> &plus);
    // The product's row goes when the filter no longer accepts it, else it repaints.
    void Reshow(TProductInfo *product);
    void FocusRow(int row);
    int CurrentRow() const;
    bool MarkDeleted(TProductInfo &product);

    TProductFilter FFilter;
    TProductColumnValues FValues;
    std::unique_ptr<TProductsDataSource> FDataSource;
    TProductsList *FProducts = nullptr;
    std::unique_ptr<TLoadingForm> FLoadingForm;
    QLabel *FSupplierLabel;
    bool FSupplierShown = false;   // a supplier column is shown: the supplier filter too
    bool FChanging = false;        // a Change runs: double clicks wait
    bool FColumnsBuilt = false;
    bool FPrintMode = false;       // the print menu prints, else it previews
};

// Brings product `plu` from PRODUCT.DBF of the product list's data folder into the list: the
// list's object is read again when it has the product, else a new one is added; then its supplier
// conditions, barcode, stock figures and entrance data are read again. The product, or null when
// the table has no such product (logged). For plug-ins that created a product.
TProductInfo *ExtUpdateProductInfo(int plu);
