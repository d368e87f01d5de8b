/*
 * Runs the promotions page: periods or calendar days on the left, one sheet per kind of detail on
 * the right. The constructor builds the widgets, and Open later loads the rules and FPromoList,
 * whose sources feed the sheets. Choosing a period or days makes the list refill those sources.
 * Commands open an editor, store its result through the list and focus the row; FEditing lets one
 * edit run at a time, and a failed save is undone in memory. Import, drag copies, printing and
 * export work on the current sheet, whose tab index is its detail kind.
 */
#include "promotions/PromoView.h"

#include "clients/Client.h"
#include "clients/ClientsDataEx.h"
#include "core/BarCodeReader.h"
#include "core/CSVEditor.h"
#include "core/DataHelpers.h"
#include "core/Links.h"
#include "core/LogViewForm.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/FileDictionary.h"
#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "platform/os/Exception.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridView.h"
#include "products/PriceBarCode.h"
#include "products/RetailUtils.h"
#include "products/FormNotValidProducts.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "products/SelectionFrames.h"
#include "promotions/PrintPromotions.h"
#include "promotions/PromoDetailTree.h"
#include "promotions/VoucherTypes.h"
#include "promotions/editors/AmountPromoEditors.h"
#include "promotions/editors/ProductPromoEditors.h"
#include "promotions/editors/PromoEditors.h"
#include "promotions/editors/SetPromoEditors.h"
#include "promotions/model/PromoDetails.h"
#include "promotions/model/PromoFilters.h"
#include "promotions/rules/PromoRuleEngine.h"
#include "promotions/rules/PromoRuleTables.h"
#include "promotions/rules/RuleLoader.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QDrag>
#include <QDropEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

namespace {

// These tables are indexed by detail kind, which is also the tab index, so their order has to
// match the sources in UpperSource. The sheet captions serve again as band captions, in detail
// names and as the sheet name of an export.
const char *const PromoViewSheetCaptions[PromoTypeCount] = {"Special price", "Discount percent", "Group discount", "Product set",
                                                           "Quantity set", "Amount discount", "Amount set", "Voucher promo"};
const char *const PromoViewItemCaptions[PromoTypeCount] = {"Product", "Product", "Group", "Product set",
                                                          "Quantity set", "Item", "Product", "Voucher type"};
// The drop checks that this format is present and takes the details from the selection of the
// current sheet, not from the data carried.
const char *const PromoViewDragMime = "application/x-tallric-promo-details";

QString PromoViewTr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

QString PromoViewLevelName(int level)
{
    const TDravikData *data = DravikData();
    // Levels count from 1 and the names from 0. A level without a name shows as "Price level" and
    // its number, such as "Price level 3".
    const QString name = data ? data->PriceLevel[std::size_t(level - 1)] : QString();
    return name.isEmpty() ? PromoViewTr("Price level") + QLatin1Char(' ') + QString::number(level) : name;
}

// The price levels a grid shows: the named ones, at least the first.
std::vector<int> PromoViewLevels()
{
    // Level 1 is listed even when it has no name, so a grid keeps at least one price column. With
    // names for levels 2 and 4 the result is 1, 2, 4.
    std::vector<int> levels{1};
    const TDravikData *data = DravikData();
    for (int level = 2; data && level <= 8; ++level)
        if (!data->PriceLevel[std::size_t(level - 1)].isEmpty())
            levels.push_back(level);
    return levels;
}

TqColumn PromoViewMoney(int tag, const QString &caption, int decimals = 2)
{
    return {.Tag = tag, .Caption = caption, .Kind = TqColumnKind::Money, .Decimals = decimals, .BlankZero = false};
}

void PromoViewProductColumns(std::vector<TqColumn> &columns)
{
    columns.push_back({.Tag = 1, .Caption = PromoViewTr("PLU"), .Kind = TqColumnKind::Integer});
    columns.push_back({.Tag = 2, .Caption = PromoViewTr("Article")});
    columns.push_back({.Tag = 3, .Caption = PromoViewTr("Description")});
    columns.push_back({.Tag = 4, .Caption = PromoViewTr("EAN")});
}

// Per level: one column per (offset, caption), under the level's band.
void PromoViewLevelColumns(std::vector<TqColumn> &columns, std::initializer_list<std::pair<int, const char *>> parts, int decimals = 2)
{
    // A value number is the offset plus the level. With levels 1 and 4 and the offsets 10 and 20
    // the columns come as 11, 21, 14, 24: grouped by level, so that a band can span neighbouring
    // columns.
    for (int level : PromoViewLevels())
        for (const auto &[offset, caption] : parts)
            columns.push_back(PromoViewMoney(offset + level, PromoViewTr(caption), decimals));
}

// The price level of a value number (1 to 8), 0 for none.
int PromoViewLevelOf(int tag)
{
    // The last digit is the level: 14 gives 4 and 203 gives 3. Numbers below 10 are the row's own
    // columns and give 0, as does 20, whose last digit is 0.
    return tag >= 10 && tag % 10 >= 1 && tag % 10 <= 8 ? tag % 10 : 0;
}

// The band of each column of a grid over value numbers: its price level (1 to 8), or the band of
// the row's own columns (0), of the product (-1) or of the selected-price flag (-2).
std::vector<int> PromoViewColumnBands(const TqGridModel &source, int kind, bool products)
{
    // The level is tested first, so the other bands get just the columns without one. On the
    // special price sheet 1 to 4 fall under the product (-1), 5 under the flag (-2) and 21 under
    // level 1.
    std::vector<int> bands;
    for (int column = 0; column < source.columnCount(); ++column) {
        const int tag = source.GetItemHandle(column);
        if (PromoViewLevelOf(tag) > 0)
            bands.push_back(PromoViewLevelOf(tag));
        else if (kind == dtProdPrice && tag == 5)
            bands.push_back(-2);
        else
            bands.push_back(products ? -1 : 0);
    }
    return bands;
}

TGridView *PromoViewGridView(const QString &name, bool editable)
{
    // The view is made without a parent; the tab widget it is added to takes ownership.
    auto *view = new TGridView;
    view->setObjectName(name);
    QTreeView *tree = view->TreeView();
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
    tree->setSortingEnabled(true);
    return view;
}

// The value numbers the user may change in the grid of a kind.
bool PromoViewEditableTag(int kind, int tag)
{
    // The last digit must be a level and the digits before it name the column group. On the
    // special price sheet 23 is group 2 at level 3 and may be edited; 103 may not, since 103 / 10
    // is 10.
    const bool level = tag % 10 >= 1 && tag % 10 <= 8;
    switch (kind) {
    case dtProdPrice: return tag == 5 || (level && (tag / 10 == 1 || tag / 10 == 2));
    case dtProdPercent: return level && tag / 10 == 3;
    case dtGroupPercent: return tag == 3 || tag == 4;
    case dtProdSet: return level && tag / 10 == 1;
    case dtQtySet: return tag == 2 || (level && tag / 10 == 1);
    case dtAmountPercent: return tag == 2 || (level && tag / 10 == 1);
    case dtAmountSet: return level && (tag / 10 == 1 || tag / 100 == 1 || tag / 100 == 2);
    default: return false;
    }
}

} // namespace

// --- the periods grid ------------------------------------------------------------------------------

TPromoPeriodsSource::TPromoPeriodsSource(TPromoList &list, QObject *parent) : TqGridModel(parent), FList(list)
{
    // These tags are the numbers GridValue switches on; a new column needs an entry in both
    // places.
    SetColumns({{.Tag = 1, .Caption = PromoViewTr("Description")},
                {.Tag = 2, .Caption = PromoViewTr("Start from"), .Kind = TqColumnKind::Date},
                {.Tag = 3, .Caption = PromoViewTr("Stop at"), .Kind = TqColumnKind::Date},
                {.Tag = 4, .Caption = PromoViewTr("Notes")}});
}

void TPromoPeriodsSource::Reload()
{
    // The rows are plain pointers to promotions owned by the list. After a promotion is added or
    // erased, or the station filter changes, this has to run again, or the grid would hold stale
    // rows.
    ResetRows([this] {
        FRows.clear();
        for (int i = 0; i < FList.Count(); ++i)
            if (FList.PromoShown(*FList.Items(i)))
                FRows.push_back(FList.Items(i));
    });
}

int TPromoPeriodsSource::RecordOf(const TPromo *promo) const
{
    // A promotion left out by the filter has no record and gives -1, so a caller must check before
    // focusing it.
    const auto found = std::find(FRows.begin(), FRows.end(), promo);
    return found == FRows.end() ? -1 : int(found - FRows.begin());
}

QVariant TPromoPeriodsSource::GridValue(int record, int tag) const
{
    const TPromo *promo = Promo(record);
    if (!promo)
        return {};
    switch (tag) {
    case 1: return promo->Name;
    case 2: return DayNumberToDate(qint64(promo->FromDate));
    case 3: return DayNumberToDate(qint64(promo->ToDate));
    case 4: return promo->Description;
    default: return {};
    }
}

// --- the page --------------------------------------------------------------------------------------

TPromoView::TPromoView(QWidget *owner) : TFormCustomWithSidePanels(owner)
{
    setObjectName(QStringLiteral("TPromoView"));
    SetDelConfirmation(false);   // the page asks itself, with the count of selected rows
    // Each change in the filter fields restarts this single-shot timer, so a word typed without a
    // pause of a second filters the lists once, after its last letter.
    SelectorsTimer = new QTimer(this);
    SelectorsTimer->setSingleShot(true);
    SelectorsTimer->setInterval(1000);
    connect(SelectorsTimer, &QTimer::timeout, this, [this] { ApplyFilter(); });

    auto *splitter = new QSplitter(Qt::Horizontal, MainDockPanel());
    if (!MainDockPanel()->layout())
        new QVBoxLayout(MainDockPanel());
    MainDockPanel()->layout()->setContentsMargins(0, 0, 0, 0);
    MainDockPanel()->layout()->addWidget(splitter);

    FModeTabs = new QTabWidget;
    FModeTabs->setObjectName(QStringLiteral("PromoModeTabs"));
    FPeriodsGrid = new QTreeView;
    FPeriodsGrid->setObjectName(QStringLiteral("PeriodsGrid"));
    FPeriodsGrid->setRootIsDecorated(false);
    FPeriodsGrid->setUniformRowHeights(true);
    FPeriodsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FPeriodsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FPeriodsGrid->setSortingEnabled(true);
    // Details are dropped on this grid to copy them to another promotion. The drag events arrive
    // at the viewport, which is why eventFilter watches it; the grid itself is watched for Ctrl+C.
    FPeriodsGrid->setAcceptDrops(true);
    FPeriodsGrid->viewport()->setAcceptDrops(true);
    FPeriodsGrid->viewport()->installEventFilter(this);
    FPeriodsGrid->installEventFilter(this);
    FCalendar = new QCalendarWidget;
    FCalendar->setObjectName(QStringLiteral("PromoCalendar"));
    FModeTabs->addTab(FPeriodsGrid, PromoViewTr("By period"));
    auto *datePage = new QWidget;
    auto *dateLayout = new QVBoxLayout(datePage);
    dateLayout->addWidget(FCalendar);
    dateLayout->addWidget(new QLabel(PromoViewTr("Ctrl+click adds or removes a day.")));
    dateLayout->addStretch();
    FModeTabs->addTab(datePage, PromoViewTr("By date"));
    splitter->addWidget(FModeTabs);

    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    FDetailTabs = new QTabWidget;
    FDetailTabs->setObjectName(QStringLiteral("PromoDetailTabs"));
    rightLayout->addWidget(FDetailTabs);
    FStatus = new QStatusBar;
    FWarning = new QLabel;
    FWarning->setStyleSheet(QStringLiteral("color: red"));
    FWarning->setCursor(Qt::PointingHandCursor);
    FWarning->installEventFilter(this);
    FStatus->addWidget(FWarning, 1);
    FStatus->hide();
    rightLayout->addWidget(FStatus);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 3);
    BuildDetailSheets();

    connect(FCalendar, &QCalendarWidget::clicked, this, [this](const QDate &day) {
        // The new choice is made on a copy, as SelectDays stores it in FDays. With the 3rd and 4th
        // chosen, Ctrl+click on the 4th leaves the 3rd and on the 5th gives three days; a plain
        // click on the 5th leaves that day alone. Ctrl+click on the last chosen day leaves none.
        QSet<QDate> days = FDays;
        if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
            if (!days.remove(day))
                days.insert(day);
        } else {
            days = {day};
        }
        SelectDays(days);
    });

    // The filter panel.
    auto *filter = new QWidget;
    auto *form = new QFormLayout(filter);
    PLUEdit = new QLineEdit;
    PLUEdit->setObjectName(QStringLiteral("PLUEdit"));
    // Digits and the wildcards * and ? are accepted, because the text is used as a mask and not as
    // one number.
    PLUEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9*?]*")), PLUEdit));
    NameEdit = new QLineEdit;
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    ArticleEdit = new QLineEdit;
    ArticleEdit->setObjectName(QStringLiteral("ArticleEdit"));
    SeekStringEdit = new QLineEdit;
    SeekStringEdit->setObjectName(QStringLiteral("SeekStringEdit"));
    form->addRow(PromoViewTr("PLU :"), PLUEdit);
    form->addRow(PromoViewTr("Name :"), NameEdit);
    form->addRow(PromoViewTr("Article :"), ArticleEdit);
    form->addRow(PromoViewTr("Seek string : "), SeekStringEdit);
    for (QLineEdit *edit : {PLUEdit, NameEdit, ArticleEdit, SeekStringEdit})
        connect(edit, &QLineEdit::textChanged, SelectorsTimer, qOverload<>(&QTimer::start));
    AddSidePanel(QStringLiteral("PromoFilterPanel"), PromoViewTr(" Filter"), filter);
    FGroups = new TGroupSelector;
    // A click on a group filters at once, while the text fields and product selectors wait for the
    // timer. ApplyFilter stops the timer, so a pending run does not repeat the work.
    FGroups->OnSelectGroup = [this](int) { ApplyFilter(); };
    AddSidePanel(QStringLiteral("GroupsPanel"), PromoViewTr(" Product groups"), FGroups);
    FSelectors = new TProductSelector;
    FSelectors->FOnSelectionChanged = [this](QTreeWidgetItem *) { SelectorsTimer->start(); };
    AddSidePanel(QStringLiteral("SelectorsPanel"), PromoViewTr(" Product selectors"), FSelectors);
    if (DravikData())
        FPosFrame = AddPosSidePanel([this] {
            // The station choice is copied into the promotion filter and the list is filtered
            // before the periods are read, since Reload asks the list which promotions are shown.
            // ModeChanged then refreshes the detail sheets. The callback may come before Open has
            // made these objects, hence the checks.
            if (FPromoFilter && GlobalPosFilter())
                FPromoFilter->PosFilterItem().Assign(*GlobalPosFilter());
            if (FPromoList && FPromoFilter) {
                FPromoList->SetFilter(FPromoFilter.get());
                FPeriods->Reload();
                ModeChanged();
            }
        });

    // One menu serves add, change and delete. RunEditMenu stores the mode before it opens the
    // menu, and the two actions below choose their work by that mode.
    FEditMenu = new QMenu(this);
    FPromoAction = FEditMenu->addAction(PromoViewTr("Promotion"));
    FItemAction = FEditMenu->addAction(QString());
    FImportAction = FEditMenu->addAction(PromoViewTr("Import CSV File"));
    FImportAction->setEnabled(false);   // until the barcode table opens
    connect(FImportAction, &QAction::triggered, this, [this] { ImportFileItemClick(); });
    connect(FPromoAction, &QAction::triggered, this, [this] {
        FMenuMode == emAdd ? AddPromo() : FMenuMode == emChange ? ChangePromo() : DeletePromo();
    });
    connect(FItemAction, &QAction::triggered, this, [this] {
        FMenuMode == emAdd ? AddItem() : FMenuMode == emChange ? ChangeItem() : DeleteItem();
    });
    SetCommandEnable(CMD_SEEK, true);
    // Ctrl+C on a set sheet opens or closes all its sets: from the page's shortcut, or from the key
    // in the grids, which take Ctrl+C for themselves.
    auto *toggle = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), this);
    // The shortcut covers the page and its child widgets, but is enabled just on the two set
    // sheets, so that Ctrl+C keeps its usual meaning on the others.
    toggle->setContext(Qt::WidgetWithChildrenShortcut);
    toggle->setEnabled(false);
    connect(toggle, &QShortcut::activated, this, [this] { ToggleSets(FDetailTabs->currentIndex()); });
    connect(FDetailTabs, &QTabWidget::currentChanged, toggle, [toggle](int sheet) { toggle->setEnabled(sheet == dtProdSet || sheet == dtQtySet); });

    FPrintMenu = new QMenu(this);
    FPrintPromoAction = FPrintMenu->addAction(PromoViewTr("Promotion"), this, [this] { PromotionPreviewMenuItemClick(); });
    FPrintItemsAction = FPrintMenu->addAction(PromoViewTr("Items"), this, [this] { ItemsPreviewMenuItemClick(); });
    FExportAction = FPrintMenu->addAction(PromoViewTr("Export to Excel"), this, [this] { ExportMenuItemClick(); });

    // The members set from here on are the page's replaceable questions and outputs. The defaults
    // open dialogs, and the methods call them through the members, so a caller can put other
    // functions in their place.
    ChooseImportFile = [this] {
        return FileDialogs::OpenFileName(this, FileDialogs::TFileKind::Csv, PromoViewTr("Import CSV File"),
                                         QStringLiteral("CSV (Comma delimited) (*.csv);;Text (*.txt)"));
    };
    LoadFile = [](const QString &fileName, QList<TCSVLine> &lines, QStringList *log) { return LoadCSVFile(fileName, lines, log, true); };
    EditCollected = [](QList<TCSVLine> &lines) { return EditCSVFile(QString(), lines); };
    ShowLog = [](const QStringList &log) { ShowMemo(log); };
    ChooseExportFile = [this](const QString &offered) {
        return FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Spreadsheet, PromoViewTr("Export to Excel"), offered,
                                         PromoViewTr("Excel file") + QStringLiteral("(*.xlsx)"));
    };
    OutputReport = [this](TReport &report, bool toPrinter) {
        if (toPrinter)
            report.Print(this, TPrintAsk::Silent);
        else
            report.ShowPreview(this);
    };
}

TPromoView::~TPromoView()
{
    // A timer still running could otherwise filter a page that is being taken down.
    SelectorsTimer->stop();
    // Views let go of their models first, then the trees go, and the promotion list last: the
    // trees hold references to sources that the list owns.
    FPeriodsGrid->setModel(nullptr);
    for (TGridView *view : FDetailViews)
        if (view)
            view->SetSourceModel(nullptr);
    for (int kind : {dtGroupPercent, dtProdSet, dtQtySet})
        FDetailViews[std::size_t(kind)]->SetTreeModel(nullptr);
    FGroupTree.reset();
    FProdSetTree.reset();
    FQtySetTree.reset();
    // The collector's callback holds a pointer to this page, so it is closed before the page is
    // gone.
    if (FCollectorOpened)
        BarCodeReader()->CloseCollector();
    FBarTable.reset();
    FVoucherChooser.reset();
    FPromoList.reset();
    // Rules are closed just when this page's own OpenPromoRules succeeded.
    if (FRulesOpened)
        ClosePromoRules();
}

void TPromoView::BuildDetailSheets()
{
    // Tabs are added in kind order, and this is what lets the rest of the page use the current tab
    // index as the detail kind.
    for (int kind = 0; kind < PromoTypeCount; ++kind) {
        // The trees have other columns than the grids before them: a layout of their own.
        const bool tree = kind == dtGroupPercent || kind == dtProdSet || kind == dtQtySet;
        TGridView *view = PromoViewGridView(QString::fromLatin1(tree ? "DetailTree%1" : "DetailGrid%1").arg(kind), true);
        FDetailViews[std::size_t(kind)] = view;
        QTreeView *grid = view->TreeView();
        FDetailGrids[std::size_t(kind)] = grid;
        QWidget *sheet = view;
        if (tree)
            grid->setExpandsOnDoubleClick(false);   // a double click edits
        if (kind == dtProdSet || kind == dtQtySet) {
            // Sets open to their lines, lines to their alternatives.
            grid->installEventFilter(this);
            grid->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(grid, &QWidget::customContextMenuRequested, this, [this, kind, grid](const QPoint &at) {
                QMenu menu;
                menu.addAction(PromoViewTr("Expand all"), this, [this, kind] { ExpandSets(kind, true); });
                menu.addAction(PromoViewTr("Collapse all"), this, [this, kind] { ExpandSets(kind, false); });
                menu.exec(grid->viewport()->mapToGlobal(at));
            });
        }
        FDetailTabs->addTab(sheet, PromoViewTr(PromoViewSheetCaptions[kind]));
        grid->viewport()->installEventFilter(this);
        connect(grid, &QTreeView::doubleClicked, this, [this, kind](const QModelIndex &index) {
            if (!index.isValid() || !CommandEnable(CMD_CHANGE))
                return;
            if (index.flags().testFlag(Qt::ItemIsEditable) || index.flags().testFlag(Qt::ItemIsUserCheckable))
                return;   // the cell editor takes the click
            // These sheets edit the selected details together, so a double click with no selected
            // detail has nothing to open.
            if ((kind == dtProdPrice || kind == dtProdPercent || kind == dtAmountSet) && SelectedDetails(kind).empty())
                return;
            // Keeps the next mouse press from arming a drag: the double click opens an editor in
            // the middle of a mouse sequence, and eventFilter clears the flag at that next press.
            BlockDrag = true;
            ChangeItem();
        });
    }
}


// Sets the columns of the sources first and those of the trees after them, because a tree column
// refers to a source column by position. It runs in Open before the trees exist, when the tree
// part returns early, and again after a change of language to give new captions.
void TPromoView::SetDetailColumns()
{
    if (!FPromoList)
        return;
    TPromoList &list = *FPromoList;
    std::vector<TqColumn> c;
    PromoViewProductColumns(c);
    c.push_back({.Tag = 5, .Caption = PromoViewTr("Selected price only"), .Kind = TqColumnKind::Flag});
    // The offsets form the value numbers that the details answer to and that PromoViewEditableTag
    // checks. For level 2 these four columns are 12, 22, 102 and 202.
    PromoViewLevelColumns(c, {{10, "Default price"}, {20, "Promo price"}, {100, "Default price ex. VAT"}, {200, "Promo price ex. VAT"}});
    list.SpecialPriceSource->SetColumns(c);

    c.clear();
    PromoViewProductColumns(c);
    PromoViewLevelColumns(c, {{10, "Default price"}, {30, "Discount %"}, {20, "Promo price"}, {100, "Default price ex. VAT"}, {200, "Promo price ex. VAT"}});
    list.ProdDiscountSource->SetColumns(c);

    TqColumn percent = PromoViewMoney(3, PromoViewTr("Discount"));
    list.GroupDiscountSource->SetColumns({{.Tag = 1, .Caption = PromoViewTr("ID"), .Kind = TqColumnKind::Integer},
                                          {.Tag = 2, .Caption = PromoViewTr("Description")},
                                          {.Tag = 4, .Caption = PromoViewTr("Include subgroups"), .Kind = TqColumnKind::Flag},
                                          percent});
    c.clear();
    PromoViewProductColumns(c);
    PromoViewLevelColumns(c, {{10, "Standard price"}, {20, "Promo price"}, {100, "Standard price ex. VAT"}, {200, "Promo price ex. VAT"}});
    list.GroupContextSource->SetColumns(c);

    c = {{.Tag = 1, .Caption = PromoViewTr("Description")}};
    PromoViewLevelColumns(c, {{10, "Price inc. VAT"}, {100, "Price ex. VAT"}, {20, "Total price"}});
    list.ProductSetSource->SetColumns(c);
    c.clear();
    PromoViewProductColumns(c);
    c.push_back({.Tag = 5, .Caption = PromoViewTr("Qty"), .Kind = TqColumnKind::Integer});
    c.push_back({.Tag = 6, .Caption = PromoViewTr("Selected price"), .Kind = TqColumnKind::Flag});
    PromoViewLevelColumns(c, {{10, "Price"}, {100, "Price ex. VAT"}});
    list.ProdSetContextSource->SetColumns(c);
    list.ProdSetAlternSource->SetColumns(c);

    c = {{.Tag = 1, .Caption = PromoViewTr("Description")}, {.Tag = 2, .Caption = PromoViewTr("Min.qty"), .Kind = TqColumnKind::Integer}};
    // The unit price has four decimals because it may be a fraction of a cent; the total below
    // keeps the usual two. As they are added by separate calls, the unit prices of the levels come
    // before the totals.
    PromoViewLevelColumns(c, {{10, "Unit price"}}, 4);
    PromoViewLevelColumns(c, {{20, "Total price"}});
    list.QuantumSetSource->SetColumns(c);
    c.clear();
    PromoViewProductColumns(c);
    c.push_back({.Tag = 6, .Caption = PromoViewTr("Selected price"), .Kind = TqColumnKind::Flag});
    PromoViewLevelColumns(c, {{10, "Price"}, {100, "Price ex. VAT"}});
    list.QtySetContextSource->SetColumns(c);

    c = {PromoViewMoney(1, PromoViewTr("Total amount")), {.Tag = 2, .Caption = PromoViewTr("Discount Amount"), .Kind = TqColumnKind::Flag}};
    PromoViewLevelColumns(c, {{10, "Discount"}});
    list.AmountDiscountSource->SetColumns(c);

    c.clear();
    PromoViewProductColumns(c);
    PromoViewLevelColumns(c, {{10, "Amount"}, {20, "Amount excl. VAT"}, {100, "Discount"}, {200, "Min. item price"}});
    list.AmountSetSource->SetColumns(c);

    SetDetailTreeColumns(dtGroupPercent);
    SetDetailTreeColumns(dtProdSet);
    SetDetailTreeColumns(dtQtySet);

    list.VoucherPromoSource->SetColumns({{.Tag = 1, .Caption = PromoViewTr("Voucher Type Id"), .Kind = TqColumnKind::Integer},
                                         {.Tag = 2, .Caption = PromoViewTr("Voucher Type Name")},
                                         {.Tag = 3, .Caption = PromoViewTr("Priority"), .Kind = TqColumnKind::Money}});
}

// One column set for a set and its lines: the set's own columns, the line's product, then per
// price level the set's and the line's prices, the same value side by side.
void TPromoView::SetDetailTreeColumns(int kind)
{
    // Empty until Open has made the tree, and for the kinds shown as a flat grid.
    TPromoDetailTree *tree = DetailTree(kind);
    if (!tree)
        return;
    const TPromoDetailDataSource &sets = *UpperSource(kind);
    // Turns a value number into the position of its column in the source. A number the source does
    // not show gives -1, which the tree reads as an empty cell on the set's row.
    const auto setColumn = [&sets](int tag) {
        for (int column = 0; column < sets.columnCount(); ++column)
            if (sets.GetItemHandle(column) == tag)
                return column;
        return -1;
    };
    std::vector<TPromoDetailTreeColumn> c;
    if (kind == dtGroupPercent) {
        c.push_back({PromoViewTr("ID"), setColumn(1)});
        // One column with two meanings: the group's description on the discount's row and the
        // product's description, value 3, on the rows below it.
        c.push_back({PromoViewTr("Description"), setColumn(2), {.Tag = 3}});
        c.push_back({PromoViewTr("Include subgroups"), setColumn(4)});
        c.push_back({PromoViewTr("Discount"), setColumn(3)});
        c.push_back({PromoViewTr("PLU"), -1, {.Tag = 1, .Kind = TqColumnKind::Integer}});
        c.push_back({PromoViewTr("Article"), -1, {.Tag = 2}});
        c.push_back({PromoViewTr("EAN"), -1, {.Tag = 4}});
        // The price columns have -1 as their source column, so they stay empty on the discount's
        // row and are filled on the rows of its products.
        for (int level : PromoViewLevels())
            for (const auto &[offset, caption] : {std::pair{10, "Standard price"}, {20, "Promo price"}, {100, "Standard price ex. VAT"}, {200, "Promo price ex. VAT"}})
                c.push_back({PromoViewTr(caption), -1, PromoViewMoney(offset + level, {})});
        tree->SetColumns(std::move(c));
        return;
    }
    // The set's description and the product description of its lines share the first column, the
    // one that carries the tree's branches.
    c.push_back({PromoViewTr("Description"), setColumn(1), {.Tag = 3}});
    if (kind == dtQtySet)
        c.push_back({PromoViewTr("Min.qty"), setColumn(2)});
    c.push_back({PromoViewTr("PLU"), -1, {.Tag = 1, .Kind = TqColumnKind::Integer}});
    c.push_back({PromoViewTr("Article"), -1, {.Tag = 2}});
    c.push_back({PromoViewTr("EAN"), -1, {.Tag = 4}});
    if (kind == dtProdSet)
        c.push_back({PromoViewTr("Qty"), -1, {.Tag = 5, .Kind = TqColumnKind::Integer}});
    c.push_back({PromoViewTr("Selected price"), -1, {.Tag = 6, .Kind = TqColumnKind::Flag}});
    for (int level : PromoViewLevels()) {
        c.push_back({PromoViewTr(kind == dtProdSet ? "Price inc. VAT" : "Unit price"), setColumn(10 + level), PromoViewMoney(10 + level, {})});
        // The source of quantity sets has no column with prices without VAT, so there the set's
        // cell stays empty and its lines alone show a value.
        c.push_back({PromoViewTr("Price ex. VAT"), kind == dtProdSet ? setColumn(100 + level) : -1, PromoViewMoney(100 + level, {})});
        // The total belongs to the set as a whole; without a line value the cell is empty on the
        // rows below.
        c.push_back({PromoViewTr("Total price"), setColumn(20 + level)});
    }
    tree->SetColumns(std::move(c));
}

TPromoDetailTree *TPromoView::DetailTree(int kind) const
{
    return kind == dtGroupPercent ? FGroupTree.get() : kind == dtProdSet ? FProdSetTree.get() : kind == dtQtySet ? FQtySetTree.get() : nullptr;
}

void TPromoView::ExpandSets(int kind, bool expand)
{
    if (!DetailTree(kind))
        return;
    QTreeView *grid = FDetailGrids[std::size_t(kind)];
    expand ? grid->expandAll() : grid->collapseAll();
}

bool TPromoView::AnySetExpanded(int kind) const
{
    if (!DetailTree(kind))
        return false;
    QTreeView *grid = FDetailGrids[std::size_t(kind)];
    // Looks at the sets alone. Lines opened inside a closed set do not count, as they are not
    // visible.
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        if (grid->isExpanded(grid->model()->index(row, 0)))
            return true;
    return false;
}

void TPromoView::ToggleSets(int kind)
{
    // One open set is enough to close them all; when none is open, all open.
    ExpandSets(kind, !AnySetExpanded(kind));
}

// Loads the data in the order the parts need it: voucher names, rules, barcodes, filters, the
// promotion list, then the grids on its sources. Failing vouchers, rules or barcodes leave the
// page usable for viewing; a failing list ends the method, FPromoList stays null and the commands
// stay disabled.
void TPromoView::Open()
{
    TDravikData *data = DravikData();
    // Without the data module there is no folder to read, and the page stays empty.
    if (!data)
        return;
    if (!FSetupGiven)   // a regional operations manager sees only the promotions valid at his stations
        FSetup = TPromoListSetup{data->RetailPath, data->RecordKeyGen(), &Validities().PromoValidity(),
                                 data->IsCurrUserROM() ? &Validities().RomPosSystems() : nullptr, data->ProductSetPLU};
    try {
        FVoucherData = std::make_unique<TDmPromoVoucherData>(FSetup.Folder, FSetup.KeyGen);
    } catch (const Exception &error) {
        ShowError(error.Message());   // voucher names are then empty
    }
    try {
        // Without a language manager the rules open in language 1. FRulesOpened is set only after
        // success, since the destructor closes the rules by it.
        OpenPromoRules(TallricLanguageManager() ? TallricLanguageManager()->Dictionary().Language() : 1, FSetup.Folder, FSetup.KeyGen);
        FRulesOpened = true;
        GiveNameProviders();
    } catch (const Exception &error) {
        // Kept beside the message, because RulesLoaded gives the reason again when the user later
        // tries to edit.
        FRulesError = error.Message();
        ShowError(error.Message());
    }
    OpenBarTable();
    FPromoFilter = std::make_unique<TPromoFilter>();
    FProductFilter = std::make_unique<TPromoProductFilter>();
    try {
        FPromoList = std::make_unique<TPromoList>(FSetup);
    } catch (const Exception &error) {
        ShowError(error.Message());
        // The commands, the modes and the filter test this pointer, so it must be null and not
        // half made.
        FPromoList.reset();
        return;
    }
    // The voucher data is looked at on each call, so the function also holds when that data failed
    // to open; an unknown type then has an empty name.
    FPromoList->GetVoucherTypeName = [this](int id) {
        if (FVoucherData)
            if (TqObject *type = FVoucherData->VoucherTypeList.FindKey(id))
                return type->Name();
        return QString();
    };
    FKindSource = std::make_unique<TPromotionTypeDatasource>(FPromoList.get(), [](int kind) {
        return kind >= 0 && kind < PromoTypeCount ? PromoViewTr(PromoViewSheetCaptions[kind]) : QString();
    });
    if (GlobalPosFilter())
        FPromoFilter->PosFilterItem().Assign(*GlobalPosFilter());
    // The filter is set before the periods source loads its rows, as its Reload leaves out
    // promotions the list does not show.
    FPromoList->SetFilter(FPromoFilter.get());
    FPeriods = std::make_unique<TPromoPeriodsSource>(*FPromoList);
    FPeriodsGrid->setModel(FPeriods.get());
    FPeriodsGrid->header()->resizeSection(0, 200);
    // The selection model is made anew by setModel, so this connection has to follow it.
    connect(FPeriodsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { PeriodChanged(); });
    connect(FPeriodsGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && CommandEnable(CMD_CHANGE))
            ChangePromo();
    });
    FPeriods->Reload();

    SetDetailColumns();
    for (int kind = 0; kind < PromoTypeCount; ++kind) {
        // The sources belong to FPromoList. The page sets their filter, their edit rules and the
        // function that stores a cell; SetCellValue receives the kind and the source bound here.
        TPromoDetailDataSource *source = UpperSource(kind);
        source->SetFilter(FProductFilter.get());
        source->SetEditable(true);
        source->EditableTag = [kind](int tag) { return PromoViewEditableTag(kind, tag); };
        source->OnSetValue = [this, kind, source](int record, int tag, const QVariant &value) { SetCellValue(kind, *source, record, tag, value); };
        TGridView *view = FDetailViews[std::size_t(kind)];
        if (kind == dtGroupPercent || kind == dtProdSet || kind == dtQtySet) {
            // A reference to the member, so that the new tree is owned by the page and found by
            // DetailTree.
            auto &tree = kind == dtGroupPercent ? FGroupTree : kind == dtProdSet ? FProdSetTree : FQtySetTree;
            tree = std::make_unique<TPromoDetailTree>(*source);
            tree->SetFilter(FProductFilter.get());
            // The source has its columns by now, so the positions the tree columns need can be
            // looked up.
            SetDetailTreeColumns(kind);
            view->SetTreeModel(tree.get());
            // Room for the names of the details and their products; the short values narrow.
            for (int column = 0; column < int(tree->Columns().size()); ++column) {
                // Widths go by the line's value number: 3 is the description, 1 the PLU, 5 the
                // quantity and 6 the flag. A 0 marks a column that shows nothing on lines.
                const int tag = tree->Columns()[std::size_t(column)].Line.Tag;
                if (tag == 3)
                    view->SetColumnWidth(column, 180);
                else if (tag == 1 || tag == 5 || tag == 6 || tag == 0)
                    view->SetColumnWidth(column, tag == 5 ? 45 : 70);
            }
            std::vector<int> bands;
            // A column goes by the set's value number where it has one, else by the line's. Set
            // value 21 and line value 101 both fall under level 1; numbers without a level give 0,
            // the sheet's own band.
            for (const TPromoDetailTreeColumn &column : tree->Columns())
                bands.push_back(PromoViewLevelOf(column.SetColumn >= 0 ? source->GetItemHandle(column.SetColumn) : column.Line.Tag));
            SetBands(*view, kind, bands);
            // The sets that were open stay open when the tree is read again.
            auto open = std::make_shared<std::vector<const TPromoDetail *>>();
            connect(tree.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this, kind, source, open] {
                // The open sets are noted by their detail and not by their row, since the reset
                // may reorder, add or remove rows.
                open->clear();
                QTreeView *grid = FDetailGrids[std::size_t(kind)];
                for (int row = 0; row < grid->model()->rowCount(); ++row) {
                    const QModelIndex index = grid->model()->index(row, 0);
                    if (grid->isExpanded(index))
                        open->push_back(source->GetItem(RecordOfGridIndex(kind, index)).Detail);
                }
            });
            connect(tree.get(), &QAbstractItemModel::modelReset, this, [this, kind, source, open] {
                for (const TPromoDetail *detail : *open) {
                    // A detail that the filter has hidden meanwhile gives no valid index and is
                    // passed over.
                    const QModelIndex index = GridIndexOfRecord(kind, source->RecordOf(detail));
                    if (index.isValid())
                        FDetailGrids[std::size_t(kind)]->expand(index);
                }
                open->clear();
            });
        } else {
            view->SetSourceModel(source);
            const bool products = kind == dtProdPrice || kind == dtProdPercent || kind == dtAmountSet;
            SetBands(*view, kind, PromoViewColumnBands(*source, kind, products));
        }
        connect(view->TreeView()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, kind, source](const QModelIndex &current) {
            // The tree or grid may show rows in another order, or have rows below a set current;
            // the record of the top row is what the source is told.
            source->SetFocusedRecord(RecordOfGridIndex(kind, current));
        });
        // Comes after the columns, bands and default widths are set.
        KeepViewLayout(*view, FormName());
    }
    // A row of amounts shows its level values as amounts, else as percentages; nothing for 0.
    TPromoDetailDataSource *amounts = FPromoList->AmountDiscountSource.get();
    amounts->CellText = [amounts](int record, int tag) -> QVariant {
        // Tags 11 to 18 are the discounts of levels 1 to 8. Elsewhere an invalid value is
        // returned. A discount of 5 shows as "5.00" when value 2, the amount flag, is set and as
        // "5.00 %" when it is not, with the decimal sign of the locale.
        if (tag < 11 || tag > 18)
            return {};
        const QVariant raw = amounts->GetValue(record, tag);
        const double value = MoneyOf(raw).ToDouble();
        if (value == 0)
            return QString();
        const QString number = QLocale().toString(value, 'f', 2);
        return amounts->GetValue(record, 2).toBool() ? number : number + QStringLiteral(" %");
    };
    // Hidden and not removed, so that the tabs after it keep their index and the index stays equal
    // to the kind.
    FDetailTabs->setTabVisible(dtAmountSet, FPromoList->AmountSetEnabled());
    KeepViewLayout(*FPeriodsGrid, FormName());

    // Connected after the sources are ready. The first fill is the direct call to ModeChanged
    // below, which reads FDays when the calendar page is in front.
    connect(FModeTabs, &QTabWidget::currentChanged, this, [this] { ModeChanged(); });
    FCalendar->setSelectedDate(QDate::currentDate());
    FDays = {QDate::currentDate()};
    ModeChanged();
    RefreshNotValidWarning();
}

// Bands over the price levels' columns, each captioned with its level's name, after the bands of
// the product's and the row's own columns. A grid without price levels keeps plain columns.
void TPromoView::SetBands(TGridView &view, int kind, const std::vector<int> &bands)
{
    if (std::none_of(bands.begin(), bands.end(), [](int band) { return band > 0; }))
        return;
    view.BeginUpdate();
    // Columns of one level share a band even when they are not neighbours. For the codes -1, -1,
    // 1, 1, 2 three bands are made: the product, level 1 and level 2.
    std::map<int, int> made;   // what a band stands for -> the band
    for (int column = 0; column < int(bands.size()); ++column) {
        const int code = bands[std::size_t(column)];
        auto found = made.find(code);
        if (found == made.end()) {
            const char *text = code == -1 ? "Product" : code == -2 ? "Selected price only" : code == 0 ? PromoViewSheetCaptions[kind] : "";
            // Bands of codes 0 and below are fixed. The caption's source is stored and not its
            // text, with level 0 for the fixed ones, so that CaptionBands can write it again in
            // another language.
            FBandCaptions.push_back({&view, view.AddBand({.Fixed = code <= 0}), std::max(code, 0), text});
            found = made.emplace(code, FBandCaptions.back().Band).first;
        }
        view.SetColumnBand(column, found->second);
        if (code > 0)
            view.SetColumnWidth(column, 85);
        else if (code == -2)
            view.SetColumnWidth(column, 120);
    }
    view.EndUpdate();
    CaptionBands();
}

void TPromoView::CaptionBands()
{
    for (const TBandCaption &band : FBandCaptions)
        band.View->SetBandCaption(band.Band, band.Level > 0 ? PromoViewLevelName(band.Level) : PromoViewTr(band.Text));
}

void TPromoView::GiveNameProviders()
{
    // There is no engine when the rules did not load, and then nothing to give names to.
    TPromoRuleEngine *engine = RuleEngine();
    if (!engine)
        return;
    // The functions look up the product, group and client lists when called, not now, so the lists
    // may be opened or closed later; an unknown number gives an empty name.
    engine->ProductNameMethod = [](int plu) {
        const TProductInfo *product = ProductsList() ? ProductsList()->SeekProduct(plu) : nullptr;
        return product ? product->LongName : QString();
    };
    engine->ProductGroupNameMethod = [](int id) {
        const TGroupData *group = GroupsList() ? GroupsList()->SeekGroup(id) : nullptr;
        return group ? group->Name() : QString();
    };
    engine->ClientNameMethod = [](int id) {
        // A number of 0 or less stands for no client and is not searched for.
        if (id <= 0 || !ClientsDataEx())
            return QString();
        const TClient *client = ClientsDataEx()->ClientList().FindClient(id);
        return client ? client->GetFullName() : QString();
    };
    engine->ClientTypeNameMethod = [](int id) {
        if (id <= 0 || !ClientsDataEx())
            return QString();
        const TqObject *group = ClientsDataEx()->ClientGroups().FindKey(id);
        return group ? group->Name() : QString();
    };
    // These three go through the page's promotion list, which Open makes later than the engine;
    // until then they give empty names.
    engine->VoucherTypeNameMethod = [this](int id) { return FPromoList && FPromoList->GetVoucherTypeName ? FPromoList->GetVoucherTypeName(id) : QString(); };
    engine->GetPromotionNameMethod = [this](int id) { return PromotionDisplayName(id); };
    engine->GetPromotionDetailNameMethod = [this](int id) { return PromotionDetailName(id); };
}

QString TPromoView::PromotionDisplayName(int id) const
{
    const TPromo *promo = id > 0 && FPromoList ? FPromoList->FindPromo(id) : nullptr;
    if (!promo)
        return {};
    const auto day = [](double number) { return ProgramDateText(DayNumberToDate(qint64(number))); };
    // Gives the name and its period in one text, as "Name(from - to)", so that promotions with the
    // same name can be told apart.
    return promo->Name + QLatin1Char('(') + day(promo->FromDate) + QStringLiteral(" - ") + day(promo->ToDate) + QLatin1Char(')');
}

QString TPromoView::PromotionDetailName(int id) const
{
    const TPromoDetail *detail = id >= 1 && FPromoList ? FPromoList->FindPromotionDetail(id) : nullptr;
    if (!detail)
        return {};
    // The kind comes from stored data, so it is checked against the size of the caption table
    // before it is used as an index.
    const QString sheet = detail->FRecType >= 0 && detail->FRecType < PromoTypeCount ? PromoViewTr(PromoViewSheetCaptions[detail->FRecType]) : QString();
    return sheet + QLatin1Char(' ') + detail->GetName();
}

void TPromoView::AfterConstruction()
{
    TFormCustomWithSidePanels::AfterConstruction();
    Open();
}

void TPromoView::OpenView()
{
    if (FPosFrame)
        FPosFrame->LoadGlobalFilter();
}

void TPromoView::LanguageChanged(int)
{
    // Rule names come from the rule module and are read again; column and band captions come from
    // the translation and are set again below, also when the rules are not open.
    if (DmPromoRuleModule() && TallricLanguageManager()) {
        DmPromoRuleModule()->SetLanguageId(TallricLanguageManager()->Dictionary().Language());
        try {
            // Only the names change: the rules themselves stay as loaded (and as edited).
            TPromoRuleLoader(DmPromoRuleModule(), RuleEngine()).ReloadLanguageDependantObjects();
        } catch (const Exception &error) {
            ShowError(error.Message());
        }
    }
    SetDetailColumns();
    CaptionBands();
}

TCommandSet TPromoView::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | CommandBit(CMD_SEEK) | QuitCommand;
}

bool TPromoView::GetCommandEnable(int command) const
{
    switch (command) {
    // A new promotion or item needs a current period, which the calendar mode does not have.
    // Changing, deleting and seeking work in both modes.
    case CMD_ADD: return FPromoList && !ByDate();
    case CMD_CHANGE:
    case CMD_ERASE:
    case CMD_SEEK: return FPromoList != nullptr;
    case CMD_PREVIEW:
    case CMD_PRINT: return FPromoList != nullptr;
    default: return TFormCustomWithSidePanels::GetCommandEnable(command);
    }
}

QAbstractItemView *TPromoView::MainGrid() const
{
    // Null until the list is loaded, so the base page finds no grid to work on before that.
    return FPromoList ? FPeriodsGrid : nullptr;
}

bool TPromoView::ByDate() const
{
    return FModeTabs->currentIndex() == ByDateSheet;
}

TPromoDetailDataSource *TPromoView::UpperSource(int kind) const
{
    if (!FPromoList)
        return nullptr;
    TPromoList &l = *FPromoList;
    // The order of the entries is the order of the kinds. `kind` is used as an index without a
    // check, so a caller must pass a value from 0 to PromoTypeCount - 1.
    TPromoDetailDataSource *sources[PromoTypeCount] = {l.SpecialPriceSource.get(), l.ProdDiscountSource.get(), l.GroupDiscountSource.get(),
                                                      l.ProductSetSource.get(), l.QuantumSetSource.get(), l.AmountDiscountSource.get(),
                                                      l.AmountSetSource.get(), l.VoucherPromoSource.get()};
    return sources[kind];
}

void TPromoView::ShowError(const QString &text) const
{
    MessageBoxes::ShowError(text, MessageBoxes::OkButton);
}

TPromo *TPromoView::FocusedPromo() const
{
    // In calendar mode the details of several promotions may be shown together, so no single one
    // has the focus, even if the hidden periods grid still has a current row.
    if (!FPeriods || ByDate())
        return nullptr;
    const QModelIndex current = FPeriodsGrid->currentIndex();
    return current.isValid() ? FPeriods->Promo(FPeriods->RecordOfRow(current.row())) : nullptr;
}

// Finds the source record behind a grid row in three steps: up to the top row, from there to the
// source row by its role, then from the row to the record. Rows without a source row give -1.
int TPromoView::RecordOfGridIndex(int kind, QModelIndex index) const
{
    TPromoDetailDataSource *source = UpperSource(kind);
    if (!source || !index.isValid())
        return -1;
    // Lines, alternatives and products stand for the set or group that holds them.
    while (index.parent().isValid())
        index = index.parent();
    const QVariant row = index.siblingAtColumn(0).data(TGridRole::SourceRow);
    return row.isValid() && row.toInt() >= 0 ? source->RecordOfRow(row.toInt()) : -1;
}

// The way back from RecordOfGridIndex. The grid may sort its rows, so each top row is asked for
// its source row; a record that is not shown gives an invalid index.
QModelIndex TPromoView::GridIndexOfRecord(int kind, int record) const
{
    TPromoDetailDataSource *source = UpperSource(kind);
    const int sourceRow = source && record >= 0 ? source->RowOfRecord(record) : -1;
    if (sourceRow < 0)
        return {};
    const QAbstractItemModel *model = FDetailGrids[std::size_t(kind)]->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(TGridRole::SourceRow).toInt() == sourceRow)
            return index;
    }
    return {};
}

TPromoDetail *TPromoView::FocusedDetail(int kind) const
{
    TPromoDetailDataSource *source = UpperSource(kind);
    const int record = RecordOfGridIndex(kind, FDetailGrids[std::size_t(kind)]->currentIndex());
    // The record is -1 when there is no source, so the source is not touched in that case.
    return record >= 0 ? source->GetItem(record).Detail : nullptr;
}

std::vector<TPromoDetail *> TPromoView::SelectedDetails(int kind) const
{
    std::vector<TPromoDetail *> details;
    TPromoDetailDataSource *source = UpperSource(kind);
    if (!source)
        return details;
    // In the order shown; a selected detail row stands for its master.
    QModelIndexList rows = FDetailGrids[std::size_t(kind)]->selectionModel()->selectedRows();
    // The shown row comes first in the pair, so sorting gives the order on the screen. Two
    // selected lines of the set at row 1 give the same pair twice, and the set is then returned
    // once.
    std::vector<std::pair<int, int>> records;   // (shown row of the master, record)
    for (QModelIndex row : rows) {
        while (row.parent().isValid())
            row = row.parent();
        const int record = RecordOfGridIndex(kind, row);
        if (record >= 0)
            records.emplace_back(row.row(), record);
    }
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    for (const auto &[row, record] : records)
        if (TPromoDetail *detail = source->GetItem(record).Detail)
            details.push_back(detail);
    return details;
}

void TPromoView::FocusDetail(int kind, const TPromoDetail *detail)
{
    TPromoDetailDataSource *source = UpperSource(kind);
    const int record = source ? source->RecordOf(detail) : -1;
    // A detail the filter hides has no record; the selection then stays as it is.
    if (record < 0)
        return;
    QTreeView *grid = FDetailGrids[std::size_t(kind)];
    const QModelIndex index = GridIndexOfRecord(kind, record);
    if (!index.isValid())
        return;
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(index);
}

void TPromoView::ModeChanged()
{
    if (!FPromoList)
        return;
    if (ByDate()) {
        SelectDays(FDays);
        return;
    }
    QModelIndex current = FPeriodsGrid->currentIndex();
    // Without a current period the last one is taken. When there are no periods at all,
    // PeriodChanged runs below and selects no promotion.
    if (!current.isValid() && FPeriods->rowCount() > 0) {
        FPeriodsGrid->selectionModel()->setCurrentIndex(FPeriods->index(FPeriods->rowCount() - 1, 0),
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;   // the new current row selects
    }
    PeriodChanged();
}

void TPromoView::PeriodChanged()
{
    if (!FPromoList || ByDate())
        return;
    // The list fills the detail sources for the promotion; null, when no row is current, clears
    // the choice.
    FPromoList->SelectPromo(FocusedPromo());
}

void TPromoView::SelectDays(const QSet<QDate> &days)
{
    // Stored before the early return below, so days chosen while the list is not loaded are used
    // once ModeChanged runs.
    FDays = days;
    // The old marks are taken off first, as the calendar keeps a format for a day until it is
    // replaced.
    for (const QDate &day : FCalendar->dateTextFormat().keys())
        FCalendar->setDateTextFormat(day, {});
    QTextCharFormat picked;
    picked.setBackground(palette().highlight());
    picked.setForeground(palette().highlightedText());
    for (const QDate &day : FDays)
        FCalendar->setDateTextFormat(day, picked);
    if (!FPromoList || !ByDate())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The days are gathered between BeginRange and EndRange as one choice; with no day chosen the
    // range is empty.
    FPromoList->BeginRange();
    for (const QDate &day : FDays)
        FPromoList->SelectRangeDate(double(DateToDayNumber(day)));
    FPromoList->EndRange();
    QApplication::restoreOverrideCursor();
}

void TPromoView::ApplyFilter()
{
    // A call that did not come from the timer must cancel a pending run, which would do the same
    // work again.
    SelectorsTimer->stop();
    if (!FPromoList)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Reset comes first and the fields are then filled from the widgets, so no value of an earlier
    // choice is left over.
    FProductFilter->Reset();
    FProductFilter->GroupID = FGroups ? FGroups->GetSelectedGroupID() : 0;
    FProductFilter->ArticulMask = ArticleEdit->text().trimmed();
    FProductFilter->FilterMask = SeekStringEdit->text().trimmed();
    FProductFilter->PLUMask = PLUEdit->text().trimmed();
    FProductFilter->NameMask = NameEdit->text().trimmed();
    // The selector roots count from 1 to 8 and the arrays from 0 to 7, so root 3 is kept at index
    // 2. Whether a root is used is held apart from the nodes chosen in it.
    for (int root = 1; root <= 8; ++root) {
        QList<int> chosen;
        FProductFilter->SelectorUsed[std::size_t(root - 1)] = FSelectors->GetSelectedNodes(root, chosen);
        FProductFilter->SelectorArray[std::size_t(root - 1)] = chosen;
    }
    FPromoList->SetFilter(FProductFilter.get());
    QApplication::restoreOverrideCursor();
    // Selects the period or the days again, so that the sheets show what passes the new filter.
    ModeChanged();
}

void TPromoView::RefreshNotValidWarning()
{
    const int count = FPromoList ? int(FPromoList->NotValidProductList().size()) : 0;
    // The status line holds nothing but this warning, so it is hidden as a whole when there is
    // nothing to warn of.
    if (count <= 0) {
        FStatus->hide();
        return;
    }
    // The count is put in after the translation, so the translated text must keep its %d. For 3
    // products it then reads "There are 3 product(s) ...".
    FWarning->setText(QStringLiteral("\u26a0 ")
                      + Translate(QStringLiteral("There are %d product(s) included into promotion(s) but not valid for the current location."))
                            .replace(QStringLiteral("%d"), QString::number(count))
                      + QLatin1Char(' ') + PromoViewTr("Click for more details."));
    FStatus->show();
}

void TPromoView::OpenNotValidProducts()
{
    if (!FPromoList || FPromoList->NotValidProductList().isEmpty())
        return;
    QList<TProductInfo *> products = FPromoList->NotValidProductList().values();
    // The container gives the products in no useful order, so they are sorted by number for the
    // window. The window works on this local list, which outlives it because ShowModal returns
    // before the list ends.
    std::sort(products.begin(), products.end(), [](const TProductInfo *a, const TProductInfo *b) { return a->PLU() < b->PLU(); });
    TFormNotValidPromotionProducts window(this, &products);
    window.AfterConstruction();
    window.ShowModal();
}

// --- commands ------------------------------------------------------------------------------------

void TPromoView::RunEditMenu(TEditMode mode)
{
    // The menu's actions read the mode when they are clicked, so it is set before the menu opens.
    FMenuMode = mode;
    const int sheet = FDetailTabs->currentIndex();
    // The item action is named after the current sheet. The clamp keeps the index inside the table
    // when there is no current tab, which Qt reports as -1.
    FItemAction->setText(PromoViewTr(PromoViewItemCaptions[std::clamp(sheet, 0, PromoTypeCount - 1)]));
    // Import adds products, so it is offered for adding and on the two sheets whose rows are
    // single products.
    FImportAction->setVisible(mode == emAdd && (sheet == dtProdPrice || sheet == dtProdPercent));
    PopupMenu(GetCommandButton(mode == emAdd ? CMD_ADD : mode == emChange ? CMD_CHANGE : CMD_ERASE), FEditMenu);
}

void TPromoView::Add()
{
    if (!ByDate())
        RunEditMenu(emAdd);
}

void TPromoView::Change()
{
    // By date there is no current promotion to change, so the menu's choice between promotion and
    // item falls away and the item is taken.
    ByDate() ? ChangeItem() : RunEditMenu(emChange);
}

void TPromoView::Delete()
{
    ByDate() ? DeleteItem() : RunEditMenu(emErase);
}

void TPromoView::Seek()
{
    TProductInfo *product = nullptr;
    int plu = 0;
    // SeekOneProduct, when set, replaces the search dialog. Either way a cancelled search ends the
    // command.
    if (SeekOneProduct) {
        if (!SeekOneProduct(0, plu))
            return;
    } else {
        if (!SeekProductDialog()->SeekProduct(product, 0) || !product)
            return;
        plu = product->PLU();
    }
    try {
        // The false asks for a preview and not for the printer.
        SeekProductInPromotions(false, plu);
    } catch (const Exception &error) {
        ShowError(error.Message());
    }
}

// Every editor shows and stores rules: without them nothing can be edited.
bool TPromoView::RulesLoaded() const
{
    if (RuleEngine())
        return true;
    ShowError(PromoViewTr("Can not change promotions: the promotion rules did not load. Reason: %1")
                  .arg(FRulesError.isEmpty() ? PromoViewTr("the rule tables are not open.") : FRulesError));
    return false;
}

void TPromoView::AddPromo()
{
    if (!FPromoList || !RulesLoaded())
        return;
    EditPromo([this]() -> TPromo * {
        std::unique_ptr<TPromo> promo = AddPromotionEx(*FPromoList, this, FKindSource.get());
        // The address is taken before the ownership moves into the list, because it is needed
        // afterwards to focus the new row. On a cancelled dialog it is null and EditPromo focuses
        // nothing.
        TPromo *added = promo.get();
        if (promo)
            FPromoList->Save(std::move(promo));
        return added;
    });
}

void TPromoView::ChangePromo()
{
    TPromo *promo = FocusedPromo();
    if (!promo || !RulesLoaded())
        return;
    EditPromo([this, promo]() -> TPromo * {
        // The dialog changes the promotion in place, and Save writes it. Null tells EditPromo that
        // nothing was stored.
        if (!ChangePromotionEx(promo, this, FPromoList.get(), FKindSource.get()))
            return nullptr;
        FPromoList->Save(*promo);
        return promo;
    });
}

// Runs the promotion dialog once at a time; the promotion it stored is focused in the periods grid.
void TPromoView::EditPromo(const std::function<TPromo *()> &edit)
{
    // The dialog runs its own event loop, so a command could arrive while it is open; the flag
    // turns it away.
    if (FEditing)
        return;
    FEditing = true;
    try {
        if (TPromo *stored = edit()) {
            FPeriods->Reload();
            // The record is looked up after the reload, as rows may have moved. A promotion that
            // the station filter leaves out gives -1 and is stored but not focused.
            const int record = FPeriods->RecordOf(stored);
            if (record >= 0)
                FPeriodsGrid->selectionModel()->setCurrentIndex(FPeriods->index(FPeriods->RowOfRecord(record), 0),
                                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    } catch (const Exception &error) {
        ShowError(error.Message());
    }
    // Runs after success, cancel and failure alike, so that rule changes staged by the dialog but
    // not stored do not reach a later save.
    FPromoList->DropRuleChange();
    FEditing = false;
}

void TPromoView::DeletePromo()
{
    TPromo *promo = FocusedPromo();
    if (!promo || !CanDelete())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The promotion is taken off the sheets before it is erased, so that they do not show
        // details that are about to go.
        FPromoList->SelectPromo(nullptr);
        FPromoList->Erase(promo);
    } catch (const Exception &error) {
        // The cursor is restored before the message, which would otherwise be shown with the wait
        // cursor. The periods are read again after a failure too, because the selection was
        // already cleared.
        QApplication::restoreOverrideCursor();
        ShowError(error.Message());
        FPeriods->Reload();
        ModeChanged();
        return;
    }
    QApplication::restoreOverrideCursor();
    FPeriods->Reload();
    ModeChanged();
}

void TPromoView::StoreDetail(TPromoDetail &detail)
{
    // Sets are stored through SaveSet, the other kinds through Save; code that stores a detail of
    // unknown kind has to come through here.
    if (auto *set = dynamic_cast<TPromoDetailSet *>(&detail))
        FPromoList->SaveSet(*set);
    else
        FPromoList->Save(detail);
}

bool TPromoView::UnderPromotion(int plu)
{
    // Says whether the product should be skipped because of another promotion. FYesForAllMode is 1
    // during an import or the add of a group and 0 otherwise.
    return SkipProductUnderPromotion(this, FPromoList.get(), plu, FYesForAllMode);
}

void TPromoView::AddItem()
{
    if (!FPromoList || FEditing || ByDate())
        return;
    // The add methods use the focused promotion without testing it again, so this check has to
    // come before them.
    if (!FocusedPromo()) {
        ShowError(PromoViewTr("First select a promotion period."));
        return;
    }
    RunDetailEdit([this](int kind) { EditSheetDetail(kind, true); });
}

// The add or change of the sheet's kind.
void TPromoView::EditSheetDetail(int kind, bool add)
{
    switch (kind) {
    case dtProdPrice:
    case dtProdPercent: add ? AddMultiRecord(kind) : ChangeMultiRecord(kind); break;
    case dtGroupPercent: add ? AddGroupDiscount() : ChangeGroupDiscount(); break;
    case dtProdSet:
    case dtQtySet: add ? AddSet(kind) : ChangeSet(kind); break;
    case dtAmountPercent: add ? AddAmountDiscount() : ChangeAmountDiscount(); break;
    case dtAmountSet: add ? AddAmountSet() : ChangeAmountSet(); break;
    case dtVoucherPromoDetail: add ? AddVoucher() : ChangeVoucher(); break;
    default: break;
    }
}

// The edit runs once at a time; the edited promotion is cleared after it, also when it fails.
void TPromoView::RunDetailEdit(const std::function<void(int kind)> &work)
{
    // The flag FEditing is tested by the callers, not here. The kind is read once from the current
    // tab and passed on, so the work does not depend on a later change of tab.
    if (!RulesLoaded())
        return;
    FEditing = true;
    try {
        work(FDetailTabs->currentIndex());
    } catch (const Exception &error) {
        // The state is cleared before the message is shown, since the message box lets other
        // events run.
        FPromoList->DropRuleChange();
        FPromoList->EditedPromo = nullptr;
        FEditing = false;
        ShowError(error.Message());
        return;
    }
    // Rules an editor's OK staged for a detail the page then did not store.
    FPromoList->DropRuleChange();
    FPromoList->EditedPromo = nullptr;
    FEditing = false;
}

void TPromoView::ChangeItem()
{
    if (!FPromoList || FEditing)
        return;
    RunDetailEdit([this](int kind) { EditSheetDetail(kind, false); });
}

void TPromoView::DeleteItem()
{
    if (!FPromoList || FEditing)
        return;
    const int kind = FDetailTabs->currentIndex();
    std::vector<TPromoDetail *> details;
    // On the two product sheets the whole selection is deleted, with its count in the question.
    // The other sheets delete the focused detail after the usual question.
    if (kind == dtProdPrice || kind == dtProdPercent) {
        details = SelectedDetails(kind);
        if (details.empty())
            return;
        if (!MessageBoxes::Confirm(QString::number(details.size()) + QLatin1Char(' ') + PromoViewTr("record(s) has been selected.")
                                   + QLatin1Char('\n') + PromoViewTr("Are you sure you want to delete?")))
            return;
        // The selection is dropped while its rows still exist, so it does not refer to rows that
        // are being erased.
        FDetailGrids[std::size_t(kind)]->selectionModel()->clearSelection();
    } else {
        TPromoDetail *focused = FocusedDetail(kind);
        if (!focused || !CanDelete())
            return;
        details = {focused};
    }
    EraseDetails(details);
}

void TPromoView::EraseDetails(const std::vector<TPromoDetail *> &details)
{
    // The list must not be empty and its details must be of one kind, as the first one decides
    // which source is held back while they go.
    const int kind = details.front()->FRecType;
    TPromoDetailDataSource *source = UpperSource(kind);
    source->BeginUpdate();
    try {
        for (TPromoDetail *detail : details) {
            if (auto *set = dynamic_cast<TPromoDetailSet *>(detail))
                FPromoList->EraseSet(set);
            else
                FPromoList->Erase(detail);
        }
    } catch (const Exception &error) {
        // The first failure ends the loop: details erased before it stay erased, and the remaining
        // ones are kept. EndUpdate is called on both ways out, or the sheet would stay frozen.
        source->EndUpdate();
        ShowError(error.Message());
        return;
    }
    source->EndUpdate();
    RefreshNotValidWarning();
}

template <class Editor>
void TPromoView::ChangeFocused(int kind, const std::function<void(Editor &)> &prepare)
{
    TPromoDetail *detail = FocusedDetail(kind);
    if (!detail)
        return;
    // Set before the editor opens and cleared by RunDetailEdit, also after an exception.
    FPromoList->EditedPromo = detail->FPromo;
    Editor editor(this);
    editor.SetPromoViewForm(FPromoList.get(), FKindSource.get());
    // `prepare` lets the caller give this kind of editor its own hooks after the common setup and
    // before it opens.
    prepare(editor);
    // SaveEdited stores the result and puts the detail back on failure; the lambda is the edit it
    // runs.
    SaveEdited(*detail, [&] { return editor.Edit(detail); });
}

template <class Editor, class Exchange>
static bool PromoViewRunMultiRecord(TPromoView &page, TPromoList &list, Exchange &data, TPromotionTypeDatasource *kinds)
{
    Editor editor(&page);
    editor.SetPromoViewForm(&list, kinds);
    // The editor asks the page about each product, so products are judged in the same way here, in
    // the set editors and in an import.
    editor.SkipProduct = [&page](int plu) { return page.UnderPromotion(plu); };
    if (page.SeekProducts)
        editor.SeekProducts = page.SeekProducts;
    return editor.Edit(&data);
}

// The multi-record editor of the kind on the details (none: new ones); the exchange record on OK.
std::unique_ptr<TEditorExchangeData> TPromoView::RunMultiRecord(int kind, const std::vector<TPromoDetail *> &details)
{
    std::unique_ptr<TEditorExchangeData> data;
    if (kind == dtProdPrice)
        data = std::make_unique<TSpecPriceExchangeData>();
    else
        data = std::make_unique<TProdDiscountExchangeData>();
    // No details means that new ones are to be made; otherwise the editor works on the ones added
    // here.
    data->NewPromo = details.empty();
    for (TPromoDetail *detail : details)
        data->Add(detail);
    // Each branch casts to the type made for the same kind above. The two tests of `kind` must
    // stay alike, or the cast would be wrong.
    const bool ok = kind == dtProdPrice
                        ? PromoViewRunMultiRecord<TSpecPricePromoEditor>(*this, *FPromoList, static_cast<TSpecPriceExchangeData &>(*data), FKindSource.get())
                        : PromoViewRunMultiRecord<TProdDiscountPromoEditor>(*this, *FPromoList, static_cast<TProdDiscountExchangeData &>(*data), FKindSource.get());
    return ok ? std::move(data) : nullptr;
}

namespace {

// What a merge changes of a detail, to put back when its save fails.
struct TMergedPrices {
    TPromoDetail *Target;
    TPriceLevelValues Value, Special;
    bool UseSpecial;
    // Takes copies of the fields that MergePrices may write. A further field merged there needs a
    // copy here and a line in PutBack.
    explicit TMergedPrices(TPromoDetail &target)
        : Target(&target), Value(target.FValue), Special(target.FSpecialPrice), UseSpecial(target.FUseSpecialPrice) {}
    void PutBack() const
    {
        Target->FValue = Value;
        Target->FSpecialPrice = Special;
        Target->FUseSpecialPrice = UseSpecial;
    }
};

// The values of `made` into `target` (with `prices` also its selected-price flag and prices).
void MergePrices(TPromoDetail &target, const TPromoDetail &made, bool prices = true)
{
    // The flag is taken over either way, but the selected prices only when the new detail uses
    // them. Merging a detail without the flag leaves the target's old selected prices in place,
    // merely not in use.
    target.FValue = made.FValue;
    if (prices) {
        target.FUseSpecialPrice = made.FUseSpecialPrice;
        if (made.FUseSpecialPrice)
            target.FSpecialPrice = made.FSpecialPrice;
    }
}

// The prices of `made` into `target`, stored; a failed save leaves `target` as it was.
void MergeAndSave(TPromoList &list, TPromoDetail &target, const TPromoDetail &made, bool prices = true)
{
    // The copy must be taken before the merge, or there would be nothing to go back to.
    const TMergedPrices before(target);
    MergePrices(target, made, prices);
    try {
        list.Save(target);
    } catch (...) {
        before.PutBack();
        throw;
    }
}

// Adds the detail to the promotion and stores it; a failed save takes it out again.
TPromoDetail *AddAndSave(TPromoList &list, TPromo &promo, std::unique_ptr<TPromoDetail> made)
{
    // The raw pointer stays good after the move, as the promotion now owns the detail.
    TPromoDetail *added = promo.Add(std::move(made));
    list.SaveAdded(promo, {added});
    return added;
}

} // namespace

// Adds what the editor returns in two steps: first all rows are merged or appended in memory, then
// they are saved together. Until the save succeeds, `merged` and `added` hold what is needed to
// undo the first step.
void TPromoView::AddMultiRecord(int kind)
{
    TPromo *promo = FocusedPromo();
    FPromoList->EditedPromo = promo;
    std::unique_ptr<TEditorExchangeData> data = RunMultiRecord(kind, {});
    if (!data)
        return;
    TPromoDetailDataSource *source = UpperSource(kind);
    const TPromoDetail *last = nullptr;
    std::vector<TMergedPrices> merged;
    std::vector<TPromoDetail *> added, rows;
    // Holds the sheet's refresh back while rows are added; each way out below ends it again.
    source->BeginUpdate();
    // Every row, with the rules the editor gave, is one change; a failure leaves the promotion as
    // it is stored.
    try {
        for (std::unique_ptr<TPromoDetail> &made : data->TakeNewDetails()) {
            // The same product takes the new prices only: its conditions, priority and "one per
            // condition" stay as they are.
            TPromoDetail *target = FindMergeTarget(promo->DetailsOf(kind), *made);
            if (target) {
                // A snapshot is taken just the first time a detail is met. If two new rows merge
                // into one stored detail, the second finds it in `rows`, so the snapshot still
                // holds the stored prices and not those of the first row. A detail added in this
                // loop is in `rows` too and needs none.
                if (std::find(rows.begin(), rows.end(), target) == rows.end())
                    merged.emplace_back(*target);
                MergePrices(*target, *made);
            } else {
                target = promo->Add(std::move(made));
                added.push_back(target);
            }
            // Keeps a detail from being saved twice when several rows end in it.
            if (std::find(rows.begin(), rows.end(), target) == rows.end())
                rows.push_back(target);
            last = target;
        }
        FPromoList->Save(rows);
    } catch (...) {
        // Merged details get their prices back, and the added ones leave the promotion. Then the
        // sheet is filled again and the exception goes on to RunDetailEdit, which shows it.
        for (auto before = merged.rbegin(); before != merged.rend(); ++before)
            before->PutBack();
        for (const TPromoDetail *detail : added)
            promo->Remove(detail);
        source->EndUpdate();
        FPromoList->SelectPromo(promo);
        throw;
    }
    source->EndUpdate();
    // Selecting the promotion again fills the sheet with the new rows; only then can the last one
    // be focused.
    FPromoList->SelectPromo(promo);
    FocusDetail(kind, last);
    RefreshNotValidWarning();
}

void TPromoView::ChangeMultiRecord(int kind)
{
    const std::vector<TPromoDetail *> details = SelectedDetails(kind);
    if (details.empty())
        return;
    // The selection may hold details of several promotions when shown by date; the first one's
    // promotion is the one named to the editor.
    FPromoList->EditedPromo = details.front()->FPromo;
    std::unique_ptr<TEditorExchangeData> data = RunMultiRecord(kind, details);
    if (!data)
        return;
    // The rows with the rules written for them, as one change; a failure leaves every detail
    // as it is stored.
    try {
        FPromoList->Save(data->ChangedDetails());
    } catch (...) {
        // The exchange record puts the listed details back, and each is then reported as changed
        // so that the grid drops the unsaved values.
        data->RestoreListed();
        for (const TPromoDetail *detail : details)
            FPromoList->DetailChanged(*detail);
        throw;
    }
}

void TPromoView::AddGroupDiscount()
{
    TPromo *promo = FocusedPromo();
    std::unique_ptr<TPromoDetail> made = FPromoList->NewItem(dtGroupPercent);
    made->FPromo = promo;
    TGroupDiscountPromoEditor editor(this);
    editor.SetPromoViewForm(FPromoList.get(), FKindSource.get());
    if (SelectGroup)
        editor.SelectGroup = SelectGroup;
    if (!editor.Edit(made.get()))
        return;
    // A discount that matches one in the promotion gives its values to it, and the new detail is
    // dropped. The false leaves the selected-price flag and prices alone.
    if (TPromoDetail *same = FindMergeTarget(promo->DetailsOf(dtGroupPercent), *made)) {
        MergeAndSave(*FPromoList, *same, *made, false);
        FPromoList->DetailChanged(*same);
        FocusDetail(dtGroupPercent, same);
        return;
    }
    // Switches the product question to its mode for many products. It is set back to 0 on both
    // ways out of the check, as the next single add uses the same member.
    FYesForAllMode = 1;
    auto *group = static_cast<TGroupDiscount *>(made.get());
    // The group is added whole or not at all: the first product to be skipped ends the add, and
    // `made` is destroyed without having been stored.
    for (const auto &product : group->FSubitems)
        if (UnderPromotion(product->ID())) {
            FYesForAllMode = 0;
            return;
        }
    FYesForAllMode = 0;
    TPromoDetail *added = AddAndSave(*FPromoList, *promo, std::move(made));
    FPromoList->SelectPromo(promo);
    FocusDetail(dtGroupPercent, added);
}

void TPromoView::ChangeGroupDiscount()
{
    TPromoDetail *detail = FocusedDetail(dtGroupPercent);
    if (!detail)
        return;
    TGroupDiscountPromoEditor editor(this);
    editor.SetPromoViewForm(FPromoList.get(), FKindSource.get());
    SaveEdited(*detail, [&] { return editor.Edit(detail); });
}

// Runs the editor on a stored detail and stores what it changed; a failed save puts the detail
// back as it is stored.
void TPromoView::SaveEdited(TPromoDetail &detail, const std::function<bool()> &edit)
{
    // The copy is made before the editor opens, because the editor works on the stored detail
    // itself.
    const std::unique_ptr<TPromoDetail> before = FPromoList->NewItem(detail.FRecType);
    before->Assign(detail);
    // These four are kept apart from the copy and written back after Assign, so they return to
    // their old values whatever Assign does with them.
    const int ruleSetId = detail.FRuleSetId;
    const double priority = detail.FPriority;
    const bool onePerCondition = detail.FOnePerCondition, noDiscount = detail.FNoDiscount;
    // Nothing is put back after a cancel, so an editor that returns false must have left the
    // detail as it was.
    if (!edit())
        return;
    try {
        FPromoList->Save(detail);
    } catch (...) {
        detail.Assign(*before);
        detail.FRuleSetId = ruleSetId;
        detail.FPriority = priority;
        detail.FOnePerCondition = onePerCondition;
        detail.FNoDiscount = noDiscount;
        // Tells the sheet to show the old values again before the exception goes on.
        FPromoList->DetailChanged(detail);
        throw;
    }
    FPromoList->DetailChanged(detail);
}

template <class Editor>
static bool PromoViewRunSetEditor(TPromoView &page, TPromoList &list, TPromoDetail *set, TPromotionTypeDatasource *kinds)
{
    Editor editor(&page);
    editor.SetPromoViewForm(&list, kinds);
    editor.SkipProduct = [&page](int plu) { return page.UnderPromotion(plu); };
    if (page.SeekProducts)
        editor.SeekProducts = page.SeekProducts;
    return editor.Edit(set);
}

// The set editor of the kind on the set; true on OK (the editor stores the set).
bool TPromoView::RunSetEditor(int kind, TPromoDetail *set)
{
    // Both set editors share one template for their setup and differ in their class.
    return kind == dtProdSet ? PromoViewRunSetEditor<TProductSetPromoEditor>(*this, *FPromoList, set, FKindSource.get())
                             : PromoViewRunSetEditor<TQtySetPromoEditor>(*this, *FPromoList, set, FKindSource.get());
}

void TPromoView::AddSet(int kind)
{
    TPromo *promo = FocusedPromo();
    FPromoList->EditedPromo = promo;
    std::unique_ptr<TPromoDetail> made = FPromoList->NewItem(kind);
    made->FPromo = promo;
    if (!RunSetEditor(kind, made.get()))
        return;
    // The editor has already stored the set, so it is only handed to the promotion here; another
    // save would be a repetition.
    TPromoDetail *added = promo->Add(std::move(made));
    FPromoList->SelectPromo(promo);
    FocusDetail(kind, added);
}

void TPromoView::ChangeSet(int kind)
{
    TPromoDetail *detail = FocusedDetail(kind);
    if (!detail)
        return;
    FPromoList->EditedPromo = detail->FPromo;
    // As with a new set, the editor did the storing and the page just refreshes the row.
    if (RunSetEditor(kind, detail))
        FPromoList->DetailChanged(*detail);
}

void TPromoView::AddAmountDiscount()
{
    TPromo *promo = FocusedPromo();
    std::unique_ptr<TPromoDetail> made = FPromoList->NewItem(dtAmountPercent);
    made->FPromo = promo;
    TAmountDiscountEditor editor(this);
    editor.SetPromoViewForm(FPromoList.get(), FKindSource.get());
    if (!editor.Change(static_cast<TAmountDiscount *>(made.get()), false))
        return;
    // An amount that the promotion already has takes the new discounts and keeps its other
    // settings.
    StoreKeyedAdd(*promo, std::move(made), [](TPromoDetail &same, const TPromoDetail &made) { same.FValue = made.FValue; });
}

// A new detail whose key the promotion already has goes into that detail (`merge`), else it is
// appended; the detail is stored and focused.
void TPromoView::StoreKeyedAdd(TPromo &promo, std::unique_ptr<TPromoDetail> made,
                               const std::function<void(TPromoDetail &same, const TPromoDetail &made)> &merge)
{
    // Read before `made` is moved away in the branch below.
    const int kind = made->FRecType;
    TPromoDetail *target = FindMergeTarget(promo.DetailsOf(kind), *made);
    if (target) {
        const std::unique_ptr<TPromoDetail> before = FPromoList->NewItem(kind);
        before->Assign(*target);
        merge(*target, *made);
        try {
            FPromoList->Save(*target);
        } catch (...) {
            // The merge is undone by running it backwards, from the copy into the target. This
            // works because `merge` writes the same fields in both directions; one that added up
            // values would not be undone.
            merge(*target, *before);
            throw;
        }
    } else {
        target = AddAndSave(*FPromoList, promo, std::move(made));
    }
    FPromoList->SelectPromo(&promo);
    FocusDetail(kind, target);
}

void TPromoView::ChangeAmountDiscount()
{
    TPromoDetail *detail = FocusedDetail(dtAmountPercent);
    if (!detail)
        return;
    FPromoList->EditedPromo = detail->FPromo;
    TAmountDiscountEditor editor(this);
    editor.SetPromoViewForm(FPromoList.get(), FKindSource.get());
    if (!editor.Change(static_cast<TAmountDiscount *>(detail), ByDate()))
        return;
    // The save comes before the refresh, so a failure leaves through RunDetailEdit with its
    // message.
    FPromoList->Save(*detail);
    FPromoList->DetailChanged(*detail);
}

void TPromoView::AddAmountSet()
{
    TPromo *promo = FocusedPromo();
    int plu = 0;
    // The product is chosen first, since it is the key of the detail; without one the editor does
    // not open.
    if (SeekOneProduct) {
        if (!SeekOneProduct(0, plu))
            return;
    } else {
        TProductInfo *product = nullptr;
        if (!SeekProductDialog()->SeekProduct(product, 0) || !product)
            return;
        plu = product->PLU();
    }
    FPromoList->EditedPromo = promo;
    std::unique_ptr<TPromoDetail> made = FPromoList->NewItem(dtAmountSet);
    made->FPromo = promo;
    // The key is set before the editor opens, so the editor starts on the chosen product.
    made->SetKey(plu);
    TAmountSetPromoEditor editor(this);
    editor.SetPromoViewForm(FPromoList.get(), FKindSource.get());
    if (SeekOneProduct)
        editor.SeekProduct = SeekOneProduct;
    if (!editor.Edit(made.get()))
        return;
    // For a product the promotion already has, the whole content is taken over and not just the
    // prices.
    StoreKeyedAdd(*promo, std::move(made), [](TPromoDetail &same, const TPromoDetail &made) { same.Assign(made); });
    // The added product may be one that is not valid here, which changes the warning's count.
    RefreshNotValidWarning();
}

void TPromoView::ChangeAmountSet()
{
    // The search hook is passed on, so that a search started inside the editor is answered like
    // the one on the page.
    ChangeFocused<TAmountSetPromoEditor>(dtAmountSet, [this](TAmountSetPromoEditor &editor) {
        if (SeekOneProduct)
            editor.SeekProduct = SeekOneProduct;
    });
}

void TPromoView::AddVoucher()
{
    TPromo *promo = FocusedPromo();
    int id = 0;
    if (SelectVoucherType) {
        if (!SelectVoucherType(id))
            return;
    } else {
        if (!FVoucherData)
            return;
        // The chooser is made at its first use and kept for the next one; the destructor drops it.
        if (!FVoucherChooser)
            FVoucherChooser = std::make_unique<TFormSelectVoucherType>(*FVoucherData, this);
        if (!FVoucherChooser->Select(id))
            return;
    }
    FPromoList->EditedPromo = promo;
    std::unique_ptr<TPromoDetail> made = FPromoList->NewItem(dtVoucherPromoDetail);
    made->FPromo = promo;
    // The voucher type is the key by which StoreKeyedAdd finds a detail already in the promotion.
    made->SetKey(id);
    TFormVoucherPromoEditor editor(this);
    editor.SetPromoViewForm(FPromoList.get(), FKindSource.get());
    if (!editor.Edit(made.get()))
        return;
    StoreKeyedAdd(*promo, std::move(made), [](TPromoDetail &same, const TPromoDetail &made) { same.Assign(made); });
}

void TPromoView::ChangeVoucher()
{
    ChangeFocused<TFormVoucherPromoEditor>(dtVoucherPromoDetail, [](TFormVoucherPromoEditor &) {});
}

// --- in-grid edits and drag copies -----------------------------------------------------------------

void TPromoView::SetCellValue(int kind, TPromoDetailDataSource &source, int record, int tag, const QVariant &value)
{
    // The editor of a grid cell ends here. The value is set in the detail, stored, and the row is
    // reported as changed; on failure the old value goes back first, so the report below is right
    // in both cases.
    TPromoDetail *detail = source.GetItem(record).Detail;
    if (!detail || !UserMayChange())
        return;
    // An empty cell reads as 0.
    const QVariant written = value.isNull() || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty()) ? QVariant(0) : value;
    if (kind == dtProdPrice && tag == 11 && !detail->FUseSpecialPrice)
        return;   // the level-1 default price is the product's own unless "Selected price only"
    // Read by the same number as it is written, so it can be given to SetValue unchanged.
    const QVariant before = detail->GetValue(tag);
    try {
        detail->SetValue(tag, written);
        StoreDetail(*detail);
    } catch (const Exception &error) {
        detail->SetValue(tag, before);   // the grid keeps showing what is stored
        ShowError(error.Message());
    }
    FPromoList->DetailChanged(*detail);
}

bool TPromoView::UserMayChange() const
{
    return CommandEnable(CMD_CHANGE);
}

bool TPromoView::DropDetails(TPromo *target)
{
    const int kind = FDetailTabs->currentIndex();
    // A drop beside the rows has no target, and a drop on the promotion shown would copy details
    // onto themselves. By date, the selected details have no single promotion to come from.
    if (!FPromoList || !target || target == FPromoList->SelectedPromo() || ByDate() || !CommandEnable(CMD_ADD))
        return false;
    const std::vector<TPromoDetail *> details = SelectedDetails(kind);
    if (details.empty())
        return false;
    try {
        for (const TPromoDetail *detail : details)
            FPromoList->Drop(*target, *detail);
    } catch (const Exception &error) {
        // A failure ends the copying, but details copied before it stay. The sheets are therefore
        // filtered and filled again, and the drop counts as handled.
        ShowError(error.Message());
    }
    ApplyFilter();
    return true;
}

// Serves the warning label, the periods grid and the detail grids. The tests go from the single
// widgets to the loop over the sheets; objects the page does not treat go to the base class.
bool TPromoView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FWarning && event->type() == QEvent::MouseButtonRelease) {
        OpenNotValidProducts();
        return true;
    }
    if (watched == FPeriodsGrid->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Enter and move events derive from QDropEvent in Qt, so one cast gives position and
            // data for both.
            auto *drag = static_cast<QDropEvent *>(event);
            const QModelIndex index = FPeriodsGrid->indexAt(drag->position().toPoint());
            const TPromo *promo = index.isValid() ? FPeriods->Promo(FPeriods->RecordOfRow(index.row())) : nullptr;
            // The row under the mouse must be another promotion than the one shown, the same rule
            // that DropDetails checks again at the drop.
            const bool accepted = drag->mimeData()->hasFormat(QLatin1String(PromoViewDragMime)) && promo && promo != FPromoList->SelectedPromo();
            if (event->type() == QEvent::DragEnter)
                drag->acceptProposedAction();   // moves are checked row by row
            else if (accepted)
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            const QModelIndex index = FPeriodsGrid->indexAt(drop->position().toPoint());
            TPromo *promo = index.isValid() ? FPeriods->Promo(FPeriods->RecordOfRow(index.row())) : nullptr;
            if (drop->mimeData()->hasFormat(QLatin1String(PromoViewDragMime)) && DropDetails(promo))
                drop->acceptProposedAction();
            else
                drop->ignore();
            return true;
        }
        return false;
    }
    // The grids take Ctrl+C as copy before a shortcut sees it, so the key is caught here. The
    // periods grid is included, because the focus may be there while a set sheet is in front.
    if (event->type() == QEvent::KeyPress && (watched == FPeriodsGrid || watched == FDetailGrids[dtProdSet] || watched == FDetailGrids[dtQtySet])) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int sheet = FDetailTabs->currentIndex();
        // The modifiers are compared as a whole: Ctrl+Shift+C does not match and goes on to the
        // grid.
        if (key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier && (sheet == dtProdSet || sheet == dtQtySet)) {
            ToggleSets(sheet);
            return true;
        }
        return false;
    }
    for (int kind = 0; kind < PromoTypeCount; ++kind) {
        QTreeView *grid = FDetailGrids[std::size_t(kind)];
        if (!grid || watched != grid->viewport())
            continue;
        // The cast comes before the type is known; the pointer is used only after the type has
        // been tested in the conditions below.
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            // The press remembers its grid and position, which arms a drag. After a double click
            // that opened an editor it stays unarmed once, and the flag is used up.
            FPressGrid = BlockDrag ? nullptr : grid;
            BlockDrag = false;
            FPressPos = mouse->position().toPoint();
        } else if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton) && FPressGrid == grid
                   && (mouse->position().toPoint() - FPressPos).manhattanLength() >= 10) {
            // The drag starts after 10 pixels, counted as the sum of both directions: 6 to the
            // right and 4 down are enough. Clearing the grid first makes one press start one drag
            // at most.
            FPressGrid = nullptr;
            if (!FPromoList->SelectedPromo() || ByDate() || !CommandEnable(CMD_ADD) || SelectedDetails(kind).empty())
                return false;
            auto *drag = new QDrag(grid);
            auto *data = new QMimeData;
            data->setData(QLatin1String(PromoViewDragMime), QByteArray::number(kind));
            drag->setMimeData(data);
            // Blocks until the mouse is released. Qt deletes the drag object afterwards and with
            // it the data it owns.
            drag->exec(Qt::CopyAction);
            return true;
        }
        return false;
    }
    return TFormCustomWithSidePanels::eventFilter(watched, event);
}

// --- product import and collector input ------------------------------------------------------------

void TPromoView::OpenBarTable()
{
    try {
        FBarTable = OpenBarcodeTable(FSetup.Folder);
    } catch (const Exception &) {
        FBarTable.reset();   // without barcodes there is no import and no collector input
    }
    // The import needs the table to turn a barcode into a product number, so its action follows
    // the table's state.
    FImportAction->setEnabled(static_cast<bool>(FBarTable));
    // The collector is opened once, and only when barcodes can be looked up. Its data arrives as
    // an untyped pointer to a list of lines, which is checked for null before it is used.
    if (FBarTable && !FCollectorOpened) {
        BarCodeReader()->OpenCollector([this](void *data) {
            if (data)
                OnDataCollector(*static_cast<QList<TCSVLine> *>(data));
        });
        FCollectorOpened = true;
    }
}

void TPromoView::ImportFileItemClick()
{
    if (!FPromoList || !FBarTable || FEditing || ByDate())
        return;
    if (!FocusedPromo()) {
        ShowError(PromoViewTr("First select a promotion period."));
        return;
    }
    const int kind = FDetailTabs->currentIndex();
    // The menu hides the action on other sheets, but the method can also be reached in another
    // way, so the kind is tested again.
    if (kind != dtProdPrice && kind != dtProdPercent)
        return;
    const QString fileName = ChooseImportFile ? ChooseImportFile() : QString();
    if (fileName.isEmpty())
        return;
    QStringList log;
    QList<TCSVLine> lines;
    if (!LoadFile || !LoadFile(fileName, lines, &log)) {
        MessageBoxes::ShowError(PromoViewTr("Can not read file ") + fileName, MessageBoxes::CancelButton);
        return;
    }
    // The true numbers the lines, and with a log given the problems are collected and shown
    // together at the end.
    ImportLines(kind, lines, true, &log);
    if (!log.isEmpty() && ShowLog) {
        // The title and an empty line are put in front after the import, so the test above sees
        // real entries alone.
        log.insert(0, PromoViewTr("Import") + QLatin1Char(' ') + fileName);
        log.insert(1, QString());
        ShowLog(log);
    }
}

void TPromoView::OnDataCollector(const QList<TCSVLine> &lines)
{
    const int kind = FDetailTabs->currentIndex();
    // Data can come from the device at any moment, so the command state is checked here and not
    // left to a disabled button. While an edit runs, the data is dropped.
    if (!FPromoList || !FBarTable || FEditing || !CommandEnable(CMD_CHANGE) || (kind != dtProdPrice && kind != dtProdPercent))
        return;
    if (!FocusedPromo()) {   // "By date" has no promotion to add to
        ShowError(PromoViewTr("First select a promotion period."));
        return;
    }
    // A copy, because the user may correct the lines in the dialog before they are imported.
    QList<TCSVLine> edited = lines;
    if (!EditCollected || !EditCollected(edited))
        return;
    // Without a log each problem is shown at once in a message, and the lines carry no numbers.
    ImportLines(kind, edited, false, nullptr);
}

// Adds the lines' products as one change, then selects every row they gave and changes them in
// the sheet's editor; a failure stores none of the new rows and opens no editor.
void TPromoView::ImportLines(int kind, const QList<TCSVLine> &lines, bool numbered, QStringList *log)
{
    if (!RulesLoaded())
        return;
    TPromo *promo = FocusedPromo();
    TPromoDetailDataSource *source = UpperSource(kind);
    QTreeView *grid = FDetailGrids[std::size_t(kind)];
    // This method does not run through RunDetailEdit, so it sets the flag itself and clears the
    // same state at its end.
    FEditing = true;
    FYesForAllMode = 1;
    FImported.clear();
    FImportAdded.clear();
    grid->selectionModel()->clearSelection();
    QString failure;
    source->BeginUpdate();
    try {
        for (int i = 0; i < lines.size(); ++i)
            if (!lines[i].Barcode.isEmpty())
                ImportData(lines[i].Barcode, lines[i].Qty, numbered ? i + 1 : 0, log);
        // The exchange empties FImportAdded before SaveAdded starts. When the save fails, it has
        // taken the rows out itself, and the loop in the handler finds nothing to remove a second
        // time.
        FPromoList->SaveAdded(*promo, std::exchange(FImportAdded, {}));
    } catch (const Exception &error) {
        failure = error.Message();
        for (const TPromoDetail *detail : FImportAdded)   // a line failed before the save
            promo->Remove(detail);
        FImportAdded.clear();
    }
    source->EndUpdate();
    FYesForAllMode = 0;
    // Fills the sheet from the promotion, so that the rows searched for below exist; after a
    // failure it shows the state without the new rows.
    FPromoList->SelectPromo(promo);
    QItemSelection rows;
    if (failure.isEmpty())
        for (const TPromoDetail *detail : FImported) {
            // Every detail a line led to is selected, also those the promotion had before, so that
            // the user can set the prices of all of them together.
            const int record = source->RecordOf(detail);
            const QModelIndex index = GridIndexOfRecord(kind, record);
            if (index.isValid())
                rows.select(index, index);
        }
    FImported.clear();
    grid->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // ChangeMultiRecord works on the selection just made. Without rows it is not called, so an
    // import that found nothing opens no editor.
    if (!rows.isEmpty()) {
        try {
            ChangeMultiRecord(kind);
        } catch (const Exception &error) {
            if (failure.isEmpty())
                failure = error.Message();
        }
    }
    FPromoList->DropRuleChange();
    FPromoList->EditedPromo = nullptr;
    FEditing = false;
    RefreshNotValidWarning();
    // The message comes last, when the page is ready for the next command.
    if (!failure.isEmpty())
        ShowError(failure);
}

void TPromoView::ImportData(const QString &code, int, int lineNumber, QStringList *log)
{
    const QString prefix = lineNumber == 0 ? QString() : PromoViewTr("LINE") + QLatin1Char(' ') + QString::number(lineNumber) + QLatin1Char(':');
    // With a log the text is added to it and the import goes on; without one the user is asked in
    // a warning box.
    const auto report = [&](const QString &text) {
        if (log)
            *log << prefix + text;
        else
            MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::CancelButton, [&] {
                return int(QMessageBox::warning(this, PromoViewTr("Warning"), text, QMessageBox::Cancel));
            });
    };
    QString barcode = code;
    Money price;
    // Codes may carry a price. It stays at zero unless the decoder fills it, and AddProduct takes
    // zero to mean that the code has none.
    PriceBarDecoder().Decode(barcode, &price);
    bool found = false;
    int plu = 0;
    if (FBarTable) {
        found = FBarTable->FindKey({barcode});
        if (found)
            plu = FBarTable->FieldByName(QStringLiteral("N_PLU")).AsInteger();
    }
    if (!found) {
        report(PromoViewTr("Unknown barcode : ") + barcode);
        return;
    }
    // A barcode may belong to a number that the product list does not have; that is reported like
    // a product that was refused.
    TProductInfo *product = ProductsList() ? ProductsList()->SeekProduct(plu) : nullptr;
    if (!product || !AddProduct(product, price))
        report(PromoViewTr("Can not add product with PLU = ") + QString::number(plu));
}

bool TPromoView::AddProduct(TProductInfo *product, Money price)
{
    const int kind = FDetailTabs->currentIndex();
    TPromo *promo = FocusedPromo();
    if (!FPromoList || !promo || !product || (kind != dtProdPrice && kind != dtProdPercent))
        return false;
    if (UnderPromotion(product->PLU()))
        return false;
    std::unique_ptr<TPromoDetail> made = FPromoList->NewItem(kind);
    made->FPromo = promo;
    made->SetKey(product->PLU());
    // A price from the barcode becomes the selected price of level 1, at index 0, and sets the
    // flag so that it is used.
    if (price != Money()) {
        made->FUseSpecialPrice = true;
        made->FSpecialPrice[0] = price;
    }
    // A product the promotion already has is not added again. The row found is used as it is, and
    // the new detail with its price is dropped.
    TPromoDetail *used = FindSameItem(promo->DetailsOf(kind), *made);
    if (!used) {
        used = promo->Add(std::move(made));
        // Just the new rows go here, as these are what the import has to save or, on failure,
        // remove.
        FImportAdded.push_back(used);
    }
    // A product whose barcode was read twice is listed once.
    if (std::find(FImported.begin(), FImported.end(), used) == FImported.end())
        FImported.push_back(used);
    return true;
}

// --- the print menu and the spreadsheet export -----------------------------------------------------

namespace {

// Rows of cells as a grid showed them: the text, the raw value and the check state.
class PromoViewSheetModel : public QAbstractTableModel {
public:
    // The cells are copied as values, so the table stays right when the grid is changed later.
    // Printing needs the raw value beside the text to tell an unused column from a filled one.
    struct TCell {
        QVariant Text, Raw, Check;
    };
    QStringList Captions;
    std::vector<std::vector<TCell>> Rows;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(Rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(Captions.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // A row may hold fewer cells than there are captions; the cells that are not there read as
        // empty.
        if (!index.isValid() || index.row() >= int(Rows.size()) || index.column() >= int(Rows[std::size_t(index.row())].size()))
            return {};
        const TCell &cell = Rows[std::size_t(index.row())][std::size_t(index.column())];
        switch (role) {
        case Qt::DisplayRole: return cell.Text;
        case Qt::EditRole: return cell.Raw;
        case Qt::CheckStateRole: return cell.Check;
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        return orientation == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(Captions.value(section)) : QVariant();
    }
};

// The columns a grid shows, in their shown order.
std::vector<int> PromoViewShownColumns(const QTreeView &grid)
{
    std::vector<int> columns;
    const QHeaderView *header = grid.header();
    for (int visual = 0; visual < header->count(); ++visual) {
        // The header counts by position on the screen, while the model knows columns by their own
        // number. Going through the positions gives the order into which the user moved the
        // columns.
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            columns.push_back(column);
    }
    return columns;
}

// The caption of a column as printed: under a price level's band, the level's name first.
QString PromoViewHeadCaption(const QTreeView &grid, int column)
{
    const QString caption = grid.model()->headerData(column, Qt::Horizontal).toString();
    // Bands belong to TGridView, the parent of the tree. For another parent the band is -1 and the
    // plain caption is used.
    const auto *view = dynamic_cast<const TGridView *>(grid.parentWidget());
    const int band = view ? view->ColumnBand(column) : -1;
    if (band < 0 || view->Bands()[std::size_t(band)].Fixed)
        return caption;
    // On paper the bands are gone and several columns would read "Promo price". A level named
    // "Retail" gives "Retail: Promo price".
    return view->Bands()[std::size_t(band)].Caption + QStringLiteral(": ") + caption;
}

void PromoViewCopyCells(const QAbstractItemModel &model, int row, const std::vector<int> &columns, std::vector<PromoViewSheetModel::TCell> &cells,
                        const QModelIndex &parent = {})
{
    for (int column : columns) {
        const QModelIndex index = model.index(row, column, parent);
        cells.push_back({model.data(index, Qt::DisplayRole), model.data(index, Qt::EditRole), model.data(index, Qt::CheckStateRole)});
    }
}

// Indexed by kind and shorter than the list of kinds. The callers compare the kind with the size
// before they read, and that size also decides which sheets can be printed or exported.
const char *const PromoViewReportTitles[] = {"Special price promotion", "Product discount promotion", "Group discount promotion",
                                             "Product set promotion", "Quantity set promotion"};
const char *const PromoViewExportNames[] = {"Special price", "Product discount", "Group discount",
                                            "Product set", "Quantity set", "Amount discount"};

} // namespace

std::unique_ptr<QAbstractItemModel> TPromoView::SheetTable(int kind) const
{
    auto table = std::make_unique<PromoViewSheetModel>();
    QTreeView *upper = FDetailGrids[std::size_t(kind)];
    const QAbstractItemModel *model = upper->model();
    // Before the page is open the grid may have no model; the result is then a table without
    // columns and rows.
    if (!model)
        return table;
    const std::vector<int> columns = PromoViewShownColumns(*upper);
    for (int column : columns)
        table->Captions << PromoViewHeadCaption(*upper, column);
    for (int row = 0; row < model->rowCount(); ++row) {
        std::vector<PromoViewSheetModel::TCell> cells;
        PromoViewCopyCells(*model, row, columns, cells);
        table->Rows.push_back(std::move(cells));
        // A set's lines and their alternatives, a group's products follow it.
        const std::function<void(const QModelIndex &)> addChildren = [&](const QModelIndex &parent) {
            // The recursion lists a tree from top to bottom: a set, its first line, the
            // alternatives of that line, then the second line. Rows below a closed set are
            // included, as the model is read and not the view.
            for (int child = 0; child < model->rowCount(parent); ++child) {
                std::vector<PromoViewSheetModel::TCell> childCells;
                PromoViewCopyCells(*model, child, columns, childCells, parent);
                table->Rows.push_back(std::move(childCells));
                // Children hang below column 0, whichever columns are shown.
                addChildren(model->index(child, 0, parent));
            }
        };
        addChildren(model->index(row, 0));
    }
    return table;
}

// The printed sheet leaves out the columns with nothing but zeros and blanks (the unused price
// levels), so that the rest fits the paper.
std::unique_ptr<QAbstractItemModel> TPromoView::PrintedSheetTable(int kind) const
{
    std::unique_ptr<QAbstractItemModel> made = SheetTable(kind);
    // SheetTable returns this type on each of its ways out, which the cast relies on.
    auto &table = static_cast<PromoViewSheetModel &>(*made);
    const auto empty = [](const PromoViewSheetModel::TCell &cell) {
        // A check box counts as content even when it is not set, so flag columns stay on the
        // paper.
        if (cell.Check.isValid())
            return false;
        const QVariant &raw = cell.Raw;
        // A text is empty when it is blank, another value when it is zero as money. The raw value
        // is tested, since the text of a zero may be "0.00".
        return raw.isNull() || (raw.typeId() == QMetaType::QString ? raw.toString().trimmed().isEmpty() : MoneyOf(raw) == Money());
    };
    auto printed = std::make_unique<PromoViewSheetModel>();
    // The rows are made first, because the cells are then added column by column.
    printed->Rows.resize(table.Rows.size());
    for (int column = 0; column < table.Captions.size(); ++column) {
        const bool used = std::any_of(table.Rows.begin(), table.Rows.end(), [&](const auto &row) {
            return std::size_t(column) < row.size() && !empty(row[std::size_t(column)]);
        });
        // In a table without rows no column is in use; they are kept then, so that the sheet still
        // prints its head.
        if (!used && !table.Rows.empty())
            continue;
        printed->Captions << table.Captions[column];
        // A row that is too short gets an empty cell, so the cells after it stay under their
        // captions.
        for (std::size_t row = 0; row < table.Rows.size(); ++row)
            printed->Rows[row].push_back(std::size_t(column) < table.Rows[row].size() ? table.Rows[row][std::size_t(column)] : PromoViewSheetModel::TCell{});
    }
    return printed;
}

TGridPrintPage TPromoView::ItemsPage(int kind) const
{
    TGridPrintPage page;
    SetupDxPrinterPage(page);
    page.Landscape = true;
    // The table of titles ends before the amount discount sheet, which is therefore printed
    // without setting one here.
    if (kind >= 0 && kind < int(std::size(PromoViewReportTitles)))
        page.ReportTitle = PromoViewTr(PromoViewReportTitles[kind]);
    return page;
}

void TPromoView::RunPrintMenu(bool toPrinter)
{
    // Kept for the menu's actions, which serve printing and preview alike and read it when
    // clicked.
    FPrintToPrinter = toPrinter;
    const int sheet = FDetailTabs->currentIndex();
    FPrintItemsAction->setEnabled(sheet >= 0 && sheet < int(std::size(PromoViewExportNames)));
    // The export is offered in the print menu and not in the preview menu.
    FExportAction->setVisible(toPrinter);
    FExportAction->setEnabled(FPrintItemsAction->isEnabled());
    PopupMenu(GetCommandButton(toPrinter ? CMD_PRINT : CMD_PREVIEW), FPrintMenu);
}

void TPromoView::Preview()
{
    RunPrintMenu(false);
}

void TPromoView::Print()
{
    RunPrintMenu(true);
}

void TPromoView::PromotionPreviewMenuItemClick()
{
    if (!FPromoList)
        return;
    TPrintPromotionsSetup setup = DefaultPrintPromotionsSetup();
    // The page's own output function replaces the default one only when it is set, so an empty
    // member leaves the default setup in use.
    if (OutputReport)
        setup.Output = OutputReport;
    try {
        if (ByDate()) {
            QList<QDate> days = FDays.values();
            // A QSet has no order, so the days are sorted before the report gets them.
            std::sort(days.begin(), days.end());
            PrintPromotions(FPrintToPrinter, days, setup);
        } else if (const TPromo *promo = FocusedPromo()) {
            PrintPromotion(FPrintToPrinter, promo->ID, setup);
        }
    } catch (const Exception &error) {
        ShowError(error.Message());
    }
}

void TPromoView::ItemsPreviewMenuItemClick()
{
    const int kind = FDetailTabs->currentIndex();
    if (!FPromoList || kind < 0 || kind >= int(std::size(PromoViewExportNames)))
        return;   // the amount set and voucher sheets have no printed grid
    try {
        // The table without unused columns is taken here, while ExportSheet writes the full one.
        const std::unique_ptr<QAbstractItemModel> table = PrintedSheetTable(kind);
        TReport report;
        BuildGridReport(report, *table, ItemsPage(kind));
        if (OutputReport)
            OutputReport(report, FPrintToPrinter);
    } catch (const Exception &error) {
        ShowError(error.Message());
    }
}

void TPromoView::ExportSheet(int kind, const QString &fileName) const
{
    // Exports the columns that are not hidden in the grid, also those with nothing but zeros,
    // since a spreadsheet has no paper width to fit.
    const std::unique_ptr<QAbstractItemModel> table = SheetTable(kind);
    ExportGrid(*table, fileName, TReportExportFormat::Xlsx, PromoViewTr(PromoViewSheetCaptions[kind]));
}

void TPromoView::ExportMenuItemClick()
{
    const int kind = FDetailTabs->currentIndex();
    if (!FPromoList || kind < 0 || kind >= int(std::size(PromoViewExportNames)) || !ChooseExportFile)
        return;
    QString fileName = ChooseExportFile(PromoViewTr(PromoViewExportNames[kind]) + QStringLiteral(".xlsx"));
    if (fileName.isEmpty())
        return;
    // The dialog may return a name without its ending: "prices" becomes "prices.xlsx", while
    // "PRICES.XLSX" stays as it is.
    if (!fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".xlsx");
    try {
        ExportSheet(kind, fileName);
    } catch (const Exception &error) {
        ShowError(error.Message());
        return;
    }
    // Reached only after the export succeeded, so a file that was not written is not opened.
    DesktopLinks::OpenDocument(fileName);
}
