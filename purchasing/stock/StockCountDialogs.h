#pragma once
#include "core/FormTallricDialog.h"
#include "purchasing/stock/MaskEdits.h"
#include "purchasing/stock/StockCount.h"

#include <QList>
#include <QStringList>
#include <memory>

class QAction;
class QCheckBox;
class QDockWidget;
class QMainWindow;
class QTimer;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTreeWidget;
class TGridView;
class TGroupSelector;
class TProductInfo;
class TProductSelector;
class TStockCheckFilter;
struct TCSVLine;

// "Stock checking": a new count of one location, filled from the stock rest, from the order
// history or left empty. OK takes only a location without sub-locations.
class TNewStockCheckDialog : public TFormCommonEditor {
public:
    explicit TNewStockCheckDialog(QWidget *owner = nullptr, const StockCount::TFolders &folders = StockCount::TFolders::Program());
    ~TNewStockCheckDialog() override;

    bool CanCloseOnOk() override;
    void SetPropStoreProperties() override;
    // Kept per user (and group) under the dialog's own name, "NewStockCheckDialog".
    void RestoreLayout() override;
    void SaveLayout() override;
    // Makes the count of the dialog's choices; its ID. Raises EStockCheckError.
    int CreateCheckData(const QDate &today = QDate::currentDate());
    // The location's tree item; none when the tree does not hold it.
    class QTreeWidgetItem *GetCurrentWarehouse(int location) const;

    int StockID = 0;
    QTreeWidget *Tree() const { return FTree; }
    QLineEdit *DescriptionEdit() const { return FDescription; }
    QCheckBox *EmptyBox() const { return FEmpty; }
    QCheckBox *HistoryBox() const { return FHistory; }
    QDateEdit *DateEdit() const { return FDate; }

private:
    StockCount::TFolders FFolders;
    QTreeWidget *FTree;
    QLineEdit *FDescription;
    QCheckBox *FEmpty, *FHistory;
    QDateEdit *FDate;
};

// Shows the creation dialog; the new count's ID on OK, else 0. A failure is shown and gives 0.
int AddStockChecking(QWidget *owner = nullptr);

// The count's lines in a grid for entry: typed counts (when Sales.ini allows it), packages counted,
// barcodes from files, the scanner and the data collector; "Done" marks, saving and accepting.
// An accepted or closed count is only shown.
class TStockChecking : public TFormTallricDialog {
public:
    explicit TStockChecking(QWidget *owner = nullptr, const StockCount::TFolders &folders = StockCount::TFolders::Program());
    ~TStockChecking() override;

    // Loads count `id`: false when there is none or its detail table is busy (the message shown).
    bool LoadData(int id);
    // LoadData and the modal run: true when closed with "Save and Close".
    bool Edit(int id);
    void SetPropStoreProperties() override;
    // The grid's layout is kept for the user (and the user's group) with the dialog's placement.
    void RestoreLayout() override;

    // ---- what the controls do ----
    // "Save and Close": true when saved (or read-only) and closed.
    bool SaveClick();
    // "Accept": false (beep) without a done line, or when it failed or was declined.
    bool AcceptClick(const QDateTime &now = QDateTime::currentDateTime());
    void MarkSelected(bool done);
    void AddProducts(const QList<TProductInfo *> &products);
    // One code with its quantity; `log` gathers the messages, else each shows in a warning box.
    void ImportData(const QString &code, int qty, int line, QStringList *log);
    // The collector's codes after the "CSV File" editor (`edit` runs it).
    void Collected(QList<TCSVLine> lines, bool edit = true);
    // Reads the files and adds their codes; the import log (empty when all went in).
    QStringList ImportFiles(const QStringList &files, bool edit = true);
    void DeleteLine(bool confirm = true);
    void SetReadOnly(bool readOnly);
    // Shows only the lines whose product passes the side panels' group, masks and selectors; all
    // lines when none is set.
    void ApplyFilter();
    // The Sales.ini setting read when the dialog was made: 1 lets "Qty" be typed.
    int QtyManualChange() const { return FManualChange; }

    TStockCountEntry &Entry() { return *FEntry; }
    TGridView *Grid() const { return FGrid; }
    TGridView *PackageGrid() const { return FPackageGrid; }
    // The lines' and the focused line's packages' models (the grids' sources).
    class QAbstractItemModel *Lines() const;
    class QAbstractItemModel *Packages() const;
    QCheckBox *AutomarkBox() const { return FAutomark; }
    QCheckBox *SummaryBox() const { return FSummary; }
    QCheckBox *ScannerBox() const { return FScanner; }
    QSpinBox *GroupLevelEdit() const { return FGroupLevel; }
    QLineEdit *DescriptionEdit() const { return FDescription; }
    QLabel *StockLabel() const { return FStock; }
    QLabel *DateLabel() const { return FDate; }
    QAction *AcceptAction() const { return FAccept; }
    QLineEdit *PluEdit() const { return FMasks.PLU; }
    QLineEdit *NameEdit() const { return FMasks.Name; }
    QLineEdit *ArticleEdit() const { return FMasks.Article; }
    QLineEdit *SeekEdit() const { return FMasks.Seek; }
    TGroupSelector *GroupFrame() const { return FGroupFrame; }
    TProductSelector *SelectorFrame() const { return FSelectorFrame; }
    QTimer *FilterTimer() const { return FFilterTimer; }
    QDockWidget *FiltersPanel() const { return FFiltersPanel; }
    QDockWidget *GroupsPanel() const { return FGroupsPanel; }
    QDockWidget *SelectorsPanel() const { return FSelectorsPanel; }
    // Whether the close box asks before it closes; the tests switch it off.
    bool AskOnClose = true;

protected:
    void closeEvent(class QCloseEvent *event) override;

private:
    class TLineSource;
    class TPackageSource;
    void BuildForm();
    QMainWindow *BuildSidePanels(QWidget *centre);
    void ClearFilter();
    void UpdateActions();
    void ShowSummary(bool show);
    void FocusLine(int record);
    void ScannerToggled(bool on);
    void PrintClick();
    void ExportClick();
    void PrepareForCodes();

    StockCount::TFolders FFolders;
    std::unique_ptr<TStockCountEntry> FEntry;
    std::unique_ptr<TLineSource> FLines;
    std::unique_ptr<TPackageSource> FPackages;
    std::unique_ptr<TStockCheckFilter> FFilter;
    TGridView *FGrid = nullptr, *FPackageGrid = nullptr;
    QCheckBox *FAutomark = nullptr, *FSummary = nullptr, *FScanner = nullptr;
    QSpinBox *FGroupLevel = nullptr;
    QLineEdit *FDescription = nullptr;
    TStockMaskEdits FMasks;
    TGroupSelector *FGroupFrame = nullptr;
    TProductSelector *FSelectorFrame = nullptr;
    QTimer *FFilterTimer = nullptr;
    QDockWidget *FFiltersPanel = nullptr, *FGroupsPanel = nullptr, *FSelectorsPanel = nullptr;
    QLabel *FStock = nullptr, *FDate = nullptr;
    QAction *FSave = nullptr, *FAdd = nullptr, *FDelete = nullptr, *FImport = nullptr, *FDone = nullptr,
            *FUndone = nullptr, *FAccept = nullptr, *FPrint = nullptr, *FExport = nullptr;
    int FManualChange = 0;
    bool FScannerOpened = false;
    bool FSaved = false;
};

// Opens count `id` for entry: true when it was found and closed with "Save and Close".
bool EditStockChecking(int id, QWidget *owner = nullptr);
