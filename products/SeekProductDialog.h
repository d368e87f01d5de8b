#pragma once
#include "products/ProductColumnValues.h"
#include "products/ProductFilter.h"
#include "products/SeekMode.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMainWindow;
class QTimer;
class QTreeView;
class TFrameConcepts;
class TFramePosValidityForFilters;
class TGroupSelector;
class TLoadingForm;
class TProductInfo;
class TProductSelector;
class TProductsDataSource;
class TProductsList;
class TQBits;

enum TSeekType { stAll = 0, stSale = 1, stStock = 2 };

// The product seek window: where a user picks one or several products for another function. It
// shows the shared product list through the products data source, narrowed by group, selectors,
// concepts, stations, supplier and text masks; takes scans; adds and edits products through the
// product editor. One window is shared by the program and kept between seeks (SeekProductDialog),
// so the masks, group and boxes stay as the user left them.
class TRetailSeekProduct : public QDialog {
public:
    explicit TRetailSeekProduct(QWidget *parent = nullptr);
    ~TRetailSeekProduct() override;

    // A single seek from product `startPLU` (0: none; then the selection controls are reset, with
    // "Show arrangements only" as `arrangementsOnly`). True, with `product` set, when the user chose.
    bool SeekProduct(TProductInfo *&product, int startPLU, bool arrangementsOnly = false);
    // A single seek with the supplier box locked on `supplierID` when the box lists it.
    bool SeekProductFromSupplier(TProductInfo *&product, int supplierID);
    // A multi seek; the chosen products are appended to `list`. `concepts` (may be null) preset the
    // concepts frame; `planners` (may be null, referenced for this seek only) narrow the grid.
    bool SeekProduct(QList<TProductInfo *> &list, const TQBits *concepts = nullptr, bool inclNotConn2Planner = true,
                     const TQBits *planners = nullptr);
    // A multi seek with `filter` as an extra product test while the window is shown.
    bool SelectProduct(QList<TProductInfo *> &list, std::function<bool(TProductInfo *)> filter = {});
    // A multi seek narrowed to the menu planners of `planners`.
    bool SeekMenuPlannerProduct(QList<TProductInfo *> &list, const TQBits *planners, bool inclNotConn2Planner);

    TSeekType SeekType() const { return FSeekType; }
    void SetSeekType(TSeekType value) { FSeekType = value; }
    TSeekMode SeekMode() const { return FSeekMode; }
    void SetSeekMode(TSeekMode value);
    bool TopWindow() const { return FTopWindow; }
    void SetOnTop(bool value);
    QString SelectedGroup() const { return FSelectedGroup; }
    // A group number as text: focuses that group and, when the tree shows it, resets the
    // selection controls and refilters.
    void SetSelectedGroup(const QString &value);

    // Rebuilds the filter from the controls and refilters the grid, at once.
    void UpdateProductGrid(const TQBits *planners = nullptr, bool inclNotConn2Planner = false);
    // A scanned code: focuses its product (an in-store price barcode by its product code).
    void OnScanner(const QString &code);

    TProductsDataSource *DataSource() const { return FDataSource.get(); }
    TProductFilter &Filter() { return *FFilter; }
    TProductInfo *FocusedProduct() const;
    // The products of the selected rows (multi) or of the focused row (single), in row order.
    QList<TProductInfo *> SelectedProducts() const;
    bool FocusProduct(const TProductInfo *product);

    QList<int> GridColumns;
    bool InclNotConn2Planner = true;
    QMainWindow *Docks;
    QTreeView *Grid;
    QLineEdit *PluEdit, *NameEdit, *ArticleEdit, *SeekEdit;
    QComboBox *SupplierBox;
    QCheckBox *ShowDeletedBox, *ExcludeVatBox, *ArrangementsOnlyBox;
    QTimer *FilterTimer;   // 700 ms after the last keystroke in a text edit
    QAction *AddAction, *EditAction, *SelectAction;
    TGroupSelector *GroupFrame;
    TProductSelector *SelectorFrame;
    TFramePosValidityForFilters *PosFrame = nullptr;
    TFrameConcepts *ConceptFrame = nullptr;
    QDockWidget *FiltersPanel, *GroupsPanel, *SelectorsPanel, *PosPanel = nullptr, *ConceptsPanel = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *BuildFilterPanel();
    QDockWidget *AddPanel(const QString &objectName, const QString &title, QWidget *frame, QDockWidget *tabbedWith);
    void BuildGridColumns();
    void RebuildFilter();
    void MarkPanels();
    void ResetSelection(bool arrangementsOnly);
    void UpdateActions();
    void AddProduct();
    void EditProduct();
    // Shows the window modally with the scanner's codes coming here; true on "Select".
    bool Execute();
    void StoreLayout();

    std::unique_ptr<TProductFilter> FFilter;
    TProductColumnValues FValues;
    std::unique_ptr<TProductsDataSource> FDataSource;
    TProductsList *FProducts = nullptr;
    std::unique_ptr<TLoadingForm> FLoadingForm;
    QLabel *FSupplierLabel;
    const TQBits *FPlanners = nullptr;   // the seek's planner set, not owned; forgotten after the seek
    TSeekType FSeekType = stAll;
    TSeekMode FSeekMode = smSingle;
    bool FTopWindow = false;
    bool FSupplierShown = false;
    QString FSelectedGroup;
};

// The shared seek window, made on first use; ReleaseProductDialog frees it (data module close).
TRetailSeekProduct *SeekProductDialog();
void ReleaseProductDialog();

// Whether the seek window offers Add and Edit: the main window sets them from the user's rights
// on the products page.
extern bool RetailSeekAddEnabled;
extern bool RetailSeekChangeEnabled;

// The seeks for plug-in libraries, on the shared window; true when the user chose. The lists
// receive the product list's own objects, which the caller must not free.
bool ExtSelectProduct(QList<TProductInfo *> &list, std::function<bool(TProductInfo *)> filter = {});
bool ExtSeekProductListPlannerFilter(QList<TProductInfo *> &list, const TQBits *planners);
bool ExtSeekProductList(QList<TProductInfo *> &list);
bool ExtSeekProduct(TProductInfo *&product, int startPLU);
