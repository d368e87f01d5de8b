#include "products/ProductViewForm.h"

#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "foundation/qroTreeListEx.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "core/WaitForms.h"
#include "foundation/LanguageManager.h"
#include "foundation/Masks.h"
#include "foundation/QBits.h"
#include "foundation/TallricMenuPlanners.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"
#include "products/PriceChanger.h"
#include "products/ProdListModule.h"
#include "products/ProductExporter.h"
#include "products/ProductCopy.h"
#include "products/ProductBase.h"
#include "products/ProductColumns.h"
#include "products/ProductEditor.h"
#include "products/ProductLookups.h"
#include "products/ProductSelections.h"
#include "products/ProductSideTables.h"
#include "products/ProductsDataSource.h"
#include "products/ProductsList.h"
#include "products/SelectionFrames.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <set>

namespace {

// Opens PRODUCT.DBF of the folder on its own table, on the product's row; false when the table
// has no such product.
bool OpenProductRow(TTable &table, const QString &dataPath, int plu, bool readOnly)
{
    table.SetDatabaseName(dataPath);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.SetReadOnly(readOnly);
    table.Open();
    return table.Locate(table.Fields(PR_PLU).FieldName(), {plu});
}

TProductsList *ProductListOf(const TProductInfo &product)
{
    auto *list = dynamic_cast<TProductsList *>(product.Owner());
    return list ? list : LoadingProductsList();
}

// Supplier conditions, barcode, stock figures and entrance data of a product, read again.
void UpdateProductSideData(int plu)
{
    UpdateItemSuply(plu, 0);
    UpdateBarcodes(plu);
    UpdateStockInfo(plu);
    UpdateEntrance(plu);
    UpdateEntranceResource(plu);
}

// The descriptions of the product's selector values, read from their tables into the program's
// lists; the selector types whose lists changed.
QList<int> UpdateProductSelectors(const TProductInfo &product)
{
    QList<int> changed;
    if (!BrandList())
        return changed;
    const TDravikData *data = DravikData();
    const int ids[] = {product.Brand, product.Department, product.Category, product.Variety,
                       product.Selection1, product.Selection2, product.Selection3, product.Selection4};
    for (int kind = 1; kind <= 8; ++kind) {
        if (kind > 4 && (!data || data->ProdSelector[size_t(kind - 5)].isEmpty()))
            continue;
        QString description;
        try {
            TTable table;
            table.SetDatabaseName(data ? data->RetailPath : QString());
            table.SetTableName(SelectorTableName(kind));
            table.SetReadOnly(true);
            table.Open();
            if (table.Locate(QStringLiteral("ID"), {ids[kind - 1]}))
                description = table.FieldByName(QStringLiteral("DESCRIPT")).AsString().trimmed();
        } catch (const std::exception &e) {
            Logger()->LogError(QStringLiteral("TProductViewForm.UpdateProductSelectors - exception : ") + QString::fromUtf8(e.what()));
        }
        if (SetSelectorDescription(kind, ids[kind - 1], description))
            changed << kind;
    }
    return changed;
}

} // namespace

TProductInfo *ExtUpdateProductInfo(int plu)
{
    TProductsList *list = ProductsList();
    if (!list)
        return nullptr;
    TProductInfo *product = list->SeekProduct(plu);
    try {
        TTable table;
        if (!OpenProductRow(table, list->DataPath, plu, true)) {
            Logger()->LogError(QStringLiteral("Product %1 is not in the product table; it is not shown").arg(plu));
            return nullptr;
        }
        const TProductStation station = TProductStation::Current();
        std::unique_ptr<TTable> prices;
        if (station.IsLocation()) {
            prices = std::make_unique<TTable>();
            prices->SetDatabaseName(list->DataPath);
            prices->SetTableName(QStringLiteral("PRODUCTPRICE.DBF"));
            prices->SetReadOnly(true);
            if (prices->Exists()) {
                prices->Open();
                prices->SetIndexFieldNames(QStringLiteral("PLU"));
            }
        }
        if (product) {
            // Read again in place: every page that holds the object sees the new values.
            product->LoadFromDataSet(table, prices.get(), station);
        } else {
            auto made = std::make_unique<TProductInfo>();
            made->LoadFromDataSet(table, prices.get(), station);
            product = made.get();
            list->Add(std::move(made));
        }
    } catch (const std::exception &e) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("read product %1").arg(plu), QString::fromUtf8(e.what())), QMessageBox::Ok);
        return nullptr;
    }
    UpdateProductSideData(plu);
    list->DataChanged(product);
    return product;
}

TProductViewForm::TProductViewForm(QWidget *owner)
    : TFormCustomWithSidePanels(owner)
{
    SetCommandEnable(CMD_SEEK, true);
    SetDelConfirmation(true);
    // Production products are made by the kitchen, not sold or bought: never listed here.
    FFilter.OnProductFilter = [](TProductInfo *product) { return !product->IsProduction(); };

    EditChangeTimer = new QTimer(this);
    EditChangeTimer->setSingleShot(true);
    EditChangeTimer->setInterval(1000);
    connect(EditChangeTimer, &QTimer::timeout, this, [this] { RefreshGrid(); });

    Grid = new QTreeView;
    Grid->setObjectName(QStringLiteral("ProductsGrid"));
    SetupProductGrid(*Grid);
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (!FChanging && CommandEnable(CMD_CHANGE))
            Change();
    });
    GridPopupMenu = new QMenu(Grid);
    GridPopupMenu->setObjectName(QStringLiteral("GridPopupMenu"));
    ChangePriceAction = GridPopupMenu->addAction(Translate(QStringLiteral("Change price")), this, [this] { ChangePrice(); });
    ChangePriceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    CreateCopyAction = GridPopupMenu->addAction(Translate(QStringLiteral("Create copy")), this, [this] {
        if (MakeCopy() && CommandEnable(CMD_CHANGE))
            Change();
    });
    CreateCopyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    ExportCSVAction = GridPopupMenu->addAction(Translate(QStringLiteral("Export CSV")), this, [this] { ExportCSV(); });
    ExportCSVAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    ImportCSVAction = GridPopupMenu->addAction(Translate(QStringLiteral("Import CSV")), this, [this] { ImportCSV(); });
    ImportCSVAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    for (QAction *action : GridPopupMenu->actions()) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        Grid->addAction(action);
    }
    connect(GridPopupMenu, &QMenu::aboutToShow, this, [this] { UpdateGridMenu(); });
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { GridPopupMenu->popup(Grid->viewport()->mapToGlobal(at)); });
    PrintMenu = new QMenu(this);
    PrintMenu->setObjectName(QStringLiteral("PrintMenu"));
    for (const TProductListTemplate &form : ProductListTemplates()) {
        // The caption shows its "&" as it stands; the item keeps the file it was made from.
        QAction *item = PrintMenu->addAction(QString(form.Caption).replace(u'&', QStringLiteral("&&")));
        const QString path = form.Path;
        connect(item, &QAction::triggered, this, [this, path] { PrintProductList(path, FPrintMode); });
    }
    auto *main = new QVBoxLayout(MainDockPanel());
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(Grid);

    BuildFilterPanel();
    GroupFrame = new TGroupSelector;
    GroupFrame->OnSelectGroup = [this](int) { RefreshGrid(); };
    GroupsPanel = AddSidePanel(QStringLiteral("GroupsPanel"), Translate(QStringLiteral(" Groups")), GroupFrame);
    SelectorFrame = new TProductSelector;
    SelectorFrame->FOnSelectionChanged = [this](QTreeWidgetItem *) { RestartEditTimer(); };
    SelectorsPanel = AddSidePanel(QStringLiteral("SelectorsPanel"), Translate(QStringLiteral(" Selectors")), SelectorFrame);
    const TDravikData &settings = DravikSettings();
    if (settings.PosFilter) {
        PosFrame = AddPosSidePanel([this] { RefreshGrid(); });
        PosPanel = PosSidePanel();
    }
    if (settings.UseOfConcepts()) {
        ConceptFrame = new TFrameConcepts;
        ConceptFrame->OnSelectionChanged = [this](QTreeWidgetItem *) { RefreshGrid(); };
        ConceptsPanel = AddSidePanel(QStringLiteral("ConceptsPanel"), Translate(QStringLiteral(" Concepts")), ConceptFrame);
    }
    // The grid gets the room; a stored docking layout puts the user's widths back.
    DockingManager()->resizeDocks({FilterPanel()}, {250}, Qt::Horizontal);
}

TProductViewForm::~TProductViewForm()
{
    EditChangeTimer->stop();
    // The grid lets go of the model before the model goes.
    Grid->setModel(nullptr);
    DestroyExporter();
}

void TProductViewForm::BuildFilterPanel()
{
    QDockWidget *panel = FilterPanel();
    panel->setWindowTitle(Translate(QStringLiteral(" Filters")));
    panel->show();
    auto *frame = new QWidget;
    auto *form = new QFormLayout;
    auto edit = [this, form](const QString &caption, const QString &name) {
        auto *box = new QLineEdit;
        box->setObjectName(name);
        box->setClearButtonEnabled(true);
        form->addRow(Translate(caption), box);
        return box;
    };
    NameEdit = edit(QStringLiteral("Name_Descr"), QStringLiteral("NameEdit"));
    ArticleEdit = edit(QStringLiteral("Products_Article"), QStringLiteral("ArticleEdit"));
    SeekEdit = edit(QStringLiteral("Seek string : "), QStringLiteral("SeekEdit"));
    PluEdit = edit(QStringLiteral("PLU :"), QStringLiteral("PluEdit"));
    for (QLineEdit *box : {NameEdit, ArticleEdit, PluEdit})
        connect(box, &QLineEdit::textChanged, this, [this] { RestartEditTimer(); });
    // The seek string takes effect at the next refilter: typing in it alone does not refilter.

    ProductTypeBox = new QComboBox;
    ProductTypeBox->setObjectName(QStringLiteral("ProductTypeBox"));
    for (const char *item : {"All products", "Sale products only", "Stock products only", "Automation products only",
                             "Ticketing products only"})
        ProductTypeBox->addItem(Translate(QString::fromLatin1(item)));
    ProductTypeBox->setCurrentIndex(0);
    form->addRow(Translate(QStringLiteral("Show ")), ProductTypeBox);
    SupplierBox = new QComboBox;
    SupplierBox->setObjectName(QStringLiteral("SupplierBox"));
    FSupplierLabel = new QLabel(Translate(QStringLiteral("Supplier :")));
    form->addRow(FSupplierLabel, SupplierBox);
    // Shown with a supplier column only.
    SupplierBox->hide();
    FSupplierLabel->hide();
    for (QComboBox *box : {ProductTypeBox, SupplierBox})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { RestartEditTimer(); });

    auto check = [form](const QString &caption, const QString &name) { return AddFilterCheckBox(*form, caption, name); };
    NotOrderableBox = check(QStringLiteral("Not Orderable"), QStringLiteral("NotOrderableBox"));
    ShowDeletedBox = check(QStringLiteral("Show deleted"), QStringLiteral("ShowDeletedBox"));
    ExcludeVatBox = check(QStringLiteral("Prices exclude VAT"), QStringLiteral("ExcludeVatBox"));
    for (QCheckBox *box : {NotOrderableBox, ShowDeletedBox})
        connect(box, &QCheckBox::toggled, this, [this] { RestartEditTimer(); });
    // Only the prices change: a repaint, no refilter.
    connect(ExcludeVatBox, &QCheckBox::toggled, this, [this](bool on) {
        FValues.PricesExcludeVat = on;
        if (FDataSource)
            FDataSource->RepaintAll();
    });

    PlannerFrame = new TFrameMenuPlannerFilter;
    PlannerFrame->OnSelectionChanged = [this](QTreeWidgetItem *) { RestartEditTimer(); };
    PlannerFrame->SetLoadDoduZadods([] { return &TallricMenuPlanners(); });
    auto *layout = new QVBoxLayout(frame);
    layout->addLayout(form);
    layout->addWidget(PlannerFrame, 1);
    layout->addStretch();
    panel->setWidget(frame);
}

QDockWidget *TProductViewForm::AddSidePanel(const QString &objectName, const QString &title, QWidget *frame)
{
    QDockWidget *panel = TFormCustomWithSidePanels::AddSidePanel(objectName, title, frame);
    FilterPanel()->raise();
    return panel;
}

void TProductViewForm::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    const TDravikData &settings = DravikSettings();
    FValues.Open(settings.DataPath, settings.RetailPath.isEmpty() ? settings.DataPath : settings.RetailPath);
    BuildGridColumns();
}

TCommandSet TProductViewForm::AccessibleCommands() const
{
    return AllPageCommands;
}

bool TProductViewForm::GetCommandEnable(int command) const
{
    if ((command == CMD_CHANGE || command == CMD_ERASE) && !FocusedProduct())
        return false;
    if ((command == CMD_PREVIEW || command == CMD_PRINT) && PrintMenu->isEmpty())
        return false;
    return TFormCustomWithSidePanels::GetCommandEnable(command);
}

void TProductViewForm::BuildGridColumns()
{
    const QList<int> columns = ParseProductView(DravikSettings().ProductView);
    if (!FDataSource) {
        FProducts = ProductsList();
        FDataSource = std::make_unique<TProductsDataSource>(FProducts);
        FDataSource->OnGetItemValue = [this](const TProductInfo &product, int column) { return FValues.Value(product, column); };
    }
    LoadSideData(columns);
    const bool supplierShown = std::any_of(columns.begin(), columns.end(), [](int column) {
        return ProductColumnSideData(column) == TProductSideData::Supply;
    });

    QItemSelectionModel *selection = Grid->selectionModel();
    Grid->setModel(nullptr);
    delete selection;
    FDataSource->SetupViewColumns(columns);
    Grid->setModel(FDataSource.get());
    for (int section = 0; section < FDataSource->columnCount(); ++section)
        Grid->header()->resizeSection(section, FDataSource->ColumnWidth(section));
    KeepViewLayout(*Grid, FormName());
    FColumnsBuilt = true;

    FSupplierShown = supplierShown;
    SupplierBox->setVisible(supplierShown);
    FSupplierLabel->setVisible(supplierShown);
    if (supplierShown && SupplierBox->count() == 0) {
        const QSignalBlocker quiet(SupplierBox);
        SupplierList(DravikSettings().StockPath)->FillSuppliers(SupplierBox, true);
    }
}

void TProductViewForm::LoadSideData(const QList<int> &columns)
{
    if (!FProducts || !FProducts->Loaded())
        return;
    LoadColumnSideData(FProducts, columns, FLoadingForm);
    // The side data came in without a notice per product.
    FDataSource->RepaintAll();
}

void TProductViewForm::RestartEditTimer()
{
    EditChangeTimer->stop();
    EditChangeTimer->start();
}

void TProductViewForm::RebuildFilter()
{
    FFilter.Reset();
    FFilter.GroupID = GroupFrame->GetSelectedGroupID();
    FFilter.ArticulMask = ArticleEdit->text().trimmed();
    FFilter.FilterMask = SeekEdit->text().trimmed();
    FFilter.ProductType = ProductTypeBox->currentIndex();
    FFilter.PLUMask = PluEdit->text().trimmed();
    FFilter.NameMask = NameEdit->text().trimmed();
    FFilter.ShowDeleted = ShowDeletedBox->isChecked();
    FFilter.NotOrderable = NotOrderableBox->isChecked();
    if (FSupplierShown)
        FFilter.SupplierID = SupplierBox->currentData().toInt();
    ApplyFrameChoices(FFilter, *SelectorFrame, ConceptFrame);
    if (TPosFilterItem *item = FFilter.PosFilterItem(); item && PosFrame) {
        if (const TPosFilterItem *global = GlobalPosFilter())
            item->Assign(*global);
        else
            PosFrame->SetFilter(*item);
    }
    if (const TQBits *planners = PlannerFrame->GetFilter()) {
        FFilter.AllPlannersSelected = PlannerFrame->AllPlannersSelected();
        FFilter.InclNotConn2Planner = PlannerFrame->InclNotConn2Planner();
        FFilter.PlannerFilter().Assign(*planners);
    }
    MarkPanels();
}

void TProductViewForm::MarkPanels()
{
    const bool filters = !FFilter.ArticulMask.isEmpty() || !FFilter.FilterMask.isEmpty() || FFilter.ProductType > 0
                         || !FFilter.PLUMask.isEmpty() || !FFilter.NameMask.isEmpty() || FFilter.ShowDeleted
                         || FFilter.SupplierID > 0 || PlannerFrame->IsFiltered();
    const bool selectors = std::any_of(FFilter.SelectorUsed.begin(), FFilter.SelectorUsed.end(), [](bool used) { return used; });
    const TPosFilterItem *stations = FFilter.PosFilterItem();
    MarkFilterPanels({
        {FilterPanel(), filters},
        {GroupsPanel, FFilter.GroupID != 0},
        {SelectorsPanel, selectors},
        {PosPanel, stations && stations->Active},
        {ConceptsPanel, ConceptFrame && ConceptFrame->IsFiltered()},
    });
}

void TProductViewForm::RefreshGrid()
{
    EditChangeTimer->stop();
    if (!FDataSource)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RebuildFilter();
    try {
        FFilter.CheckMasks();
    } catch (const EMaskError &error) {
        QApplication::restoreOverrideCursor();
        MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("filter the products")), error.Message()), QMessageBox::Ok);
        return;
    }
    TProductInfo *focused = FocusedProduct();
    if (FDataSource->Filter() != &FFilter.ObjectFilter())
        FDataSource->SetFilter(&FFilter.ObjectFilter());
    else
        FDataSource->RefreshFilter();
    if (!focused || !FocusProduct(focused))
        FocusRow(0);
    QApplication::restoreOverrideCursor();
}

TProductInfo *TProductViewForm::FocusedProduct() const
{
    return CurrentRowProduct(*Grid, FDataSource.get());
}

QList<TProductInfo *> TProductViewForm::SelectedProducts() const
{
    return SelectedRowProducts(*Grid, FDataSource.get());
}

bool TProductViewForm::FocusProduct(const TProductInfo *product)
{
    return FocusProductRow(*Grid, FDataSource.get(), product);
}

void TProductViewForm::FocusRow(int row)
{
    if (!FDataSource || row < 0 || row >= FDataSource->rowCount())
        return;
    const QModelIndex index = FDataSource->index(row, 0);
    Grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Grid->scrollTo(index);
}

int TProductViewForm::CurrentRow() const
{
    return Grid->currentIndex().isValid() ? Grid->currentIndex().row() : -1;
}

bool TProductViewForm::CanNavigate(int direction) const
{
    const int row = CurrentRow();
    const int rows = FDataSource ? FDataSource->rowCount() : 0;
    switch (direction) {
    case NAVIGATE_TYPE_FIRST:
    case NAVIGATE_TYPE_PREV: return row > 0;
    case NAVIGATE_TYPE_NEXT:
    case NAVIGATE_TYPE_LAST: return row >= 0 && row < rows - 1;
    default: return false;
    }
}

void TProductViewForm::Navigate(int direction)
{
    const int row = CurrentRow();
    const int rows = FDataSource ? FDataSource->rowCount() : 0;
    switch (direction) {
    case NAVIGATE_TYPE_FIRST: FocusRow(0); break;
    case NAVIGATE_TYPE_PREV: FocusRow(row - 1); break;
    case NAVIGATE_TYPE_NEXT: FocusRow(row + 1); break;
    case NAVIGATE_TYPE_LAST: FocusRow(rows - 1); break;
    default: break;
    }
}

void TProductViewForm::ReloadEdited(const QList<int> &plus)
{
    QList<int> changedSelectors;
    for (int plu : plus) {
        TProductInfo *product = ExtUpdateProductInfo(plu);
        if (!product)
            continue;
        product->Orderable = -1;   // worked out again at its next use
        for (int kind : UpdateProductSelectors(*product))
            if (!changedSelectors.contains(kind))
                changedSelectors << kind;
    }
    for (int kind : changedSelectors)
        SelectorFrame->RefreshList(kind);
}

void TProductViewForm::Reshow(TProductInfo *product)
{
    if (!FDataSource)
        return;
    const int record = FDataSource->IndexOf(product);
    if (record < 0)
        return;
    if (FFilter.Accepted(product))
        ProductListOf(*product)->DataChanged(product);
    else
        FDataSource->DeleteItem(record);
}

void TProductViewForm::Add()
{
    TGroupData *group = GroupFrame->GetGroupData();
    if (group && group->Fashion != 0) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not create fashion product")), MessageBoxes::CancelButton);
        return;
    }
    const int plu = ProductEditor()->Add(group && !group->l_Deleted ? group->KeyStr : QString());
    if (plu <= 0)
        return;
    const bool known = FProducts && FProducts->SeekProduct(plu);
    ReloadEdited({plu});
    TProductInfo *product = FProducts ? FProducts->SeekProduct(plu) : nullptr;
    if (!product)
        return;
    if (known)
        Reshow(product);   // an editor that answered an existing number
    FocusProduct(product);
}

void TProductViewForm::Change()
{
    if (FChanging)
        return;
    FChanging = true;
    const QList<TProductInfo *> selected = SelectedProducts();
    TProductInfo *product = FocusedProduct();
    TProductEditor *editor = ProductEditor();
    if (selected.size() > 1 && editor->Multiedit()) {
        QList<int> plus;
        for (TProductInfo *each : selected)
            plus << each->PLU();
        if (editor->Change(plus) != cpCancel)
            ReloadEdited(plus);
        FChanging = false;
        return;
    }
    if (!product) {
        FChanging = false;
        return;
    }
    product->Orderable = -1;
    const int plu = product->PLU();
    const TChangeProdResult answer = editor->Change(plu);
    FChanging = false;
    if (answer == cpCancel)
        return;
    ReloadEdited({plu});
    product = FProducts ? FProducts->SeekProduct(plu) : nullptr;
    if (!product)
        return;
    bool again = false;
    const int row = FDataSource->RowOfRecord(FDataSource->IndexOf(product));
    switch (answer) {
    case cpNext:
        again = row >= 0 && row + 1 < FDataSource->rowCount();
        if (again)
            FocusRow(row + 1);
        break;
    case cpPrior:
        again = row > 0;
        if (again)
            FocusRow(row - 1);
        break;
    case cpMakeCopy:
        Reshow(product);
        again = MakeCopy() != nullptr;
        break;
    default:
        Reshow(product);
        break;
    }
    if (again)
        QMetaObject::invokeMethod(this, [this] { Change(); }, Qt::QueuedConnection);
}

void TProductViewForm::UpdateGridMenu()
{
    const QList<TProductInfo *> selected = SelectedProducts();
    ChangePriceAction->setEnabled(!selected.isEmpty() && CommandEnable(CMD_CHANGE));
    CreateCopyAction->setEnabled(FocusedProduct() && selected.size() == 1 && CommandEnable(CMD_ADD));
    ExportCSVAction->setEnabled(!selected.isEmpty());
    // The import adds and changes products.
    ImportCSVAction->setEnabled(CommandEnable(CMD_CHANGE));
}

void TProductViewForm::Preview()
{
    FPrintMode = false;
    PopupMenu(GetCommandButton(CMD_PREVIEW), PrintMenu);
}

void TProductViewForm::Print()
{
    FPrintMode = true;
    PopupMenu(GetCommandButton(CMD_PRINT), PrintMenu);
}

void TProductViewForm::PrintProductList(const QString &path, bool print)
{
    std::optional<QList<int>> selection;
    if (const QList<TProductInfo *> selected = SelectedProducts(); selected.size() > 1) {
        selection.emplace();
        for (const TProductInfo *product : selected)
            selection->append(product->PLU());
    }
    RebuildFilter();
    TProdListModule module(this);
    module.MakeReport(path, FFilter, selection, print);
}

void TProductViewForm::ExportCSV()
{
    UpdateGridMenu();
    if (!ExportCSVAction->isEnabled())
        return;
    const QList<TProductInfo *> selected = SelectedProducts();
    TProductExporter *exporter = ProductExporter();
    if (!exporter || !exporter->StartExport())
        return;
    for (TProductInfo *product : selected)
        if (!exporter->ExportProduct(*product))
            Logger()->LogError(QStringLiteral("Product %1 is not in the product table; it is not exported").arg(product->PLU()));
    exporter->CloseExport();
}

void TProductViewForm::ImportCSV()
{
    UpdateGridMenu();
    if (!ImportCSVAction->isEnabled())
        return;
    TProductExporter *exporter = ProductExporter();
    if (!exporter)
        return;
    exporter->ImportData();
    FValues.Reload();
    RefreshGrid();
}

void TProductViewForm::ChangePrice()
{
    UpdateGridMenu();   // a shortcut does not open the menu
    if (!ChangePriceAction->isEnabled())
        return;
    const QList<TProductInfo *> selected = SelectedProducts();
    TPriceChanger changer(this);
    if (changer.exec() == QDialog::Accepted && FProducts)
        ChangeProductPrices(changer, selected, FProducts->DataPath);
    if (FDataSource)
        FDataSource->RepaintAll();
}

TProductInfo *TProductViewForm::MakeCopy()
{
    UpdateGridMenu();
    TProductInfo *source = FocusedProduct();
    if (!source || !CommandEnable(CMD_ADD))
        return nullptr;
    TProductInfo *copy = CreateCopy(*source);
    if (!copy)
        return nullptr;
    // The copy's supply row and packages are new to the supplier and package names.
    FValues.Reload();
    ProductListOf(*copy)->DataChanged(copy);
    FocusProduct(copy);
    return copy;
}

bool TProductViewForm::MarkDeleted(TProductInfo &product)
{
    try {
        TTable table;
        if (!OpenProductRow(table, ProductListOf(product)->DataPath, product.PLU(), false))
            throw Exception(Translate(QStringLiteral("The product is not in the product table")));
        table.Edit();
        table.Fields(PR_DELETED).SetAsBoolean(true);
        table.Post();
    } catch (const std::exception &e) {
        MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("delete product %1")).arg(product.PLU()), QString::fromUtf8(e.what())),
                                QMessageBox::Ok);
        return false;
    }
    product.Deleted = true;
    return true;
}

void TProductViewForm::Delete()
{
    TProductInfo *product = FocusedProduct();
    if (!product || !MarkDeleted(*product))
        return;
    const int row = CurrentRow();
    Reshow(product);
    FocusRow(std::min(row, FDataSource->rowCount() - 1));
}

void TProductViewForm::Seek()
{
    bool ok = false;
    const QString code = QInputDialog::getText(this, Translate(QStringLiteral("Find barcode")), Translate(QStringLiteral("Barcode :")),
                                               QLineEdit::Normal, QString(), &ok);
    if (ok && !code.trimmed().isEmpty())
        OnBarcode(code.trimmed(), 1);
}

void TProductViewForm::OnBarcode(const QString &code, double)
{
    const int plu = BarcodeProductNumber(code);
    if (plu == 0) {
        QApplication::beep();
        return;
    }
    TProductInfo *product = FProducts ? FProducts->SeekProduct(plu) : nullptr;
    if (!product)
        return;
    if (!FocusProduct(product)) {
        ShowProductOutOfSelection(*product);
        return;
    }
    if (CommandEnable(CMD_CHANGE))
        Change();
}

void TProductViewForm::OpenView()
{
    TFormCustomWithSidePanels::OpenView();
    if (PosFrame)
        PosFrame->LoadGlobalFilter();
    RefreshGrid();
}

void TProductViewForm::LanguageChanged(int languageIndex)
{
    TFormCustomWithSidePanels::LanguageChanged(languageIndex);
    if (FColumnsBuilt)
        BuildGridColumns();
}
