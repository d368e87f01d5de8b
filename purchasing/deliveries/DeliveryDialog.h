#pragma once
#include "core/CSVEditor.h"
#include "core/FormTallricDialog.h"
#include "purchasing/deliveries/DeliveryData.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QToolButton;
class TDeliveryItem;
class TDeliveryPackageInfo;
class TGridView;
class TOrderExport;
class TProductInfo;
class TTable;
class TRetailDelivery;

// What the delivery dialog takes from the settings of the running program.
struct TDeliveryDialogSettings {
    bool ReturnReasonMandatory = false;   // "DeliveryReturnReason"
    bool AutoImport = false;              // "DeliveryAutoImport"
    QString AutoImportFile;               // "DeliveryCSVFile"
    // The order-export library that a supplier's Plugin field names; null or not connected: none.
    std::function<std::unique_ptr<TOrderExport>(const QString &pluginName)> OrderExport;
    QString ProductView;                  // "ProductView": product columns 27 to 34 are shown too
    // The product a "Add product" or "Add return" picks for the supplier; null: none picked.
    std::function<TProductInfo *(int supplierID)> SeekProduct;
};

// The settings of the running program, from its data module.
TDeliveryDialogSettings ProgramDeliveryDialogSettings();

// The lines of the delivery dialog as grid rows, one per line in the dialog's order.
class TDeliveryLinesModel : public QAbstractTableModel {
public:
    enum TColumn : int {
        colOrder, colIsReturn, colPLU, colName, colArticle, colEAN,
        colOrdPackage, colOrdPerPack, colOrdPacks, colOrdItems,
        colPackage, colPerPack, colDelivPacks, colDelivItems, colAccPacks, colAccItems,
        colToReturn, colDamaged, colOver, colReturnReason, colDamageReason,
        colCount,
    };
    explicit TDeliveryLinesModel(TRetailDelivery &owner) : FOwner(owner) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    void Reset() { beginResetModel(); endResetModel(); }
    void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, colCount - 1)); }

private:
    TRetailDelivery &FOwner;
};

// "Delivery": one supplier delivery entered and checked. The header names the supplier, date,
// reference and destination location; the lines come from the supplier's open orders, the
// product seek and the imports (code file, data collector, scanner), and show what was ordered,
// delivered, accepted, returned and damaged. Saving stores the delivery in state 0 through the
// delivery tables' model; "Accept delivery" saves, accepts and passes the delivery to the
// supplier's order-export library. An accepted or closed delivery opens read-only.
class TRetailDelivery : public TFormTallricDialog {
public:
    explicit TRetailDelivery(QWidget *owner = nullptr, TDeliverySetup setup = ProgramDeliverySetup(),
                             TDeliveryDialogSettings settings = ProgramDeliveryDialogSettings());
    ~TRetailDelivery() override;

    // A new delivery, shown modally: the saved delivery's ID, else 0.
    int AddNew();
    // The stored delivery `id`, shown modally: true when it closed with OK.
    bool Change(int id);

    // ---- the delivery ----
    // Prepares a new delivery: the previewed document number, today's date, no lines.
    void PrepareNew();
    bool LoadDelivery(int id);
    // Stores the header and, unless read-only, the lines; the ID, or -1 when nothing was saved
    // (the user was told why).
    int SaveDelivery();
    void AddOrder(int orderID);
    // Reset: every line's delivered values become 0; else every line's accepted units become its
    // delivered units ("Set to delivered").
    void SetDeliveryQty(bool reset);
    void SetVendorID(int id);
    int GetVendorID() const;
    void SetReadOnly(bool value);
    bool ReadOnly() const { return FReadOnly; }
    // A line of the product with the packages of `supplierID` (-1: the dialog's supplier); null
    // when the supplier delivers the product in no package.
    std::unique_ptr<TDeliveryItem> CreateDeliveryItem(TProductInfo *info, bool isReturn, int supplierID);
    // "Delivery conditions" for a product the supplier has none for: the new condition becomes
    // the line's package; null when the user cancels or it can not be stored.
    TDeliveryPackageInfo *CreateDeliveryConditions(TDeliveryItem &item, int supplierID);
    // "< ADD NEW >" in the package column: a new package of the line's product with a condition
    // of the dialog's supplier, chosen for the line.
    void AddNewPackage(int row);
    void UpdateGrid();
    void UpdateRow(int row);
    bool CanAccept() const;
    // Refuses (focus, beep) when a line accepts more than was delivered; else drops the lines
    // that accept nothing.
    bool UpdateDelivery();
    bool CheckReturnReasons();
    // A value typed into line `row` that the line can not hold: the row is focused and the user
    // told why, with the line's product named.
    void RefuseValue(int row, const QString &reason);
    const QUuid &GetGuid();
    void SetDestination(int stockID);
    int Destination() const { return FDstStock; }

    // ---- the actions, for the tests and the tool bar ----
    // "Save and Close".
    bool SaveAndClose();
    // "Add order": the supplier's open orders not yet added, through "Select order".
    void AddOrderClick();
    // Adds one line of `product`; a return line with `isReturn`. The new row is focused.
    bool AddProduct(TProductInfo *product, bool isReturn);
    // "Delete": the focused line, with every line of its order.
    void DeleteLine(bool confirm = true);
    // "Reset" with its question.
    void ResetClick();
    // "Accept delivery": false when nothing was accepted (the dialog stays open).
    bool AcceptClick();
    // "Form": saves (also a delivery without lines) and shows the delivery document.
    void PrintForm();
    void PrintGridClick();
    void ExportGrid(const QString &fileName);

    // ---- imports ----
    void ImportActionExecute();
    void LoadAutoImportCSV(int supplierID);
    void LoadCSVFileEx(const QString &fileName, int supplierID);
    void OnDataCollector(const QList<TCSVLine> &codes);
    void OnScanner(const QString &code, int qty);
    // Puts `qty` of the product of `code` on its first line or on a new line; what can not be
    // placed goes into `log` (preceded by "LINE <n>:" with a line number) or, without a log, into
    // a warning box.
    void ImportData(const QString &code, int qty, QStringList *log, int lineNr, bool isReturn, int supplierID);
    // Shows the import log; the tests take it instead.
    std::function<void(const QStringList &)> ShowLog;
    // Reviews the lines of a code file or a collector batch; false empties the import.
    std::function<bool(const QString &fileName, QList<TCSVLine> &lines)> EditLines;

    // ---- what the dialog holds ----
    const std::vector<std::unique_ptr<TDeliveryItem>> &Items() const { return ItemsList; }
    TDeliveryItem *Item(int row) const { return row >= 0 && row < int(ItemsList.size()) ? ItemsList[size_t(row)].get() : nullptr; }
    const QList<int> &SelectedOrders() const { return FSelectedOrders; }
    // The product columns (27 to 34) shown after the fixed ones, in ascending order.
    const QList<int> &ExtraColumns() const { return FExtraColumns; }
    int DeliveryID = 0;
    int FocusedRow() const;
    void FocusRow(int row, int column = -1);
    int FocusedColumn() const;
    TDeliveryLinesModel &Lines() const { return *FModel; }
    TGridView *Grid() const { return FGrid; }
    QComboBox *VendorBox() const { return FVendorBox; }
    QLineEdit *ReferenceEdit() const { return FReference; }
    QDateEdit *DateEdit() const { return FDate; }
    QLineEdit *DocNrEdit() const { return FDocNr; }
    QLineEdit *DstEdit() const { return FDst; }
    TdmDeliveryData &Data() const { return *FData; }
    QAction *SaveAction() const { return FSaveAction; }
    QAction *AddOrderAction() const { return FAddOrderAction; }
    QAction *DeleteAction() const { return FDeleteAction; }
    QAction *ResetAction() const { return FResetAction; }
    QAction *AddSupplierAction() const { return FAddSupplierAction; }
    QAction *AddProductAction() const { return FAddProductAction; }
    QAction *AddReturnAction() const { return FAddReturnAction; }
    QAction *ImportAction() const { return FImportAction; }
    QAction *AcceptAction() const { return FAcceptAction; }
    // Re-evaluates which actions are enabled (also on a timer while shown).
    void UpdateActions();
    // The package names the package column offers: "< ADD NEW >" and the line's packages.
    static QString AddNewPackageText();

    // `Received` packages for `items` units: rounded up away from zero, truncated toward zero
    // for negative counts; 0 without a package of more than 0 units.
    static int GetPackagesNr(int items, const TDeliveryPackageInfo *package);

public:
    // Closing an editable delivery asks first.
    void reject() override;

private:
    friend class TDeliveryLinesModel;
    void BuildControls();
    void FillVendorList();
    void SetupGridColumns();
    // Each package's barcode: the product's first barcode row of that package.
    void FillBarcodes(TDeliveryItem &item);
    void ReadOrderNames();
    void ChooseDestination();
    void AddSupplier();
    // False when the supplier's library did not take it (the user was told).
    bool PlaceWithExport(int deliveryID);
    void Report(const QString &text, QStringList *log, int lineNr);
    TProductInfo *Product(int plu) const;
    QString UnitName(int unitID) const;
    // The order line table, opened on first use on the index ORDERID.
    TTable &OrderLines();
    TTable &Orders();
    TTable *Barcodes();

    TDeliverySetup FSetup;
    TDeliveryDialogSettings FSettings;
    std::unique_ptr<TdmDeliveryData> FData;
    std::unique_ptr<TTable> FOrders, FOrderLines, FBarcodes, FStocks;
    bool FBarcodesTried = false;
    std::vector<std::unique_ptr<TDeliveryItem>> ItemsList;
    QList<int> FSelectedOrders;
    QList<int> FExtraColumns;
    std::unique_ptr<class TProductColumnValues> FColumnValues;
    QList<QPair<int, QString>> UnitsList;
    TDeliveryRecord FRecord;
    bool FReadOnly = false;
    bool FDstEnabled = false;
    int FDstStock = 0;
    bool DeliveryAutoImport = false;
    bool FScannerOpen = false;

    std::unique_ptr<TDeliveryLinesModel> FModel;
    TGridView *FGrid = nullptr;
    QComboBox *FVendorBox = nullptr;
    QLineEdit *FReference = nullptr, *FDocNr = nullptr, *FDst = nullptr;
    QDateEdit *FDate = nullptr;
    QAction *FSaveAction = nullptr, *FAddOrderAction = nullptr, *FDeleteAction = nullptr, *FResetAction = nullptr,
            *FAddSupplierAction = nullptr, *FAddProductAction = nullptr, *FAddReturnAction = nullptr, *FImportAction = nullptr,
            *FAcceptAction = nullptr, *FPrintAction = nullptr, *FComplaintsAction = nullptr;
};

// "Select order": the open orders (state 1) of a supplier that are not in a given list.
class TSelectOrderDlg : public TFormTallricDialog {
public:
    TSelectOrderDlg(QWidget *owner, TTable &orders, const QString &dataFolder, int vendorID, const QList<int> &exclude);
    ~TSelectOrderDlg() override;

    // The offered orders' IDs, in table order.
    const QList<int> &Offered() const { return FIDs; }
    QListWidget *List() const { return FList; }
    // OK: the checked orders' IDs; with none checked a beep and false.
    bool TakeChecked(QList<int> &list);

private:
    QListWidget *FList;
    QList<int> FIDs;
};

// Offers the open orders of `vendorID` not in `list`; on OK `list` becomes the checked ones.
// False, without a window, when no order qualifies.
bool SelectOrder(QWidget *owner, TTable &orders, const QString &dataFolder, int vendorID, QList<int> &list);
