#pragma once
#include "core/CSVEditor.h"
#include "core/FormTallricDialog.h"
#include "purchasing/stock/Transfer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QToolButton;
class TCodePage;
class TGridView;
class TLevelNameList;
class TPackageList;
class TProductsList;
class TRetailSeekStock;
class TTable;
class TUnitsList;

// What the transfer dialog takes from the running program: folders, lists and the Sales.ini
// settings of the station.
struct TTransferDlgSetup {
    QString StockFolder, DataFolder, RetailFolder;
    TProductsList *Products = nullptr;     // the program's product list when none
    TPackageList *PackageList = nullptr;   // the caller's, borrowed; read from the retail folder when none
    int Warehouse = 0;                     // "Warehouse": the source when "TransSrc" is 0
    int TransSrc = 0, TransDst = 0;
    bool TransPack = false;
    QString TransExport;                   // the text export's columns; empty: no text export
    QString TransExportFile;
    QString TransExportDelimiter = QStringLiteral(";");
    bool TransExportFill = false;
    int UserID = 0, StationID = 0;
    const TCodePage *CodePage = nullptr;   // of the text export; Windows-1252 when none

    static TTransferDlgSetup Program();
};

// One column of the text export: a grid tag (0 the product's name) and a width (negative: the
// text right-aligned).
struct TTransferExportColumn {
    int ID = 0;
    int Width = 0;
    bool operator==(const TTransferExportColumn &) const = default;
};

// "Transferance": one stock transfer made or edited. Source and destination come from the
// location picker; lines from the product chooser, a code file, the scanner, the data collector or
// the destination's stock limits (the advice). An accepted transfer (state 1) is only shown,
// printed and exported.
class TNTransferDlg : public TFormTallricDialog {
public:
    // Opens the tables; raises ETransferError "Can not open the transfer tables. Reason: <table>:
    // ..." when one that the dialog needs does not open or fit.
    explicit TNTransferDlg(QWidget *owner = nullptr, TTransferDlgSetup setup = TTransferDlgSetup::Program());
    ~TNTransferDlg() override;

    // A new transfer from the preset locations, shown modally: its ID once saved and closed, else 0.
    int AddNew();
    // The stored transfer, shown modally: its ID when closed with OK, else 0 (also when there is none).
    int Edit(int id);

    // ---- the steps behind them, for the tests ----
    // The source and destination of a new transfer from the settings, with the advice.
    void PrepareNew();
    // Fills the dialog with the stored transfer; false when there is none (or it does not read, shown).
    bool LoadTransfer(int id);

    // ---- stock figures ----
    // The quantity on hand of a product at a location; 0 without a record.
    int GetStockValue(int location, int plu);
    // The maximum of a product at a location of that stock type; 0 without limits or a row.
    int GetLimit(int plu, int stockType);
    bool LimitsOpen() const;
    // Reads a line's source, destination and maximum figures again.
    void RefreshStockFigures(TTransItem &line);

    // ---- locations ----
    // What the pickers do once a location is chosen.
    void SourceChosen(int id, const QString &name, const QString &path, int stockType);
    void DestinationChosen(int id, const QString &name, const QString &path, int stockType);
    // Every line's advice from the destination's stock limits; lines are added for every product
    // with a maximum for the destination's type.
    void UpdateAdvise();
    // "Update to advise": a line without a quantity to move takes its advice.
    void UpdateToAdvise();

    // ---- lines ----
    // Adds the products (their lines when there) with their stock figures; focuses the last.
    void AddProducts(const QList<int> &plus);
    // Removes the focused line.
    void DeleteLine(bool confirm = true);
    // One code with its quantity: the barcode's units times the quantity (1 for 0) are added to the
    // line's quantity to move. A problem goes into `log` or, without one, into a warning box.
    void ImportData(const QString &code, int qty, int line, QStringList *log);
    // What the scanner delivers.
    void Scanned(const QString &code, int qty);
    // A batch of the data collector, reviewed first when `review`.
    void Collected(QList<TCSVLine> lines, bool review = true);
    // Imports a code file (reviewed first when `review`); the import log, empty when all went in.
    QStringList ImportFile(const QString &fileName, bool review = true);

    // ---- the document ----
    bool CheckDoc(bool forAccept) const;
    // Writes the transfer (every line when `detailed`, else those with a quantity to move); a
    // failure is shown and answers false, as does a document without locations or lines.
    bool SaveTransfer(bool detailed);
    // "Save and Close": true when saved (or only shown) and closed.
    bool SaveAndClose();
    // "Accept movement": true when the transfer was accepted and saved.
    bool AcceptMovement();
    void PrintClick();

    // ---- exports ----
    // The columns of a "TransExport" value: entries "ID:width" split at "," and ";"; an entry of
    // another form, a negative ID or a width of 0 is left out.
    static std::vector<TTransferExportColumn> ExportColumns(const QString &setting);
    // The text export of the grid's rows in their current order, in the export's code page;
    // empty when no row gives a line.
    QByteArray ExportText() const;
    // Writes ExportText() into the file (replacing it); false when nothing was written (a failure
    // is shown).
    bool ExportTextFile(const QString &fileName);
    // The grid with every row as a spreadsheet (.xlsx); raises EReportError on failure.
    void ExportSpreadsheet(const QString &fileName) const;

    // ---- what the dialog holds ----
    TTransDoc &TransDoc() const { return *FDoc; }
    TTransferTables &Tables() const { return *FTables; }
    class QAbstractItemModel *Lines() const;
    TGridView *Grid() const { return FGrid; }
    QLineEdit *SourceEdit() const { return FSourceEdit; }
    QLineEdit *DestinationEdit() const { return FDestEdit; }
    QToolButton *SourceButton() const { return FSourceButton; }
    QToolButton *DestinationButton() const { return FDestButton; }
    QAction *SaveAction() const { return FSave; }
    QAction *AddAction() const { return FAdd; }
    QAction *AdviseAction() const { return FAdvise; }
    QAction *DeleteAction() const { return FDelete; }
    QAction *ImportAction() const { return FImport; }
    QAction *ExportAction() const { return FExport; }
    QAction *ExportTextAction() const { return FExportText; }
    QAction *AcceptAction() const { return FAccept; }
    QAction *PrintAction() const { return FPrint; }
    // The model row of a line; -1 when it has none.
    int RowOf(const TTransItem *line) const;
    void FocusLine(const TTransItem *line);
    void UpdateActions();

    void RestoreLayout() override;

protected:
    void closeEvent(class QCloseEvent *event) override;
    void reject() override;

private:
    class TLines;
    void BuildForm();
    void OpenTables();
    // The location's name with " / " and its stock type's name when the type has one.
    QString WithTypeName(const QString &name, int stockType);
    void LocateStock(int id, QString &name, QString &path, int &stockType, bool ownName);
    void ShowLocations();
    void ChooseSource();
    void ChooseDestination();
    void ImportClick();
    void ExportClick();
    void ExportTextClick();
    void RepaintLines();
    void ReadTablesAgain();
    bool AskToClose();

    TTransferDlgSetup FSetup;
    TProductsList *FProducts = nullptr;
    std::unique_ptr<TPackageList> FOwnPackages;
    std::unique_ptr<TUnitsList> FUnits;
    std::unique_ptr<TTransDoc> FDoc;
    std::unique_ptr<TLines> FLines;
    std::unique_ptr<TTransferTables> FTables;
    std::unique_ptr<TTable> FStocks, FRest, FLimits, FBarcodes;
    std::unique_ptr<TLevelNameList> FLevels;
    std::unique_ptr<TRetailSeekStock> FSeekStock;
    TGridView *FGrid = nullptr;
    QLineEdit *FSourceEdit = nullptr, *FDestEdit = nullptr;
    QToolButton *FSourceButton = nullptr, *FDestButton = nullptr;
    QAction *FSave = nullptr, *FAdd = nullptr, *FAdvise = nullptr, *FDelete = nullptr, *FImport = nullptr,
            *FExport = nullptr, *FExportText = nullptr, *FAccept = nullptr, *FPrint = nullptr;
    bool FScannerOpened = false;
    bool FClosing = false;
};

// The dialog on a new transfer: the saved transfer's ID, else 0. A dialog that can not open shows why.
int AddNewTransfer(QWidget *owner = nullptr, TPackageList *packages = nullptr);
// The dialog on a stored transfer: the ID when closed with OK, else 0.
int EditTransfer(int id, QWidget *owner = nullptr, TPackageList *packages = nullptr);
