#pragma once
#include "core/FormTallricPage.h"
#include "products/PurchasePrices.h"

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QTreeView;
class TNewPurchaseDlg;
class TPurchasePriceModel;
class TqGridModel;
class TReport;
class TTable;
struct TNewPriceSelection;

// The new purchase prices page: the supply conditions scheduled in rtPurchasePrice.DBF, with
// what their supply condition, product, package and supplier say. Rows are added from the
// "Select product" dialog or imported from a supplier's price file (the grid's "Import"); the
// date, new price, discount and net price are edited in the grid.
class TNewPurchaseForm : public TFormTallricPage {
public:
    // A scheduled row with what is shown beside it.
    struct TRow {
        TScheduledPrice Stored;
        int PLU = 0, SupplierID = 0, PackageID = 0;
        QString SupArticle, SupDescript, PackageName, SupplierName, ProductName, Article, Department;
        Money OldPrice;
        bool NotOrderable = false;
        bool Known = false;   // the supply condition exists
    };
    enum TEditable { edFromDate, edPrice, edDiscount, edNettoPrice };

    explicit TNewPurchaseForm(QWidget *owner = nullptr);
    ~TNewPurchaseForm() override;

    void AfterConstruction() override;
    void OpenView() override;
    void LanguageChanged(int languageIndex) override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    QAbstractItemView *MainGrid() const override;
    void Add() override;
    void Delete() override;
    void Preview() override;
    void Print() override;

    // Whether the tables opened.
    bool Failed() const { return FFailed; }
    const std::vector<TRow> &Rows() const { return FRows; }
    // Reads the table again, keeping the focused row focused.
    void ReloadRows();
    // A value entered in the grid with what follows from it; false (nothing written) when it
    // makes no price.
    bool EditRow(int record, TEditable what, const QVariant &value);
    // Whether the user may change the planned prices (the grid edits them in place).
    bool MayChange() const;
    // Appends the selection's prices.
    void AddSelection(const TNewPriceSelection &selection);
    // The grid's "Import": asks for the supplier, file and date, then imports.
    void Import();
    // Imports a supplier's price file; the log, when there is one, is shown.
    void ImportFile(int supplierID, const QString &fileName, const QDate &date);

    // The Print button's menu: "Print" and "Export".
    std::unique_ptr<QMenu> PrintMenu();
    void BuildReport(TReport &report) const;
    // The grid as an .xlsx sheet (the extension added when missing); the name written.
    QString ExportTo(const QString &fileName) const;
    void ExportToExcel();

    // Tests answer the dialogs here; unset, they run modally.
    std::function<bool(TNewPurchaseDlg &)> RunSelection;
    std::function<bool(int &supplierID, QString &fileName, QDate &date)> RunImportDialog;
    std::function<void(const QStringList &log)> ShowLog;

    QTreeView *Grid() const { return FGrid; }
    TqGridModel &Model() const;
    const TPurchaseLookups &Lookups() const { return FLookups; }
    bool OpenBookHidden() const { return FHideOpenBook; }

private:
    void OpenTables();
    void SetColumns();
    TRow MakeRow(const TScheduledPrice &stored) const;
    int FocusedRecord() const;
    void FocusRecNo(qint64 recNo);
    void Failure(const QString &action, const QString &reason);

    TPurchaseLookups FLookups;
    std::unique_ptr<TTable> FTable;
    std::vector<TRow> FRows;
    std::unique_ptr<TPurchasePriceModel> FModel;
    std::unique_ptr<TNewPurchaseDlg> FSelection;
    std::unique_ptr<QMenu> FMenu, FGridMenu;
    QTreeView *FGrid;
    bool FFailed = false, FOpened = false, FHideOpenBook = true, FEditing = false;
};
