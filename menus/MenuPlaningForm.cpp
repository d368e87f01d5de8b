/*
 * Shows one calendar week of the menu as a grid grouped by day and section, beside a month
 * calendar and a tree of menu templates, and turns commands and drops into changes stored by
 * TDoduZadod. Rows travel from the planner's TWeekViewSource through the TPlannerRows proxy into
 * the grid, so a grid row, a proxy row, a source row and a record are four different numbers that
 * must be converted step by step. Commands first turn the focused grid row into a TRowPlace, then
 * ask the user, then call the planner and refresh the grid. FBusy keeps a second command from
 * starting while a dialog is open. The proxy points into the planner without owning it, which
 * fixes the order of construction and destruction.
 */
#include "menus/MenuPlaningForm.h"

#include "core/DateRange.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/logging.h"
#include "menus/MenuMaker.h"
#include "menus/MenuPlannerPrintDlg.h"
#include "menus/MenuSectionEnabler.h"
#include "menus/MenuStructure.h"
#include "menus/MenuTemplateTree.h"
#include "menus/MenuTemplates.h"
#include "menus/SectionValidityDlg.h"
#include "menus/WeekGridRows.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTextCharFormat>
#include <QTreeView>
#include <QVBoxLayout>

namespace MenuPlaningFormDetail {

// Columns of the week grid, by position.
enum { pcDate = 0, pcSection = 1, pcPLU = 2, pcArticle = 3, pcName = 4, pcPrice = 5, pcQty = 6, pcID = 7 };
constexpr int PlannerFilterBits = 50;

// The order must match the pc constants, since the grid code addresses columns by position: the
// entry at pcQty (6) has to be the mvQty column, or the wrong column becomes editable.
std::vector<TqColumn> PlannerColumns()
{
    return {{.Tag = mvDay, .Caption = Translate(QStringLiteral("Date")), .Kind = TqColumnKind::Date},
            {.Tag = mvSection, .Caption = Translate(QStringLiteral("Group")), .Kind = TqColumnKind::Integer},
            {.Tag = mvPLU, .Caption = Translate(QStringLiteral("PLU")), .Kind = TqColumnKind::Integer},
            {.Tag = mvArticle, .Caption = Translate(QStringLiteral("Article"))},
            {.Tag = mvLongName, .Caption = Translate(QStringLiteral("Description"))},
            {.Tag = mvPrice, .Caption = Translate(QStringLiteral("Price")), .Kind = TqColumnKind::Money},
            {.Tag = mvQty, .Caption = Translate(QStringLiteral("Qty")), .Kind = TqColumnKind::Integer},
            {.Tag = mvID, .Caption = Translate(QStringLiteral("ID")), .Kind = TqColumnKind::Integer}};
}

// The installation's holidays: the special days of the client database (SpecDays.DB: month and
// day, every year), as month * 100 + day. None when the client database or the table is missing.
QSet<int> ReadHolidays()
{
    QSet<int> days;
    TTable table;
    table.SetDatabaseName(QStringLiteral("KMData"));
    table.SetTableName(QStringLiteral("SpecDays.DB"));
    try {
        if (!table.Exists())
            return days;
        table.SetReadOnly(true);
        table.Open();
        TField &month = table.FieldByName(QStringLiteral("Month"));
        TField &day = table.FieldByName(QStringLiteral("Day"));
        // The year plays no part: 25 December is stored as 1225, the same key IsHoliday computes,
        // and a day listed twice collapses into one entry.
        for (table.First(); !table.Eof(); table.Next())
            days.insert(month.AsInteger() * 100 + day.AsInteger());
    } catch (const Exception &error) {
        // A failure is logged and not passed on, so the form still opens; days read before the
        // error stay in the set.
        Logger()->LogError(CanNotText(QStringLiteral("read the holidays"), error.Message()));
    }
    return days;
}

const QColor HolidayColor(Qt::red);

// The week's rows of the days the schema serves, drawn as the planner's rules say; only the
// quantity of a dish whose product is there is editable.
class TPlannerRows : public QSortFilterProxyModel {
public:
    // Not owned: it belongs to the planner. It is null until SetWeekSource is called and again
    // while the form is being destroyed, so the helpers below test it before use.
    TWeekViewSource *Week = nullptr;
    // Not owned. While it is null, data() treats every dish as enabled.
    TDoduZadod *Planner = nullptr;

    // The pointer is set before the model because views reacting to setSourceModel make the proxy
    // call filterAcceptsRow, which reads Week and turns down every row while it is null.
    void SetWeekSource(TWeekViewSource *week)
    {
        Week = week;
        setSourceModel(week);
    }
    // Takes a proxy row, maps it to the source row and asks the source for the record behind it. A
    // row outside the current range gives -1.
    int RecordOf(int row) const
    {
        if (!Week || row < 0 || row >= rowCount())
            return -1;
        return Week->RecordOfRow(mapToSource(index(row, 0)).row());
    }
    TMenuEntrance *DishOf(int row) const { return Week ? Week->GetEntrance(RecordOf(row)) : nullptr; }
    QDate DateOf(int row) const { return Week ? Week->GetValue(RecordOf(row), mvDay).toDate() : QDate(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &) const override
    {
        // The argument is already a source row, so it goes straight to RecordOfRow; RecordOf
        // expects a proxy row and would map it again. Qt counts Monday as 1 and the planner as 0,
        // so a Wednesday (3) is asked for as day 2.
        return Week && Week->DayIsValid(Week->GetValue(Week->RecordOfRow(sourceRow), mvDay).toDate().dayOfWeek() - 1);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // BindWeek makes the whole source editable, so the flag is taken off every cell here and
        // given back below only to the quantity of a dish with a PLU and a product that is not
        // deleted.
        Qt::ItemFlags result = QSortFilterProxyModel::flags(index) & ~Qt::ItemIsEditable;
        if (index.column() == pcQty) {
            const TMenuEntrance *dish = DishOf(index.row());
            if (dish && dish->PLU() != 0 && !TMenuPlaningForm::DishIsDeleted(dish))
                result |= Qt::ItemIsEditable;
        }
        return result;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only colour and font are decided here; text, values and the other roles come from the
        // source unchanged.
        if (role != Qt::ForegroundRole && role != Qt::BackgroundRole && role != Qt::FontRole)
            return QSortFilterProxyModel::data(index, role);
        const TMenuEntrance *dish = DishOf(index.row());
        // DishIsDeleted answers false for a null dish, so a row without a dish needs its own test
        // to be drawn as deleted.
        const bool deleted = !dish || TMenuPlaningForm::DishIsDeleted(dish);
        bool enabled = true;
        TActionChoice state = acSection;
        // ProductIsEnabled also reports in state which kind of rule decided. Without a dish,
        // planner or section the defaults stay, and the row counts as enabled.
        if (dish && Planner && dish->Section())
            enabled = Planner->ProductIsEnabled(dish->Section()->ID(), dish->PLU(), DateOf(index.row()).dayOfWeek() - 1, state);
        // Only a rule on the product itself greys the row. A dish that is off because of its
        // section keeps its normal background, as the section's caption already tells.
        const bool greyed = dish && !enabled && (state == acProduct || state == acProductDays);
        switch (role) {
        case Qt::ForegroundRole: return deleted ? QVariant(QBrush(Qt::red)) : QVariant();
        case Qt::BackgroundRole: return greyed ? QVariant(QBrush(QColor(0xc0, 0xc0, 0xc0))) : QVariant();
        default: {
            // Deleted rows are struck out unless the dish is served that day; greyed ones always.
            QFont font;
            // A deleted product that is still enabled that day is red but not struck out. For a
            // row without a dish, enabled is still true, so the test of dish is what strikes it
            // out.
            font.setStrikeOut(greyed || (deleted && (!dish || !enabled)));
            return font;
        }
        }
    }
};

} // namespace MenuPlaningFormDetail

using namespace MenuPlaningFormDetail;

// --- TFrmChooseDate ---

TFrmChooseDate::TFrmChooseDate(QWidget *owner) : TFormTallricDialog(owner)
{
    setObjectName(QStringLiteral("FrmChooseDate"));
    EndDateEdit = new TDateBox;
    EndDateEdit->setObjectName(QStringLiteral("EndDateEdit"));
    EndDateEdit->setCalendarPopup(true);
    auto *days = new QGroupBox(Translate(QStringLiteral("On which days")));
    auto *daysLayout = new QVBoxLayout(days);
    DaysGroup = new QButtonGroup(this);
    const char *const kinds[] = {"This day only", "All days of the schedule until chosen enddate", "All days of the schedule",
                                 "This day only, until chosen enddate", "This day only, until end of schedule"};
    // The index of the text becomes the button's id, which GetEndDate hands back as whichDays and
    // TMenuPlaningForm::Delete casts to TRemoveChoice. The texts must therefore stay in the order
    // of that enum, or another removal is carried out than the one shown.
    for (int kind = 0; kind < 5; ++kind) {
        auto *button = new QRadioButton(Translate(QString::fromLatin1(kinds[kind])));
        DaysGroup->addButton(button, kind);
        daysLayout->addWidget(button);
    }
    // The signal comes both for the button switched off and for the one switched on, and only the
    // second counts. The date can be typed just for choices 1 and 3, the two "until chosen
    // enddate" ones.
    connect(DaysGroup, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            EndDateEdit->setEnabled(WhichDays() == 1 || WhichDays() == 3);
    });
    SetWhichDays(0);
    OkButton = new QPushButton(Translate(QStringLiteral("OK")));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(Translate(QStringLiteral("Cancel")));
    connect(OkButton, &QPushButton::clicked, this, &TFrmChooseDate::TryAccept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Translate(QStringLiteral("Choose an enddate for this action"))));
    layout->addWidget(EndDateEdit);
    layout->addWidget(days);
    layout->addLayout(buttons);
}

int TFrmChooseDate::WhichDays() const
{
    // checkedId is -1 when no button is checked; that is read as choice 0.
    return std::max(0, DaysGroup->checkedId());
}

void TFrmChooseDate::SetWhichDays(int index)
{
    // An index without a button, such as 7, leaves the choice as it is.
    if (QAbstractButton *button = DaysGroup->button(index))
        button->setChecked(true);
    // Set here as well because checking a button that is already checked sends no signal, so the
    // handler would not run.
    EndDateEdit->setEnabled(index == 1 || index == 3);
}

void TFrmChooseDate::TryAccept()
{
    // The bound itself is allowed: with a lower bound of 10 March, 10 March passes and 9 March is
    // refused. After the message the dialog stays open for another date.
    if (EndDateEdit->date() < LowerBoundDate) {
        MessageBoxes::ShowError(Translate(QStringLiteral("The end date must be on or after %1.")).arg(ProgramDateText(LowerBoundDate)),
                                MessageBoxes::OkButton);
        return;
    }
    accept();
}

// Runs the dialog modally. On cancel it returns false with whichDays at 0 and endDate untouched,
// so callers must look at the result before using the date.
bool TFrmChooseDate::GetEndDate(const QString &caption, QDate &endDate, int &whichDays, const QDate &scheduleEndDate, const QDate &startDate,
                                QWidget *owner)
{
    TFrmChooseDate dialog(owner);
    dialog.setWindowTitle(QStringLiteral("%1 - %2").arg(Translate(caption), Translate(QStringLiteral("Choose a date"))));
    dialog.LowerBoundDate = startDate;
    dialog.EndDateEdit->setDate(startDate);
    whichDays = 0;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    whichDays = dialog.WhichDays();
    // Choices 2 and 4 run to the end of the schedule, so they take the caller's scheduleEndDate
    // and ignore the date box.
    endDate = whichDays == 2 || whichDays == 4 ? scheduleEndDate : dialog.EndDateEdit->date();
    return true;
}

// --- TMenuPlaningForm ---

TMenuPlaningForm::TMenuPlaningForm(QWidget *owner, const QDate &today)
    : TFormCustomWithSidePanels(owner), PlannerFilter(std::make_unique<TQBits>(PlannerFilterBits)), FWeekRows(std::make_unique<TPlannerRows>())
{
    setObjectName(QStringLiteral("MenuPlaningForm"));
    WeekGrid = new TGridView;
    WeekGrid->setObjectName(QStringLiteral("WeekGrid"));
    WeekGrid->SetSourceModel(FWeekRows.get());
    for (const auto &[column, width] : {std::pair{pcPLU, 60}, {pcArticle, 70}, {pcName, 240}, {pcPrice, 70}, {pcQty, 50}})
        WeekGrid->SetColumnWidth(column, width);
    WeekGrid->TreeView()->viewport()->setAcceptDrops(true);
    // Drag and drop events of a scrolling view arrive at its viewport, so the filter is installed
    // there and not on the tree view.
    WeekGrid->TreeView()->viewport()->installEventFilter(this);
    WeekGrid->TreeView()->setContextMenuPolicy(Qt::CustomContextMenu);

    Calendar = new QCalendarWidget;
    Calendar->setObjectName(QStringLiteral("Calendar"));
    // The planner's weeks start on Monday, so the marked week fills one line of the calendar
    // whatever the locale's first weekday is.
    Calendar->setFirstDayOfWeek(Qt::Monday);
    Calendar->setSelectionMode(QCalendarWidget::SingleSelection);
    Calendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    // Holidays are drawn in their colour: the locale's days off and the installation's special days.
    FWorkdays = QLocale().weekdays();
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        QTextCharFormat format = Calendar->weekdayTextFormat(Qt::DayOfWeek(day));
        format.setForeground(FWorkdays.contains(Qt::DayOfWeek(day)) ? Calendar->palette().text() : QBrush(HolidayColor));
        Calendar->setWeekdayTextFormat(Qt::DayOfWeek(day), format);
    }
    FHolidays = ReadHolidays();
    const QDate firstOfMonth(today.year(), today.month(), 1);
    Calendar->setCurrentPage(firstOfMonth.year(), firstOfMonth.month());

    TemplatesGrid = new QTreeView;
    TemplatesGrid->setObjectName(QStringLiteral("TemplatesGrid"));
    FTemplates = std::make_unique<TMenuTemplateRows>(*MenusList());
    // Dragging a template adds dishes in the end, so it is allowed only while the add command is,
    // and only with a current template.
    FTemplates->CanDrag = [this] { return CommandEnable(CMD_ADD) && TemplatesGrid->currentIndex().isValid(); };
    SetupTemplateTree(*TemplatesGrid, *FTemplates);
    TemplatesGrid->setDragEnabled(true);
    TemplatesGrid->setDragDropMode(QAbstractItemView::DragOnly);

    RightPanel = new QSplitter(Qt::Vertical);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    RightPanel->addWidget(Calendar);
    RightPanel->addWidget(TemplatesGrid);
    RightPanel->setSizes({240, 360});
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(WeekGrid);
    split->addWidget(RightPanel);
    split->setStretchFactor(0, 1);
    split->setSizes({820, 330});
    auto *layout = new QVBoxLayout(MainDockPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split, 1);

    GridMenu = new QMenu(this);
    GridMenu->addAction(Translate(QStringLiteral("Add_popupmenu")), this, &TMenuPlaningForm::Add);
    GridMenu->addAction(Translate(QStringLiteral("Edit_popupmenu")), this, &TMenuPlaningForm::Change);
    GridMenu->addAction(Translate(QStringLiteral("Delete_popupmenu")), this, &TMenuPlaningForm::Delete);
    connect(WeekGrid->TreeView(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { GridMenu->popup(WeekGrid->TreeView()->viewport()->mapToGlobal(pos)); });

    // Planner 1 is the program's own menu planner.
    PlannerFilter->Reset(0);
    PlannerFilter->SetBit(0, true);

    const TDravikData *data = DravikData();
    // Only station 1 gets the schemas of every concept; another station, or a program without
    // DravikData, is limited to those valid for its own concept.
    FPlanner = std::make_unique<TDoduZadod>(!data || data->StationID != 1, today);
    // Must be set before BindWeek fills the grid, because drawing a row asks the planner whether
    // its dish is enabled.
    FWeekRows->Planner = FPlanner.get();
    // The constructor above has already loaded the first week, before this handler existed. That
    // is why binding, marking and expanding are done by hand below.
    FPlanner->OnDateChange = [this](TDoduZadod &) {
        MarkWeek();
        Expand();
    };
    BindWeek();
    MarkWeek();
    Expand();

    connect(Calendar, &QCalendarWidget::currentPageChanged, this, [this] { PaintDays(); });
    // A double click sends both clicked and activated, and Enter sends activated. The second
    // DateChosen does no harm, as SetDate ignores a date in the loaded week.
    connect(Calendar, &QCalendarWidget::clicked, this, &TMenuPlaningForm::DateChosen);
    connect(Calendar, &QCalendarWidget::activated, this, &TMenuPlaningForm::DateChosen);
    connect(WeekGrid->TreeView()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // The quantity takes the focus on the row of a dish whose product is there.
        const TRowPlace place = PlaceOfRow(current.row());
        // Moving the current cell fires this signal again; the test for pcQty ends the loop on
        // that second call.
        if (place.Kind == rkProduct && place.Dish && place.Dish->PLU() != 0 && !DishIsDeleted(place.Dish) && current.column() != pcQty)
            WeekGrid->TreeView()->setCurrentIndex(current.sibling(current.row(), pcQty));
    });
}

TMenuPlaningForm::~TMenuPlaningForm()
{
    // The splitter state is binary, so it is stored as Base64 text; AfterConstruction reads it
    // back from the same variable.
    if (DravikData() && !FormName().isEmpty())
        StoreFormVariable(QStringLiteral("MenuPlanner"), QString::fromLatin1(RightPanel->saveState().toBase64()));
    // The order matters: the grid lets go of the proxy and the proxy of the week source before the
    // planner, which owns that source, is destroyed. The handler is cleared because it captures
    // this form.
    WeekGrid->SetSourceModel(nullptr);
    FWeekRows->SetWeekSource(nullptr);
    FPlanner->OnDateChange = {};
    FPlanner.reset();
    // FTemplates is a member and dies before the child widgets do, so the tree must not keep
    // pointing to it.
    TemplatesGrid->setModel(nullptr);
}

void TMenuPlaningForm::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    KeepViewLayout(*TemplatesGrid, FormName());
    KeepViewLayout(*WeekGrid, FormName());
    // The page has no filter panel.
    DockingManager()->removeDockWidget(FilterPanel());
    FilterPanel()->hide();
    if (DravikData()) {
        const QByteArray state = QByteArray::fromBase64(LoadFormVariable(QStringLiteral("MenuPlanner")).toLatin1());
        // With nothing stored yet, the sizes set in the constructor stay.
        if (!state.isEmpty())
            RightPanel->restoreState(state);
    }
}

TCommandSet TMenuPlaningForm::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(CMD_PREVIEW) | CommandBit(CMD_PRINT)
         | CommandBit(CMD_QUIT);
}

// These answers are coarse on purpose of speed of use: the command methods check the focused row
// themselves, so Add on a day row, though enabled, simply returns.
bool TMenuPlaningForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_CHANGE:
    case CMD_PREVIEW:
    case CMD_PRINT: return true;
    case CMD_ERASE: return WeekGrid->TreeView()->currentIndex().isValid();
    case CMD_QUIT: return TFormCustomWithSidePanels::GetCommandEnable(command);
    default: return false;
    }
}

void TMenuPlaningForm::BindWeek()
{
    TWeekViewSource &week = FPlanner->WeekSource();
    // The columns are set before the proxy is bound, so that the grouping and the column options
    // below find them at their pc positions.
    week.SetColumns(PlannerColumns());
    week.SetEditable(true);
    FWeekRows->SetWeekSource(&week);
    const QLocale locale;
    // The captions are worked out whenever the grid asks, long after this method returns, so the
    // locale is captured by copy. A section caption also needs the weekday of its row, from which
    // GetSectionName adds "(disabled)" or "(partially enabled)".
    WeekGridRows::GroupByDayAndSection(*WeekGrid, pcDate, pcSection, pcPrice, [this, locale](int column, const TGridTextArgs &args) {
        if (column == pcDate) {
            const QDate day = args.Value.toDate();
            return locale.dayName(day.dayOfWeek()) + u' ' + ProgramDateText(day);
        }
        return FPlanner->GetSectionName(args.Value.toInt(), FWeekRows->DateOf(args.SourceRow).dayOfWeek() - 1, true);
    });
    // A quantity of 0 shows blank.
    TGridColumnOptions quantity = WeekGrid->ColumnOptions(pcQty);
    // Only the shown text changes: the value stays 0, and group rows are left alone.
    quantity.DisplayText = [](const TGridTextArgs &args, QString &text) {
        if (args.Kind == TGridRowKind::Data && args.Value.isValid() && args.Value.toInt() == 0)
            text.clear();
    };
    WeekGrid->SetColumnOptions(pcQty, quantity);
    TGridColumnOptions id = WeekGrid->ColumnOptions(pcID);
    // The column is hidden rather than left out, so it keeps its place in the pc order.
    id.Visible = false;
    WeekGrid->SetColumnOptions(pcID, id);
}

void TMenuPlaningForm::MarkWeek()
{
    FMarkedMonday = FPlanner->Date();
    // A selection inside the week is kept, any other moves to its Monday. With Monday 3 June 2024
    // loaded, 5 June stays selected and 12 June gives way to 3 June. Setting the date in code does
    // not send clicked, so DateChosen is not called again.
    if (Calendar->selectedDate() < FMarkedMonday || Calendar->selectedDate() > FMarkedMonday.addDays(6))
        Calendar->setSelectedDate(FMarkedMonday);
    PaintDays();
}

bool TMenuPlaningForm::IsHoliday(const QDate &date) const
{
    // Either reason is enough: a special day by its month and day, or a weekday that is no working
    // day in the locale.
    return FHolidays.contains(date.month() * 100 + date.day()) || !FWorkdays.contains(Qt::DayOfWeek(date.dayOfWeek()));
}

void TMenuPlaningForm::PaintDays()
{
    // The calendar selects one day; the other six of the shown week are drawn selected too.
    const QPalette palette = Calendar->palette();
    // A null date clears the formats of all dates, which removes the marks of the week and month
    // shown before.
    Calendar->setDateTextFormat(QDate(), {});
    // The 51 days from a week before the first of the month cover all six lines of the calendar,
    // including the days of the neighbouring months. For June 2024 that is 25 May to 14 July.
    // Other months are painted when currentPageChanged brings them up.
    const QDate first = QDate(Calendar->yearShown(), Calendar->monthShown(), 1).addDays(-7);
    for (QDate day = first; day <= first.addDays(50); day = day.addDays(1)) {
        const bool holiday = IsHoliday(day);
        const bool inWeek = day >= FMarkedMonday && day <= FMarkedMonday.addDays(6);
        if (!holiday && !inWeek)
            continue;
        QTextCharFormat format;
        if (inWeek) {
            format.setBackground(palette.highlight());
            // The plain holiday red would stand on the highlight colour here, so a lighter shade
            // is used.
            format.setForeground(holiday ? HolidayColor.lighter(170) : palette.highlightedText().color());
        } else {
            format.setForeground(HolidayColor);
        }
        Calendar->setDateTextFormat(day, format);
    }
}

void TMenuPlaningForm::Expand()
{
    WeekGrid->ExpandAll();
}

void TMenuPlaningForm::DateChosen(const QDate &date)
{
    if (!date.isValid())
        return;
    // The day is selected before the week is loaded: SetDate can run MarkWeek through
    // OnDateChange, which would find the old selection outside the new week and jump to Monday.
    Calendar->setSelectedDate(date);
    FPlanner->SetDate(date);
    // Needed for a day of the week already loaded, where SetDate does nothing and OnDateChange
    // does not fire.
    MarkWeek();
}

bool TMenuPlaningForm::DishIsDeleted(const TMenuEntrance *dish)
{
    // A dish whose product cannot be found counts as deleted too; no dish at all does not.
    return dish && (!dish->Product() || dish->Product()->Deleted);
}

TMenuPlaningForm::TRowPlace TMenuPlaningForm::PlaceOfRow(int row) const
{
    TRowPlace place;
    int level = -1;
    // ModelRowOf turns the grid row into a proxy row and sets level: below 0 for a dish row, 0 for
    // a day heading, above 0 for a section heading. A heading also yields a proxy row, from which
    // its date and section are read.
    const int proxyRow = FWeekRows->Week ? WeekGridRows::ModelRowOf(WeekGrid->Rows(), row, level) : -1;
    if (proxyRow < 0)
        return place;
    place.Kind = level < 0 ? rkProduct : level == 0 ? rkDate : rkSection;
    const int record = FWeekRows->RecordOf(proxyRow);
    place.Date = FWeekRows->Week->GetValue(record, mvDay).toDate();
    // On a day heading this is merely the section of the row standing for the group, so callers
    // must check Kind before using it.
    place.Section = FWeekRows->Week->GetValue(record, mvSection).toInt();
    if (place.Kind == rkProduct)
        place.Dish = FWeekRows->Week->GetEntrance(record);
    return place;
}

TMenuPlaningForm::TRowPlace TMenuPlaningForm::FocusedPlace() const
{
    return PlaceOfRow(WeekGrid->TreeView()->currentIndex().row());
}

bool TMenuPlaningForm::FocusDish(const TMenuEntrance *dish)
{
    TWeekViewSource *week = FWeekRows->Week;
    if (!dish || !week)
        return false;
    // Goes the opposite way to PlaceOfRow: dish to record, to source row, to proxy row, to grid
    // row. A dish on a day the filter hides maps to proxy row -1.
    const QModelIndex source = week->index(week->RowOfRecord(week->GetRecordIndex(dish)), 0);
    return WeekGridRows::FocusModelRow(*WeekGrid, FWeekRows->mapFromSource(source).row(), pcName);
}

int TMenuPlaningForm::WeekRowAt(const QPoint &viewportPos) const
{
    return WeekGrid->TreeView()->indexAt(viewportPos).row();
}

// --- commands ---

void TMenuPlaningForm::Add()
{
    // The dialogs below run their own event loop, in which another command could arrive; FBusy
    // turns it away.
    if (FBusy)
        return;
    // A schema ID of 0 means that no schema is valid for the loaded week.
    if (FPlanner->GetSchemaID() == 0) {
        MessageBoxes::ShowError(Translate(QStringLiteral("There is no valid schema selected or available. No product can be added. See also Menu Scheduler.")),
                                MessageBoxes::OkButton);
        return;
    }
    const TRowPlace place = FocusedPlace();
    if (place.Kind != rkSection && place.Kind != rkProduct)
        return;
    FBusy = true;
    QDate endDate;
    int whichDays = 0;
    bool chosen = TFrmChooseDate::GetEndDate(QStringLiteral("Adding"), endDate, whichDays, FPlanner->GetSchemaEnddate(), place.Date, this);
    QList<TProductInfo *> products;
    if (chosen) {
        // When SeekProducts is set, it replaces the product dialog; with neither of them, the
        // command ends as if cancelled.
        if (SeekProducts) {
            chosen = SeekProducts(products, *PlannerFilter);
        } else if (TRetailSeekProduct *seek = SeekProductDialog()) {
            seek->SetSeekType(stSale);
            chosen = seek->SeekMenuPlannerProduct(products, PlannerFilter.get(), false);
        } else {
            chosen = false;
        }
    }
    FBusy = false;
    if (!chosen || products.isEmpty())
        return;
    // The dishes and the additions that carry them to the other days are stored together.
    const bool thisDayOnly = whichDays == 0 || whichDays == 3 || whichDays == 4;
    // Day counts from the loaded Monday: with Monday 3 June and the focus on 5 June, "this day
    // only" records 2. Choices 1 and 2 record -1, which stands for every day.
    const TDoduZadod::TAdditionRecord record{.Day = thisDayOnly ? int(FPlanner->Date().daysTo(place.Date)) : -1,
                                             .FromDate = place.Date,
                                             .ToDate = endDate};
    if (!FPlanner->AddProducts(place.Section, products, place.Date, &record)) {
        // A null result with an empty LastError means there was nothing to add, which is no
        // failure and shows no message.
        if (!FPlanner->LastError().isEmpty())
            MessageBoxes::ShowError(FPlanner->LastError(), MessageBoxes::OkButton);
        return;
    }
    // The new additions can reach other days of this week, so the week is built again. Reloading
    // the same week does not count as a date change, hence the Expand by hand.
    FPlanner->Reload();
    Expand();
}

void TMenuPlaningForm::Delete()
{
    const TRowPlace place = FocusedPlace();
    // CanDelete stands last, so it is called only when the row really holds a dish that can be
    // removed.
    if (FBusy || place.Kind != rkProduct || !place.Dish || place.Dish->PLU() == 0 || !CanDelete())
        return;
    FBusy = true;
    QDate endDate;
    int whichDays = 0;
    const bool chosen = TFrmChooseDate::GetEndDate(QStringLiteral("Deleting"), endDate, whichDays, FPlanner->GetSchemaEnddate(), place.Date, this);
    FBusy = false;
    if (chosen) {
        if (!FPlanner->Delete(place.Dish, TRemoveChoice(whichDays), endDate))
            MessageBoxes::ShowError(FPlanner->LastError(), MessageBoxes::OkButton);
        // Done after a refusal as well, so the grid shows what is stored. place.Dish must not be
        // used past this point.
        FPlanner->Reload();
    }
    Expand();
}

void TMenuPlaningForm::Change()
{
    const TRowPlace place = FocusedPlace();
    if (FBusy || (place.Kind != rkSection && place.Kind != rkProduct))
        return;
    FBusy = true;
    const bool changed = EditSectionValidity(*FPlanner, place.Section, place.Date.dayOfWeek() - 1, this);
    FBusy = false;
    if (changed) {
        // The rules change how rows look and what the captions say, not which rows exist, so
        // refreshing the values is enough and expanded groups stay as they are.
        FPlanner->WeekSource().ValuesChanged();
        WeekGrid->TreeView()->viewport()->update();
    }
}

void TMenuPlaningForm::RunPrint(bool toPrinter)
{
    if (FBusy)
        return;
    FBusy = true;
    auto dialog = std::make_unique<TMenuPlannerPrintDlg>(this);
    // Lets the owner of the hook adjust the dialog before it prints or previews.
    if (OnPrintDialogMade)
        OnPrintDialogMade(*dialog);
    toPrinter ? dialog->Print(*FPlanner) : dialog->Preview(*FPlanner);
    FBusy = false;
}

void TMenuPlaningForm::Preview()
{
    RunPrint(false);
}

void TMenuPlaningForm::Print()
{
    RunPrint(true);
}

// --- templates ---

bool TMenuPlaningForm::CanDropOn(int row) const
{
    const TRowKind kind = PlaceOfRow(row).Kind;
    return kind == rkSection || kind == rkProduct;
}

bool TMenuPlaningForm::DropTemplate(int templateIndex, int row)
{
    const TRowPlace place = PlaceOfRow(row);
    if (place.Kind != rkSection && place.Kind != rkProduct)
        return false;
    QList<TProductInfo *> products;
    if (!MenusList()->GetContent(templateIndex, products) || products.isEmpty())
        return false;
    // Without a record the dishes go on this date alone. Unlike in Add, no addition is made for
    // other days, so no reload is needed.
    TMenuEntrance *dish = FPlanner->AddProducts(place.Section, products, place.Date);
    if (!dish && !FPlanner->LastError().isEmpty())
        MessageBoxes::ShowError(FPlanner->LastError(), MessageBoxes::OkButton);
    // Groups are opened before the focus moves, so that the new dish's row is not inside a closed
    // one. After a failure dish is null and FocusDish does nothing.
    Expand();
    FocusDish(dish);
    return dish != nullptr;
}

bool TMenuPlaningForm::eventFilter(QObject *watched, QEvent *event)
{
    // Positions in these events are viewport coordinates, as WeekRowAt expects. An event that
    // HandleTemplateDrop takes stops here; all others go on to the base class.
    if (watched == WeekGrid->TreeView()->viewport()
        && HandleTemplateDrop({.RowAt = [this](const QPoint &pos) { return WeekRowAt(pos); },
                               .CanDrop = [this](int row) { return CanDropOn(row); },
                               .Drop = [this](int templateIndex, int row) { return DropTemplate(templateIndex, row); }},
                              event))
        return true;
    return TFormCustomWithSidePanels::eventFilter(watched, event);
}
