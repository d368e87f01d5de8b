#pragma once
#include "core/FormTallricDialog.h"
#include "purchasing/deliveries/DeliveryDialog.h"
#include "purchasing/orders/OrderAdvice.h"

#include <QDate>
#include <array>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolBar;
class QToolButton;
class TRetailSeekStock;
struct TCSVLine;
class TGridView;
class TOrder;
class TOrderData;
class TOrderExport;
class TOrderSource;
class TPassedOnOrders;
class TProductsList;
class TSupplierSource;

// A date box whose date is only picked from its calendar (typing is ignored); it may be empty.
class TWizardDateBox : public QWidget {
public:
    explicit TWizardDateBox(QWidget *parent = nullptr);
    QDate Date() const { return FDate; }
    // Shows the date without telling anyone.
    void SetDate(const QDate &date);
    // The user picked a date: shown, then OnPicked runs.
    void Pick(const QDate &date);
    std::function<void()> OnPicked;

private:
    QLineEdit *FText;
    QDate FDate;
};

// What the order wizard takes from the running program; tests fill it themselves.
struct TOrderWizardSetup {
    TDeliverySetup Delivery;             // its Orders: the order tables and who is working
    TDeliveryDialogSettings DeliveryDialog;
    TOrderAdviceSettings Advice;
    TProductsList *Products = nullptr;
    int DeliveryDateOffset = 1;
    bool UseStockLevels = false;
    bool FormerOrdersWeeksEditable = false;
    int MenuOrderStartDateOffset = 1, MenuOrderEndDateOffset = 7;
    // (name, ID) of the stock locations valid at this station and of the users not deleted.
    QList<std::pair<QString, int>> Stocks, Users;
    // The order print templates (full paths).
    QStringList FormsList;
    // Shows the saved order with a template in the preview; the sort tag as PrintOrder takes it.
    std::function<void(int orderID, const QString &form, int sortTag)> Print;
    // Shows the delivery dialog modally; the program's runs it.
    std::function<void(TRetailDelivery &dialog)> ShowDelivery;
    // The product grid: the product property columns to show ("27;29", empty: none) with their
    // titles (27 to 34), and whether the open-book prices are hidden.
    QString ProductView;
    std::array<QString, 8> PropertyTitles;
    bool HideOpenBookColumns = true;
};

// The setup of the running program: its ordering settings, locations, users, templates, printing.
TOrderWizardSetup ProgramOrderWizardSetup();

// "Create Order": a purchase order built in four steps (general options, products, suppliers,
// sending). Questions go through MessageBoxes::Ask, so tests answer them with its hook.
class TRtOrderWizard : public TFormTallricDialog {
public:
    explicit TRtOrderWizard(QWidget *owner = nullptr, TOrderWizardSetup setup = ProgramOrderWizardSetup());
    ~TRtOrderWizard() override;

    // Loads the stored order and shows it modally, on step 2 when steps 1 and 2 pass; false when
    // the order can not be loaded (nothing shown) or the window did not end with OK.
    bool EditOrder(int orderID);
    // EditOrder without the modal run: the loaded order set up; false when it does not load.
    bool LoadForEdit(int orderID);

    // The owner's order list must be read again (the order was saved).
    std::function<void()> OrdersChanged;

    // ---- navigation ----
    int Step = 1;
    int PreviousStep = 0;
    void doMove(int direction);
    // "Next with recalculation" (true) or "Next without recalculation".
    void NextWith(bool recalculate);
    // "Cancel" and the window's close request; true when the window ended.
    bool doCancel();
    bool checkStep(int direction);
    bool checkDeliveryDates();
    // ---- the tool bar ----
    void SaveClick();
    // `form` -1: the first template.
    void PrintClick(int form = -1);
    void CreateDeliveryClick();
    bool IncludedInDelivery();
    // The grid's sort as the print's sort tag.
    int SortTag() const;

    // ---- what the wizard holds, for the tests and the owner ----
    TOrder &Order() const;
    TOrderData &OrderData() const { return *FOrderData; }
    TOrderAdvice &Advice() const { return *FAdvice; }
    TOrderSource &OrderSource() const { return *FOrderSource; }
    TSupplierSource &SupplierSource() const { return *FSupplierSource; }
    const TOrderWizardSetup &Setup() const { return FSetup; }
    QString ErrorText() const;
    QStackedWidget *Pages() const { return FPages; }
    QCheckBox *StepBox(int step) const { return FStepBoxes[step - 1]; }
    QComboBox *StockBox() const { return FStock; }
    QComboBox *OwnerBox() const { return FOwner; }
    QLineEdit *ReferenceEdit() const { return FReference; }
    TWizardDateBox *OrderDateBox() const { return FOrderDate; }
    TWizardDateBox *DeliveryDateBox() const { return FDeliveryDate; }
    QCheckBox *BackOrderBox() const { return FBackOrder; }
    QCheckBox *VatIncludeBox() const { return FVatInclude; }
    QCheckBox *CategoryBox(int index) const { return FCatBoxes[index]; }
    TWizardDateBox *CategoryDateBox(int index) const { return FCatDates[index]; }
    QCheckBox *EmergencyBox() const { return FEmergency; }
    QGroupBox *CategoryGroup() const { return FCategoryGroup; }
    QPushButton *PreviousButton() const { return FPrevious; }
    QToolButton *NextButton() const { return FNext; }
    QPushButton *CancelButton() const { return FCancel; }
    QAction *SaveAction() const { return FSaveAction; }
    QAction *PrintAction() const { return FPrintAction; }
    QMenu *PrintMenu() const { return FPrintMenu; }
    QAction *CreateDeliveryAction() const { return FCreateDeliveryAction; }
    TGridView *ProductGrid() const { return FProductGrid; }
    TGridView *SupplierGrid() const { return FSupplierGrid; }
    // Re-evaluates which tool bar actions are enabled.
    void UpdateActions();

    // ---- the products step ----
    // The windows of the products step; the program's unless a caller (a test) sets its own.
    // Picks products, narrowed to the categories (-1 entries ignored); false when none chosen.
    std::function<bool(QList<int> &plus, const QList<int> &categories)> SelectProducts;
    // The quantity file to import (empty: none) and its lines, edited first (false: unreadable).
    std::function<QString()> ChooseImportFile;
    std::function<bool(const QString &fileName, QList<TCSVLine> &lines, QStringList *log)> LoadFile;
    // Collected lines shown for correction; false: dropped.
    std::function<bool(QList<TCSVLine> &lines)> EditCollected;
    std::function<void(const QStringList &log)> ShowLog;
    void AddProdClick();
    void DelClick();
    void SetOrderQtyToZero();
    void SetSortOnGroup(bool on);
    void ImportClick();
    void OnScanner(const QString &code, int qty);
    void OnDataCollector(const QList<TCSVLine> &lines);
    // The drop-downs of a line (by record): a package (its condition) and a supplier.
    void ChangePackage(int record, int conditionID);
    void ChangeSupplier(int record, int supplierID);
    // "Not Orderable" for a line that only its package may change; empty otherwise.
    QString LineHint(int record) const;
    // Whether a cell of the product grid may be edited (by record and value tag).
    bool CanEditCell(int record, int tag) const;
    // The product grid's column that shows a value tag; -1 for none.
    int ProductColumn(int tag) const;
    // A column of either grid was moved or sized (each grid keeps its layout itself).
    bool LayoutChanged = false;
    QAction *AddProductAction() const { return FAddProdAction; }
    QAction *DeleteAction() const { return FDelAction; }
    QAction *QtyToZeroAction() const { return FQtyZeroAction; }
    QAction *SortOnGroupAction() const { return FSortOnGroupAction; }
    QAction *ImportAction() const { return FImportAction; }

    // ---- sending (step 4) ----
    // One row per supplier line of the order processed: its caption and the picture it shows
    // (0 sending, 1 placed, 2 not placed or not chosen; -1 none yet).
    int SendingRowCount() const { return int(FLabels.size()); }
    QString SendingRowText(int row) const;
    int SendingPicture(int row) const { return FPictures[size_t(row)]; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    class TAdviceUser;
    void BuildControls();
    QWidget *BuildGeneralPage();
    void SetupControls();
    void SetReadOnly(bool readOnly);
    void SetDeliDateControls();
    void GeneralDateChanged();
    void CategoryDateChanged(int index);
    void EmergencyChanged(bool followDates = true);
    void CategoryBoxChanged(int index);
    void ControlsToAdvice();
    void doStep();
    void doStep1();
    void doStep2();
    void doStep3();
    void doStep4();
    bool checkStep1();
    bool checkStep2(int direction);
    bool checkStep3();
    bool handleCheck(const QStringList &missing);
    void showError(const QStringList &missing);
    void SetButtonVisibility(bool previous, bool next, bool cancel);
    void SetNextMenu(bool withMenu);
    void Finish();
    int Ask(int kind, const QString &text, int buttons);
    void SaveWithFlags();
    // Turns the order into one order per chosen supplier, saves and passes each on; false when
    // the run stopped before anything was marked sent (the wizard's order is as it was).
    bool ProcessOrder();
    void BuildSendingRows();
    void BuildProductGrid();
    // Whether the settings offer the product grid's column of this value tag.
    bool ProductColumnOffered(int tag) const;
    void KeepGridLayouts();
    void BuildLineActions(QToolBar *toolBar);
    void UpdateLineActions();
    void DisableAllSorting(bool saveOldSorting);
    void SortProducts(int column, Qt::SortOrder order);
    void SetupProductSorting();
    void ImportLines(const QList<TCSVLine> &lines, bool numbered, QStringList *log);
    void LinesChanged();
    void ShowSendingPicture(int row, int picture);
    // Every row chosen shows "not placed"; a row not chosen keeps its own picture.
    void ShowNotPlaced();

    TOrderWizardSetup FSetup;
    std::unique_ptr<TOrderData> FOrderData;
    std::unique_ptr<TAdviceUser> FAdviceUser;
    std::unique_ptr<TOrderAdvice> FAdvice;
    std::unique_ptr<TOrderSource> FOrderSource;
    std::unique_ptr<TSupplierSource> FSupplierSource;
    bool EditMode = false;
    bool FFilling = false;
    bool FFinished = false;
    QCheckBox *FStepBoxes[4] = {};
    QLabel *FError = nullptr, *FSendingCaption = nullptr, *FStockWarning = nullptr;
    QStackedWidget *FPages = nullptr;
    QComboBox *FStock = nullptr, *FOwner = nullptr;
    QLineEdit *FReference = nullptr;
    TWizardDateBox *FOrderDate = nullptr, *FDeliveryDate = nullptr, *FMenuFrom = nullptr, *FMenuUntil = nullptr;
    QLabel *FDeliveryDateLabel = nullptr;
    QCheckBox *FBackOrder = nullptr, *FVatInclude = nullptr, *FUseHistory = nullptr, *FUseMenu = nullptr, *FUseStock = nullptr;
    QSpinBox *FWeeks = nullptr;
    QGroupBox *FAdviseGroup = nullptr, *FHistoryGroup = nullptr, *FMenuGroup = nullptr, *FStockGroup = nullptr,
              *FCategoryGroup = nullptr;
    QCheckBox *FCatBoxes[3] = {};
    TWizardDateBox *FCatDates[3] = {};
    int FCatIDs[3] = {-1, -1, -1};
    QCheckBox *FEmergency = nullptr;
    QPushButton *FPrevious = nullptr, *FCancel = nullptr;
    QToolButton *FNext = nullptr;
    QMenu *FNextMenu = nullptr, *FPrintMenu = nullptr;
    QAction *FNextWithout = nullptr, *FNextWith = nullptr;
    QAction *FSaveAction = nullptr, *FPrintAction = nullptr, *FCreateDeliveryAction = nullptr, *FImportAction = nullptr;
    TGridView *FProductGrid = nullptr, *FSupplierGrid = nullptr;
    QAction *FAddProdAction = nullptr, *FDelAction = nullptr, *FQtyZeroAction = nullptr, *FSortOnGroupAction = nullptr;
    int FOldSortColumn = -1;
    Qt::SortOrder FOldSortOrder = Qt::AscendingOrder;
    bool FSorting = false;
    bool FScannerOpen = false;
    std::unique_ptr<TRetailSeekStock> FSeekStock;
    QWidget *FSendingRows = nullptr;
    std::vector<QLabel *> FLabels, FImages;
    std::vector<int> FPictures;
};
