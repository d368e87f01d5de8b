/*
 * Shows the plates in a sortable grid with filter panels and a card preview, and runs the commands
 * that add, change, delete and print them. The constructor builds the widgets; AfterConstruction
 * then makes the plate list and printer, so handlers first check that these exist. A filter change
 * restarts a timer, after which ApplyFilter gathers the panels' state into FPlateFilter and
 * selects the list with it. A move of the focus goes through FocusChanged and a second timer to
 * UpdatePreview, which rebuilds the card. Grid rows, list records and plates are different things,
 * and the row helpers translate between them.
 */
#include "menus/PlatesViewForm.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/Masks.h"
#include "foundation/QBits.h"
#include "foundation/TallricMenuPlanners.h"
#include "foundation/logging.h"
#include "foundation/qDataSources.h"
#include "foundation/qroTreeListEx.h"
#include "menus/FormLoader.h"
#include "menus/Ingredients.h"
#include "menus/PlatePrinter.h"
#include "platform/db/Table.h"
#include "platform/os/WinPath.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductEditor.h"
#include "products/ProductLookups.h"
#include "products/ProductViewForm.h"
#include "products/ProductsList.h"
#include "products/RetailProdDlg.h"
#include "products/SeekProductDialog.h"
#include "products/SelectionFrames.h"
#include "till-config/UserGroupPermissions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace PlatesViewFormDetail {

// One editor for the whole program, made by PlateEditor at its first call and released by
// FreePlateEditor.
std::unique_ptr<TProductEditor> ThePlateEditor;

// The grid's columns: the plate value of each tag with its caption. Tags 18 to 25 take the
// installation's selector titles when it names them.
struct TPlateColumn {
    // The value index given to TPlate::GetValue, not the position in the grid.
    int Tag;
    // The untranslated caption; BuildColumns translates it, so a change of language can start from
    // it again.
    const char *Caption;
    TqColumnKind Kind;
};
// The order here is the grid's column order before a user's layout is applied, and
// DescriptionColumn counts on it.
const TPlateColumn PlateColumns[] = {
    {1, "PLU", TqColumnKind::Integer},
    {3, "Description", TqColumnKind::Text},
    {2, "Article", TqColumnKind::Text},
    {4, "Price 1", TqColumnKind::Money},
    {5, "Price 2", TqColumnKind::Money},
    {6, "Price 3", TqColumnKind::Money},
    {7, "Price 4", TqColumnKind::Money},
    {8, "Price 5", TqColumnKind::Money},
    {9, "Price 6", TqColumnKind::Money},
    {10, "Price 7", TqColumnKind::Money},
    {11, "Price Banqueting", TqColumnKind::Money},
    {12, "VAT account", TqColumnKind::Integer},
    {13, "VAT", TqColumnKind::Money},
    {14, "Sale account", TqColumnKind::Integer},
    {15, "Supplier article", TqColumnKind::Text},
    {16, "Barcode", TqColumnKind::Text},
    {17, "Changed by", TqColumnKind::Text},
    {18, "Brands", TqColumnKind::Text},
    {19, "Departments", TqColumnKind::Text},
    {20, "Category", TqColumnKind::Text},
    {21, "Variety", TqColumnKind::Text},
    {22, "Selector 1", TqColumnKind::Text},
    {23, "Selector 2", TqColumnKind::Text},
    {24, "Selector 3", TqColumnKind::Text},
    {25, "Selector 4", TqColumnKind::Text},
};
// A position in PlateColumns, not a tag: the description has tag 3 but stands second. It must
// change when rows before it are added or moved.
constexpr int DescriptionColumn = 1;

// An empty result tells BuildColumns to use the column's own caption. Tag 22 reads ProdSelector[0]
// and tag 25 reads ProdSelector[3]; the bounds test keeps other tags out of the array.
QString SelectorTitleSetting(const TDravikData &settings, int tag)
{
    switch (tag) {
    case 18: return settings.BrandTitle;
    case 19: return settings.DepartmentTitle;
    case 20: return settings.CategoryTitle;
    case 21: return settings.VareityTitle;
    default: return tag >= 22 && tag <= 25 ? settings.ProdSelector[size_t(tag - 22)] : QString();
    }
}

// Reads every mask so that an unreadable one is reported before the selection starts.
void CheckPlateMasks(const TPlateFilter &filter)
{
    for (const QString *mask : {&filter.ArticulMask, &filter.FilterMask, &filter.NameMask, &filter.PLUMask})
        if (!mask->isEmpty())
            TMask check(*mask);
}

// The returned box is not the caller's to delete: it gets a parent when the form's layout is put
// into a widget.
QLineEdit *AddFilterEdit(QFormLayout &form, const QString &caption, const QString &name)
{
    auto *box = new QLineEdit;
    box->setObjectName(name);
    box->setClearButtonEnabled(true);
    form.addRow(Translate(caption), box);
    return box;
}

} // namespace PlatesViewFormDetail

using namespace PlatesViewFormDetail;

TProductEditor *PlateEditor()
{
    // Made on demand, so the data module's plug-in folder is read at the first use and not at
    // program start.
    if (!ThePlateEditor) {
        const TDravikData *data = DravikData();
        // The plate editor library is one the program names itself: without it in the plug-in
        // folder, plates are edited in the program's own product dialog.
        ThePlateEditor = std::make_unique<TProductEditor>(QStringLiteral("MenuProductEditor.so"), data ? data->PluginPath : QString(), true);
        ThePlateEditor->SetDefaultEditor(std::make_unique<TRetailProdDlg>());
    }
    return ThePlateEditor.get();
}

// A later call of PlateEditor would make a new editor, so this belongs after the last use.
void FreePlateEditor()
{
    ThePlateEditor.reset();
}

// Builds widgets and connections, but no plates yet: FPlateList and FPrinter stay null until
// AfterConstruction.
TPlatesViewForm::TPlatesViewForm(QWidget *owner)
    : TFormCustomWithSidePanels(owner)
{
    SetDelConfirmation(true);
    // Kept as a replaceable function, so the product search dialog can be swapped for another
    // source.
    SeekIngredient = [](TProductInfo *&product, int startPLU) { return ExtSeekProduct(product, startPLU); };

    FilterTimer = new QTimer(this);
    // Single shot and restarted at each change, so typing five letters quickly filters once, one
    // second after the last letter.
    FilterTimer->setSingleShot(true);
    FilterTimer->setInterval(1000);
    connect(FilterTimer, &QTimer::timeout, this, [this] { ApplyFilter(); });
    PreviewTimer = new QTimer(this);
    // Works the same way for the preview: moving quickly through the grid draws just the card of
    // the plate where the focus comes to rest.
    PreviewTimer->setSingleShot(true);
    PreviewTimer->setInterval(1000);
    connect(PreviewTimer, &QTimer::timeout, this, [this] { UpdatePreview(); });

    Grid = new QTreeView;
    Grid->setObjectName(QStringLiteral("PlatesGrid"));
    SetupProductGrid(*Grid);
    // A double click while the editor is open must not start a second edit.
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (!FChanging)
            ChangeProducts();
    });
    auto *main = new QVBoxLayout(MainDockPanel());
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(Grid);

    ChangeMenu = new QMenu(this);
    ChangeMenu->setObjectName(QStringLiteral("ChangeMenu"));
    ProductAction = ChangeMenu->addAction(Translate(QStringLiteral("Product")), this, [this] { ChangeProducts(); });
    IngredientAction = ChangeMenu->addAction(Translate(QStringLiteral("Ingredient")), this, [this] { ChangeIngredient(); });
    // Worked out each time the menu opens, because focus and list change while the form is in use.
    // Exchanging an ingredient concerns the recipes as a whole, so it needs plates but no focused
    // one.
    connect(ChangeMenu, &QMenu::aboutToShow, this, [this] {
        ProductAction->setEnabled(FocusedPlate() != nullptr);
        IngredientAction->setEnabled(FPlateList && FPlateList->Count() > 0);
    });

    const TDravikData &settings = DravikSettings();
    FFormLoader = std::make_unique<TFormLoader>(settings.FormsPath, QStringLiteral("PlateForm.fr3"));
    PrintMenu = new QMenu(this);
    PrintMenu->setObjectName(QStringLiteral("PrintMenu"));
    // With one template or none the menu stays empty, since RunTemplates then acts without showing
    // it.
    if (FFormLoader->GetCount() > 1)
        for (int i = 0; i < FFormLoader->GetCount(); ++i) {
            // Qt reads a single "&" in a menu text as a shortcut mark, so "Fish & Chips" is passed
            // as "Fish && Chips" to show the sign.
            QAction *item = PrintMenu->addAction(QString(FFormLoader->Descriptions().value(i)).replace(u'&', QStringLiteral("&&")));
            const QString file = FFormLoader->GetFormFile(i);
            // The file is copied into the handler, while FPrintMode is read at the click, after
            // RunTemplates has set it for this showing of the menu.
            connect(item, &QAction::triggered, this, [this, file] { RunTemplate(file, FPrintMode); });
        }

    BuildFilterPanel();
    BuildPreviewPanel();
    GroupFrame = new TGroupSelector;
    GroupFrame->OnSelectGroup = [this](int) { ApplyFilter(); };
    GroupsPanel = AddSidePanel(QStringLiteral("GroupsPanel"), Translate(QStringLiteral(" Groups")), GroupFrame);
    SelectorFrame = new TProductSelector;
    SelectorFrame->FOnSelectionChanged = [this](QTreeWidgetItem *) { RestartFilterTimer(); };
    SelectorsPanel = AddSidePanel(QStringLiteral("SelectorsPanel"), Translate(QStringLiteral("Selectors")), SelectorFrame);
    // Without concepts ConceptFrame and ConceptsPanel stay null, and code that uses the frame
    // tests for that.
    if (settings.UseOfConcepts()) {
        ConceptFrame = new TFrameConcepts;
        ConceptFrame->OnSelectionChanged = [this](QTreeWidgetItem *) { RestartFilterTimer(); };
        ConceptsPanel = AddSidePanel(QStringLiteral("ConceptsPanel"), Translate(QStringLiteral(" Concepts")), ConceptFrame);
    }
    if (settings.PosFilter) {
        PosFrame = AddPosSidePanel([this] { ApplyFilter(); });
        PosPanel = PosSidePanel();
    }
    FilterPanel()->raise();
    DockingManager()->resizeDocks({PreviewPanel, FilterPanel()}, {340, 270}, Qt::Horizontal);
}

TPlatesViewForm::~TPlatesViewForm()
{
    // Stopped first, so that no filter or preview run starts while the parts they use are being
    // taken down.
    FilterTimer->stop();
    PreviewTimer->stop();
    // The model belongs to the plate list, so the grid lets go of it before the list is freed.
    Grid->setModel(nullptr);
    // The view draws the report: it goes first.
    delete FPreviewView;
    FPreviewView = nullptr;
    FPreviewReport.reset();
    // The printer may still point at a plate, so it goes before the list that owns the plates.
    FPrinter.reset();
    // ApplyFilter gave the list the address of FPlateFilter; this takes it back before the list is
    // destroyed.
    if (FPlateList)
        FPlateList->Select(nullptr);
    FPlateList.reset();
}

void TPlatesViewForm::BuildFilterPanel()
{
    QDockWidget *panel = FilterPanel();
    panel->setWindowTitle(Translate(QStringLiteral("Filters")));
    panel->show();
    auto *frame = new QWidget;
    auto *form = new QFormLayout;

    auto *ingredientRow = new QHBoxLayout;
    IngredientEdit = new QLineEdit;
    IngredientEdit->setObjectName(QStringLiteral("IngredientEdit"));
    // Shows the chosen name only. The filter works with the PLU, which ChooseIngredient and
    // ClearIngredient keep in step with this text.
    IngredientEdit->setReadOnly(true);
    IngredientButton = new QToolButton;
    IngredientButton->setObjectName(QStringLiteral("IngredientButton"));
    IngredientButton->setText(QStringLiteral("..."));
    IngredientClearButton = new QToolButton;
    IngredientClearButton->setObjectName(QStringLiteral("IngredientClearButton"));
    IngredientClearButton->setText(QStringLiteral("X"));
    ingredientRow->addWidget(IngredientEdit, 1);
    ingredientRow->addWidget(IngredientButton);
    ingredientRow->addWidget(IngredientClearButton);
    form->addRow(Translate(QStringLiteral("Has ingredient")), ingredientRow);
    connect(IngredientButton, &QToolButton::clicked, this, [this] { ChooseIngredient(); });
    connect(IngredientClearButton, &QToolButton::clicked, this, [this] { ClearIngredient(); });

    SeekEdit = AddFilterEdit(*form, QStringLiteral("Seek string : "), QStringLiteral("SeekEdit"));
    ArticleEdit = AddFilterEdit(*form, QStringLiteral("Article :"), QStringLiteral("ArticleEdit"));
    NameEdit = AddFilterEdit(*form, QStringLiteral("Name :"), QStringLiteral("NameEdit"));
    PluEdit = AddFilterEdit(*form, QStringLiteral("PLU :"), QStringLiteral("PluEdit"));
    // Connected to textChanged, so the clear button and changes made by code restart the timer
    // just as typing does.
    for (QLineEdit *box : {SeekEdit, ArticleEdit, NameEdit, PluEdit})
        connect(box, &QLineEdit::textChanged, this, [this] { RestartFilterTimer(); });
    NotOrderableBox = AddFilterCheckBox(*form, QStringLiteral("Has not orderable ingredient"), QStringLiteral("NotOrderableBox"));
    connect(NotOrderableBox, &QCheckBox::toggled, this, [this] { RestartFilterTimer(); });

    PlannerFrame = new TFrameMenuPlannerFilter;
    PlannerFrame->OnSelectionChanged = [this](QTreeWidgetItem *) { RestartFilterTimer(); };
    PlannerFrame->SetLoadDoduZadods([] { return &TallricMenuPlanners(); });
    auto *layout = new QVBoxLayout(frame);
    layout->addWidget(PlannerFrame, 1);
    layout->addLayout(form);
    layout->addStretch();
    panel->setWidget(frame);
}

void TPlatesViewForm::BuildPreviewPanel()
{
    PreviewPanel = new QDockWidget(Translate(QStringLiteral("Preview")));
    PreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    PreviewPanel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    auto *frame = new QWidget;
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *designRow = new QHBoxLayout;
    DesignButton = new QPushButton(Translate(QStringLiteral("Design report")));
    DesignButton->setObjectName(QStringLiteral("DesignButton"));
    designRow->addWidget(DesignButton);
    designRow->addStretch();
    auto *designPanel = new QWidget;
    designPanel->setLayout(designRow);
    // Designing the card is the supervisor's.
    const TDravikData *data = DravikData();
    // Decided once, when the panel is built: rights must be in use, and the current user must have
    // ID 0 and be a superuser.
    designPanel->setVisible(data && data->HasRights() && data->CurrentUserID == 0 && data->IsSuperUser());
    connect(DesignButton, &QPushButton::clicked, this, [this] {
        if (FPlateList && FPrinter) {
            const TPlate *plate = FocusedPlate();
            // Without a focused plate the record index is passed as -1.
            FPrinter->DesignAReport(*FPlateList, plate ? FPlateList->GetRecordIndex(plate) : -1);
        }
    });
    // An empty holder that stays in place; UpdatePreview deletes and makes the page view inside
    // it.
    FPreviewHost = new QWidget;
    auto *hostLayout = new QVBoxLayout(FPreviewHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(designPanel);
    layout->addWidget(FPreviewHost, 1);
    PreviewPanel->setWidget(frame);
    DockingManager()->addDockWidget(Qt::RightDockWidgetArea, PreviewPanel);
    // Between the grid and the filter panels, always in sight; the other panels join the filter
    // panel's tabs.
    DockingManager()->splitDockWidget(PreviewPanel, FilterPanel(), Qt::Horizontal);
}

void TPlatesViewForm::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    const TDravikData &settings = DravikSettings();
    FDesignForm = settings.PlateDesignForm.trimmed();
    // The setting must be a plain file name within the forms folder. The search ignores case, so a
    // name written in other letter case is still found.
    const QString designFile = WinPath::IsSafeComponent(FDesignForm) && !settings.FormsPath.isEmpty()
                                   ? WinPath::FindNoCase(settings.FormsPath, FDesignForm)
                                   : QString();
    FDesignFormExists = !designFile.isEmpty() && QFileInfo(designFile).isFile();
    // From here on FDesignForm holds the full path found, no longer the name from the settings.
    // When there is no file the name is kept for the log, and UpdatePreview draws no card.
    if (FDesignFormExists)
        FDesignForm = designFile;
    else
        Logger()->LogError(QStringLiteral("PlateDesignForm (%1) does not exist.").arg(FDesignForm));

    FProductTable = std::make_unique<TTable>();
    FProductTable->SetDatabaseName(settings.DataPath);
    FProductTable->SetTableName(QStringLiteral("PRODUCT.DBF"));
    try {
        FProductTable->Open();
    } catch (const Exception &error) {
        // The page still opens without the table: Add and ReloadPlates check that it is active,
        // and MarkProductDeleted tries to open it again.
        Logger()->LogError(CanNotText(QStringLiteral("open %1").arg(FProductTable->FullPath()), error.Message()));
    }

    FPlateList = std::make_unique<TPlateList>();
    FPrinter = std::make_unique<TDmPlatePrinter>(this);
    BuildColumns();
    // An empty list brings no change of focus that would start a preview, so it is done directly.
    if (FPlateList->RecordCount() == 0)
        UpdatePreview();
}

// Runs at the start and again at each change of language, to replace the captions.
void TPlatesViewForm::BuildColumns()
{
    const TDravikData &settings = DravikSettings();
    std::vector<TqColumn> columns;
    for (const TPlateColumn &column : PlateColumns) {
        const QString title = SelectorTitleSetting(settings, column.Tag);
        columns.push_back({.Tag = column.Tag,
                           .Caption = title.isEmpty() ? Translate(QString::fromLatin1(column.Caption)) : title,
                           .Kind = column.Kind});
    }
    TqDataSource &source = FPlateList->DataSource();
    source.SetColumns(std::move(columns));
    // The model and connection are made once. Repeating them on a change of language would run
    // FocusChanged twice for each move.
    if (!FColumnsBuilt) {
        Grid->setModel(&source);
        // Must come after setModel, which is what gives the view its selection model.
        connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { FocusChanged(); });
        Grid->sortByColumn(DescriptionColumn, Qt::AscendingOrder);
    }
    KeepViewLayout(*Grid, FormName());
    FColumnsBuilt = true;
}

TCommandSet TPlatesViewForm::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | QuitCommand;
}

bool TPlatesViewForm::GetCommandEnable(int command) const
{
    switch (command) {
    // Needs plates but no focused one, because the command opens a menu whose ingredient exchange
    // works without a focus.
    case CMD_CHANGE:
        if (!FPlateList || FPlateList->Count() == 0)
            return false;
        break;
    case CMD_ERASE:
        if (!FocusedPlate())
            return false;
        break;
    case CMD_PREVIEW:
    case CMD_PRINT:
        if (FFormLoader->GetCount() == 0)
            return false;
        break;
    default: break;
    }
    // The cases above can only refuse a command; one that passes them is still decided by the base
    // class.
    return TFormCustomWithSidePanels::GetCommandEnable(command);
}

// Tested again inside the change methods, since a double click or a queued call reaches them
// without going through the command button.
bool TPlatesViewForm::ChangeAllowed() const
{
    return CommandEnable(CMD_CHANGE) && UserMay(PageID, CMD_CHANGE);
}

// ---- rows ----

TPlate *TPlatesViewForm::FocusedPlate() const
{
    const int row = CurrentRow();
    if (!FPlateList || row < 0)
        return nullptr;
    const TqDataSource &source = FPlateList->DataSource();
    // Sorting and filtering make the row differ from the record, so the data source translates it.
    // With a filter on, row 0 may well be record 12.
    const int record = source.RecordOfRow(row);
    return record < 0 ? nullptr : static_cast<TPlate *>(source.GetItem(record));
}

QList<TPlate *> TPlatesViewForm::SelectedPlates() const
{
    QList<TPlate *> plates;
    if (!FPlateList || !Grid->selectionModel())
        return plates;
    QModelIndexList rows = Grid->selectionModel()->selectedRows();
    // Qt promises no order for the selected rows. Sorting them by row makes "the first selected
    // plate" the topmost one.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    const TqDataSource &source = FPlateList->DataSource();
    for (const QModelIndex &index : rows) {
        const int record = source.RecordOfRow(index.row());
        if (record >= 0)
            plates << static_cast<TPlate *>(source.GetItem(record));
    }
    return plates;
}

// False also when the filter hides the plate, as it then has no row; the focus stays where it was.
bool TPlatesViewForm::FocusPlate(const TPlate *plate)
{
    if (!FPlateList || !plate)
        return false;
    const int row = FPlateList->DataSource().RowOfRecord(FPlateList->GetRecordIndex(plate));
    if (row < 0)
        return false;
    FocusRow(row);
    return true;
}

void TPlatesViewForm::FocusRow(int row)
{
    // Out-of-range rows are ignored, so callers may pass 0 for an empty grid or -1 after the last
    // row is gone.
    if (!FPlateList || row < 0 || row >= FPlateList->DataSource().rowCount())
        return;
    const QModelIndex index = FPlateList->DataSource().index(row, 0);
    // Sets the current row and replaces the selection. When the current row really changes, the
    // grid's signal calls FocusChanged.
    Grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Grid->scrollTo(index);
}

int TPlatesViewForm::CurrentRow() const
{
    return Grid->currentIndex().isValid() ? Grid->currentIndex().row() : -1;
}

QAbstractItemView *TPlatesViewForm::MainGrid() const
{
    return Grid;
}

// ---- filter ----

void TPlatesViewForm::RestartFilterTimer()
{
    FilterTimer->stop();
    FilterTimer->start();
}

void TPlatesViewForm::FillFilter()
{
    // Clears what the panels fill in below. The chosen ingredient survives, as it is kept in the
    // filter and not in a frame.
    FPlateFilter.Reset();
    FPlateFilter.GroupID = GroupFrame->GetSelectedGroupID();
    // The user writes the wildcards.
    FPlateFilter.ArticulMask = ArticleEdit->text();
    FPlateFilter.FilterMask = SeekEdit->text();
    FPlateFilter.PLUMask = PluEdit->text();
    FPlateFilter.NameMask = NameEdit->text();
    FPlateFilter.HasNotOrderableIngredient = NotOrderableBox->isChecked();
    for (int kind = 1; kind <= 8; ++kind) {
        QList<int> chosen;
        // Kinds count from 1 and the arrays from 0, so kind 1 goes to index 0. A selector in use
        // with no IDs is a real choice: products without that selection.
        FPlateFilter.SelectorUsed[size_t(kind - 1)] = SelectorFrame->GetSelectedNodes(kind, chosen);
        FPlateFilter.SelectorIDs[size_t(kind - 1)] = chosen;
    }
    if (TPosFilterItem *item = FPlateFilter.PosFilterItem())
        if (const TPosFilterItem *global = GlobalPosFilter())
            item->Assign(*global);
    // Without the frame the filter keeps AllConceptsSelected at its initial true, which switches
    // the concept test off.
    if (ConceptFrame) {
        FPlateFilter.InclNotConn2Concept = ConceptFrame->InclNotConn2Concept();
        FPlateFilter.AllConceptsSelected = ConceptFrame->AllConceptsSelected();
        if (const TQBits *chosen = ConceptFrame->GetFilter())
            FPlateFilter.ConceptsFilter().Assign(*chosen);
    }
    const TQBits *planners = PlannerFrame->GetFilter();
    // When the frame gives no filter, the planner test is switched off; testing against the
    // emptied set would reject every plate.
    FPlateFilter.AllPlannersSelected = !planners || PlannerFrame->AllPlannersSelected();
    if (planners)
        FPlateFilter.PlannerFilter().Assign(*planners);
    // Done last, since the marks are read from the filter just filled.
    MarkPanels();
}

void TPlatesViewForm::MarkPanels()
{
    const bool masks = !FPlateFilter.ArticulMask.isEmpty() || !FPlateFilter.FilterMask.isEmpty() || !FPlateFilter.NameMask.isEmpty()
                       || !FPlateFilter.PLUMask.isEmpty();
    const bool selectors = std::any_of(FPlateFilter.SelectorUsed.begin(), FPlateFilter.SelectorUsed.end(), [](bool used) { return used; });
    const TPosFilterItem *stations = FPlateFilter.PosFilterItem();
    // ConceptsPanel and PosPanel get a value only when their settings are on, but their entries
    // are passed in either case.
    MarkFilterPanels({
        {FilterPanel(), masks || PlannerFrame->IsFiltered()},
        {GroupsPanel, FPlateFilter.GroupID != 0},
        {SelectorsPanel, selectors},
        {ConceptsPanel, ConceptFrame && ConceptFrame->IsFiltered()},
        {PosPanel, stations && stations->Active},
    });
}

void TPlatesViewForm::ApplyFilter()
{
    // Group and station changes come here directly, so a run still waiting on the timer would only
    // repeat this one.
    FilterTimer->stop();
    if (!FPlateList)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FillFilter();
    try {
        // Checked before Select, because IsValid would otherwise throw in the middle of the
        // selection. An unreadable mask leaves the grid's current rows in place.
        CheckPlateMasks(FPlateFilter);
    } catch (const EMaskError &error) {
        // Restored before the message, so the box does not appear under a wait cursor.
        QApplication::restoreOverrideCursor();
        MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("filter the plates")), error.Message()), MessageBoxes::OkButton);
        return;
    }
    FPlateList->Select(&FPlateFilter);
    FocusRow(0);
    // With no rows FocusRow does nothing and no signal need come, so the old card is cleared
    // through this call.
    if (FPlateList->RecordCount() == 0)
        FocusChanged();
    QApplication::restoreOverrideCursor();
}

void TPlatesViewForm::ChooseIngredient()
{
    TProductInfo *product = nullptr;
    // The search starts at the ingredient chosen before. Cancelling leaves both the text and the
    // filter as they were.
    if (!SeekIngredient || !SeekIngredient(product, FPlateFilter.HasIngredient) || !product)
        return;
    IngredientEdit->setText(product->LongName);
    FPlateFilter.HasIngredient = product->PLU();
    RestartFilterTimer();
}

void TPlatesViewForm::ClearIngredient()
{
    IngredientEdit->clear();
    // With no ingredient chosen there is nothing to filter again.
    if (FPlateFilter.HasIngredient == 0)
        return;
    FPlateFilter.HasIngredient = 0;
    RestartFilterTimer();
}

// ---- preview ----

void TPlatesViewForm::FocusChanged()
{
    if (!FPlateList)
        return;
    // Rows without a current one get the focus on the first. That raises the signal which calls
    // this method again, now with a valid index.
    if (!Grid->currentIndex().isValid() && FPlateList->DataSource().rowCount() > 0) {
        FocusRow(0);   // comes back here
        return;
    }
    // The plate is remembered now and drawn when the timer runs out, so code that frees a plate
    // must clear this pointer, as Delete does.
    FFocusedPlate = FocusedPlate();
    PreviewTimer->stop();
    PreviewTimer->start();
}

void TPlatesViewForm::UpdatePreview()
{
    // Guards against being entered again while a card is being built, which would delete the view
    // and report in use.
    if (!FPreviewIsReady)
        return;
    FPreviewIsReady = false;
    // The view refers to the report, so it is deleted before the report is released.
    delete FPreviewView;
    FPreviewView = nullptr;
    FPreviewReport.reset();
    TPlate *plate = FFocusedPlate;
    if (plate && FPrinter) {
        // Reads the values at the plate's first preview only; after an edit ReloadPlates forces a
        // new read.
        plate->LoadValues();
        if (FDesignFormExists) {
            auto report = std::make_unique<TReport>();
            try {
                report->LoadFromFile(FDesignForm);
                report->SetMissingDataSetsEmpty(true);
                // Must come before BindReport, which takes the values of the printer's current
                // plate at that moment.
                FPrinter->SetPlate(plate);
                FPrinter->BindReport(*report);
                report->Prepare();
                // Moved into the member before the view is made, so that the view refers to a
                // report that outlives this block.
                FPreviewReport = std::move(report);
                FPreviewView = new TReportPageView(*FPreviewReport, FPreviewHost);
                FPreviewView->setObjectName(QStringLiteral("PreviewView"));
                FPreviewHost->layout()->addWidget(FPreviewView);
                FPreviewView->FitWidth();
            } catch (const Exception &error) {
                // Only the first failure is logged; a broken template would otherwise add a line
                // for each plate that gets the focus.
                if (!FPreviewFailed)
                    Logger()->LogError(error.Message());
                FPreviewFailed = true;
            }
        }
    }
    FPreviewIsReady = true;
    // A run still waiting would draw the same card again.
    PreviewTimer->stop();
}

// ---- commands ----

void TPlatesViewForm::Add()
{
    if (!FPlateList)
        return;
    const TGroupData *group = GroupFrame->GetGroupData();
    // The new product starts in the selected group, unless that group is deleted or none is
    // selected. A result of 0 means nothing was added.
    const int plu = PlateEditor()->Add(group && !group->l_Deleted ? group->KeyStr : QString());
    if (plu == 0)
        return;
    // Refreshed so that the row the editor has just written can be seen.
    if (FProductTable->Active())
        FProductTable->Refresh();
    // Reads the new row into the product list with its supplier records, barcodes and stock.
    TProductInfo *product = ExtUpdateProductInfo(plu);
    if (!product)
        return;
    // Looked up first because CreatePlate does not check for an existing plate. It gives null when
    // the new product is not a production product, and the grid then stays as it is.
    TPlate *plate = FPlateList->FindPlate(plu);
    if (!plate)
        plate = FPlateList->CreatePlate(product);
    if (plate)
        FocusPlate(plate);
}

void TPlatesViewForm::Change()
{
    if (!ChangeAllowed())
        return;
    PopupMenu(GetCommandButton(CMD_CHANGE), ChangeMenu);
}

void TPlatesViewForm::ChangeProducts()
{
    // FChanging covers the time the editor is open, when a double click or a queued call could
    // otherwise open it again.
    if (FChanging || !FPlateList || !ChangeAllowed())
        return;
    QList<TPlate *> plates;
    QList<int> plus;
    for (TPlate *plate : SelectedPlates())
        if (plate->Product()) {
            plates << plate;
            plus << plate->Product()->PLU();
        }
    // Nothing to edit: no selection, or plates without a product.
    if (plates.isEmpty()) {
        QApplication::beep();
        return;
    }
    FChanging = true;
    TProductEditor *editor = PlateEditor();
    TChangeProdResult answer = cpCancel;
    // An editor that handles several products gets all the selected numbers in grid order and
    // gives one answer for them.
    if (editor->Multiedit()) {
        answer = editor->Change(plus);
    } else {
        // One plate at a time: the focused one, else the first selected.
        TPlate *focused = FocusedPlate();
        if (!focused || !plates.contains(focused))
            focused = plates.first();
        // Reduced to the edited plate, so that just this one is reloaded below.
        plates = {focused};
        answer = editor->Change(focused->Product()->PLU());
    }
    FChanging = false;
    if (answer == cpCancel)
        return;
    ReloadPlates(plates);
    // Read after the reload, so that a move of the row caused by it is taken into account.
    const int row = CurrentRow();
    int next = row;
    if (answer == cpNext)
        next = row + 1;
    else if (answer >= cpPrior)
        next = row - 1;
    // From row 0, going back gives -1 and fails this test, as does going on from the last row. The
    // edit then ends like a plain confirmation.
    if (next != row && next >= 0 && next < FPlateList->DataSource().rowCount()) {
        FocusRow(next);
        // The editor opens again on the new row once this run has returned.
        QMetaObject::invokeMethod(this, [this] { ChangeProducts(); }, Qt::QueuedConnection);
        return;
    }
    Grid->viewport()->update();
    // Drawn at once without the timer, so the card shows the change straight away.
    FFocusedPlate = FocusedPlate();
    UpdatePreview();
}

void TPlatesViewForm::ReloadPlates(const QList<TPlate *> &plates)
{
    if (FProductTable->Active())
        FProductTable->Refresh();
    for (TPlate *plate : plates) {
        const int plu = plate->ID();
        TProductInfo *product = ExtUpdateProductInfo(plu);
        // A number that can no longer be read leaves its plate unchanged.
        if (!product)
            continue;
        product->Orderable = -1;   // worked out again at its next use
        // The recipe is refreshed before SetProduct looks it up again.
        if (TProductIngredients *recipe = FPlateList->IngredientList().FindKey(plu))
            recipe->Refresh();
        plate->SetProduct(product);
        // Forced, because SetProduct leaves the plate marked as loaded with its old values.
        plate->LoadValues(true);
        // Reported last, so the grid reads the new values.
        FPlateList->DataChanged(plate);
    }
}

void TPlatesViewForm::ChangeIngredient()
{
    if (!FPlateList || FPlateList->Count() == 0 || !ChangeAllowed())
        return;
    TIngredientExchange exchange;
    // Fills `exchange` with the user's choice; false ends the command with nothing changed.
    if (!CanChangeIngredient(exchange))
        return;
    if (!FPlateList->ChangeIngredient(exchange)) {
        MessageBoxes::ShowError(FPlateList->IngredientList().LastError(), MessageBoxes::OkButton);
        return;
    }
    if (TPlate *plate = FocusedPlate())
        plate->LoadValues(true);
    // Called without a plate, as the exchange may have touched recipes of other dishes too.
    FPlateList->DataChanged();
    FFocusedPlate = FocusedPlate();
    UpdatePreview();
}

// Sets the deleted mark on the product's row and keeps the row itself. The mark in memory follows
// only after the table has taken it, so a failed write leaves both as they were.
bool TPlatesViewForm::MarkProductDeleted(TProductInfo &product)
{
    try {
        // The table may have failed to open at the start, so it gets another chance here.
        if (!FProductTable->Active())
            FProductTable->Open();
        FProductTable->Refresh();
        if (!FProductTable->Locate(FProductTable->Fields(PR_PLU).FieldName(), {product.PLU()}))
            throw Exception(Translate(QStringLiteral("The product is not in the product table")));
        // Fails at once when a till or another program holds the row.
        FProductTable->Edit();
        try {
            FProductTable->Fields(PR_DELETED).SetAsBoolean(true);
            FProductTable->Post();
        } catch (...) {
            // Leaves edit mode before the error goes on to the outer handler, so the row does not
            // stay held after a failed write.
            FProductTable->Cancel();
            throw;
        }
    } catch (const std::exception &e) {
        MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("delete plate %1")).arg(product.PLU()), QString::fromUtf8(e.what())),
                                MessageBoxes::OkButton);
        return false;
    }
    product.Deleted = true;
    return true;
}

void TPlatesViewForm::Delete()
{
    TPlate *plate = FocusedPlate();
    if (!plate || !plate->Product() || !MarkProductDeleted(*plate->Product()))
        return;
    // Fetched before the plate is freed, because the products list is told about it afterwards.
    TProductInfo *product = plate->Product();
    const int row = CurrentRow();
    // The form and the printer may both point at this plate. They let go before DeleteObject frees
    // it, or the next preview would use a dead pointer.
    if (FFocusedPlate == plate)
        FFocusedPlate = nullptr;
    if (FPrinter && FPrinter->Plate() == plate)
        FPrinter->SetPlate(nullptr);
    FPlateList->DeleteObject(plate);
    if (auto *products = dynamic_cast<TProductsList *>(product->Owner()))
        products->DataChanged(product);
    // Keeps the focus at the same height: deleting row 4 of rows 0 to 4 moves it to row 3. When
    // the last plate goes this gives -1, which FocusRow ignores.
    FocusRow(std::min(row, FPlateList->DataSource().rowCount() - 1));
    // Called directly because FFocusedPlate was cleared and the grid may not signal a change when
    // the row number stays the same.
    FocusChanged();
}

void TPlatesViewForm::Preview()
{
    RunTemplates(false);
}

void TPlatesViewForm::Print()
{
    RunTemplates(true);
}

void TPlatesViewForm::RunTemplates(bool print)
{
    if (FFormLoader->GetCount() == 0)
        return;
    // One template leaves nothing to choose, so it runs straight away.
    if (FFormLoader->GetCount() == 1) {
        RunTemplate(FFormLoader->GetFormFile(0), print);
        return;
    }
    // Stored before the menu opens, because its entries serve both commands and read the mode when
    // clicked.
    FPrintMode = print;
    PopupMenu(GetCommandButton(print ? CMD_PRINT : CMD_PREVIEW), PrintMenu);
}

void TPlatesViewForm::RunTemplate(const QString &file, bool print)
{
    if (!FPlateList)
        return;
    const TPlate *plate = FocusedPlate();
    const int record = plate ? FPlateList->GetRecordIndex(plate) : -1;
    // A printer of its own, so the run does not change the plate or report of the one that draws
    // the preview.
    TDmPlatePrinter printer(this);
    // When CardOutput is set it receives the prepared report in place of the preview window or
    // print dialog.
    if (!CardOutput) {
        if (print)
            printer.PrintPlate(*FPlateList, record, file);
        else
            printer.PreviewPlate(*FPlateList, record, file);
        return;
    }
    try {
        // The report belongs to the local printer, so CardOutput may use it only during the call.
        if (printer.PreparePlate(*FPlateList, record, file))
            CardOutput(printer.Report(), print);
    } catch (const Exception &error) {
        // PreparePlate lets its errors through, unlike PrintPlate and PreviewPlate, which show
        // their own, so this path reports them here.
        MessageBoxes::ReportFailure(CanNotText(QStringLiteral("print the plate card"), error.Message()));
    }
}

void TPlatesViewForm::OpenView()
{
    TFormCustomWithSidePanels::OpenView();
    // Loaded before the first ApplyFilter, so that the first selection starts from the program's
    // station choice.
    if (PosFrame)
        PosFrame->LoadGlobalFilter();
    ApplyFilter();
}

void TPlatesViewForm::LanguageChanged(int languageIndex)
{
    TFormCustomWithSidePanels::LanguageChanged(languageIndex);
    // Captions are translated when the columns are built, so they are built again. Before
    // AfterConstruction has run there is no plate list to build them on.
    if (FColumnsBuilt)
        BuildColumns();
}
