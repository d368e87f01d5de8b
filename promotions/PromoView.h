#pragma once
#include "core/FormTallricPage.h"
#include "foundation/Money.h"
#include "platform/report/GridPrint.h"
#include "promotions/model/PromoList.h"

#include <QDate>
#include <QSet>
#include <array>
#include <memory>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeView;
class TDmPromoVoucherData;
class TEditorExchangeData;
class TFormSelectVoucherType;
class TFramePosValidityForFilters;
class TGridView;
class TGroupSelector;
class TProductSelector;
class TPromoFilter;
class TPromoProductFilter;
class TPromoDetailTree;
class TPromotionTypeDatasource;
class TProductInfo;
class TReport;
class TTable;
struct TCSVLine;

// The periods grid: one row per promotion of the list that the till filter shows.
class TPromoPeriodsSource : public TqGridModel {
public:
    explicit TPromoPeriodsSource(TPromoList &list, QObject *parent = nullptr);
    void Reload();
    TPromo *Promo(int record) const { return record >= 0 && record < int(FRows.size()) ? FRows[std::size_t(record)] : nullptr; }
    int RecordOf(const TPromo *promo) const;

protected:
    int GridRecordCount() const override { return int(FRows.size()); }
    QVariant GridValue(int record, int tag) const override;
    void GridSetValue(int, int, const QVariant &) override {}

private:
    TPromoList &FList;
    std::vector<TPromo *> FRows;
};

// Page 12: the promotions by period or by date, the details of each kind in a sheet of their
// own, edited through the promotion dialog and the detail editors, or in the grid.
class TPromoView : public TFormCustomWithSidePanels {
public:
    enum TEditMode { emAdd, emChange, emErase };
    enum { ByPeriodSheet, ByDateSheet };

    explicit TPromoView(QWidget *owner = nullptr);
    ~TPromoView() override;

    void AfterConstruction() override;
    void OpenView() override;
    void LanguageChanged(int languageIndex) override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    QAbstractItemView *MainGrid() const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Seek() override;
    void Preview() override;
    void Print() override;

    // The operations of the edit menu.
    void AddPromo();
    void ChangePromo();
    void DeletePromo();
    void AddItem();
    void ChangeItem();
    void DeleteItem();
    // Whether the product is skipped: it is under an overlapping promotion and the user said No.
    bool UnderPromotion(int plu);
    // Copies the selected details of the active sheet's grid into `target`; false when refused.
    bool DropDetails(TPromo *target);
    // Applies the product filter from the panels and reselects.
    void ApplyFilter();
    void SelectDays(const QSet<QDate> &days);

    TPromoList *PromoList() const { return FPromoList.get(); }
    TPromoPeriodsSource *PeriodsSource() const { return FPeriods.get(); }
    QTreeView *PeriodsGrid() const { return FPeriodsGrid; }
    QTabWidget *ModeTabs() const { return FModeTabs; }
    QTabWidget *DetailTabs() const { return FDetailTabs; }
    QCalendarWidget *Calendar() const { return FCalendar; }
    // The grid view of a kind's sheet, and its rows as shown.
    TGridView *DetailView(int kind) const { return FDetailViews[std::size_t(kind)]; }
    QTreeView *DetailGrid(int kind) const { return FDetailGrids[std::size_t(kind)]; }
    // The group discounts over their products, or the sets of "Product set" or "Quantity set" over
    // their lines (null for other kinds).
    TPromoDetailTree *DetailTree(int kind) const;
    // Opens or closes every set of a set sheet; Ctrl+C on such a sheet closes them all when any is
    // open, else opens them all.
    void ExpandSets(int kind, bool expand);
    bool AnySetExpanded(int kind) const;
    void ToggleSets(int kind);
    // The record of the kind's source that a row of its grid stands for (a detail row: its master's
    // record; -1: none), and the grid's row of a record.
    int RecordOfGridIndex(int kind, QModelIndex index) const;
    QModelIndex GridIndexOfRecord(int kind, int record) const;
    QMenu *EditMenu() const { return FEditMenu; }
    QLabel *WarningLabel() const { return FWarning; }
    QStatusBar *StatusBar() const { return FStatus; }
    QTimer *SelectorsTimer = nullptr;
    TProductSelector *Selectors() const { return FSelectors; }
    QLineEdit *PLUEdit = nullptr, *NameEdit = nullptr, *ArticleEdit = nullptr, *SeekStringEdit = nullptr;
    bool BlockDrag = false;
    int YesForAllMode() const { return FYesForAllMode; }
    // The texts of the name providers given to the rule engine, for a check from outside.
    QString PromotionDisplayName(int id) const;
    QString PromotionDetailName(int id) const;
    void OpenNotValidProducts();

    // Product import and collector input: the products of barcodes go into the focused promotion
    // on "Special price" or "Discount percent"; the rows they gave are then changed in one editor.
    void ImportFileItemClick();
    void OnDataCollector(const QList<TCSVLine> &lines);
    // One line: a code (an in-store price code gives its price), its line number (0: none) and
    // the log (none: each problem in a warning box at once).
    void ImportData(const QString &code, int qty, int lineNumber, QStringList *log);
    // Adds the product to the active sheet's details (a price: restricted to it on level 1); the
    // same item already there is used as it is. False when refused or on another sheet.
    bool AddProduct(TProductInfo *product, Money price);
    bool HasBarcodeTable() const { return static_cast<bool>(FBarTable); }
    QAction *ImportAction() const { return FImportAction; }

    // The print menu: "Promotion", "Items" and, from Print, "Export to Excel".
    QMenu *PrintMenu() const { return FPrintMenu; }
    QAction *PromotionPrintAction() const { return FPrintPromoAction; }
    QAction *ItemsPrintAction() const { return FPrintItemsAction; }
    QAction *ExportAction() const { return FExportAction; }
    void PromotionPreviewMenuItemClick();
    void ItemsPreviewMenuItemClick();
    void ExportMenuItemClick();
    // The rows of a sheet as printed and exported: the shown columns of its grid, and on the
    // master-detail sheets each master row followed by its rows below (columns side by side).
    std::unique_ptr<QAbstractItemModel> SheetTable(int kind) const;
    // The same as printed: without the columns that hold nothing but zeros and blanks.
    std::unique_ptr<QAbstractItemModel> PrintedSheetTable(int kind) const;
    // The page settings of a sheet's printed grid: landscape, its title, the page footer.
    TGridPrintPage ItemsPage(int kind) const;
    void ExportSheet(int kind, const QString &fileName) const;

    // The file to import; default: the open dialog. Empty: none.
    std::function<QString()> ChooseImportFile;
    // Reads the file's lines; default: LoadCSVFile with the "CSV File" editor.
    std::function<bool(const QString &fileName, QList<TCSVLine> &lines, QStringList *log)> LoadFile;
    // Shows collected lines for correction; default: the "CSV File" editor. False: ignored.
    std::function<bool(QList<TCSVLine> &lines)> EditCollected;
    // Shows an import's log; default: ShowMemo.
    std::function<void(const QStringList &log)> ShowLog;
    // The spreadsheet to export to, offered a name; default: the save dialog. Empty: none.
    std::function<QString(const QString &offered)> ChooseExportFile;
    // Shows or prints a made report; default: the preview, or the printer without a dialog.
    std::function<void(TReport &report, bool toPrinter)> OutputReport;

    // Picks products, one (the amount set) or several; a test answers for the seek window.
    std::function<bool(int currentPlu, int &plu)> SeekOneProduct;
    std::function<bool(int &id)> SelectVoucherType;
    std::function<bool(QList<TProductInfo *> &products)> SeekProducts;
    std::function<bool(int currentGroup, QString &key)> SelectGroup;
    // The promotion tables to use in place of the installation's; given before AfterConstruction.
    void UseListSetup(const TPromoListSetup &setup) { FSetup = setup; FSetupGiven = true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Open();
    void BuildDetailSheets();
    void SetDetailColumns();
    void SetDetailTreeColumns(int kind);
    // Per column: its price level (1 to 8), the band of the row's own columns (0), of the product
    // (-1) or of the selected-price flag (-2).
    void SetBands(TGridView &view, int kind, const std::vector<int> &bands);
    void CaptionBands();
    void ModeChanged();
    void PeriodChanged();
    void RunEditMenu(TEditMode mode);
    void RefreshNotValidWarning();
    void GiveNameProviders();
    void SetCellValue(int kind, TPromoDetailDataSource &source, int record, int tag, const QVariant &value);
    void StoreDetail(TPromoDetail &detail);
    void FocusDetail(int kind, const TPromoDetail *detail);
    void ShowError(const QString &text) const;
    // False, after saying why, when the rules did not load.
    bool RulesLoaded() const;
    void SaveEdited(TPromoDetail &detail, const std::function<bool()> &edit);
    void OpenBarTable();
    void ImportLines(int kind, const QList<TCSVLine> &lines, bool numbered, QStringList *log);
    void RunPrintMenu(bool toPrinter);
    bool UserMayChange() const;
    TPromo *FocusedPromo() const;
    TPromoDetail *FocusedDetail(int kind) const;
    std::vector<TPromoDetail *> SelectedDetails(int kind) const;
    TPromoDetailDataSource *UpperSource(int kind) const;
    bool ByDate() const;
    void EditSheetDetail(int kind, bool add);
    std::unique_ptr<TEditorExchangeData> RunMultiRecord(int kind, const std::vector<TPromoDetail *> &details);
    bool RunSetEditor(int kind, TPromoDetail *set);
    void StoreKeyedAdd(TPromo &promo, std::unique_ptr<TPromoDetail> made,
                       const std::function<void(TPromoDetail &same, const TPromoDetail &made)> &merge);
    void AddMultiRecord(int kind);
    void ChangeMultiRecord(int kind);
    void AddGroupDiscount();
    void ChangeGroupDiscount();
    void AddSet(int kind);
    void ChangeSet(int kind);
    void AddAmountDiscount();
    void ChangeAmountDiscount();
    void AddAmountSet();
    void ChangeAmountSet();
    void AddVoucher();
    void ChangeVoucher();
    void EraseDetails(const std::vector<TPromoDetail *> &details);
    void EditPromo(const std::function<TPromo *()> &edit);
    void RunDetailEdit(const std::function<void(int kind)> &work);
    template <class Editor>
    void ChangeFocused(int kind, const std::function<void(Editor &)> &prepare);

    std::unique_ptr<TPromoFilter> FPromoFilter;
    std::unique_ptr<TPromoProductFilter> FProductFilter;
    std::unique_ptr<TPromoList> FPromoList;
    std::unique_ptr<TPromoPeriodsSource> FPeriods;
    std::unique_ptr<TPromotionTypeDatasource> FKindSource;
    std::unique_ptr<TDmPromoVoucherData> FVoucherData;
    std::unique_ptr<TFormSelectVoucherType> FVoucherChooser;
    QTabWidget *FModeTabs = nullptr, *FDetailTabs = nullptr;
    QTreeView *FPeriodsGrid = nullptr;
    QCalendarWidget *FCalendar = nullptr;
    QSet<QDate> FDays;
    std::array<TGridView *, PromoTypeCount> FDetailViews{};
    std::array<QTreeView *, PromoTypeCount> FDetailGrids{};
    struct TBandCaption {
        TGridView *View;
        int Band;
        int Level;           // 1 to 8: the price level's name; 0: Text
        const char *Text;
    };
    std::vector<TBandCaption> FBandCaptions;
    std::unique_ptr<TPromoDetailTree> FGroupTree, FProdSetTree, FQtySetTree;   // after the list: they go first
    TFramePosValidityForFilters *FPosFrame = nullptr;
    TGroupSelector *FGroups = nullptr;
    TProductSelector *FSelectors = nullptr;
    QMenu *FEditMenu = nullptr;
    QAction *FPromoAction = nullptr, *FItemAction = nullptr, *FImportAction = nullptr;
    QMenu *FPrintMenu = nullptr;
    QAction *FPrintPromoAction = nullptr, *FPrintItemsAction = nullptr, *FExportAction = nullptr;
    bool FPrintToPrinter = false;
    std::unique_ptr<TTable> FBarTable;
    bool FCollectorOpened = false;
    std::vector<const TPromoDetail *> FImported;   // the rows of the running import
    std::vector<TPromoDetail *> FImportAdded;      // its new rows, stored together at its end
    TEditMode FMenuMode = emAdd;
    QStatusBar *FStatus = nullptr;
    QLabel *FWarning = nullptr;
    QPoint FPressPos;
    QTreeView *FPressGrid = nullptr;
    int FYesForAllMode = 0;
    bool FEditing = false;
    bool FRulesOpened = false;
    QString FRulesError;   // why the rules did not load
    TPromoListSetup FSetup;
    bool FSetupGiven = false;
};
