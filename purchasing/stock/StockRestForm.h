#pragma once
#include "core/FormTallricPage.h"
#include "purchasing/stock/MaskEdits.h"

#include <functional>
#include <memory>

class QCheckBox;
class QMenu;
class QTimer;
class QTreeWidget;
class TActualRestDlg;
class TGridView;
class TGroupSelector;
class TProductSelector;
class TStockDataSource;
class TStockProduct;
class TStockProductsFilter;
class TStockProductsList;

// The stock rest page: every stock product with its quantity, technical quantity, difference,
// value at cost and place, summed over the location chosen in the " Stocks" tree and those below
// it (the root: the products' total rests). For one location without sub-locations Change
// corrects the actual rest of the focused product in "Actual Stock Rest", which stores the
// difference and the place in StocksRest.DB.
class TStockRestForm : public TFormCustomWithSidePanels {
public:
    explicit TStockRestForm(QWidget *owner = nullptr);
    ~TStockRestForm() override;

    void AfterConstruction() override;
    bool DoCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;
    QAbstractItemView *MainGrid() const override;
    void Change() override;
    void Preview() override;
    void Print() override;
    // A scanned code focuses its product's row when it is shown.
    void OnBarcode(const QString &code, double quantity) override;

    // Rebuilds the filter from the panels and selects the rows.
    void RefreshGrid();
    void ExportToExcel();
    // "StockRest.xlsx", after the selected location's name and "-" when a node is selected.
    QString ExportFileName() const;
    // The location of the selected tree node; 0 for the root or no selection.
    int SelectedStockID() const;
    TStockProduct *FocusedProduct() const;
    bool FocusProduct(int plu);

    // Shows the dialog in place of exec (tests answer it); its result code.
    std::function<int(TActualRestDlg &dialog)> OnExecDialog;

    TStockProductsList *List() const { return FList.get(); }
    TStockProductsFilter *Filter() const { return FFilter.get(); }
    TGridView *Grid() const { return FGrid; }
    QTreeWidget *StocksTree() const { return FStocksTree; }
    QCheckBox *ShowZerroBox() const { return FShowZerro; }
    const TStockMaskEdits &Masks() const { return FMasks; }
    QTimer *FilterTimer() const { return FFilterTimer; }
    QMenu *PrintMenu() const { return FPrintMenu.get(); }

private:
    void BuildFilterPanel();
    void BuildGrid();
    void LoadProducts();

    std::unique_ptr<TStockProductsList> FList;
    std::unique_ptr<TStockDataSource> FSource;
    std::unique_ptr<TStockProductsFilter> FFilter;
    std::unique_ptr<QMenu> FPrintMenu;
    TGridView *FGrid = nullptr;
    TStockMaskEdits FMasks;
    QCheckBox *FShowZerro = nullptr;
    QTreeWidget *FStocksTree = nullptr;
    TGroupSelector *FGroupFrame = nullptr;
    TProductSelector *FSelectorFrame = nullptr;
    QTimer *FFilterTimer = nullptr;
    bool FChanging = false;
};
