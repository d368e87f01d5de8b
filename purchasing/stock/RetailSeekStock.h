#pragma once
#include "foundation/qBaseClasses.h"
#include "foundation/qGridModel.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDockWidget;
class QLineEdit;
class QMainWindow;
class QTimer;
class QTreeView;
class TGroupSelector;
class TPackageLoad;
class TProductInfo;
class TProductSelector;
class TProductsList;
class TSeekPackageList;
class TSeekPackageSource;
class TStockSeekProductFilter;
class TTable;

// The products the stock seek lists, as a grid model over the shared product list (the products
// are not owned). It follows the list's notices: a product freed by the list leaves the rows first.
// Values by tag: 1 to 16 the product's own, 17 the default supplier, 20 the supplier article,
// 21 the barcode, 22 rest, 23 reserved, 24 ordered, 25 balance, 27 to 34 the selector names,
// 100 the advice, 101 the history, 102 the net purchase price.
class TStockItemsSource : public TqGridModel, public TqListSource {
public:
    // The row's stock style (RowStyleRole): alarm at or below the minimum level, warning below the
    // warning level.
    enum TRowStyle : int { rsNormal = 0, rsWarning = 1, rsAlarm = 2 };
    static constexpr int RowStyleRole = Qt::UserRole + 41;
    static TRowStyle RowStyle(const TProductInfo &product);

    explicit TStockItemsSource(TProductsList *products, QObject *parent = nullptr);
    ~TStockItemsSource() override;

    void SetProducts(std::vector<TProductInfo *> products);
    const std::vector<TProductInfo *> &Products() const { return FItems; }
    TProductInfo *Product(int record) const;
    int IndexOf(const TProductInfo *product) const;
    // Every row's values changed (a reload of stock figures or history).
    void RepaintAll() { RefreshAllRows(); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The product list's notices.
    void OnDeleteObject(TqObject *object) override;
    void ObjectInserted(TqObject *) override {}
    void ObjectRemoved(TqObject *) override {}
    void DataChanged(TqObject *object) override;
    void ListClearing() override;
    void ListDestroying() override;

protected:
    int GridRecordCount() const override { return int(FItems.size()); }
    QVariant GridValue(int record, int itemHandle) const override;
    void GridSetValue(int, int, const QVariant &) override {}

private:
    TProductsList *FProducts;
    std::vector<TProductInfo *> FItems;
};

// "Seek product" of the purchasing screens: picks stock products with their stock, order and
// history figures, narrowed by text masks, group, selectors, barcode, supplier article and
// supplier, and shows the supply packages of the focused product below the list. A caller makes
// one and keeps it; it is shown only by SelectProductList and keeps its filters between uses.
//
// The packages are read by a loader thread started at creation. The dialog reads them only after
// it has joined that thread: once it sees the thread's end flag, before SelectProductList and
// SelectAll, and (after asking it to stop) when the dialog goes.
class TRetailSeekStock : public QDialog {
public:
    explicit TRetailSeekStock(QWidget *parent = nullptr);
    ~TRetailSeekStock() override;

    // Shows the dialog with several rows selectable, listing only what `supplierID` delivers (0:
    // any supplier). True on OK, with `plus` holding the numbers of the selected products.
    bool SelectProductList(QList<int> &plus, int supplierID);
    // The same with the selection narrowed to the categories (-1 entries ignored), which the user
    // can not change while any is chosen.
    bool SelectProductList(QList<int> &plus, const QList<int> &categories, int supplierID);
    // Every stock product that needs ordering, is not deleted and passes `filter` (when given),
    // in product-list order; the count.
    int SelectAll(QList<TProductInfo *> &list, const std::function<bool(TProductInfo *)> &filter = {});
    // Reads the order history of that many weeks again and rebuilds the list.
    void RefreshOrderInfo(int weeks);
    // Reads the supply conditions and stock figures of all products again and rebuilds the list.
    void RefreshStockInfo();
    bool OnlyOrderable() const { return FOnlyOrderable; }
    void SetOnlyOrderable(bool value);
    // The whole weeks from the oldest order to today, plus 1; 0 when there is no order.
    int OrderHistoryWeeks() const { return FOrderHistoryWeeks; }
    // Whether the supply table has a row of that product from that supplier.
    bool CanDeliver(int supplierID, int plu);

    // Rebuilds the list from the controls at once.
    void UpdateProductGrid();
    // Joins the package loader (waiting for it) and shows the focused product's packages.
    void WaitForPackages();
    bool PackagesLoaded() const { return !FLoader; }

    TStockItemsSource *ProductSource() const { return FSource.get(); }
    TSeekPackageSource *PackageSource() const { return FPackageSource.get(); }
    TSeekPackageList &PackageList() const { return *FPackageList; }
    TTable &SupplyTable() const { return *FSupplyTable; }
    TProductInfo *FocusedProduct() const;
    QList<TProductInfo *> SelectedProducts() const;
    bool FocusProduct(const TProductInfo *product);
    int SelectedSupplier() const { return FSelectedSupplier; }

    QMainWindow *Docks;
    QTreeView *Grid, *PackageGrid;
    QLineEdit *FilterEdit, *PluEdit, *NameEdit, *ArticleEdit, *SupArtEdit, *BarcodeEdit;
    QTimer *FilterTimer;   // 700 ms after the first change since the last rebuild
    QAction *AddAction, *EditAction, *SelectAction;
    TGroupSelector *GroupFrame;
    TProductSelector *SelectorFrame;
    QDockWidget *FiltersPanel, *GroupsPanel, *SelectorsPanel, *PackagePanel;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *BuildFilterPanel();
    QDockWidget *AddPanel(const QString &objectName, const QString &title, QWidget *frame, Qt::DockWidgetArea area);
    void SetupGridColumns();
    void RebuildFilter();
    void MarkPanels();
    void CreateProductList(std::vector<TProductInfo *> &rows);
    void ShowPackages(const TProductInfo *product);
    void UpdateActions();
    void SelectRows();
    void AddProduct();
    void EditProduct();
    void StartFilterTimer();
    QSet<int> ProductsValidHere() const;

    std::unique_ptr<TStockSeekProductFilter> FFilter;
    std::unique_ptr<TSeekPackageList> FPackageList;
    std::unique_ptr<TPackageLoad> FLoader;
    QTimer *FLoaderPoll = nullptr;   // looks for the loader's end flag
    std::unique_ptr<TStockItemsSource> FSource;
    std::unique_ptr<TSeekPackageSource> FPackageSource;
    std::unique_ptr<TTable> FBarcodeTable, FSupplyTable;
    TProductsList *FProducts = nullptr;
    int FDelField = -1;            // the supply table's L_DELETED field; -1 without
    int FSelectedSupplier = 0;
    int FOrderHistoryWeeks = 0;
    bool FOnlyOrderable = true;
    bool FDockLayoutChanged = false;
    bool FCreating = false;
};
