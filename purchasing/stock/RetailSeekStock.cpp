/*
 * Runs a modal dialog that lists products under a set of filters and hands back the PLUs of the
 * selected rows, beside a grid model that holds borrowed product pointers and follows the product
 * list. A change of text, group, selector or supplier leads to UpdateProductGrid, which rebuilds
 * the filter, collects the matching products, puts them in the model and moves the focus to the
 * first row. The focus in turn decides which packages are shown. A loader thread fills the package
 * data, and WaitForPackages must join it before the dialog reads the entries.
 */
#include "purchasing/stock/RetailSeekStock.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/Masks.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductEditor.h"
#include "products/ProductFilter.h"
#include "products/ProductLookups.h"
#include "products/ProductSelections.h"
#include "products/ProductSideTables.h"
#include "products/ProductViewForm.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "products/SelectionFrames.h"
#include "products/StockFigures.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderInfoLoader.h"
#include "purchasing/stock/SeekPackageList.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFont>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace RetailSeekStockDetail {

// The grid's stock-figure columns show negative and zero figures as nothing.
bool HidesNotPositive(int tag)
{
    // The tags are Reserved, Ordered, Balance, To order and History. Rest, tag 22, is left out, so
    // a negative stock is not blanked by this test.
    return tag == 23 || tag == 24 || tag == 25 || tag == 100 || tag == 101;
}

// Loader threads are numbered for their sessions' names.
std::atomic<int> &LoaderNumber()
{
    // One counter serves all dialogs for the life of the program. The constructor increments it
    // before use, so the first loader gets 1.
    static std::atomic<int> number{0};
    return number;
}

// Restores the busy cursor however the work ends.
struct TBusyCursor {
    // Qt stacks override cursors, so nested uses, as when the constructor reaches
    // UpdateProductGrid, each take back their own.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor twice for one set.
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

} // namespace RetailSeekStockDetail

// ---- TStockItemsSource ----

TStockItemsSource::TRowStyle TStockItemsSource::RowStyle(const TProductInfo &product)
{
    // The alarm includes its limit, the warning does not, and a level of zero or less switches its
    // test off. With MinLevel 5 and WarnLevel 10, a Rest of 5 gives rsAlarm, 9 gives rsWarning and
    // 10 gives rsNormal.
    if (product.MinLevel > 0 && product.Rest <= product.MinLevel)
        return rsAlarm;
    if (product.WarnLevel > 0 && product.Rest < product.WarnLevel)
        return rsWarning;
    return rsNormal;
}

TStockItemsSource::TStockItemsSource(TProductsList *products, QObject *parent) : TqGridModel(parent), FProducts(products)
{
    // An attached source hears from the list about deletions and changes; without that the rows
    // would keep pointers to products that are gone.
    if (FProducts)
        FProducts->AttachSource(this);
}

TStockItemsSource::~TStockItemsSource()
{
    // FProducts is null here if ListDestroying ran first, so a list that is already going is not
    // called.
    if (FProducts)
        FProducts->DetachSource(this);
}

void TStockItemsSource::SetProducts(std::vector<TProductInfo *> products)
{
    // The lambda holds the argument by reference, so it must run before ResetRows returns. The
    // pointers are borrowed, and one product may fill several records.
    ResetRows([this, &products] { FItems = std::move(products); });
}

TProductInfo *TStockItemsSource::Product(int record) const
{
    // A record is a position in FItems, not a grid row. One out of range gives null, which the
    // callers test for.
    return record >= 0 && record < int(FItems.size()) ? FItems[size_t(record)] : nullptr;
}

int TStockItemsSource::IndexOf(const TProductInfo *product) const
{
    // Compares addresses only, so the product itself is not read, which matters while it is being
    // deleted.
    const auto found = std::find(FItems.begin(), FItems.end(), product);
    return found == FItems.end() ? -1 : int(found - FItems.begin());
}

QVariant TStockItemsSource::GridValue(int record, int tag) const
{
    const TProductInfo *product = Product(record);
    if (!product)
        return {};
    // Stock data may not be attached, so the columns that need it fall back to an empty value.
    const TStockInfo *stock = product->StockInfo.get();
    if (tag >= 1 && tag <= 16)
        return product->GetValue(tag);
    // Tags 27 to 34 map to selector kinds 1 to 8, in the order of the titles in SetupGridColumns.
    // Tag 29 gives kind 3, the category.
    if (tag >= 27 && tag <= 34) {
        const int kind = tag - 26;
        return GetSelectorName(TCustomProductFilter::GetSelectorList(kind), ProductSelectorValue(*product, kind));
    }
    switch (tag) {
    case 17: return stock && stock->Vendor ? QVariant(stock->Vendor->Name) : QVariant();
    case 20: return stock ? stock->Article : QString();
    case 21: return stock ? QVariant(stock->Barcode) : QVariant();
    case 22: return product->Rest;
    case 23: return product->Reserv;
    case 24: return product->Order;
    case 25: return StockBalance(*product);
    case 100: return StockAdvise(*product);
    case 101: return product->History;
    case 102: return stock ? QVariant::fromValue(stock->NetPrice) : QVariant();
    default: return {};
    }
}

QVariant TStockItemsSource::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // The view asks by row while products are held by record, so the row is translated first.
    const TProductInfo *product = Product(RecordOfRow(index.row()));
    if (!product)
        return TqGridModel::data(index, role);
    const int tag = GetItemHandle(index.column());
    switch (role) {
    case RowStyleRole:
        return int(RowStyle(*product));
    case Qt::BackgroundRole:
        switch (RowStyle(*product)) {
        case rsAlarm: return QColor(0xFF, 0xC8, 0xC8);
        case rsWarning: return QColor(0xFF, 0xF0, 0xB4);
        default: return {};
        }
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        // A default supplier that is marked deleted shows red and struck out.
        const TStockInfo *stock = product->StockInfo.get();
        if (tag != 17 || !stock || !stock->Vendor || !stock->Vendor->Deleted)
            return {};
        if (role == Qt::ForegroundRole)
            return QColor(Qt::red);
        QFont font;
        font.setStrikeOut(true);
        return font;
    }
    case Qt::DisplayRole:
        // Only the displayed text is blanked. A balance of -3 shows as an empty cell while
        // GridValue still returns -3.
        if (RetailSeekStockDetail::HidesNotPositive(tag) && GridValue(RecordOfRow(index.row()), tag).toInt() <= 0)
            return QString();
        return TqGridModel::data(index, role);
    default:
        return TqGridModel::data(index, role);
    }
}

void TStockItemsSource::OnDeleteObject(TqObject *object)
{
    const int record = IndexOf(static_cast<TProductInfo *>(object));
    if (record < 0)
        return;
    // Views must hear of the removal while the row still exists, so the erase stands between the
    // two calls.
    BeginRemoveRecordRow(record);
    FItems.erase(FItems.begin() + record);
    EndRemoveRecordRow();
}

void TStockItemsSource::DataChanged(TqObject *object)
{
    // Null stands for a change not tied to one product, so all rows are refreshed.
    if (!object) {
        RefreshAllRows();
        return;
    }
    const int record = IndexOf(static_cast<TProductInfo *>(object));
    if (record >= 0)
        RefreshRecordRow(record);
}

void TStockItemsSource::ListClearing()
{
    // The rows borrow their products from the list, so they are dropped when it clears.
    ResetRows([this] { FItems.clear(); });
}

void TStockItemsSource::ListDestroying()
{
    // Forgetting the list keeps the destructor from detaching from an object that no longer
    // exists.
    FProducts = nullptr;
    ResetRows([this] { FItems.clear(); });
}

// ---- TRetailSeekStock ----

TRetailSeekStock::TRetailSeekStock(QWidget *parent)
    : QDialog(parent)
{
    RetailSeekStockDetail::TBusyCursor busy;
    setObjectName(QStringLiteral("TRetailSeekStock"));
    setWindowTitle(Translate(QStringLiteral("Seek product")));
    resize(1100, 700);
    const TDravikData &settings = DravikSettings();
    // The package list and both tables below are opened from this path, which falls back to
    // DataPath when no retail path is set.
    const QString retail = settings.RetailPath.isEmpty() ? settings.DataPath : settings.RetailPath;

    FilterTimer = new QTimer(this);
    FilterTimer->setSingleShot(true);
    FilterTimer->setInterval(700);
    connect(FilterTimer, &QTimer::timeout, this, [this] { UpdateProductGrid(); });

    auto *bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    AddAction = bar->addAction(style()->standardIcon(QStyle::SP_FileIcon), Translate(QStringLiteral("A&dd")), this, [this] { AddProduct(); });
    EditAction = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), Translate(QStringLiteral("Chang&e")), this,
                                [this] { EditProduct(); });
    SelectAction = bar->addAction(style()->standardIcon(QStyle::SP_DialogOkButton), Translate(QStringLiteral("Select")), this,
                                  [this] { SelectRows(); });

    Grid = new QTreeView;
    Grid->setObjectName(QStringLiteral("ProductView"));
    SetupProductGrid(*Grid);
    Grid->setSortingEnabled(true);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            SelectRows();
    });

    Docks = new QMainWindow;
    // A QMainWindow is a top-level window by default. This flag lets it sit inside the dialog's
    // layout, where it supplies the docking.
    Docks->setWindowFlags(Qt::Widget);
    Docks->setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
    Docks->setCentralWidget(Grid);
    // AddPanel docks into Docks, which must exist by now, and BuildFilterPanel creates the edits
    // that each rebuild of the filter reads.
    FiltersPanel = AddPanel(QStringLiteral("FiltersPanel"), Translate(QStringLiteral(" Filters")), BuildFilterPanel(), Qt::LeftDockWidgetArea);
    GroupFrame = new TGroupSelector;
    GroupsPanel = AddPanel(QStringLiteral("GroupsPanel"), Translate(QStringLiteral(" Groups")), GroupFrame, Qt::LeftDockWidgetArea);
    SelectorFrame = new TProductSelector;
    SelectorsPanel = AddPanel(QStringLiteral("SelectorsPanel"), Translate(QStringLiteral(" Selectors")), SelectorFrame, Qt::LeftDockWidgetArea);
    Docks->tabifyDockWidget(FiltersPanel, GroupsPanel);
    Docks->tabifyDockWidget(FiltersPanel, SelectorsPanel);
    // Tabbing can leave another panel in front, so Filters is brought forward.
    FiltersPanel->raise();

    PackageGrid = new QTreeView;
    PackageGrid->setObjectName(QStringLiteral("PackageView"));
    PackageGrid->setRootIsDecorated(false);
    PackageGrid->setUniformRowHeights(true);
    PackageGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    PackageGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PackagePanel = AddPanel(QStringLiteral("PackagePanel"), Translate(QStringLiteral("Package info")), PackageGrid, Qt::BottomDockWidgetArea);
    Docks->resizeDocks({FiltersPanel}, {260}, Qt::Horizontal);
    Docks->resizeDocks({PackagePanel}, {160}, Qt::Vertical);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(bar);
    root->addWidget(Docks, 1);

    // The package names first, then the loader on a snapshot of the products valid here.
    FFilter = std::make_unique<TStockSeekProductFilter>();
    // This must be set before ProductsValidHere is called below, which returns an empty set
    // without it.
    FProducts = ProductsList();
    FPackageList = std::make_unique<TSeekPackageList>(retail);
    // The loader works on FPackageList from its own thread, so the list must outlive it.
    FLoader = std::make_unique<TPackageLoad>(++RetailSeekStockDetail::LoaderNumber(), *FPackageList, ProductsValidHere());
    // The loader tells nothing across threads: the dialog looks at its end flag now and then.
    FLoaderPoll = new QTimer(this);
    FLoaderPoll->setInterval(50);
    connect(FLoaderPoll, &QTimer::timeout, this, [this] {
        if (FLoader && FLoader->Done())
            WaitForPackages();
    });
    FLoader->Start();
    FLoaderPoll->start();

    // A change of group or selector rebuilds the list at once, without the delay the text boxes
    // have.
    GroupFrame->OnSelectGroup = [this](int) { UpdateProductGrid(); };
    SelectorFrame->FOnSelectionChanged = [this](QTreeWidgetItem *) { UpdateProductGrid(); };

    FSource = std::make_unique<TStockItemsSource>(FProducts);
    FPackageSource = std::make_unique<TSeekPackageSource>(*FPackageList);
    PackageGrid->setModel(FPackageSource.get());
    PackageGrid->header()->setStretchLastSection(false);
    for (int section = 0; section < FPackageSource->columnCount(); ++section)
        PackageGrid->header()->resizeSection(section, section == 1 ? 160 : section == 0 ? 110 : 80);
    KeepViewLayout(*PackageGrid, objectName());

    try {
        // One try covers both tables, so a failure at the first leaves FSupplyTable null. The
        // search methods therefore test for null as well as for Active.
        FBarcodeTable = std::make_unique<TTable>();
        FBarcodeTable->SetDatabaseName(retail);
        FBarcodeTable->SetTableName(QStringLiteral("rtBarcode.DBF"));
        FBarcodeTable->SetReadOnly(true);
        // A table that does not exist stays closed without a message, and the searches that need
        // it then find nothing.
        if (FBarcodeTable->Exists()) {
            FBarcodeTable->Open();
            // CreateProductList seeks by barcode and stops at the first mismatch, which works only
            // in C_BARCODE order. The named index is taken if present, otherwise the order is set
            // by the field.
            if (FBarcodeTable->IndexNames().contains(QStringLiteral("C_BARCODE"), Qt::CaseInsensitive))
                FBarcodeTable->SetIndexName(QStringLiteral("C_BARCODE"));
            else
                FBarcodeTable->SetIndexFieldNames(QStringLiteral("C_BARCODE"));
        }
        FSupplyTable = std::make_unique<TTable>();
        FSupplyTable->SetDatabaseName(retail);
        FSupplyTable->SetTableName(QStringLiteral("rtItemSupply.DBF"));
        FSupplyTable->SetReadOnly(true);
        if (FSupplyTable->Exists()) {
            FSupplyTable->Open();
            // The column is found by name, whatever its position. CreateProductList tests for
            // deleted rows only when FDelField is not negative.
            for (int field = 0; field < FSupplyTable->FieldCount(); ++field)
                if (FSupplyTable->Fields(field).FieldName().compare(QStringLiteral("L_DELETED"), Qt::CaseInsensitive) == 0)
                    FDelField = field;
        }
    } catch (const std::exception &e) {
        MessageBoxes::ReportFailure(CanNotText(Translate(QStringLiteral("open the supply tables")), QString::fromUtf8(e.what())));
    }

    // The columns must be set before the width loop below, which counts them and reads their tags.
    SetupGridColumns();
    Grid->setModel(FSource.get());
    for (int section = 0; section < FSource->columnCount(); ++section) {
        const int tag = FSource->GetItemHandle(section);
        Grid->header()->resizeSection(section, tag == 3 ? 220 : tag == 17 || tag == 21 ? 120 : tag == 2 || tag == 20 ? 90 : tag == 1 ? 60 : 70);
    }
    KeepViewLayout(*Grid, objectName());
    // setModel gives the view a new selection model, so these connections can only be made after
    // it.
    connect(Grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        ShowPackages(FocusedProduct());
        UpdateActions();
    });
    ProfileManager()->RestoreDockLayout(*this, *Docks, QStringLiteral("Docks"));
    // Connected after the layout is restored, so that the restoring itself does not count as a
    // change to be saved.
    for (QDockWidget *panel : {FiltersPanel, GroupsPanel, SelectorsPanel, PackagePanel}) {
        connect(panel, &QDockWidget::dockLocationChanged, this, [this] { FDockLayoutChanged = true; });
        connect(panel, &QDockWidget::topLevelChanged, this, [this] { FDockLayoutChanged = true; });
    }
    FCreating = true;   // one rebuild at the end, not one per step
    RefreshStockInfo();
    if (const TRtOrderConfig *config = OrderConfig())
        RefreshOrderInfo(config->Advise().LookFormerOrders());
    try {
        const QDate first = OrderInfoLoader()->FirstOrderDate();
        // Started weeks are counted, with at least one: a first order 20 days ago gives 20 / 7 + 1
        // = 3, and one dated today or in the future gives 1.
        if (first.isValid())
            FOrderHistoryWeeks = int(std::max<qint64>(0, first.daysTo(QDate::currentDate())) / 7) + 1;
    } catch (const std::exception &e) {
        MessageBoxes::ReportFailure(QString::fromUtf8(e.what()));
    }
    FCreating = false;
    UpdateProductGrid();
}

TRetailSeekStock::~TRetailSeekStock()
{
    FilterTimer->stop();
    FLoaderPoll->stop();
    if (FLoader) {
        // The thread works on FPackageList, so it has to end before the members are destroyed.
        // Cancel comes first because the reset waits for the thread.
        FLoader->Cancel();
        FLoader.reset();   // joins the thread
    }
    if (FDockLayoutChanged)
        ProfileManager()->SaveDockLayout(*this, *Docks, QStringLiteral("Docks"));
    // The grids are child widgets and die after this class's members, so they must let go of the
    // models those members own.
    Grid->setModel(nullptr);
    PackageGrid->setModel(nullptr);
    // The frames also outlive the members, so they drop the callbacks that would reach into them.
    GroupFrame->OnSelectGroup = {};
    SelectorFrame->FOnSelectionChanged = {};
}

QWidget *TRetailSeekStock::BuildFilterPanel()
{
    auto *frame = new QWidget;
    auto *form = new QFormLayout;
    auto edit = [form](const QString &caption, const QString &name) {
        auto *box = new QLineEdit;
        box->setObjectName(name);
        box->setClearButtonEnabled(true);
        form->addRow(Translate(caption), box);
        return box;
    };
    FilterEdit = edit(QStringLiteral("&Seek string"), QStringLiteral("FilterEdit"));
    PluEdit = edit(QStringLiteral("&PLU"), QStringLiteral("PluEdit"));
    NameEdit = edit(QStringLiteral("&Name"), QStringLiteral("NameEdit"));
    ArticleEdit = edit(QStringLiteral("&Article"), QStringLiteral("ArticleEdit"));
    SupArtEdit = edit(QStringLiteral("S&up.article"), QStringLiteral("SupArtEdit"));
    BarcodeEdit = edit(QStringLiteral("&Barcode"), QStringLiteral("BarcodeEdit"));
    for (QLineEdit *box : {FilterEdit, PluEdit, NameEdit, ArticleEdit})
        connect(box, &QLineEdit::textChanged, this, [this] { StartFilterTimer(); });
    // A barcode and a supplier article exclude each other: the one typed last stays.
    connect(BarcodeEdit, &QLineEdit::textChanged, this, [this] {
        // Clearing the other box fires its textChanged in turn. That handler finds one box empty
        // and clears nothing, so the two do not loop.
        if (!BarcodeEdit->text().isEmpty() && !SupArtEdit->text().isEmpty())
            SupArtEdit->clear();
        StartFilterTimer();
    });
    connect(SupArtEdit, &QLineEdit::textChanged, this, [this] {
        if (!BarcodeEdit->text().isEmpty() && !SupArtEdit->text().isEmpty())
            BarcodeEdit->clear();
        StartFilterTimer();
    });
    auto *layout = new QVBoxLayout(frame);
    layout->addLayout(form);
    layout->addStretch();
    return frame;
}

QDockWidget *TRetailSeekStock::AddPanel(const QString &objectName, const QString &title, QWidget *frame, Qt::DockWidgetArea area)
{
    auto *panel = new QDockWidget(title, Docks);
    // Qt matches saved dock positions to panels by object name, so the names must be unique and
    // stay the same.
    panel->setObjectName(objectName);
    // Closable is left out, so a panel can be moved or floated but not closed.
    panel->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    panel->setWidget(frame);
    Docks->addDockWidget(area, panel);
    return panel;
}

void TRetailSeekStock::SetupGridColumns()
{
    const auto integer = [](int tag, const char *caption) {
        return TqColumn{.Tag = tag, .Caption = Translate(QString::fromLatin1(caption)), .Kind = TqColumnKind::Integer, .BlankZero = true};
    };
    std::vector<TqColumn> columns{
        integer(1, "PLU"),
        {.Tag = 2, .Caption = Translate(QStringLiteral("Article"))},
        {.Tag = 20, .Caption = Translate(QStringLiteral("Sup.article"))},
        {.Tag = 3, .Caption = Translate(QStringLiteral("Description"))},
        {.Tag = 17, .Caption = Translate(QStringLiteral("Default supplier"))},
        {.Tag = 21, .Caption = Translate(QStringLiteral("Barcode"))},
        integer(22, "Rest"),
        integer(24, "Ordered"),
        integer(23, "Reserved"),
        integer(25, "Balance"),
        integer(101, "History"),
        integer(100, "To order"),
        {.Tag = 102, .Caption = Translate(QStringLiteral("Price")), .Kind = TqColumnKind::Money, .Decimals = 2, .BlankZero = true},
    };
    const TDravikData &settings = DravikSettings();
    // The order must match selector kinds 1 to 8, as the index plus 27 is the column tag that
    // GridValue reads.
    const QString titles[8] = {settings.BrandTitle, settings.DepartmentTitle, settings.CategoryTitle, settings.VareityTitle,
                               settings.ProdSelector[0], settings.ProdSelector[1], settings.ProdSelector[2], settings.ProdSelector[3]};
    // ProductView names the extra columns by tag. For "29; 33" the titles at index 2 and 6 are
    // taken, CategoryTitle and ProdSelector[2]. Words that are no number, lie outside 27 to 34 or
    // have an empty title are passed over.
    const QStringList words = settings.ProductView.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        bool number = false;
        const int tag = word.trimmed().toInt(&number);
        if (!number || tag < 27 || tag > 34 || titles[tag - 27].isEmpty())
            continue;
        columns.push_back({.Tag = tag, .Caption = titles[tag - 27]});
    }
    FSource->SetColumns(std::move(columns));
}

// The texts are read only when the timer ends, so a change at 0 ms and one at 600 ms both take
// effect at 700 ms. A change after that starts a new wait.
void TRetailSeekStock::StartFilterTimer()
{
    // Later changes do not restart a running timer: the list follows 700 ms after the first.
    if (!FilterTimer->isActive())
        FilterTimer->start();
}

QSet<int> TRetailSeekStock::ProductsValidHere() const
{
    // The set holds plain PLU numbers, so the loader gets no pointers to products that the
    // dialog's thread may change.
    QSet<int> valid;
    if (!FProducts)
        return valid;
    valid.reserve(FProducts->Count());
    for (int index = 0; index < FProducts->Count(); ++index) {
        TProductInfo *product = FProducts->Items(index);
        if (!dynamic_cast<TNotValidProduct *>(product) && ExpGetProdPosValidityWithConcepts(product->PLU()))
            valid.insert(product->PLU());
    }
    return valid;
}

void TRetailSeekStock::WaitForPackages()
{
    // Runs from the poll once the loader is done, and directly from SelectProductList and
    // SelectAll, where Join may block until the thread ends. Later calls return at the null test.
    FLoaderPoll->stop();
    if (!FLoader)
        return;
    FLoader->Join();
    // ShowPackages passes null as long as FLoader is set, so the reset has to come before it.
    FLoader.reset();
    ShowPackages(FocusedProduct());
}

void TRetailSeekStock::ShowPackages(const TProductInfo *product)
{
    // The entries belong to the loader until it has been joined.
    FPackageList->SeekPackages(FLoader ? nullptr : product);
    // The source is built over the same package list, so it must reload after each seek to show
    // the new entries.
    FPackageSource->Reload();
}

void TRetailSeekStock::RebuildFilter()
{
    // CreateProductList and MarkPanels work on the same filter object, so this must run before
    // them.
    TStockSeekProductFilter &filter = *FFilter;
    filter.Reset();
    filter.PLUMask = PluEdit->text().trimmed();
    filter.NameMask = NameEdit->text().trimmed();
    filter.ArticulMask = ArticleEdit->text().trimmed();
    filter.FilterMask = FilterEdit->text().trimmed();
    filter.ShowDeleted = false;
    filter.ProductType = 2;
    filter.Orderable = FOnlyOrderable;
    // The supplier stays out of the filter; CreateProductList checks it against the supply table.
    filter.SupplierID = 0;
    filter.GroupID = GroupFrame->GetSelectedGroupID();
    for (int kind = 1; kind <= 8; ++kind) {
        QList<int> chosen;
        // Kinds count from 1 and the arrays from 0, so kind 3 goes to slot 2.
        filter.SelectorUsed[size_t(kind - 1)] = SelectorFrame->GetSelectedNodes(kind, chosen);
        filter.SelectorArray[size_t(kind - 1)] = chosen;
    }
    MarkPanels();
}

void TRetailSeekStock::MarkPanels()
{
    const TStockSeekProductFilter &filter = *FFilter;
    // The supplier article and the barcode are not part of the filter object, so the edits are
    // read directly to mark the panel.
    const QLineEdit *const edits[] = {FilterEdit, PluEdit, NameEdit, ArticleEdit, SupArtEdit, BarcodeEdit};
    const bool texts = std::any_of(std::begin(edits), std::end(edits), [](const QLineEdit *box) { return !box->text().trimmed().isEmpty(); });
    const bool selectors = std::any_of(filter.SelectorUsed.begin(), filter.SelectorUsed.end(), [](bool used) { return used; });
    MarkFilterPanels({{FiltersPanel, texts}, {GroupsPanel, filter.GroupID != 0}, {SelectorsPanel, selectors}});
}

void TRetailSeekStock::CreateProductList(std::vector<TProductInfo *> &rows)
{
    // Picks one of three sources: a barcode wins over the rest, then a supplier or supplier
    // article goes through the supply table, and otherwise the product list selects by the filter
    // itself.
    TStockSeekProductFilter &filter = *FFilter;
    const QString barcode = BarcodeEdit->text().trimmed();
    const QString article = SupArtEdit->text().trimmed().toUpper();
    if (!barcode.isEmpty()) {
        // Every barcode that begins with the text, each accepted product once per barcode row.
        if (!FBarcodeTable || !FBarcodeTable->Active())
            return;
        TTable &table = *FBarcodeTable;
        table.Refresh();
        // Lands on the first barcode not below the text. For 482 the walk covers 4820 and 4829 and
        // ends at 483.
        table.FindNearest({barcode});
        for (; !table.Eof(); table.Next()) {
            if (!table.Fields(BC_BARCODE).AsString().startsWith(barcode))
                break;
            TProductInfo *product = FProducts->SeekProduct(table.Fields(BC_PLU).AsInteger());
            if (product && filter.Accepted(product) && (FSelectedSupplier == 0 || CanDeliver(FSelectedSupplier, product->PLU())))
                rows.push_back(product);
        }
        return;
    }
    if (FSelectedSupplier != 0 || !article.isEmpty()) {
        if (!FSupplyTable || !FSupplyTable->Active())
            return;
        TTable &table = *FSupplyTable;
        table.Refresh();
        // A product can have several supply rows, so its PLU is remembered to list it once.
        QSet<int> listed;
        for (table.First(); !table.Eof(); table.Next()) {
            if (FDelField >= 0 && table.Fields(FDelField).AsBoolean())
                continue;
            const TItemSupplyRow row = TItemSupplyRow::Read(table);
            if (FSelectedSupplier != 0 && row.Vendor != FSelectedSupplier)
                continue;
            // The article may match anywhere in the text and in any case, while a barcode must
            // match from its start.
            if (!article.isEmpty() && !row.Article.toUpper().contains(article))
                continue;
            if (listed.contains(row.PLU))
                continue;
            TProductInfo *product = FProducts->SeekProduct(row.PLU);
            if (product && filter.Accepted(product)) {
                rows.push_back(product);
                listed.insert(row.PLU);
            }
        }
        return;
    }
    FProducts->SelectProducts(rows, &filter.ObjectFilter());
}

void TRetailSeekStock::UpdateProductGrid()
{
    // A pending delayed rebuild would only repeat this one.
    FilterTimer->stop();
    // The refresh methods called during construction end here, until FCreating is cleared.
    if (!FProducts || FCreating)
        return;
    RetailSeekStockDetail::TBusyCursor busy;
    RebuildFilter();
    std::vector<TProductInfo *> rows;
    try {
        // A bad mask ends the method with the former rows still in the grid. After another failure
        // the rows found up to then are shown.
        FFilter->CheckMasks();
        CreateProductList(rows);
    } catch (const EMaskError &error) {
        MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("filter the products")), error.Message()), MessageBoxes::OkButton);
        return;
    } catch (const std::exception &e) {
        MessageBoxes::ReportFailure(CanNotText(Translate(QStringLiteral("filter the products")), QString::fromUtf8(e.what())));
    }
    FSource->SetProducts(std::move(rows));
    if (FSource->rowCount() > 0)
        Grid->selectionModel()->setCurrentIndex(FSource->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // With no rows nothing becomes current, so the packages and actions are updated here instead
    // of relying on the selection signals.
    ShowPackages(FocusedProduct());
    UpdateActions();
}

TProductInfo *TRetailSeekStock::FocusedProduct() const
{
    const QModelIndex current = Grid->currentIndex();
    return current.isValid() ? FSource->Product(FSource->RecordOfRow(current.row())) : nullptr;
}

QList<TProductInfo *> TRetailSeekStock::SelectedProducts() const
{
    // Qt promises no order for the selected rows, so they are sorted to hand the products back
    // from top to bottom as the grid shows them.
    QModelIndexList rows = Grid->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<TProductInfo *> products;
    for (const QModelIndex &row : rows)
        if (TProductInfo *product = FSource->Product(FSource->RecordOfRow(row.row())))
            products << product;
    return products;
}

bool TRetailSeekStock::FocusProduct(const TProductInfo *product)
{
    // A product without a row, for instance one the filter shuts out, gives false and leaves the
    // focus alone.
    const int row = FSource->RowOfRecord(FSource->IndexOf(product));
    if (row < 0)
        return false;
    const QModelIndex index = FSource->index(row, 0);
    Grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Grid->scrollTo(index);
    return true;
}

void TRetailSeekStock::UpdateActions()
{
    AddAction->setEnabled(RetailSeekAddEnabled);
    EditAction->setEnabled(RetailSeekChangeEnabled && FSource->rowCount() > 0);
    SelectAction->setEnabled(!SelectedProducts().isEmpty());
}

void TRetailSeekStock::SelectRows()
{
    // Accepting ends exec in SelectProductList, which then reads the selection. With nothing
    // selected the dialog stays open.
    if (!SelectedProducts().isEmpty())
        accept();
}

void TRetailSeekStock::keyPressEvent(QKeyEvent *event)
{
    // Handled before QDialog, which would press its default button on this key. The key is
    // consumed even when nothing is selected.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        SelectRows();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TRetailSeekStock::AddProduct()
{
    if (!RetailSeekAddEnabled)
        return;
    const TGroupData *group = GroupFrame->GetGroupData();
    const int plu = ProductEditor()->Add(group ? group->KeyStr : QString());
    if (plu <= 0)
        return;
    TProductInfo *product = ExtUpdateProductInfo(plu);
    // The rebuild puts the focus on the first row, so the new product is focused only afterwards.
    // If the filter hides it, the focus stays on that first row.
    UpdateProductGrid();
    if (product)
        FocusProduct(product);
}

void TRetailSeekStock::EditProduct()
{
    TProductInfo *product = FocusedProduct();
    if (!RetailSeekChangeEnabled || !product)
        return;
    const int plu = product->PLU();
    if (ProductEditor()->Change(plu) == cpCancel)
        return;
    ExtUpdateProductInfo(plu);
    // Repaints instead of filtering again, so an edited product keeps its row even if it no longer
    // matches.
    FSource->RepaintAll();
    ShowPackages(FocusedProduct());
}

bool TRetailSeekStock::SelectProductList(QList<int> &plus, int supplierID)
{
    // Waits for the loader so that the package grid can show entries as soon as the dialog opens.
    WaitForPackages();
    // The supplier of the last call is kept, and only a different one costs a new search here.
    // Zero means no supplier.
    if (supplierID != FSelectedSupplier) {
        FSelectedSupplier = supplierID;
        UpdateProductGrid();
    }
    UpdateActions();
    // On cancel, plus keeps what the caller had in it.
    if (exec() != QDialog::Accepted)
        return false;
    plus.clear();
    for (TProductInfo *product : SelectedProducts())
        plus << product->PLU();
    return true;
}

bool TRetailSeekStock::SelectProductList(QList<int> &plus, const QList<int> &categories, int supplierID)
{
    // The callback is set aside while the selectors change, as each step could otherwise rebuild
    // the list. A moved-from function has no specified content, hence the explicit emptying.
    auto changed = std::move(SelectorFrame->FOnSelectionChanged);
    SelectorFrame->FOnSelectionChanged = {};
    SelectorFrame->CategoryReadOnly = false;
    SelectorFrame->Reset();
    for (int category : categories)
        if (category != -1)
            SelectorFrame->AddCategoryFilter(category);
    QList<int> chosen;
    // The categories are locked only if one is really chosen. After the reset, an empty list or
    // one with only -1 adds none.
    SelectorFrame->CategoryReadOnly = SelectorFrame->GetSelectedNodes(3, chosen) && !chosen.isEmpty();
    SelectorFrame->FOnSelectionChanged = std::move(changed);
    // One rebuild serves all the steps above. The call that follows rebuilds again only if the
    // supplier differs.
    UpdateProductGrid();
    return SelectProductList(plus, supplierID);
}

int TRetailSeekStock::SelectAll(QList<TProductInfo *> &list, const std::function<bool(TProductInfo *)> &filter)
{
    WaitForPackages();
    list.clear();
    if (!FProducts)
        return 0;
    // Goes through the whole product list and ignores the dialog's own filters and supplier. An
    // empty filter function lets every candidate through.
    for (int index = 0; index < FProducts->Count(); ++index) {
        TProductInfo *product = FProducts->Items(index);
        if (product->StockProduct && StockNeedOrder(*product) && !product->Deleted && (!filter || filter(product)))
            list << product;
    }
    return int(list.size());
}

void TRetailSeekStock::RefreshOrderInfo(int weeks)
{
    {
        // The inner block gives back this cursor before UpdateProductGrid sets its own. A failed
        // load is reported and the update is called all the same.
        RetailSeekStockDetail::TBusyCursor busy;
        try {
            OrderInfoLoader()->LoadData(weeks);
        } catch (const std::exception &e) {
            MessageBoxes::ReportFailure(QString::fromUtf8(e.what()));
        }
    }
    UpdateProductGrid();
}

void TRetailSeekStock::RefreshStockInfo()
{
    {
        RetailSeekStockDetail::TBusyCursor busy;
        // Supply and stock data are loaded on each call, barcodes only while their loader does not
        // report them as loaded.
        ItemSupplyLoader()->LoadData({}, FProducts);
        StockInfoLoader()->LoadData({}, FProducts);
        // The barcode column shows what the barcode loader attaches.
        if (!BarcodesLoader()->Loaded())
            BarcodesLoader()->LoadData({}, FProducts);
    }
    UpdateProductGrid();
}

void TRetailSeekStock::SetOnlyOrderable(bool value)
{
    // RebuildFilter reads the flag, so it must be set before the update.
    FOnlyOrderable = value;
    UpdateProductGrid();
}

bool TRetailSeekStock::CanDeliver(int supplierID, int plu)
{
    // Without an open supply table no supplier counts as able to deliver.
    if (!FSupplyTable || !FSupplyTable->Active())
        return false;
    TTable &table = *FSupplyTable;
    // The table is shared with CreateProductList, so its index is noted here and put back at the
    // end. The current record still moves, so this must not be called during a walk over
    // FSupplyTable; the barcode search walks another table.
    const QString formerName = table.IndexName(), formerFields = table.IndexFieldNames();
    table.SetIndexFieldNames(QStringLiteral("PLU"));
    bool found = false;
    if (table.FindKey({plu})) {
        // In PLU order the rows of one product lie together, so the walk can end at the first
        // other PLU.
        for (; !table.Eof() && table.Fields(IS_PLU).AsInteger() == plu; table.Next())
            if (table.Fields(IS_VENDOR).AsInteger() == supplierID) {
                found = true;
                break;
            }
    }
    // The order was set either by fields or by index name, so it is restored the same way.
    if (!formerFields.isEmpty())
        table.SetIndexFieldNames(formerFields);
    else
        table.SetIndexName(formerName);
    return found;
}
