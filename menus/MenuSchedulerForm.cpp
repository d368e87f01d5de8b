/*
 * Lists the menu schemas and shows one rotation week of the focused one, grouped by day and
 * section, where dishes are added, dropped, deleted and printed. Focus drives it: a new row in the
 * schema list leads to SetActiveSchema, which loads the details, feeds the schema's week source
 * through the day filter into the grid and binds the period list, whose row picks the week shown.
 * In the other direction PlaceOfRow maps a grid row through grouping and filter to a day, section
 * and dish, and the dish commands act on that place. FActiveSchema points into the scheduler's
 * list without owning anything, so the page lets go of it before the list resets or removes that
 * row. FBusy keeps the schema dialogs from being opened on top of one another.
 */
#include "menus/MenuSchedulerForm.h"

#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "menus/FramePosList.h"
#include "menus/MenuSchema.h"
#include "menus/MenuSchemaDlg.h"
#include "menus/MenuSchemaPrinter.h"
#include "menus/MenuStructure.h"
#include "menus/MenuTemplateTree.h"
#include "menus/MenuTemplates.h"
#include "menus/MenuWeekSource.h"
#include "menus/ProductDescription.h"
#include "menus/WeekGridRows.h"
#include "platform/ui/GridView.h"
#include "products/SeekProductDialog.h"
#include "products/SelectionFrames.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace MenuSchedulerFormDetail {

// Columns of the week grid, by position.
enum { wcDay = 0, wcSection = 1, wcPLU = 2, wcArticle = 3, wcName = 4, wcPrice = 5, wcQty = 6 };
constexpr int PlannerBits = 50;

// The order must match the wc positions above: widths, grouping and focus address a column by
// position, while the week source finds its value by tag.
std::vector<TqColumn> WeekColumns()
{
    return {{.Tag = mvDay, .Caption = Translate(QStringLiteral("Day")), .Kind = TqColumnKind::Integer},
            {.Tag = mvSection, .Caption = Translate(QStringLiteral("Group")), .Kind = TqColumnKind::Integer},
            {.Tag = mvPLU, .Caption = Translate(QStringLiteral("PLU")), .Kind = TqColumnKind::Integer},
            {.Tag = mvArticle, .Caption = Translate(QStringLiteral("Article"))},
            {.Tag = mvLongName, .Caption = Translate(QStringLiteral("Description"))},
            {.Tag = mvPrice, .Caption = Translate(QStringLiteral("Price")), .Kind = TqColumnKind::Money},
            {.Tag = mvQty, .Caption = Translate(QStringLiteral("Qty")), .Kind = TqColumnKind::Integer}};
}

// Without a data object the answer is false, so the page is then built without its filter frames.
bool SchedulerConceptsInUse()
{
    const TDravikData *data = DravikData();
    return data && data->UseOfConcepts();
}

// The week source's rows of the days the schema serves; only the quantity of a dish is editable.
class TValidDayRows : public QSortFilterProxyModel {
public:
    // Borrowed from the active schema and null while none is shown, so the methods below test it
    // before use.
    TWeekSource *Week = nullptr;

    void SetWeekSource(TWeekSource *week)
    {
        // Set before the source model, because filterAcceptsRow and flags read Week as soon as the
        // proxy asks about the new rows.
        Week = week;
        setSourceModel(week);
    }
    // The week source's record of a row of this model; -1 for none.
    int RecordOf(int row) const
    {
        if (!Week || row < 0 || row >= rowCount())
            return -1;
        // Two numberings are crossed here: the proxy row becomes a row of the week source, and
        // that row becomes a record number, which is what GetValue and GetEntrance take.
        return Week->RecordOfRow(mapToSource(index(row, 0)).row());
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &) const override
    {
        // The filter gets a source row, not a record, so it is converted before the day is read.
        // Rows of a day the schema does not serve stay hidden from the grid.
        return Week && Week->DayIsValid(Week->GetValue(Week->RecordOfRow(sourceRow), mvDay).toInt());
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Editing is taken from the whole row first and given back only to the quantity cell of a
        // row with a PLU. A row whose PLU is Null or 0 holds no dish and stays read-only.
        Qt::ItemFlags result = QSortFilterProxyModel::flags(index) & ~Qt::ItemIsEditable;
        if (Week && index.column() == wcQty) {
            const QVariant plu = Week->GetValue(RecordOf(index.row()), mvPLU);
            if (!plu.isNull() && plu.toInt() != 0)
                result |= Qt::ItemIsEditable;
        }
        return result;
    }
};

// The view is made without a parent; the splitter it is added to becomes its owner.
QTreeView *MakeListView(const QString &name)
{
    auto *view = new QTreeView;
    view->setObjectName(name);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHeaderHidden(true);
    return view;
}

} // namespace MenuSchedulerFormDetail

using namespace MenuSchedulerFormDetail;

TMenuSchedulerForm::TMenuSchedulerForm(QWidget *owner)
    : TFormCustomWithSidePanels(owner), FMenuFilter(std::make_unique<TMenuFilter>()), FPlannerFilter(std::make_unique<TQBits>(PlannerBits)),
      FWeekRows(std::make_unique<TValidDayRows>())
{
    setObjectName(QStringLiteral("MenuSchedulerForm"));
    // Only the built-in menu planner (planner 1).
    FPlannerFilter->Reset(0);
    // Bits count from 0, so planner 1 is bit 0. AddProduct hands this set to the product seek.
    FPlannerFilter->SetBit(0, true);

    WeekGrid = new TGridView;
    WeekGrid->setObjectName(QStringLiteral("WeekGrid"));
    WeekGrid->SetSourceModel(FWeekRows.get());
    for (const auto &[column, width] : {std::pair{wcPLU, 60}, {wcArticle, 70}, {wcName, 220}, {wcPrice, 70}, {wcQty, 50}})
        WeekGrid->SetColumnWidth(column, width);
    // Drag and drop events go to the viewport rather than the view, so the viewport must accept
    // drops and is also the object eventFilter compares with.
    WeekGrid->TreeView()->viewport()->setAcceptDrops(true);
    WeekGrid->TreeView()->viewport()->installEventFilter(this);

    SchemasGrid = MakeListView(QStringLiteral("SchemasGrid"));
    TqDataSource &schemas = Scheduler()->DataSource();
    schemas.SetColumns({{.Tag = 1, .Caption = Translate(QStringLiteral("Description"))},
                        {.Tag = 2, .Caption = Translate(QStringLiteral("Valid from")), .Kind = TqColumnKind::Date},
                        // A schema without end date shows none.
                        {.Tag = 3, .Caption = Translate(QStringLiteral("Valid until")), .Kind = TqColumnKind::Lookup,
                         .Lookup = [](const QVariant &until) {
                             return until.toDate() == TMenuSchema::NoEndDate() ? QString() : TqCells::DisplayText({.Kind = TqColumnKind::Date}, until);
                         }}});
    SchemasGrid->setModel(&schemas);
    SchemasGrid->setSortingEnabled(true);
    // View columns count from 0 and tags from 1, so column 1 is "Valid from": the schema with the
    // latest start comes first.
    SchemasGrid->sortByColumn(1, Qt::DescendingOrder);
    SchemasGrid->header()->resizeSection(0, 150);
    SchemasGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    PeriodGrid = MakeListView(QStringLiteral("PeriodGrid"));
    TemplatesGrid = new QTreeView;
    TemplatesGrid->setObjectName(QStringLiteral("TemplatesGrid"));
    FTemplates = std::make_unique<TMenuTemplateRows>(*MenusList());
    // Asked when a drag is about to start, so it follows the current state of the Add command and
    // needs a focused template.
    FTemplates->CanDrag = [this] { return CommandEnable(CMD_ADD) && TemplatesGrid->currentIndex().isValid(); };
    SetupTemplateTree(*TemplatesGrid, *FTemplates);
    TemplatesGrid->setDragEnabled(true);
    TemplatesGrid->setDragDropMode(QAbstractItemView::DragOnly);

    RightPanel = new QSplitter(Qt::Vertical);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    RightPanel->addWidget(SchemasGrid);
    RightPanel->addWidget(PeriodGrid);
    RightPanel->addWidget(TemplatesGrid);
    RightPanel->setSizes({200, 120, 300});
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(WeekGrid);
    split->addWidget(RightPanel);
    split->setStretchFactor(0, 1);
    split->setSizes({800, 330});

    LanguageBox = new QComboBox;
    LanguageBox->setObjectName(QStringLiteral("LanguageBox"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(Translate(QStringLiteral("Language"))));
    bottom->addWidget(LanguageBox);
    bottom->addStretch(1);
    auto *layout = new QVBoxLayout(MainDockPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    AddMenu = new QMenu(this);
    AddSchemaAction = AddMenu->addAction(Translate(QStringLiteral("Add schema")), this, &TMenuSchedulerForm::AddSchema);
    AddProductAction = AddMenu->addAction(Translate(QStringLiteral("Add product")), this, &TMenuSchedulerForm::AddProduct);
    EraseMenu = new QMenu(this);
    DeleteSchemaAction = EraseMenu->addAction(Translate(QStringLiteral("Delete schema")), this, &TMenuSchedulerForm::DeleteSchema);
    DeleteProductAction = EraseMenu->addAction(Translate(QStringLiteral("Delete product")), this, &TMenuSchedulerForm::DeleteProduct);
    SchemaMenu = new QMenu(this);
    CopySchemaAction = SchemaMenu->addAction(Translate(QStringLiteral("Copy Schema")), this, &TMenuSchedulerForm::CopySchema);
    PrintMenu = new QMenu(this);
    PrintWeekAction = PrintMenu->addAction(Translate(QStringLiteral("Menu schema")), this, [this] { PrintSchedule(-1); });
    QMenu *days = PrintMenu->addMenu(Translate(QStringLiteral("Menu schema day")));
    const QLocale locale;
    // QLocale numbers the days 1 (Monday) to 7 (Sunday), the schema 0 to 6: day 0 asks for name 1,
    // Monday, and day 6 for name 7, Sunday. The lambda captures its own copy of day.
    for (int day = 0; day < 7; ++day)
        PrintDayActions << days->addAction(locale.dayName(day + 1, QLocale::LongFormat), this, [this, day] { PrintSchedule(day); });
    PrintCurrentAction = PrintMenu->addAction(Translate(QStringLiteral("Menu Current week")), this, &TMenuSchedulerForm::PrintCurrentWeek);
    // Enabling the items as a menu opens also covers SchemaMenu, which is popped up by the context
    // menu request without a call to UpdateMenus.
    for (QMenu *menu : {AddMenu, EraseMenu, PrintMenu, SchemaMenu})
        connect(menu, &QMenu::aboutToShow, this, &TMenuSchedulerForm::UpdateMenus);

    // The selection model belongs to the model set above; setting another model on the view would
    // replace it and drop this connection.
    connect(SchemasGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { SchemaRowFocused(current); });
    connect(SchemasGrid, &QTreeView::doubleClicked, this, [this] {
        if (CommandEnable(CMD_CHANGE))
            Change();
    });
    connect(SchemasGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { SchemaMenu->popup(SchemasGrid->viewport()->mapToGlobal(pos)); });
    // The list frees its schemas when it reads them again: the page lets go of them first.
    // A reload that empties the list first (a copy read back) resets twice: the schema is found
    // again after the second.
    connect(&schemas, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The ID is kept only while a schema is active, so a second reset does not wipe it. With
        // schema 12 active, the first reset stores 12 and clears the page; the second finds no
        // active schema and leaves 12 for the modelReset handler.
        if (FActiveSchema)
            FResetSchemaID = FActiveSchema->ID();
        SetActiveSchema(nullptr);
    });
    connect(&schemas, &QAbstractItemModel::modelReset, this, [this] {
        // While the remembered schema is missing or has no row, the ID stays and the next reset
        // tries again. It is zeroed only once the schema can be focused.
        TMenuSchema *again = FResetSchemaID > 0 ? Scheduler()->GetSchemaById(FResetSchemaID) : nullptr;
        if (again && RowOfSchema(again) >= 0) {
            FResetSchemaID = 0;
            FocusSchema(again);
        }
    });
    connect(&schemas, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        // Runs while the rows still exist, so the lookup is valid. Without an active schema the
        // row is -1, which lies below any removed range.
        const int row = RowOfSchema(FActiveSchema);
        if (row >= first && row <= last)
            SetActiveSchema(nullptr);
    });
    connect(WeekGrid->TreeView()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // The quantity of a dish takes the focus on its row.
        const TRowPlace place = PlaceOfRow(current.row());
        // Moving the current index raises this signal again; the test on the column ends it, as
        // the second call arrives in the quantity column.
        if (place.Kind == rkProduct && place.Dish && place.Dish->PLU() != 0 && current.column() != wcQty)
            WeekGrid->TreeView()->setCurrentIndex(current.sibling(current.row(), wcQty));
    });

    FDescription = std::make_unique<TProductDescription>();
    FDescription->LoadLanguages();
    LanguageBox->addItems(FDescription->Languages());
    // Connected after the box is filled, so that filling it does not choose a language; the first
    // one is then chosen explicitly below.
    connect(LanguageBox, &QComboBox::currentIndexChanged, this, &TMenuSchedulerForm::LanguageChosen);
    if (LanguageBox->count() > 0)
        LanguageChosen(0);

    // The frames exist only when concepts are in use. ConceptFrame and PosFrame stay null
    // otherwise, and later code tests them for that.
    if (SchedulerConceptsInUse()) {
        QDockWidget *panel = FilterPanel();
        panel->setWindowTitle(Translate(QStringLiteral(" Filter")));
        auto *frame = new QWidget;
        ConceptFrame = new TFrameConcepts;
        ConceptFrame->setObjectName(QStringLiteral("ConceptFrame"));
        PosFrame = new TFramePosList;
        PosFrame->setObjectName(QStringLiteral("PosFrame"));
        PosFrame->SetColumnCaption(Translate(QStringLiteral(" POS systems")));
        auto *panelLayout = new QVBoxLayout(frame);
        panelLayout->addWidget(ConceptFrame, 1);
        panelLayout->addWidget(PosFrame, 1);
        panel->setWidget(frame);
        panel->show();
        ConceptFrame->OnSelectionChanged = [this](QTreeWidgetItem *) { ConceptFilterChanged(); };
    }
    // Comes last because focusing a schema runs through the connections, the week rows and the
    // period grid set up above.
    FocusTodaysSchema();
}

TMenuSchedulerForm::~TMenuSchedulerForm()
{
    if (DravikData() && !FormName().isEmpty())
        StoreFormVariable(QStringLiteral("MenuScheduler"), QString::fromLatin1(RightPanel->saveState().toBase64()));
    // The views are child widgets and are destroyed by the base class after this class's members,
    // so they are detached from their models while FWeekRows and FTemplates still exist. Clearing
    // the active schema first makes handlers that fire meanwhile find nothing to act on.
    FActiveSchema = nullptr;
    WeekGrid->SetSourceModel(nullptr);
    FWeekRows->SetWeekSource(nullptr);
    PeriodGrid->setModel(nullptr);
    SchemasGrid->setModel(nullptr);
    TemplatesGrid->setModel(nullptr);
}

void TMenuSchedulerForm::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    KeepViewLayout(*TemplatesGrid, FormName());
    if (!ConceptFrame) {
        // Without concepts there is no filter: the panel goes, whatever a stored layout says.
        DockingManager()->removeDockWidget(FilterPanel());
        FilterPanel()->hide();
    }
    if (DravikData()) {
        const QByteArray state = QByteArray::fromBase64(LoadFormVariable(QStringLiteral("MenuScheduler")).toLatin1());
        // Reached only with a stored state; without one the splitter keeps the sizes given in the
        // constructor.
        if (!state.isEmpty())
            RightPanel->restoreState(state);
    }
}

TCommandSet TMenuSchedulerForm::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(CMD_PREVIEW) | CommandBit(CMD_PRINT)
         | CommandBit(CMD_QUIT);
}

// Add, erase, preview and print only open a menu whose items UpdateMenus enables one by one, so
// they stay available without a schema. Change acts directly on the active schema and needs one.
bool TMenuSchedulerForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_ERASE:
    case CMD_PREVIEW:
    case CMD_PRINT: return true;
    case CMD_CHANGE: return FActiveSchema != nullptr;
    case CMD_QUIT: return TFormCustomWithSidePanels::GetCommandEnable(command);
    default: return false;
    }
}

// --- schemas and periods ---

TMenuSchema *TMenuSchedulerForm::SchemaOfRow(int row) const
{
    const TqDataSource &schemas = Scheduler()->DataSource();
    // The list may be sorted, so the row is turned into a record before the item is fetched. The
    // cast relies on the scheduler's list holding TMenuSchema objects.
    return static_cast<TMenuSchema *>(schemas.GetItem(schemas.RecordOfRow(row)));
}

// The reverse of SchemaOfRow. Callers take a negative result as "not listed", which is also the
// answer for a null schema.
int TMenuSchedulerForm::RowOfSchema(const TMenuSchema *schema) const
{
    if (!schema)
        return -1;
    const TqDataSource &schemas = Scheduler()->DataSource();
    return schemas.RowOfRecord(schemas.GetRecordIndex(schema));
}

void TMenuSchedulerForm::FocusSchema(const TMenuSchema *schema)
{
    const int row = RowOfSchema(schema);
    if (row < 0) {
        // Clearing a valid current index already reports an invalid row to SchemaRowFocused; the
        // call below covers the case where no row was current and no signal came.
        SchemasGrid->selectionModel()->clear();
        SetActiveSchema(nullptr);
        return;
    }
    const QModelIndex index = SchemasGrid->model()->index(row, 0);
    SchemasGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    SchemasGrid->scrollTo(index);
    // When the row was already current, no change is signalled and the schema has to be set here.
    if (FActiveSchema != schema)
        SetActiveSchema(const_cast<TMenuSchema *>(schema));
}

void TMenuSchedulerForm::FocusTodaysSchema()
{
    // When no schema is found the focus stays as it is.
    if (TMenuSchema *today = Scheduler()->GetNearest(false, Today))
        FocusSchema(today);
}

void TMenuSchedulerForm::SchemaRowFocused(const QModelIndex &current)
{
    TMenuSchema *schema = current.isValid() ? SchemaOfRow(current.row()) : nullptr;
    // A schema in focus ends the wait for the one remembered across a reset, so a later reset does
    // not jump back to it.
    if (schema)
        FResetSchemaID = 0;
    SetActiveSchema(schema);
}

void TMenuSchedulerForm::SetActiveSchema(TMenuSchema *schema)
{
    // The same schema is skipped only if the grid still shows its week source; otherwise the rows
    // are bound again.
    if (schema == FActiveSchema && (schema == nullptr || FWeekRows->Week == &schema->WeekSource()))
        return;
    FActiveSchema = schema;
    if (!schema) {
        FWeekRows->SetWeekSource(nullptr);
        QItemSelectionModel *old = PeriodGrid->selectionModel();
        PeriodGrid->setModel(nullptr);
        // setModel gives the view a new selection model and does not free the old one. Deleting it
        // afterwards also ends the connection BindPeriodGrid made to it.
        delete old;
        return;
    }
    // Override cursors are stacked, so the restore at the end must be reached; a return added in
    // between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Details are read on the first focus of a schema, not with the list. A failed load is
    // reported and the binding below still runs.
    if (!schema->DetailsLoaded() && !Scheduler()->LoadSchemaDetails(schema))
        MessageBoxes::ShowError(Scheduler()->LastError(), QMessageBox::Ok);
    // Chosen before the rows are bound, so the grid is filled with the first week at once and
    // FocusPeriod(0) later finds nothing left to change.
    schema->SetActivePeriod(0);
    TWeekSource &week = schema->WeekSource();
    week.SetColumns(WeekColumns());
    week.SetEditable(true);
    // The rows change first: the grouping then regroups the new rows only.
    FWeekRows->SetWeekSource(&week);
    const QLocale locale;
    // The headings are asked for whenever the grid draws them, so the lambda reads FActiveSchema
    // then and allows for null. Day 0 becomes locale day 1, Monday.
    WeekGridRows::GroupByDayAndSection(*WeekGrid, wcDay, wcSection, wcPrice, [this, locale](int column, const TGridTextArgs &args) {
        if (column == wcDay)
            return locale.dayName(args.Value.toInt() + 1, QLocale::LongFormat);
        return FActiveSchema ? FActiveSchema->GetSectionName(args.Value.toInt()) : QString();
    });
    Expand();
    BindPeriodGrid();
    QApplication::restoreOverrideCursor();
}

void TMenuSchedulerForm::BindPeriodGrid()
{
    TPeriodSelectionSource &periods = FActiveSchema->PeriodSelection();
    // The source belongs to the schema and keeps its columns, so they are set only the first time
    // it is shown.
    if (periods.Columns().empty())
        periods.SetColumns({{.Tag = 1}});
    QItemSelectionModel *old = PeriodGrid->selectionModel();
    PeriodGrid->setModel(&periods);
    delete old;
    // Connected on each binding because setModel has just replaced the selection model. Without a
    // current period the schema is set to -1; the period already active is skipped, which avoids
    // loading and expanding the same week twice.
    connect(PeriodGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (!FActiveSchema)
            return;
        if (!current.isValid()) {
            FActiveSchema->SetActivePeriod(-1);
            return;
        }
        if (current.row() == FActiveSchema->ActivePeriod())
            return;
        FActiveSchema->SetActivePeriod(current.row());
        Expand();
    });
    FocusPeriod(0);
}

void TMenuSchedulerForm::FocusPeriod(int period)
{
    // An empty period list has 0 rows, so even period 0 is refused here.
    if (!PeriodGrid->model() || period < 0 || period >= PeriodGrid->model()->rowCount())
        return;
    PeriodGrid->selectionModel()->setCurrentIndex(PeriodGrid->model()->index(period, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TMenuSchedulerForm::Expand()
{
    // Grouped rows can come back collapsed after a change, so callers expand before they focus a
    // dish below a group.
    WeekGrid->ExpandAll();
}

// --- the week grid ---

TMenuSchedulerForm::TRowPlace TMenuSchedulerForm::PlaceOfRow(int row) const
{
    TRowPlace place;
    TWeekSource *week = FWeekRows->Week;
    int level = -1;
    const int proxyRow = FActiveSchema && week ? WeekGridRows::ModelRowOf(WeekGrid->Rows(), row, level) : -1;
    if (proxyRow < 0)
        return place;
    // ModelRowOf leaves the level negative for a dish row; 0 is a day heading and 1 a section
    // heading inside it.
    place.Kind = level < 0 ? rkProduct : level == 0 ? rkDay : rkSection;
    const int record = FWeekRows->RecordOf(proxyRow);
    // Day and section are read from the record found for the row, headings included. A day row
    // therefore carries a section too, so callers must test Kind before they use it.
    place.Day = week->GetValue(record, mvDay).toInt();
    place.Section = week->GetValue(record, mvSection).toInt();
    if (place.Kind == rkProduct)
        place.Dish = week->GetEntrance(record);
    return place;
}

TMenuSchedulerForm::TRowPlace TMenuSchedulerForm::FocusedPlace() const
{
    return PlaceOfRow(WeekGrid->TreeView()->currentIndex().row());
}

// Goes the opposite way to PlaceOfRow: dish, record, source row, filtered row, grid row. A null
// dish gives false, so the result of AddProducts can be passed on untested.
bool TMenuSchedulerForm::FocusDish(const TMenuEntrance *dish)
{
    TWeekSource *week = FWeekRows->Week;
    if (!dish || !week)
        return false;
    const QModelIndex source = week->index(week->RowOfRecord(week->GetRecordIndex(dish)), 0);
    return WeekGridRows::FocusModelRow(*WeekGrid, FWeekRows->mapFromSource(source).row(), dish->PLU() != 0 ? wcQty : wcName);
}

int TMenuSchedulerForm::WeekRowAt(const QPoint &viewportPos) const
{
    // Takes viewport coordinates and gives -1 where there is no row.
    return WeekGrid->TreeView()->indexAt(viewportPos).row();
}

void TMenuSchedulerForm::UpdateMenus()
{
    const TRowPlace place = FocusedPlace();
    // A dish row counts as well as its section heading, as both name the section to add to. A day
    // heading does not.
    AddProductAction->setEnabled(FActiveSchema && (place.Kind == rkSection || place.Kind == rkProduct));
    DeleteProductAction->setEnabled(place.Kind == rkProduct && place.Dish && place.Dish->PLU() != 0);
    DeleteSchemaAction->setEnabled(FActiveSchema != nullptr);
    // Copying creates a schema, so it also depends on the Add command. PrintCurrentAction is not
    // touched here because it looks up its own schema.
    CopySchemaAction->setEnabled(FActiveSchema != nullptr && CommandEnable(CMD_ADD));
    PrintWeekAction->setEnabled(FActiveSchema != nullptr);
    TWeekSource *week = FWeekRows->Week;
    for (int day = 0; day < PrintDayActions.size(); ++day)
        PrintDayActions[day]->setEnabled(FActiveSchema && week && week->DayIsValid(day));
}

// --- commands ---

void TMenuSchedulerForm::Add()
{
    UpdateMenus();
    PopupMenu(GetCommandButton(CMD_ADD), AddMenu);
}

void TMenuSchedulerForm::Delete()
{
    UpdateMenus();
    PopupMenu(GetCommandButton(CMD_ERASE), EraseMenu);
}

void TMenuSchedulerForm::Preview()
{
    // Preview and Print share one menu; the flag is set before it opens, and the chosen item reads
    // it when it prints.
    FPrintToPrinter = false;
    UpdateMenus();
    PopupMenu(GetCommandButton(CMD_PREVIEW), PrintMenu);
}

void TMenuSchedulerForm::Print()
{
    FPrintToPrinter = true;
    UpdateMenus();
    PopupMenu(GetCommandButton(CMD_PRINT), PrintMenu);
}

void TMenuSchedulerForm::AddSchema()
{
    if (FBusy)
        return;
    // The dialog processes events while it is open, so another schema command could start
    // meanwhile; the flag turns it away.
    FBusy = true;
    std::unique_ptr<TMenuSchema> schema = AddMenuSchema(this);
    FBusy = false;
    if (!schema)
        return;
    // Stored before it enters the list: if saving fails, the unique_ptr frees the schema and the
    // list is unchanged.
    if (!schema->Save()) {
        MessageBoxes::ShowError(Scheduler()->LastError(), QMessageBox::Ok);
        return;
    }
    // The plain pointer is taken before the move empties the unique_ptr; the scheduler owns the
    // schema from then on.
    TMenuSchema *added = schema.get();
    Scheduler()->Add(std::move(schema));
    FocusSchema(added);
}

void TMenuSchedulerForm::Change()
{
    if (!FActiveSchema || FBusy)
        return;
    FBusy = true;
    TMenuSchema *schema = FActiveSchema;
    const bool changed = ChangeMenuSchema(schema, this);   // stored by the dialog
    FBusy = false;
    if (!changed)
        return;
    // The length may have been edited, so the period list is resized before the week and the
    // schema's row in the list are refreshed.
    schema->PeriodSelection().SetLength(schema->Length());
    schema->WeekSource().Refresh();
    Scheduler()->DataChanged(schema);
    Expand();
}

void TMenuSchedulerForm::CopySchema()
{
    if (!FActiveSchema || FBusy || !SchemasGrid->currentIndex().isValid())
        return;
    FBusy = true;
    TMenuSchema *schema = FActiveSchema;
    const bool changed = CopyMenuSchemaAndEdit(schema, this);
    FBusy = false;
    // A copy kept has read the list again: `schema` is gone then, and `changed` false.
    if (changed) {
        schema->WeekSource().Refresh();
        Scheduler()->DataChanged(schema);
    }
}

void TMenuSchedulerForm::AddProduct()
{
    const TRowPlace place = FocusedPlace();
    if (!FActiveSchema || (place.Kind != rkSection && place.Kind != rkProduct))
        return;
    QList<TProductInfo *> products;
    bool chosen = false;
    // A callback, when set, replaces the dialog. With neither, nothing is chosen and the command
    // ends quietly.
    if (SeekProducts) {
        chosen = SeekProducts(products, *FPlannerFilter);
    } else if (TRetailSeekProduct *seek = SeekProductDialog()) {
        seek->SetSeekType(stSale);
        chosen = seek->SeekMenuPlannerProduct(products, FPlannerFilter.get(), false);
    }
    if (!chosen || products.isEmpty())
        return;
    TMenuEntrance *dish = FActiveSchema->AddProducts(place.Day, place.Section, products);
    // No dish and no error text ends without a message.
    if (!dish && !Scheduler()->LastError().isEmpty())
        MessageBoxes::ShowError(Scheduler()->LastError(), QMessageBox::Ok);
    Expand();
    FocusDish(dish);
}

void TMenuSchedulerForm::DeleteSchema()
{
    TMenuSchema *schema = FActiveSchema;
    if (!schema || !CanDelete())
        return;
    const int row = RowOfSchema(schema);
    // The neighbour is looked up before the deletion, while row numbers still hold: deleting row 3
    // moves the focus to row 2. Row 0 has none before it, so the row the view then holds as
    // current is taken.
    const TMenuSchema *before = row > 0 ? SchemaOfRow(row - 1) : nullptr;
    if (!Scheduler()->DeleteSchema(schema)) {
        MessageBoxes::ShowError(Scheduler()->LastError(), QMessageBox::Ok);
        return;
    }
    if (before)
        FocusSchema(before);
    else
        SchemaRowFocused(SchemasGrid->currentIndex());
}

void TMenuSchedulerForm::DeleteProduct()
{
    const TRowPlace place = FocusedPlace();
    // CanDelete stands last, so it is called only for a row that can be deleted.
    if (!FActiveSchema || place.Kind != rkProduct || !place.Dish || place.Dish->PLU() == 0 || !CanDelete())
        return;
    const int row = WeekGrid->TreeView()->currentIndex().row();
    if (!FActiveSchema->DeleteProduct(place.Dish)) {
        MessageBoxes::ShowError(Scheduler()->LastError(), QMessageBox::Ok);
        return;
    }
    Expand();
    // The focus stays at the place of the row that went.
    const int count = WeekGrid->Rows().rowCount();
    // With 10 rows and the last one (9) deleted, 9 remain and min(9, 8) gives row 8. An empty grid
    // gets no focus.
    if (count > 0)
        WeekGrid->TreeView()->selectionModel()->setCurrentIndex(WeekGrid->Rows().index(std::min(row, count - 1), wcName),
                                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// --- printing ---

void TMenuSchedulerForm::RunPrint(const std::function<void(TMenuSchemaPrinter &)> &print)
{
    // The printer lives for this one call and borrows the page's description, which holds the
    // chosen language. OnPrinterMade runs before print so that its settings take effect.
    TMenuSchemaPrinter printer(this, FDescription.get());
    printer.Today = Today;
    if (OnPrinterMade)
        OnPrinterMade(printer);
    print(printer);
}

void TMenuSchedulerForm::PrintSchedule(int day)
{
    if (!FActiveSchema)
        return;
    TMenuSchema *schema = FActiveSchema;
    // Day -1 prints the whole schedule, 0 to 6 a single day. Capturing by reference works because
    // RunPrint calls the function before it returns.
    RunPrint([&](TMenuSchemaPrinter &printer) { printer.PrintMenuSchedule(schema, FPrintToPrinter, day); });
}

void TMenuSchedulerForm::PrintCurrentWeek()
{
    TMenuSchema *schema = Scheduler()->GetNearest(false, Today);
    if (!schema)
        return;
    // This schema comes from today's date, not from the focus, so its details may not have been
    // read yet.
    if (!schema->DetailsLoaded())
        Scheduler()->LoadSchemaDetails(schema);
    RunPrint([&](TMenuSchemaPrinter &printer) { printer.PrintCurrentMenu(schema, FPrintToPrinter); });
}

void TMenuSchedulerForm::LanguageChosen(int index)
{
    // An index without a language leaves the former one in use.
    if (const TDescriptObject *language = FDescription->Language(index))
        FDescription->SetLanguageID(language->ID());
}

// --- templates and the concept filter ---

bool TMenuSchedulerForm::CanDropOn(int row) const
{
    const TRowKind kind = PlaceOfRow(row).Kind;
    return kind == rkSection || kind == rkProduct;
}

bool TMenuSchedulerForm::DropTemplate(int templateIndex, int row)
{
    const TRowPlace place = PlaceOfRow(row);
    // Tested again here although CanDropOn has the same rule, since this method can be called
    // without it.
    if (!FActiveSchema || (place.Kind != rkSection && place.Kind != rkProduct))
        return false;
    QList<TProductInfo *> products;
    // A template that cannot be read or holds no products changes nothing.
    if (!MenusList()->GetContent(templateIndex, products) || products.isEmpty())
        return false;
    TMenuEntrance *dish = FActiveSchema->AddProducts(place.Day, place.Section, products);
    Expand();
    FocusDish(dish);
    return dish != nullptr;
}

bool TMenuSchedulerForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only events of the grid's viewport are offered to the template drop. One it handles stops
    // here; the rest go on to the base class.
    if (watched == WeekGrid->TreeView()->viewport()
        && HandleTemplateDrop({.RowAt = [this](const QPoint &pos) { return WeekRowAt(pos); },
                               .CanDrop = [this](int row) { return CanDropOn(row); },
                               .Drop = [this](int templateIndex, int row) { return DropTemplate(templateIndex, row); }},
                              event))
        return true;
    return TFormCustomWithSidePanels::eventFilter(watched, event);
}

void TMenuSchedulerForm::ConceptFilterChanged()
{
    if (ConceptFrame)
        ReadConceptFrame(*ConceptFrame, *FMenuFilter, *FilterPanel());
    // Both lists get the same filter object, so it must be filled from the frame first. Filtering
    // can change which schemas are listed, hence the new search for today's schema afterwards.
    MenusList()->SetFilter(FMenuFilter.get());
    Scheduler()->SetFilter(FMenuFilter.get());
    FocusTodaysSchema();
    if (PosFrame)
        PosFrame->SetFilter(FMenuFilter->ConceptsFilter());
}
