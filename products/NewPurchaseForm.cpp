/*
 * Lists the purchase prices scheduled in rtPurchasePrice.DBF, one grid row per record, joined with
 * the supply condition, supplier and product each belongs to. FTable holds the open table, FRows
 * the joined copy that the grid model reads, and FFailed blocks editing, adding, importing and
 * printing after a failed open. A cell edit goes from the model to EditRow, which saves the record
 * before it touches FRows. Adding, deleting and importing write to the table and then rebuild
 * FRows through ReloadRows. The columns have to be set before the grid is set up, and the tables
 * opened before the column widths are fitted.
 */
#include "products/NewPurchaseForm.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/LogViewForm.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/qGridModel.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "platform/report/GridPrint.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"
#include "products/CSVFileImporter.h"
#include "products/NewPurchaseDialogs.h"
#include "products/ProductFilter.h"
#include "products/ProductsList.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace NewPurchaseFormDetail {

// Column tags of the page's grid.
enum : int {
    // The order matters: data() and flags() test the range ptPrice to ptNettoPrice, so those three
    // tags must stay adjacent, with no tag in between that can't be edited.
    ptFromDate = 1, ptPLU, ptProductName, ptArticle, ptSupArticle, ptSupDescript, ptSupplierName, ptPackageName,
    ptDepartment, ptNotOrderable, ptOldPrice, ptPrice, ptDiscount, ptNettoPrice, ptOpenBook1, ptOpenBook2,
};
// Highest gross price that can be typed in a row; exactly this amount is still accepted, anything
// above it is refused.
const Money MaxNewPrice = Money::FromInt(1000000);

QString Title()
{
    return Translate(QStringLiteral("NEW PURCHASE PRICES"));
}

} // namespace NewPurchaseFormDetail

using namespace NewPurchaseFormDetail;

// The page's rows; the date, new price, discount and net price are edited in place.
class TPurchasePriceModel : public TqGridModel {
public:
    // Starts editable; OpenView later sets this again according to the user's right.
    explicit TPurchasePriceModel(TNewPurchaseForm &page) : FPage(page) { SetEditable(true); }
    void Reload() { ResetRows(); }
    void Refresh(int record) { RefreshRecordRow(record); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The cell editor gets plain text with a fixed number of decimals, 2 for the discount and
        // 4 for both prices. EditRow parses that text again when the edit is finished.
        const int tag = GetItemHandle(index.column());
        if (role == Qt::EditRole && tag >= ptPrice && tag <= ptNettoPrice) {
            const std::optional<Money> value = TqCells::MoneyValue(GridValue(RecordOfRow(index.row()), tag));
            return value ? value->ToString(tag == ptDiscount ? 2 : 4) : QString();
        }
        return TqGridModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Only takes the edit flag away and never adds it, so a grid made read-only by SetEditable
        // stays read-only in the four editable columns too.
        Qt::ItemFlags flags = TqGridModel::flags(index);
        const int tag = GetItemHandle(index.column());
        if (tag != ptFromDate && (tag < ptPrice || tag > ptNettoPrice))
            flags &= ~Qt::ItemIsEditable;
        return flags;
    }

protected:
    int GridRecordCount() const override { return int(FPage.Rows().size()); }
    QVariant GridValue(int record, int tag) const override
    {
        // A record outside FRows gives an empty cell instead of reading past the end of the
        // vector.
        if (record < 0 || record >= int(FPage.Rows().size()))
            return {};
        const TNewPurchaseForm::TRow &row = FPage.Rows()[size_t(record)];
        // When the supply condition was not found, these cells stay empty; a default PLU, flag or
        // old price would look like real data.
        const auto known = [&row](const QVariant &value) { return row.Known ? value : QVariant(); };
        switch (tag) {
        case ptFromDate: return row.Stored.FromDate;
        case ptPLU: return known(row.PLU);
        case ptProductName: return row.ProductName;
        case ptArticle: return row.Article;
        case ptSupArticle: return row.SupArticle;
        case ptSupDescript: return row.SupDescript;
        case ptSupplierName: return row.SupplierName;
        case ptPackageName: return row.PackageName;
        case ptDepartment: return row.Department;
        case ptNotOrderable: return known(row.NotOrderable);
        case ptOldPrice: return known(QVariant::fromValue(row.OldPrice));
        case ptPrice: return QVariant::fromValue(row.Stored.Price);
        case ptDiscount: return QVariant::fromValue(row.Stored.Discount);
        case ptNettoPrice: return QVariant::fromValue(row.Stored.NettoPrice);
        case ptOpenBook1: return QVariant::fromValue(row.Stored.OpenBookPrice1);
        case ptOpenBook2: return QVariant::fromValue(row.Stored.OpenBookPrice2);
        default: return {};
        }
    }
    void GridSetValue(int record, int tag, const QVariant &value) override
    {
        // The last branch takes every remaining tag as the net price, which holds because flags()
        // lets no column be edited but the date, price, discount and net price.
        const TNewPurchaseForm::TEditable what = tag == ptFromDate ? TNewPurchaseForm::edFromDate
                                               : tag == ptPrice    ? TNewPurchaseForm::edPrice
                                               : tag == ptDiscount ? TNewPurchaseForm::edDiscount
                                                                   : TNewPurchaseForm::edNettoPrice;
        // False means the value was refused. A failed save returns true, as its message box has
        // already told the user, so there is no beep on top of it.
        if (!FPage.EditRow(record, what, value))
            QApplication::beep();
    }

private:
    // Not owned. The page owns this model and so outlives it.
    TNewPurchaseForm &FPage;
};

TNewPurchaseForm::TNewPurchaseForm(QWidget *owner)
    : TFormTallricPage(owner), FModel(std::make_unique<TPurchasePriceModel>(*this))
{
    setObjectName(QStringLiteral("TNewPurchaseForm"));
    SetDelConfirmation(true);
    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("NewPurchaseGrid"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrid);
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built anew on each request, so its caption follows the current language and
    // Import is enabled exactly when Add is. It is kept in FGridMenu because popup() returns at
    // once and a local menu would be gone before the user could choose.
    connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        FGridMenu = std::make_unique<QMenu>();
        QAction *import = FGridMenu->addAction(Translate(QStringLiteral("Import")));
        import->setEnabled(CommandEnable(CMD_ADD));
        connect(import, &QAction::triggered, this, &TNewPurchaseForm::Import);
        FGridMenu->popup(FGrid->viewport()->mapToGlobal(at));
    });
}

TNewPurchaseForm::~TNewPurchaseForm()
{
    // FModel is a member and is destroyed before the QWidget base deletes its child widgets.
    // Without this the grid would still be attached to its model while that model is being
    // destroyed.
    FGrid->setModel(nullptr);
}

// Builds the whole column set with captions in the current language, so it can be called again
// after a language change. Cells are found by tag, not by position, so columns can be moved here
// without touching GridValue.
void TNewPurchaseForm::SetColumns()
{
    const auto caption = [](const char *text) { return Translate(QString::fromLatin1(text)); };
    // What is scheduled first, what it says about the product after.
    std::vector<TqColumn> columns = {
        {.Tag = ptFromDate, .Caption = caption("Change date"), .Kind = TqColumnKind::Date},
        {.Tag = ptPLU, .Caption = caption("PLU"), .Kind = TqColumnKind::Integer},
        {.Tag = ptProductName, .Caption = caption("Product")},
        {.Tag = ptSupplierName, .Caption = caption("Supplier")},
        {.Tag = ptOldPrice, .Caption = caption("Old price"), .Kind = TqColumnKind::Money, .Decimals = 4},
        {.Tag = ptPrice, .Caption = caption("New price"), .Kind = TqColumnKind::Money, .Decimals = 4},
        {.Tag = ptDiscount, .Caption = caption("Discount"), .Kind = TqColumnKind::Money},
        {.Tag = ptNettoPrice, .Caption = caption("Net price"), .Kind = TqColumnKind::Money, .Decimals = 4},
    };
    // These two stand right after the net price, which is why the remaining columns are appended
    // afterwards and not listed above.
    if (!FHideOpenBook) {
        columns.push_back({.Tag = ptOpenBook1, .Caption = caption("Open book price 1"), .Kind = TqColumnKind::Money, .Decimals = 4});
        columns.push_back({.Tag = ptOpenBook2, .Caption = caption("Open book price 2"), .Kind = TqColumnKind::Money, .Decimals = 4});
    }
    columns.insert(columns.end(), {
        {.Tag = ptSupArticle, .Caption = caption("Supplier article")},
        {.Tag = ptSupDescript, .Caption = caption("Supplier description")},
        {.Tag = ptPackageName, .Caption = caption("Package")},
        {.Tag = ptArticle, .Caption = caption("Article")},
        {.Tag = ptDepartment, .Caption = caption("Department")},
        {.Tag = ptNotOrderable, .Caption = caption("Not orderable"), .Kind = TqColumnKind::Flag},
    });
    FModel->SetColumns(std::move(columns));
}

// The order of steps counts: FHideOpenBook decides which columns SetColumns makes, the grid is set
// up on those columns, and the widths are measured only when OpenTables has filled the rows.
// Without an open installation the open book columns are hidden.
void TNewPurchaseForm::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    const TDravikData *data = DravikData();
    FHideOpenBook = !data || HideOpenBookColumns(data->IniPath);
    SetColumns();
    SetupListGrid(*FGrid, FModel.get(), 0);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    OpenTables();
    FGrid->header()->resizeSections(QHeaderView::ResizeToContents);
    KeepViewLayout(*FGrid, FormName(), {objectName()});
}

void TNewPurchaseForm::OpenTables()
{
    // Set before the attempt, so a failed opening counts as well and OpenView does not repeat it,
    // with its error box, on the next visit.
    FOpened = true;
    const TDravikData *data = DravikData();
    try {
        if (!data)
            throw Exception(QStringLiteral("No installation is open."));
        FLookups.Load(data->RetailPath, data->StockPath);
        // The table is opened in a local pointer and moved to FTable only once Open has succeeded,
        // so FTable never receives a table that failed to open.
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(data->RetailPath);
        table->SetTableName(QStringLiteral("rtPurchasePrice.DBF"));
        table->Open();
        FTable = std::move(table);
        FFailed = false;
    } catch (const Exception &error) {
        FFailed = true;
        MessageBoxes::ShowError(error.Message(), MessageBoxes::CancelButton);
    }
    // Runs after a failure too; with no table it leaves an empty list.
    ReloadRows();
}

// Joins one stored price with the loaded lookups and the product list. If its condition no longer
// exists, the row keeps only the stored values and Known stays false. If the condition exists but
// the product can't be found or the list isn't loaded, just the product's own fields stay at their
// defaults.
TNewPurchaseForm::TRow TNewPurchaseForm::MakeRow(const TScheduledPrice &stored) const
{
    TRow row;
    row.Stored = stored;
    const TSupplyCondition *condition = FLookups.Conditions.Find(stored.Condition);
    if (!condition)
        return row;
    row.Known = true;
    row.PLU = condition->PLU;
    row.SupArticle = condition->Article;
    row.SupplierID = condition->VendorID;
    row.OldPrice = condition->Price;
    row.PackageID = condition->PackageID;
    row.SupDescript = condition->Descript.left(32);
    row.PackageName = FLookups.PackageName(condition->PackageID).left(32);
    row.SupplierName = FLookups.SupplierName(condition->VendorID).left(48);
    TProductsList *products = LoadingProductsList();
    if (TProductInfo *product = products && products->Loaded() ? products->SeekProduct(condition->PLU) : nullptr) {
        // The long name is preferred, the ordinary name fills in when that is empty, and either is
        // cut to 48 characters.
        row.ProductName = (product->LongName.isEmpty() ? product->Name() : product->LongName).left(48);
        row.Article = product->Article.left(32);
        row.NotOrderable = !products->IsProductOrderable(product);
        row.Department = FLookups.DepartmentName(product->Department).left(32);
    }
    return row;
}

// Rebuilds FRows from the table and puts the focus back. The focus is remembered as a record
// number, since indexes in FRows can shift, and it must be read before FRows is cleared. The model
// is told to reload only when FRows is complete.
void TNewPurchaseForm::ReloadRows()
{
    const int focused = FocusedRecord();
    const qint64 recNo = focused >= 0 ? FRows[size_t(focused)].Stored.RecNo : 0;
    FRows.clear();
    if (FTable) {
        FTable->Refresh();
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            TRow row = MakeRow(ReadScheduledPrice(*FTable));
            // Rows whose product the filter rejects are left out, so FRows can be shorter than the
            // table. An index in FRows is therefore not a table position; Stored.RecNo is.
            if (TCustomProductFilter::ProductValidForZezid(row.PLU))
                FRows.push_back(std::move(row));
        }
    }
    FModel->Reload();
    FocusRecNo(recNo);
}

void TNewPurchaseForm::OpenView()
{
    // The grid's edits change the planned prices: the Change right, as the user's group gives it.
    FModel->SetEditable(MayChange());
    // AfterConstruction normally has opened the tables already.
    if (!FOpened)
        OpenTables();
}

bool TNewPurchaseForm::MayChange() const
{
    // Checked when the view opens, for the grid's edit state, and again in EditRow before anything
    // is written.
    return AccessibleCommandSet() & CommandBit(CMD_CHANGE);
}

void TNewPurchaseForm::LanguageChanged(int)
{
    // Captions are translated while the columns are built, so the columns have to be built again
    // to show the new language.
    SetColumns();
}

TCommandSet TNewPurchaseForm::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | CommandBit(CMD_SEEK) | PrintCommands | QuitCommand;
}

// Erase also needs at least one row. Change falls under the default and is never enabled as a
// command here, though its right still decides through MayChange whether cells can be edited.
bool TNewPurchaseForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_PREVIEW:
    case CMD_PRINT: return !FFailed;
    case CMD_ERASE: return !FFailed && !FRows.empty();
    case CMD_QUIT: return TFormTallricPage::GetCommandEnable(command);
    default: return false;
    }
}

QAbstractItemView *TNewPurchaseForm::MainGrid() const
{
    return FGrid;
}

// Turns the current grid row into an index in FRows, or -1 when no row is current. Grid rows and
// records are numbered separately, so the model has to convert between them.
int TNewPurchaseForm::FocusedRecord() const
{
    const QModelIndex current = FGrid->currentIndex();
    const int record = current.isValid() ? FModel->RecordOfRow(current.row()) : -1;
    return record >= 0 && record < int(FRows.size()) ? record : -1;
}

// Selects the row with this table record number. Zero means no preference and selects the top grid
// row; a number that is no longer listed falls back to the first entry of FRows, wherever the grid
// shows it.
void TNewPurchaseForm::FocusRecNo(qint64 recNo)
{
    if (FRows.empty())
        return;
    int record = 0;
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Stored.RecNo == recNo)
            record = int(i);
    const QModelIndex index = FModel->index(recNo ? FModel->RowOfRecord(record) : 0, 0);
    FGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FGrid->scrollTo(index);
}

void TNewPurchaseForm::Failure(const QString &action, const QString &reason)
{
    MessageBoxes::ShowError(CanNotText(action, reason), MessageBoxes::OkButton);
}

// Applies one typed value to a copy of the stored price, works out the value that depends on it,
// saves, and only then updates the row. False means the value was refused and nothing was written;
// true means it was saved or the failure has been shown.
bool TNewPurchaseForm::EditRow(int record, TEditable what, const QVariant &value)
{
    if (FFailed || !FTable || record < 0 || record >= int(FRows.size()) || !MayChange())
        return false;
    TScheduledPrice changed = FRows[size_t(record)].Stored;
    if (what == edFromDate) {
        const QDate date = value.toDate();
        if (!date.isValid())
            return false;
        changed.FromDate = date;
    } else {
        // Text that can't be read as an amount and negative amounts are refused; zero is accepted.
        Money amount;
        if (!ParseRegionalCurrency(value.toString(), amount) || amount < Money())
            return false;
        switch (what) {
        case edPrice:
            if (amount > MaxNewPrice)
                return false;
            // The price and discount lead and the net price follows: with a discount of 20 %, a
            // price of 10 gives a net price of 8.
            changed.Price = amount;
            changed.NettoPrice = NetFromPrice(amount, changed.Discount);
            break;
        case edDiscount:
            changed.Discount = amount;
            changed.NettoPrice = NetFromPrice(changed.Price, amount);
            break;
        default: {
            // Here the calculation runs backwards: a typed net price of 8 with a discount of 20 %
            // gives a price of 10. The discount itself is left as it was.
            const std::optional<Money> price = PriceFromNet(amount, changed.Discount);
            if (!price)
                return false;   // a discount of 100 % leaves no gross price
            changed.NettoPrice = amount;
            changed.Price = *price;
            break;
        }
        }
    }
    try {
        // The record must be current before Edit, so the table is refreshed and positioned on the
        // row's own record number first.
        FTable->Refresh();
        FTable->SetRecNo(changed.RecNo);
        FTable->Edit();
        WriteScheduledPrice(*FTable, changed);
        // A failed Post would leave the table in edit state, so the pending change is dropped
        // whatever was thrown, and the exception goes on to the handler below.
        try {
            FTable->Post();
        } catch (...) {
            FTable->Cancel();
            throw;
        }
    } catch (const Exception &error) {
        Failure(QStringLiteral("save the new purchase price"), error.Message());
        return true;   // the box said it
    }
    // Reached only after a successful Post, so after a failed save the grid keeps showing the
    // former values.
    FRows[size_t(record)].Stored = changed;
    FModel->Refresh(record);
    return true;
}

// Appends one record per chosen price as a single change, then reloads and focuses the newest one.
// Does nothing without a table or with an empty selection, so Items.back() further down always has
// an element.
void TNewPurchaseForm::AddSelection(const TNewPriceSelection &selection)
{
    if (!FTable || selection.Items.empty())
        return;
    // The chosen prices go in together, or none of them.
    TTableChange change(QStringLiteral("new purchase prices"));
    try {
        for (const TPurchasePrice &price : selection.Items) {
            TScheduledPrice row;
            row.FromDate = selection.StartDate;
            row.Condition = price.ConditionID;
            row.Price = price.Price;
            row.Discount = price.Discount;
            row.NettoPrice = price.NettoPrice;
            row.OpenBookPrice1 = price.OpenBookPrice1;
            row.OpenBookPrice2 = price.OpenBookPrice2;
            StageOrCancel(*FTable, change, [&] {
                FTable->Append();
                WriteScheduledPrice(*FTable, row);
            });
        }
        change.Commit();
    } catch (const Exception &error) {
        // The change is cancelled before the message appears, and the rows are reloaded so the
        // list matches the table again.
        change.Cancel();
        Failure(QStringLiteral("add the new purchase prices"), error.Message());
        ReloadRows();
        return;
    }
    ReloadRows();
    // The last price added: the last row of its day and condition.
    const int condition = selection.Items.back().ConditionID;
    // The same day and condition may already have been scheduled, so the highest record number is
    // taken: if records 12 and 40 both match, 40 is the one just appended. It stays 0 when the
    // product filter hides the new row, and the focus then remains where ReloadRows put it.
    qint64 last = 0;
    for (const TRow &row : FRows)
        if (row.Stored.FromDate == selection.StartDate && row.Stored.Condition == condition)
            last = std::max(last, row.Stored.RecNo);
    if (last)
        FocusRecNo(last);
}

void TNewPurchaseForm::Add()
{
    if (FEditing || FFailed)
        return;
    // Set for as long as the dialog runs, so that neither a second Add nor an Import can start
    // meanwhile.
    FEditing = true;
    // Created on first use and kept, so later calls find the dialog as it was left. It refers to
    // FLookups, which must live as long as the dialog does.
    if (!FSelection)
        FSelection = std::make_unique<TNewPurchaseDlg>(FLookups, FHideOpenBook, this);
    // RunSelection, when set, answers in place of the modal dialog.
    const bool confirmed = RunSelection ? RunSelection(*FSelection) : FSelection->exec() == QDialog::Accepted;
    TNewPriceSelection selection;
    if (confirmed && FSelection->TakeSelection(selection))
        AddSelection(selection);
    FEditing = false;
}

void TNewPurchaseForm::Delete()
{
    const int record = FocusedRecord();
    if (FFailed || !FTable || record < 0) {
        QApplication::beep();
        return;
    }
    // The grid position is noted before the deletion, because afterwards the record can't be found
    // again. The row that moves up into the place gets the focus; if the last of 5 rows goes,
    // place 4 is limited to 3, the new last row.
    const int place = FGrid->currentIndex().row();
    try {
        FTable->Refresh();
        FTable->SetRecNo(FRows[size_t(record)].Stored.RecNo);
        FTable->Delete();
    } catch (const Exception &error) {
        Failure(QStringLiteral("delete the new purchase price"), error.Message());
    }
    // Also done after a failed deletion, so the list shows what the table really holds.
    ReloadRows();
    const int rows = FModel->rowCount();
    if (rows > 0)
        FGrid->selectionModel()->setCurrentIndex(FModel->index(std::min(place, rows - 1), 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TNewPurchaseForm::Import()
{
    if (FFailed || FEditing)
        return;
    int supplierID = 0;
    QString fileName;
    QDate date;
    bool confirmed = false;
    // RunImportDialog, when set, supplies the answers in place of the dialog. Either way the
    // values are used only when confirmed.
    if (RunImportDialog) {
        confirmed = RunImportDialog(supplierID, fileName, date);
    } else {
        TSupplierImportDlg dialog(FLookups, this);
        confirmed = dialog.exec() == QDialog::Accepted;
        supplierID = dialog.SupplierID();
        fileName = dialog.FileName();
        date = dialog.Date();
    }
    if (confirmed)
        ImportFile(supplierID, fileName, date);
}

// Runs the import on the page's own table and reports afterwards. An exception is turned into a
// log line and not passed on, so the cursor and grid updates are restored and the rows reloaded in
// that case as well.
void TNewPurchaseForm::ImportFile(int supplierID, const QString &fileName, const QDate &date)
{
    if (!FTable)
        return;
    TSupplierImportResult result;
    FGrid->setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        result = ImportSupplierPrices(fileName, supplierID, date, FLookups.Conditions, *FTable);
    } catch (const Exception &error) {
        FTable->Cancel();
        result.Log << CanNotText(QStringLiteral("import the prices"), error.Message());
    }
    QApplication::restoreOverrideCursor();
    FGrid->setUpdatesEnabled(true);
    ReloadRows();
    // A read error is shown by itself and the log is skipped; with neither an error nor log lines
    // the import ends silently.
    if (!result.ReadError.isEmpty()) {
        MessageBoxes::ShowError(result.ReadError, MessageBoxes::CancelButton);
        return;
    }
    if (result.Log.isEmpty())
        return;
    // The log opens with a heading that names the file and an empty line, followed by the import's
    // messages.
    QStringList log{Translate(QStringLiteral("Import")) + u' ' + fileName, QString()};
    log += result.Log;
    if (ShowLog)
        ShowLog(log);
    else
        ShowMemo(log);
}

// The page is set up first and then given this list's title and landscape format, so both replace
// whatever the setup put there. The report is built from the grid itself, not from FRows.
void TNewPurchaseForm::BuildReport(TReport &report) const
{
    TGridPrintPage page;
    SetupDxPrinterPage(page);
    page.ReportTitle = Title();
    page.Landscape = true;
    BuildShownGridReport(report, *FGrid, page);
    report.SetTitle(page.ReportTitle);
}

void TNewPurchaseForm::Preview()
{
    if (FFailed)
        return;
    try {
        TReport report;
        BuildReport(report);
        report.ShowPreview(this);
    } catch (const Exception &error) {
        Failure(QStringLiteral("preview the new purchase prices"), error.Message());
    }
}

// The caller owns the returned menu and must keep it alive while it is shown.
std::unique_ptr<QMenu> TNewPurchaseForm::PrintMenu()
{
    FMenuMode = mmPrint;
    auto menu = std::make_unique<QMenu>();
    connect(menu->addAction(Translate(QStringLiteral("Print"))), &QAction::triggered, this, &TNewPurchaseForm::Preview);
    connect(menu->addAction(Translate(QStringLiteral("Export"))), &QAction::triggered, this, &TNewPurchaseForm::ExportToExcel);
    return menu;
}

void TNewPurchaseForm::Print()
{
    if (FFailed)
        return;
    // Held in a member so the menu outlives this call; the next Print replaces it.
    FMenu = PrintMenu();
    if (QAction *button = GetCommandButton(CMD_PRINT))
        PopupMenu(button, FMenu.get());
    else
        PopupMenu(static_cast<QWidget *>(nullptr), FMenu.get());
}

// Adds the extension only if it is missing in either case: "prices" becomes "prices.xlsx", while
// "Prices.XLSX" stays as it is. The name really written is returned, so the caller opens the right
// file.
QString TNewPurchaseForm::ExportTo(const QString &fileName) const
{
    const QString target =
        fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? fileName : fileName + QStringLiteral(".xlsx");
    ExportGrid(*FModel, target, TReportExportFormat::Xlsx, Title());
    return target;
}

void TNewPurchaseForm::ExportToExcel()
{
    const QString fileName = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Spreadsheet, Translate(QStringLiteral("Export to Excel")),
                                                        QStringLiteral("NewPurchasePrices.xlsx"),
                                                        Translate(QStringLiteral("Excel file")) + QStringLiteral(" (*.xlsx)"));
    // An empty name means the file dialog was cancelled.
    if (fileName.isEmpty())
        return;
    try {
        QDesktopServices::openUrl(QUrl::fromLocalFile(ExportTo(fileName)));
    } catch (const Exception &error) {
        Failure(QStringLiteral("export the new purchase prices"), error.Message());
    }
}

TqGridModel &TNewPurchaseForm::Model() const
{
    return *FModel;
}
