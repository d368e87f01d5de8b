/*
 * Shows the products with their stock figures in a banded grid and lets the user correct the rest
 * of one product at one location. The constructor builds the side panels, loads the lists, puts
 * FSource over FList and attaches the grid, and connects the panel signals last. From then on each
 * change in a panel ends in RefreshGrid, either at once or through FFilterTimer, which copies the
 * panels into FFilter and has FSource select its rows again. Change writes a correction to the
 * table and then to the product in memory, so no reload is needed. Rows have to be translated
 * between view, source and record, which FocusedProduct and FocusProduct do.
 */
#include "purchasing/stock/StockRestForm.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "core/WaitForms.h"
#include "foundation/LanguageManager.h"
#include "foundation/Masks.h"
#include "foundation/logging.h"
#include "platform/os/WinPath.h"
#include "platform/ui/GridIncSearch.h"
#include "platform/ui/GridView.h"
#include "products/PriceBarCode.h"
#include "products/ProductLookups.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "products/SelectionFrames.h"
#include "purchasing/deliveries/PrintGrid.h"
#include "purchasing/stock/ActualRestDlg.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/StockProducts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString StockRestText(const char *text) { return Translate(QString::fromLatin1(text)); }

// Holds the wait cursor for one scope, early returns and exceptions included. Override cursors
// stack, so a second object inside the first is harmless; copying is forbidden because a copy
// would pop a cursor it never pushed.
class TStockRestBusy {
public:
    TStockRestBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TStockRestBusy() { QApplication::restoreOverrideCursor(); }
    TStockRestBusy(const TStockRestBusy &) = delete;
    TStockRestBusy &operator=(const TStockRestBusy &) = delete;
};

QString StockFolder()
{
    // Without the program data the folder is an empty string, not an error.
    const TDravikData *data = DravikData();
    return data ? data->StockPath : QString();
}

// The IDs of a node and of every node below it.
void CollectStocks(const QTreeWidgetItem &node, QList<int> &ids)
{
    ids << node.data(0, Qt::UserRole).toInt();
    for (int i = 0; i < node.childCount(); ++i)
        CollectStocks(*node.child(i), ids);
}

} // namespace

TStockRestForm::TStockRestForm(QWidget *owner)
    : TFormCustomWithSidePanels(owner), FFilter(std::make_unique<TStockProductsFilter>())
{
    setObjectName(QStringLiteral("TStockRestForm"));
    // Starting a running single-shot timer begins its interval again, so a burst of changes leads
    // to one refresh, 1000 ms after the last of them. It is created before BuildFilterPanel, which
    // hands it to the mask edits.
    FFilterTimer = new QTimer(this);
    FFilterTimer->setSingleShot(true);
    FFilterTimer->setInterval(1000);
    connect(FFilterTimer, &QTimer::timeout, this, [this] { RefreshGrid(); });

    FPrintMenu = std::make_unique<QMenu>();
    connect(FPrintMenu->addAction(StockRestText("Print")), &QAction::triggered, this, [this] { Preview(); });
    connect(FPrintMenu->addAction(StockRestText("Export to Excel")), &QAction::triggered, this, [this] { ExportToExcel(); });

    auto *main = new QVBoxLayout(MainDockPanel());
    main->setContentsMargins(0, 0, 0, 0);
    BuildFilterPanel();
    FStocksTree = new QTreeWidget;
    FStocksTree->setObjectName(QStringLiteral("StocksTree"));
    FStocksTree->setHeaderHidden(true);
    FStocksTree->setSelectionMode(QAbstractItemView::SingleSelection);
    AddSidePanel(QStringLiteral("StocksPanel"), StockRestText(" Stocks"), FStocksTree);
    FGroupFrame = new TGroupSelector;
    AddSidePanel(QStringLiteral("GroupsPanel"), StockRestText(" Groups"), FGroupFrame);
    FSelectorFrame = new TProductSelector;
    AddSidePanel(QStringLiteral("SelectorsPanel"), StockRestText(" Selectors"), FSelectorFrame);
    FilterPanel()->raise();

    // Lasts to the end of the constructor, so the loading and the first refresh below all run
    // under the wait cursor.
    TStockRestBusy busy;
    // The package and barcode columns read the supplier conditions and barcodes.
    {
        // Declared inside the block so that a progress window held here is gone before the page
        // goes on loading. Both loaders share it, and one that is missing or already loaded is
        // skipped.
        std::unique_ptr<TLoadingForm> loading;
        const TLoadProgress progress = [&loading](int max, int value) { ShowLoadingProgress(loading, max, value); };
        for (TSideTableLoader *loader : {static_cast<TSideTableLoader *>(ItemSupplyLoader()), static_cast<TSideTableLoader *>(BarcodesLoader())})
            if (loader && !loader->Loaded())
                loader->LoadData(progress);
    }
    SetCommandEnable(CMD_ADD, false);
    SetCommandEnable(CMD_CHANGE, true);
    SetCommandEnable(CMD_ERASE, false);
    LoadStocksTree(StockFolder(), *FStocksTree);
    // The root is made current before itemSelectionChanged is connected below; with the connection
    // in place this would call RefreshGrid while FSource is still null.
    if (QTreeWidgetItem *root = FStocksTree->topLevelItem(0)) {
        root->setExpanded(true);
        FStocksTree->setCurrentItem(root);
    }
    // Has to come before the source, which is given the plain pointer to FList, and the grid in
    // turn needs the source.
    LoadProducts();
    FSource = std::make_unique<TStockDataSource>(FList.get());
    BuildGrid();
    // A group or a location is one choice and refreshes at once. The selectors go through the
    // timer, since the user may tick several in a row and each refresh selects all rows anew.
    FGroupFrame->OnSelectGroup = [this](int) { RefreshGrid(); };
    FSelectorFrame->FOnSelectionChanged = [this](QTreeWidgetItem *) { FFilterTimer->start(); };
    connect(FStocksTree, &QTreeWidget::itemSelectionChanged, this, [this] { RefreshGrid(); });
    RefreshGrid();
}

TStockRestForm::~TStockRestForm()
{
    // No refresh may start while the page is being taken apart.
    FFilterTimer->stop();
    if (FGrid)
        FGrid->SetSourceModel(nullptr);
    // The source holds plain pointers to both FList and FFilter. Left to the members' own order,
    // FFilter would be destroyed before FSource, so the source is released here by hand, after the
    // grid has let go of it and before the list.
    FSource.reset();
    FList.reset();
}

// Creates FList from the products, the packages and the stock tables. Trouble with packages or
// stock tables does not stop the page from opening, and FList is set either way, because the
// constructor builds FSource on it straight afterwards.
void TStockRestForm::LoadProducts()
{
    TProductsList *products = ProductsList();
    TProductPackageList *packages = nullptr;
    try {
        packages = ProductPackageList();
        packages->CheckLoaded();
    } catch (const std::exception &error) {
        // The pointer may already be set when CheckLoaded throws, so it is cleared: the list is
        // then built without packages instead of with a half-loaded list.
        packages = nullptr;
        Logger()->Log(QStringLiteral("The stock rest page shows no packages: ") + QString::fromUtf8(error.what()), ltWarning);
    }
    if (TStockInfoLoader *loader = StockInfoLoader(); loader && !loader->Loaded())
        loader->LoadData({}, products);
    FList = std::make_unique<TStockProductsList>(products, packages);
    try {
        // A failure is reported here and goes no further; FList stays as the object made above.
        FList->LoadData(StockFolder());
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
}

void TStockRestForm::BuildFilterPanel()
{
    QDockWidget *panel = FilterPanel();
    panel->setWindowTitle(StockRestText(" Filter"));
    panel->show();
    // Fills FMasks with the edits that RefreshGrid reads later, so it has to run before FMasks.PLU
    // is used on the next line.
    QWidget *frame = MakeStockMaskEdits(FMasks, FFilterTimer);
    // Takes digits only, so letters cannot be typed into the PLU mask. The edit is the validator's
    // parent and deletes it.
    FMasks.PLU->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), FMasks.PLU));
    FShowZerro = new QCheckBox(StockRestText("Show zero"));
    FShowZerro->setObjectName(QStringLiteral("ShowZerroBox"));
    connect(FShowZerro, &QCheckBox::toggled, FFilterTimer, [this] { FFilterTimer->start(); });
    if (auto *form = qobject_cast<QFormLayout *>(frame->layout()))
        form->addRow(FShowZerro);
    panel->setWidget(frame);
}

void TStockRestForm::BuildGrid()
{
    // The order of this list fixes the column numbers used further down: the bands and widths
    // arrays, the hidden columns 5 and 6 and the search column 2. A column inserted here moves all
    // of them.
    FSource->SetColumns({
        {.Tag = srvPLU, .Caption = StockRestText("PLU"), .Kind = TqColumnKind::Integer},
        {.Tag = srvArticle, .Caption = StockRestText("Article")},
        {.Tag = srvName, .Caption = StockRestText("Description")},
        {.Tag = srvBarcode, .Caption = StockRestText("EAN")},
        {.Tag = srvQty, .Caption = StockRestText("Qty"), .Kind = TqColumnKind::Integer},
        {.Tag = srvTechQty, .Caption = StockRestText("Tech.qty"), .Kind = TqColumnKind::Integer, .BlankZero = true},
        {.Tag = srvTechDiff, .Caption = StockRestText("Tech. difference"), .Kind = TqColumnKind::Integer, .BlankZero = true},
        {.Tag = srvAmount, .Caption = StockRestText("Amount"), .Kind = TqColumnKind::Money, .Decimals = 2, .BlankZero = true},
        {.Tag = srvLocation, .Caption = StockRestText("Location")},
        {.Tag = srvDiff, .Caption = StockRestText("Difference"), .Kind = TqColumnKind::Integer},
        {.Tag = srvPackName, .Caption = StockRestText("Name")},
        {.Tag = srvPackQty, .Caption = StockRestText("Qty"), .Kind = TqColumnKind::Money, .Decimals = 2, .BlankZero = true},
    });
    FGrid = new TGridView(MainDockPanel());
    FGrid->setObjectName(QStringLiteral("StockRestGrid"));
    FGrid->SetSourceModel(FSource.get());
    QTreeView *tree = FGrid->TreeView();
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSortingEnabled(true);
    const int product = FGrid->AddBand({.Caption = StockRestText("Product"), .Fixed = true});
    const int state = FGrid->AddBand({.Caption = StockRestText("Stock state")});
    const int package = FGrid->AddBand({.Caption = StockRestText("Default package")});
    // Entry i belongs to column i: 0 to 3 are the product, 4 to 9 the stock state, 10 and 11 the
    // default package. Both arrays need as many entries as the loop below has steps.
    const int bands[] = {product, product, product, product, state, state, state, state, state, state, package, package};
    const int widths[] = {60, 80, 220, 110, 60, 60, 60, 80, 120, 70, 90, 60};
    for (int column = 0; column < 12; ++column) {
        FGrid->SetColumnBand(column, bands[column]);
        FGrid->SetColumnWidth(column, widths[column]);
    }
    // The technical quantity and its difference start hidden. The options are read, changed and
    // written back so that the other settings of the column survive.
    for (int column : {5, 6}) {
        TGridColumnOptions options = FGrid->ColumnOptions(column);
        options.Visible = false;
        FGrid->SetColumnOptions(column, options);
    }
    MainDockPanel()->layout()->addWidget(FGrid);
    // Searches in column 2, the description.
    new TGridIncSearch(*tree, 2);
    connect(tree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // The double click asks for the same permission as the command, so it does nothing where
        // Change is disabled.
        if (index.isValid() && CommandEnable(CMD_CHANGE))
            Change();
    });
}

void TStockRestForm::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    // By now the constructor has set the bands, widths and hidden columns, so these are what the
    // kept layout starts from.
    KeepViewLayout(*FGrid, FormName());
}

bool TStockRestForm::DoCommandEnable(int command) const
{
    switch (command) {
    case CMD_CHANGE:
        // A correction belongs to one location, so the filter must hold exactly one ID. Location 5
        // with a sublocation 6 gives two IDs and the root gives none, and both disable the
        // command. FChanging disables it while a correction is already open.
        return !FChanging && FocusedProduct() && FFilter->SelectedStocks().size() == 1;
    case CMD_PREVIEW:
    case CMD_PRINT:
        return true;
    case CMD_QUIT:
        return TFormCustomWithSidePanels::DoCommandEnable(command);
    default:
        return false;
    }
}

TCommandSet TStockRestForm::AccessibleCommands() const
{
    return CommandBit(CMD_CHANGE) | PrintCommands | QuitCommand;
}

QAbstractItemView *TStockRestForm::MainGrid() const
{
    // Null until BuildGrid has run.
    return FGrid ? FGrid->TreeView() : nullptr;
}

// Reads the stored rest of the focused product at the selected location, lets the user edit it and
// saves it. The table is written first and the product in memory after it, so a failed write
// leaves the shown figures as they were.
void TStockRestForm::Change()
{
    TStockProduct *product = FocusedProduct();
    const int stockID = SelectedStockID();
    if (!product || FChanging || !CommandEnable(CMD_CHANGE))
        return;
    // The dialog runs its own event loop, in which a second Change could arrive; the flag turns it
    // away. TDone clears the flag on every way out, including the early returns below and an
    // exception.
    FChanging = true;
    struct TDone {
        bool &Flag;
        ~TDone() { Flag = false; }
    } done{FChanging};
    try {
        TStockRestCorrection table(StockFolder());
        TStockRestProductInfo info;
        // Without a record for this location and product there is nothing to correct, and the
        // method ends without a message.
        if (!table.Seek(stockID, product->ID(), info))
            return;
        info.ProductName = product->Product ? product->Product->LongName : QString();
        TActualRestDlg dialog(this);
        dialog.SetInfo(info);
        if ((OnExecDialog ? OnExecDialog(dialog) : dialog.exec()) != QDialog::Accepted)
            return;
        dialog.TakeInfo(info);
        table.Write(info.Location, info.Diff);
        // A product that already has an entry for the location gets the new place and difference.
        // Otherwise an entry is added from the values just saved, so that the count below includes
        // it.
        if (TStockStateData *entry = product->GetStockData(stockID)) {
            entry->LocationName = info.Location;
            entry->Diff = info.Diff;
        } else {
            product->AddStockData({stockID, info.Qty, 0, info.Diff, info.Location});
        }
        // The product's sums are counted again over the selected locations before the list is told
        // of the change, so that the row is redrawn with the new figures.
        product->CountStocks(FFilter->SelectedStocks());
        FList->DataChanged(product);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
}

void TStockRestForm::Preview()
{
    PrintGrid(*FGrid->TreeView(), StockRestText("Stock rest"), this);
}

void TStockRestForm::Print()
{
    // Opens the menu under the Print button. Its Print entry calls Preview, so printing from the
    // menu and the preview command take the same path through PrintGrid.
    PopupMenu(GetCommandButton(CMD_PRINT), FPrintMenu.get());
}

QString TStockRestForm::ExportFileName() const
{
    const QString name = QStringLiteral("StockRest.xlsx");
    // The root counts as a selection too, so its caption also goes in front. A node "Main" gives
    // "Main-StockRest.xlsx".
    const QList<QTreeWidgetItem *> selected = FStocksTree->selectedItems();
    if (selected.isEmpty())
        return name;
    // A location's name is stored text: it only ever makes one file name in the chosen folder.
    return WinPath::SafeComponent(selected.first()->text(0) + QStringLiteral("-") + name);
}

void TStockRestForm::ExportToExcel()
{
    ExportGridToExcel(*FSource, StockRestText("Stock rest"), ExportFileName(), StockRestText("Export to Excel"), this);
}

void TStockRestForm::OnBarcode(const QString &code, double)
{
    QString barcode = code.trimmed();
    PriceBarDecoder().Decode(barcode);
    // Product number 0 means the code belongs to no product. The result of FocusProduct is
    // ignored: a product that the filter hides leaves the focus where it is.
    if (const int plu = BarcodeProductNumber(barcode))
        FocusProduct(plu);
}

// Builds the filter from nothing on each call, so a panel that has been cleared leaves no old
// condition behind. The masks are checked before any row is touched, and the focused product is
// focused again at the end if it is still shown.
void TStockRestForm::RefreshGrid()
{
    // This call already covers whatever a waiting timer would have refreshed, so the timer is
    // stopped to avoid doing the work twice.
    FFilterTimer->stop();
    FFilter->Reset();
    FFilter->GroupID = FGroupFrame->GetSelectedGroupID();
    FFilter->ArticulMask = FMasks.Article->text().trimmed();
    FFilter->FilterMask = FMasks.Seek->text().trimmed();
    FFilter->PLUMask = FMasks.PLU->text().trimmed();
    FFilter->ProductNameMask = FMasks.Name->text().trimmed();
    FFilter->ShowZerro = FShowZerro->isChecked();
    // The selector kinds count from 1 and the filter's arrays from 0, so kind 3 is stored at index
    // 2.
    for (int kind = 1; kind <= 8; ++kind) {
        QList<int> ids;
        FFilter->SelectorUsed[size_t(kind - 1)] = FSelectorFrame->GetSelectedNodes(kind, ids);
        FFilter->SelectorIDs[size_t(kind - 1)] = ids;
    }
    // Location 5 with sublocations 6 and 7 gives 5, 6, 7, and the quantities are summed over all
    // three.
    QList<int> stocks;
    const QList<QTreeWidgetItem *> selected = FStocksTree->selectedItems();
    // The root carries no location: no location chosen shows the totals.
    if (!selected.isEmpty() && selected.first()->data(0, Qt::UserRole).toInt() != 0)
        CollectStocks(*selected.first(), stocks);
    FFilter->SetSelectedStocks(stocks);
    try {
        FFilter->CheckMasks();
    } catch (const EMaskError &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        // Leaves before RefreshFilter, so a bad mask keeps the rows of the last refresh on the
        // screen.
        return;
    }
    // Taken before the rows change, because the focused row number means nothing afterwards. The
    // pointer stays good, since FList is not reloaded here.
    TStockProduct *focused = FocusedProduct();
    TStockRestBusy busy;
    // The filter object is attached once, on the first call. Later calls change the same object in
    // place, and RefreshFilter applies its new contents.
    if (!FSource->Filter())
        FSource->SetFilter(FFilter.get());
    FSource->RefreshFilter();
    if (focused)
        FocusProduct(focused->ID());
}

int TStockRestForm::SelectedStockID() const
{
    const QList<QTreeWidgetItem *> selected = FStocksTree->selectedItems();
    return selected.isEmpty() ? 0 : selected.first()->data(0, Qt::UserRole).toInt();
}

TStockProduct *TStockRestForm::FocusedProduct() const
{
    // Goes from the focused view row to the source row, then to the record and its product. No
    // focus gives -1 and so a null product.
    const int row = FGrid ? FGrid->FocusedSourceRow() : -1;
    return row < 0 ? nullptr : static_cast<TStockProduct *>(FSource->GetItem(FSource->RecordOfRow(row)));
}

// Goes the way of FocusedProduct backwards: product, record, source row, shown row. It returns
// false at the first step that finds nothing, as for an unknown PLU or a product the filter leaves
// out, and the focus then stays put.
bool TStockRestForm::FocusProduct(int plu)
{
    TStockProduct *product = FList ? FList->Find(plu) : nullptr;
    const int record = product ? FSource->GetRecordIndex(product) : -1;
    const int row = record < 0 ? -1 : FSource->RowOfRecord(record);
    if (row < 0)
        return false;
    // The view sorts on its own: the row that shows the source's row is looked for.
    QTreeView *tree = FGrid->TreeView();
    QAbstractItemModel *model = tree->model();
    QModelIndex index;
    // Walks down the shown rows until one reports the wanted source row. After sorting, source row
    // 12 may stand in shown row 3, so the number cannot be used directly.
    for (int shown = 0; shown < model->rowCount() && !index.isValid(); ++shown)
        if (model->index(shown, 0).data(TGridRole::SourceRow).toInt() == row)
            index = model->index(shown, 0);
    if (!index.isValid())
        return false;
    tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree->scrollTo(index);
    return true;
}
