/*
 * Shows a modal window in which the user filters the product list and picks one product or
 * several. The input widgets feed one TProductFilter: UpdateProductGrid rebuilds it from their
 * state, applies it to FDataSource and tries to keep the focused product. The seek methods set the
 * selection mode and the planner set, run the window through Execute and read the selection
 * afterwards. One shared dialog serves the Ext functions, so what was typed or ticked in one seek
 * is still there in the next unless that seek resets it.
 */
#include "products/SeekProductDialog.h"

#include "core/BarCodeReader.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "core/ViewLayout.h"
#include "core/WaitForms.h"
#include "foundation/LanguageManager.h"
#include "foundation/Masks.h"
#include "foundation/QBits.h"
#include "products/GroupsList.h"
#include "products/PriceBarCode.h"
#include "products/ProductBase.h"
#include "products/ProductColumns.h"
#include "products/ProductEditor.h"
#include "products/ProductLookups.h"
#include "products/ProductViewForm.h"
#include "products/ProductsDataSource.h"
#include "products/ProductsList.h"
#include "products/SelectionFrames.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

// UpdateActions turns these switches into enabled buttons, and AddProduct and EditProduct test
// them again. Execute calls UpdateActions first, so a value set before a seek counts for that
// seek.
bool RetailSeekAddEnabled = true;
bool RetailSeekChangeEnabled = true;

namespace SeekProductDetail {

std::unique_ptr<TRetailSeekProduct> &SharedDialog()
{
    // Made empty on first use; SeekProductDialog fills it and ReleaseProductDialog empties it
    // again.
    static std::unique_ptr<TRetailSeekProduct> dialog;
    return dialog;
}

// Forgets the seek's planner set when the seek ends, however it ends.
struct TPlannerScope {
    // A reference to the dialog's own pointer, so the destructor clears the member itself. The bit
    // set belongs to the caller of the seek and may be gone afterwards, while the shared dialog
    // lives on and passes the pointer to every later refresh.
    const TQBits *&Planners;
    ~TPlannerScope() { Planners = nullptr; }
};

} // namespace SeekProductDetail

// Builds the widgets first, then the filter and the value source, and only then the grid's model.
// A handler that fires in between does no harm to the order, as UpdateProductGrid returns while
// FDataSource is still null.
TRetailSeekProduct::TRetailSeekProduct(QWidget *parent)
    : QDialog(parent)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setObjectName(QStringLiteral("TRetailSeekProduct"));
    setWindowTitle(Translate(QStringLiteral("Seek product")));
    resize(1000, 640);
    const TDravikData &settings = DravikSettings();

    FilterTimer = new QTimer(this);
    FilterTimer->setSingleShot(true);
    // Single shot and restarted by each key: typing "123" with less than 700 ms between the keys
    // gives one refresh, 700 ms after the 3.
    FilterTimer->setInterval(700);
    connect(FilterTimer, &QTimer::timeout, this, [this] { UpdateProductGrid(FPlanners, InclNotConn2Planner); });

    auto *bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    AddAction = bar->addAction(style()->standardIcon(QStyle::SP_FileIcon), Translate(QStringLiteral("Add product")), this, [this] { AddProduct(); });
    EditAction = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), Translate(QStringLiteral("Edit product")), this,
                                [this] { EditProduct(); });
    SelectAction = bar->addAction(style()->standardIcon(QStyle::SP_DialogOkButton), Translate(QStringLiteral("Select")), this, [this] {
        if (SelectAction->isEnabled())
            accept();
    });

    Grid = new QTreeView;
    Grid->setObjectName(QStringLiteral("SeekGrid"));
    SetupProductGrid(*Grid);
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            accept();
    });

    Docks = new QMainWindow;
    // A QMainWindow is a top-level window by default; this flag lets it sit inside the dialog's
    // layout, where it serves only to hold the dock panels around the grid.
    Docks->setWindowFlags(Qt::Widget);
    Docks->setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
    Docks->setCentralWidget(Grid);
    FiltersPanel = AddPanel(QStringLiteral("FiltersPanel"), Translate(QStringLiteral(" Filters")), BuildFilterPanel(), nullptr);
    GroupFrame = new TGroupSelector;
    GroupFrame->OnSelectGroup = [this](int) { UpdateProductGrid(FPlanners, InclNotConn2Planner); };
    GroupsPanel = AddPanel(QStringLiteral("GroupsPanel"), Translate(QStringLiteral(" Groups")), GroupFrame, FiltersPanel);
    SelectorFrame = new TProductSelector;
    SelectorFrame->FOnSelectionChanged = [this](QTreeWidgetItem *) { UpdateProductGrid(FPlanners, InclNotConn2Planner); };
    SelectorsPanel = AddPanel(QStringLiteral("SelectorsPanel"), Translate(QStringLiteral(" Selectors")), SelectorFrame, FiltersPanel);
    // The station frame exists only with this setting, which is why the seek methods test PosFrame
    // before they use it.
    if (settings.PosFilter) {
        PosFrame = new TFramePosValidityForFilters;
        PosFrame->TreeList()->TreeListPropertiesEx().OnCheckDataChanged = [this] {
            // RebuildFilter takes the station choice from the global filter and not from the
            // frame, so the choice has to be stored there before the refresh.
            PosFrame->SetGlobalFilter();
            UpdateProductGrid(FPlanners, InclNotConn2Planner);
        };
        PosPanel = AddPanel(QStringLiteral("PosPanel"), Translate(QStringLiteral(" POS systems")), PosFrame, FiltersPanel);
    }
    if (settings.UseOfConcepts()) {
        ConceptFrame = new TFrameConcepts;
        ConceptFrame->OnSelectionChanged = [this](QTreeWidgetItem *) { UpdateProductGrid(FPlanners, InclNotConn2Planner); };
        ConceptsPanel = AddPanel(QStringLiteral("ConceptsPanel"), Translate(QStringLiteral(" Concepts")), ConceptFrame, FiltersPanel);
    }
    FiltersPanel->raise();
    Docks->resizeDocks({FiltersPanel}, {260}, Qt::Horizontal);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(bar);
    root->addWidget(Docks, 1);

    FFilter = std::make_unique<TProductFilter>();
    // Without a retail folder of its own the data folder serves for both.
    FValues.Open(settings.DataPath, settings.RetailPath.isEmpty() ? settings.DataPath : settings.RetailPath);
    BuildGridColumns();
    // Comes after all panels are made, so that each of them exists when its stored place is looked
    // up.
    ProfileManager()->RestoreDockLayout(*this, *Docks, QStringLiteral("Docks"));
    SetSeekMode(smSingle);
    UpdateProductGrid(nullptr, InclNotConn2Planner);
    QApplication::restoreOverrideCursor();
}

TRetailSeekProduct::~TRetailSeekProduct()
{
    // The grid is a child widget and is deleted by the base class, after the members, FDataSource
    // among them, are gone. Taking the model away here keeps the view from holding a model that no
    // longer exists.
    FilterTimer->stop();
    Grid->setModel(nullptr);
}

QWidget *TRetailSeekProduct::BuildFilterPanel()
{
    auto *frame = new QWidget;
    auto *form = new QFormLayout;
    auto edit = [this, form](const QString &caption, const QString &name) {
        auto *box = new QLineEdit;
        box->setObjectName(name);
        box->setClearButtonEnabled(true);
        form->addRow(Translate(caption), box);
        // Typing restarts the pause; the grid follows once the user stops.
        connect(box, &QLineEdit::textChanged, FilterTimer, [this] { FilterTimer->start(); });
        return box;
    };
    PluEdit = edit(QStringLiteral("PLU :"), QStringLiteral("PluEdit"));
    NameEdit = edit(QStringLiteral("Name :"), QStringLiteral("NameEdit"));
    ArticleEdit = edit(QStringLiteral("Article :"), QStringLiteral("ArticleEdit"));
    SeekEdit = edit(QStringLiteral("Seek string : "), QStringLiteral("SeekEdit"));

    SupplierBox = new QComboBox;
    SupplierBox->setObjectName(QStringLiteral("SupplierBox"));
    FSupplierLabel = new QLabel(Translate(QStringLiteral("Supplier :")));
    form->addRow(FSupplierLabel, SupplierBox);
    // Stays hidden until BuildGridColumns finds a column that needs supply data.
    SupplierBox->hide();
    FSupplierLabel->hide();
    connect(SupplierBox, &QComboBox::currentIndexChanged, this, [this] { UpdateProductGrid(FPlanners, InclNotConn2Planner); });

    auto check = [form](const QString &caption, const QString &name) { return AddFilterCheckBox(*form, caption, name); };
    ShowDeletedBox = check(QStringLiteral("Show deleted"), QStringLiteral("ShowDeletedBox"));
    ExcludeVatBox = check(QStringLiteral("Prices exclude VAT"), QStringLiteral("ExcludeVatBox"));
    ArrangementsOnlyBox = check(QStringLiteral("Show arrangements only"), QStringLiteral("ArrangementsOnlyBox"));
    // Without an external arrangement editor the box is hidden, and RebuildFilter then ignores its
    // tick.
    ArrangementsOnlyBox->setVisible(!DravikSettings().ExternalArrangmentEditor.trimmed().isEmpty());
    connect(ShowDeletedBox, &QCheckBox::toggled, this, [this] { UpdateProductGrid(FPlanners, InclNotConn2Planner); });
    connect(ArrangementsOnlyBox, &QCheckBox::toggled, this, [this] { UpdateProductGrid(nullptr, InclNotConn2Planner); });
    // Only the prices change: a repaint, no refilter.
    connect(ExcludeVatBox, &QCheckBox::toggled, this, [this](bool on) {
        FValues.PricesExcludeVat = on;
        if (FDataSource)
            FDataSource->RepaintAll();
    });
    auto *layout = new QVBoxLayout(frame);
    layout->addLayout(form);
    layout->addStretch();
    return frame;
}

QDockWidget *TRetailSeekProduct::AddPanel(const QString &objectName, const QString &title, QWidget *frame, QDockWidget *tabbedWith)
{
    auto *panel = new QDockWidget(title, Docks);
    // QMainWindow recognises docks by object name when it saves and restores its state, so
    // renaming one loses the place the user gave it.
    panel->setObjectName(objectName);
    // Closing is left out of the features: a panel can be moved or floated, but the user can not
    // close it and lose the way back to its filter.
    panel->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    panel->setWidget(frame);
    Docks->addDockWidget(Qt::LeftDockWidgetArea, panel);
    if (tabbedWith)
        Docks->tabifyDockWidget(tabbedWith, panel);
    return panel;
}

void TRetailSeekProduct::BuildGridColumns()
{
    GridColumns = ParseProductView(DravikSettings().ProductView);
    FProducts = ProductsList();
    FDataSource = std::make_unique<TProductsDataSource>(FProducts);
    // The cell values are asked for through FValues at the time of painting, so a switch such as
    // PricesExcludeVat needs a repaint only.
    FDataSource->OnGetItemValue = [this](const TProductInfo &product, int column) { return FValues.Value(product, column); };
    LoadColumnSideData(FProducts, GridColumns, FLoadingForm);
    FDataSource->SetupViewColumns(GridColumns);
    // Has to precede the column widths and the connections below: the sections come from the
    // model, and setModel gives the view a new selection model, so signals connected to an earlier
    // one would not arrive.
    Grid->setModel(FDataSource.get());
    for (int section = 0; section < FDataSource->columnCount(); ++section)
        Grid->header()->resizeSection(section, FDataSource->ColumnWidth(section));
    KeepViewLayout(*Grid, objectName());
    connect(Grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });

    // The supplier filter is offered only when a shown column needs supply data; RebuildFilter
    // uses the same flag and leaves the supplier out otherwise.
    FSupplierShown = std::any_of(GridColumns.begin(), GridColumns.end(),
                                 [](int column) { return ProductColumnSideData(column) == TProductSideData::Supply; });
    SupplierBox->setVisible(FSupplierShown);
    FSupplierLabel->setVisible(FSupplierShown);
    if (FSupplierShown) {
        // Filling the box changes its current index, which would start a refresh of the grid from
        // within this setup.
        const QSignalBlocker quiet(SupplierBox);
        SupplierList(DravikSettings().StockPath)->FillSuppliers(SupplierBox, true);
    }
}

void TRetailSeekProduct::SetSeekMode(TSeekMode value)
{
    FSeekMode = value;
    Grid->setSelectionMode(value == smMulti ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TRetailSeekProduct::SetOnTop(bool value)
{
    FTopWindow = value;
    // On a hidden window the wish is only stored; showEvent applies it when the window is shown.
    if (!isVisible())
        return;
    setWindowFlag(Qt::WindowStaysOnTopHint, value);
    show();   // a changed flag hides the window
}

void TRetailSeekProduct::SetSelectedGroup(const QString &value)
{
    FSelectedGroup = value;
    bool number = false;
    const int id = value.trimmed().toInt(&number);
    // A text that is not a number is kept in FSelectedGroup but leaves the group panel and the
    // grid as they are.
    if (!number)
        return;
    GroupFrame->SetSelectedGroupID(id);
    // Reads the choice back: when the frame does not report this group, the other filters are not
    // reset and the grid is not refreshed.
    if (GroupFrame->GetSelectedGroupID() != id)
        return;
    ResetSelection(false);
    UpdateProductGrid(FPlanners, InclNotConn2Planner);
}

void TRetailSeekProduct::ResetSelection(bool arrangementsOnly)
{
    // Each of these boxes would otherwise start a refresh or the typing timer when it is changed.
    // With their signals held back the caller refreshes once, after all are set.
    const QSignalBlocker plu(PluEdit), article(ArticleEdit), supplier(SupplierBox), deleted(ShowDeletedBox), arrangements(ArrangementsOnlyBox);
    PluEdit->clear();
    ArticleEdit->clear();
    if (SupplierBox->count() > 0)
        SupplierBox->setCurrentIndex(0);
    ShowDeletedBox->setChecked(false);
    ArrangementsOnlyBox->setChecked(arrangementsOnly);
    SelectorFrame->Reset();
}

void TRetailSeekProduct::RebuildFilter()
{
    TProductFilter &filter = *FFilter;
    // Starts from a clean filter each time, so that a choice taken back in a widget does not
    // linger from the last refresh.
    filter.Reset();
    // Only a first value: UpdateProductGrid sets it again from its own argument right after this
    // method.
    filter.InclNotConn2Planner = InclNotConn2Planner;
    filter.GroupID = GroupFrame->GetSelectedGroupID();
    filter.ShowDeleted = ShowDeletedBox->isChecked();
    // Asks isHidden and not isVisible, because isVisible is also false while the dialog itself is
    // not shown, as during the refresh in the constructor, and a tick would then be lost.
    if (!ArrangementsOnlyBox->isHidden())
        filter.ShowArrangementsOnly = ArrangementsOnlyBox->isChecked();
    filter.ArticulMask = ArticleEdit->text().trimmed();
    filter.FilterMask = SeekEdit->text().trimmed();
    filter.PLUMask = PluEdit->text().trimmed();
    filter.NameMask = NameEdit->text().trimmed();
    filter.ProductType = int(FSeekType);
    // An entry without a number as its data gives 0, which MarkPanels does not count as a supplier
    // filter.
    if (FSupplierShown && SupplierBox->currentIndex() >= 0)
        filter.SupplierID = SupplierBox->currentData().toInt();
    filter.AllPlannersSelected = FPlanners == nullptr;
    if (FPlanners)
        filter.PlannerFilter().Assign(*FPlanners);
    else
        filter.PlannerFilter().Reset(0xFFFFFFFF);
    ApplyFrameChoices(filter, *SelectorFrame, ConceptFrame);
    // The stations are copied from the global filter, so this window follows a choice made
    // elsewhere in the program once the grid is refreshed.
    if (TPosFilterItem *item = filter.PosFilterItem()) {
        if (const TPosFilterItem *global = GlobalPosFilter())
            item->Assign(*global);
    }
    // Comes last, as the marks are read from the filter just filled.
    MarkPanels();
}

void TRetailSeekProduct::MarkPanels()
{
    const TProductFilter &filter = *FFilter;
    const bool filters = !filter.ArticulMask.isEmpty() || !filter.FilterMask.isEmpty() || !filter.PLUMask.isEmpty()
                         || !filter.NameMask.isEmpty() || filter.ShowDeleted || filter.SupplierID > 0 || filter.ShowArrangementsOnly;
    // One used selector is enough to mark the panel.
    const bool selectors = std::any_of(filter.SelectorUsed.begin(), filter.SelectorUsed.end(), [](bool used) { return used; });
    const TPosFilterItem *stations = filter.PosFilterItem();
    MarkFilterPanels({
        {FiltersPanel, filters},
        {GroupsPanel, filter.GroupID != 0},
        {SelectorsPanel, selectors},
        {PosPanel, stations && stations->Active},
        {ConceptsPanel, ConceptFrame && ConceptFrame->IsFiltered()},
    });
}

void TRetailSeekProduct::UpdateProductGrid(const TQBits *planners, bool inclNotConn2Planner)
{
    // This refresh reads the text boxes as well, so one still waiting on the timer would only
    // repeat it.
    FilterTimer->stop();
    if (!FDataSource)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Kept for the refreshes started by the widgets, which pass FPlanners back in and so stay
    // within the planner set of the running seek.
    FPlanners = planners;
    RebuildFilter();
    // Without a planner set, products connected to no planner are let in whatever the argument
    // says; with a set the argument decides. So null and false give true, a set and false give
    // false.
    FFilter->InclNotConn2Planner = inclNotConn2Planner || !planners;
    try {
        // A mask that can not be used ends the refresh before the data source is told of it. The
        // normal cursor returns before the message appears, and the later restore is skipped by
        // the return, so each path restores it once.
        FFilter->CheckMasks();
    } catch (const EMaskError &error) {
        QApplication::restoreOverrideCursor();
        MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("filter the products")), error.Message()), MessageBoxes::OkButton);
        return;
    }
    // Has to be read before the filter is applied, since filtering can take the current row away.
    TProductInfo *focused = FocusedProduct();
    // The data source keeps the address of the filter object. Only the first refresh has to hand
    // it over; later ones change the same object in place and ask for a new pass.
    if (FDataSource->Filter() != &FFilter->ObjectFilter())
        FDataSource->SetFilter(&FFilter->ObjectFilter());
    else
        FDataSource->RefreshFilter();
    // When the product from before is filtered out, or there was none, the first row becomes
    // current. An empty result leaves no current row to set.
    if (!focused || !FocusProduct(focused)) {
        if (FDataSource->rowCount() > 0)
            Grid->selectionModel()->setCurrentIndex(FDataSource->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    UpdateActions();
    QApplication::restoreOverrideCursor();
}

TProductInfo *TRetailSeekProduct::FocusedProduct() const
{
    return CurrentRowProduct(*Grid, FDataSource.get());
}

QList<TProductInfo *> TRetailSeekProduct::SelectedProducts() const
{
    if (FSeekMode == smMulti)
        return SelectedRowProducts(*Grid, FDataSource.get());   // group rows have no product
    // In single mode the current row counts, and the result is one product or an empty list;
    // callers test for empty before taking the first.
    TProductInfo *product = FocusedProduct();
    return product ? QList<TProductInfo *>{product} : QList<TProductInfo *>{};
}

bool TRetailSeekProduct::FocusProduct(const TProductInfo *product)
{
    return FocusProductRow(*Grid, FDataSource.get(), product);
}

void TRetailSeekProduct::UpdateActions()
{
    // Several ways to accept look at this button's state, so it must follow each change of
    // selection, current row or filter.
    SelectAction->setEnabled(!SelectedProducts().isEmpty());
    AddAction->setEnabled(RetailSeekAddEnabled);
    EditAction->setEnabled(RetailSeekChangeEnabled && FocusedProduct());
}

void TRetailSeekProduct::OnScanner(const QString &code)
{
    QString text = code.trimmed();
    PriceBarDecoder().Decode(text);
    const int plu = BarcodeProductNumber(text);
    TProductInfo *product = plu && FProducts ? FProducts->SeekProduct(plu) : nullptr;
    // Beeps for a code that yields no product number and for a number not in the list. A known
    // product that the current filter hides is reported instead; the filter itself is left alone.
    if (!product) {
        QApplication::beep();
        return;
    }
    if (!FocusProduct(product))
        ShowProductOutOfSelection(*product);
}

void TRetailSeekProduct::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Enter is used up even when nothing can be selected. Passed on, it would reach QDialog,
        // which answers it by clicking the default button.
        if (SelectAction->isEnabled())
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TRetailSeekProduct::showEvent(QShowEvent *event)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, FTopWindow);
    QDialog::showEvent(event);
}

void TRetailSeekProduct::hideEvent(QHideEvent *event)
{
    // The shared dialog is hidden and not destroyed after a seek, so the dock layout is saved each
    // time it disappears.
    StoreLayout();
    QDialog::hideEvent(event);
}

void TRetailSeekProduct::StoreLayout()
{
    ProfileManager()->SaveDockLayout(*this, *Docks, QStringLiteral("Docks"));
}

void TRetailSeekProduct::AddProduct()
{
    if (!RetailSeekAddEnabled)
        return;
    const TGroupData *group = GroupFrame->GetGroupData();
    // The new product starts in the chosen group; with no group, or a deleted one, the editor gets
    // an empty key.
    const int plu = ProductEditor()->Add(group && !group->l_Deleted ? group->KeyStr : QString());
    if (plu <= 0)
        return;
    // The product list has to learn of the new product before the grid is filtered again, or there
    // would be no row to focus.
    TProductInfo *product = ExtUpdateProductInfo(plu);
    UpdateProductGrid(FPlanners, InclNotConn2Planner);
    if (product)
        FocusProduct(product);
}

void TRetailSeekProduct::EditProduct()
{
    TProductInfo *product = FocusedProduct();
    if (!RetailSeekChangeEnabled || !product)
        return;
    // Taken before the editor opens; the steps after it go by the number and no longer use the
    // pointer.
    const int plu = product->PLU();
    if (ProductEditor()->Change(plu) == cpCancel)
        return;
    ExtUpdateProductInfo(plu);
    UpdateProductGrid(FPlanners, InclNotConn2Planner);
}

bool TRetailSeekProduct::Execute()
{
    UpdateActions();
    // The scanner feeds this window only while exec runs. It is closed again only if it was opened
    // here.
    const bool scanner = BarCodeReader()->OpenScanner([this](const QString &code, int) { OnScanner(code); });
    const int result = exec();
    if (scanner)
        BarCodeReader()->CloseScanner();
    // A double click accepts on any valid row, also on a group row, which has no product. Testing
    // the selection again turns that into a cancelled seek and guarantees the callers at least one
    // product.
    return result == QDialog::Accepted && !SelectedProducts().isEmpty();
}

bool TRetailSeekProduct::SeekProduct(TProductInfo *&product, int startPLU, bool arrangementsOnly)
{
    SeekProductDetail::TPlannerScope forget{FPlanners};
    SetSeekMode(smSingle);
    if (PosFrame)
        PosFrame->LoadGlobalFilter();
    // With a start product the filter boxes are reset first, so that they do not hide it; without
    // one the entries of the last seek stay in force.
    if (startPLU > 0) {
        ResetSelection(arrangementsOnly);
        UpdateProductGrid(nullptr, InclNotConn2Planner);
        if (TProductInfo *start = FProducts ? FProducts->SeekProduct(startPLU) : nullptr)
            FocusProduct(start);
    } else {
        UpdateProductGrid(nullptr, InclNotConn2Planner);
    }
    if (!Execute())
        return false;
    // Execute has made sure that the list is not empty. On a cancelled seek the caller's pointer
    // is left unchanged.
    product = SelectedProducts().constFirst();
    return true;
}

bool TRetailSeekProduct::SeekProductFromSupplier(TProductInfo *&product, int supplierID)
{
    // An earlier call may have left the box disabled, so it is opened before the new supplier is
    // looked up; one that is not in the list leaves it open.
    SupplierBox->setEnabled(true);
    const int index = SupplierBox->findData(supplierID);
    if (index >= 0) {
        // SeekProduct refreshes the grid itself, so the change made here must not start another
        // refresh. Disabling the box then holds the user to this supplier.
        const QSignalBlocker quiet(SupplierBox);
        SupplierBox->setCurrentIndex(index);
        SupplierBox->setEnabled(false);
    }
    // The 0 matters: a start product would run ResetSelection, which puts the supplier box back to
    // its first entry.
    return SeekProduct(product, 0);
}

bool TRetailSeekProduct::SeekProduct(QList<TProductInfo *> &list, const TQBits *concepts, bool inclNotConn2Planner, const TQBits *planners)
{
    SeekProductDetail::TPlannerScope forget{FPlanners};
    InclNotConn2Planner = inclNotConn2Planner;
    // Set ahead of the refresh and the run of the window, so the given concepts are in the frame
    // when the filter next reads it.
    if (concepts && ConceptFrame)
        ConceptFrame->AssignAFilter(*concepts);
    SetSeekMode(smMulti);
    if (PosFrame)
        PosFrame->LoadGlobalFilter();
    if (planners)
        UpdateProductGrid(planners, false);   // this first time without products outside the planners
    if (!Execute())
        return false;
    // Appends to the caller's list: entries already there stay, and a product picked again appears
    // twice.
    list << SelectedProducts();
    return true;
}

bool TRetailSeekProduct::SelectProduct(QList<TProductInfo *> &list, std::function<bool(TProductInfo *)> filter)
{
    SeekProductDetail::TPlannerScope forget{FPlanners};
    SetSeekMode(smMulti);
    if (PosFrame)
        PosFrame->LoadGlobalFilter();
    // Put in place before the refresh, so that the grid is filled with the caller's test already
    // at work.
    FFilter->OnProductFilter = std::move(filter);
    UpdateProductGrid(nullptr, InclNotConn2Planner);
    const bool chosen = Execute();
    // The picks are read before the refresh below, which can change the selection.
    if (chosen)
        list << SelectedProducts();
    // The test belongs to this call only. It is removed and the grid filled again also after a
    // cancelled seek, so that the next seek does not start with rows chosen by it.
    FFilter->OnProductFilter = {};
    UpdateProductGrid(nullptr, InclNotConn2Planner);
    return chosen;
}

bool TRetailSeekProduct::SeekMenuPlannerProduct(QList<TProductInfo *> &list, const TQBits *planners, bool inclNotConn2Planner)
{
    SeekProductDetail::TPlannerScope forget{FPlanners};
    InclNotConn2Planner = inclNotConn2Planner;
    SetSeekMode(smMulti);
    // Hands over the flag as given, so with a planner set products outside all planners appear
    // only if the caller asked for them.
    UpdateProductGrid(planners, inclNotConn2Planner);
    if (!Execute())
        return false;
    list << SelectedProducts();
    return true;
}

TRetailSeekProduct *SeekProductDialog()
{
    auto &dialog = SeekProductDetail::SharedDialog();
    if (!dialog)
        dialog = std::make_unique<TRetailSeekProduct>();
    return dialog.get();
}

void ReleaseProductDialog()
{
    // Pointers obtained from SeekProductDialog dangle after this; the next call builds a new
    // dialog with empty filter boxes.
    SeekProductDetail::SharedDialog().reset();
}

bool ExtSelectProduct(QList<TProductInfo *> &list, std::function<bool(TProductInfo *)> filter)
{
    return SeekProductDialog()->SelectProduct(list, std::move(filter));
}

bool ExtSeekProductListPlannerFilter(QList<TProductInfo *> &list, const TQBits *planners)
{
    // The false leaves out products connected to no planner, but only when a planner set is given;
    // with null UpdateProductGrid lets them in again.
    return SeekProductDialog()->SeekMenuPlannerProduct(list, planners, false);
}

bool ExtSeekProductList(QList<TProductInfo *> &list)
{
    return SeekProductDialog()->SeekProduct(list);
}

bool ExtSeekProduct(TProductInfo *&product, int startPLU)
{
    return SeekProductDialog()->SeekProduct(product, startPLU, false);
}
