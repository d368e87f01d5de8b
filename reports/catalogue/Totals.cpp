/*
 * Shows the stored reports as a tree of groups and their reports, with the settings of the
 * selected one beside it. FTree owns the records and their loaded reports, ReportRows shows them,
 * and the record ID links the two. A change of the current row leads to ItemSelected, which loads
 * the new report, closes the previous one and opens the new one. Edits go to the table through
 * FReportManager first and reach the tree after they succeed. Running a report loads its whole
 * group before handing a frame to the output; the batch run takes the same path without questions.
 */
#include "reports/catalogue/Totals.h"

#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/TallricGlobals.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "reports/catalogue/NewReport.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/ReportGroupDlg.h"
#include "reports/catalogue/ReportTreeRows.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportPeriod.h"
#include "tickets/ProxiViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QMessageBox>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

// Shared by all pages of this class, so a page opened later returns to the report selected last.
int TTotalReports::SelectedReportID = 0;

namespace TotalsDetail {

// These numbers belong to this page. CommandName relies on them being above CMD_QUIT, as it passes
// lower ones to the base class.
constexpr int CMD_ADD_TICKET = 13;
constexpr int CMD_CHANGE_TICKET = 14;
constexpr int CMD_DELETE_TICKET = 15;
constexpr TCommandSet TicketCommands = CommandBit(CMD_ADD_TICKET) | CommandBit(CMD_CHANGE_TICKET) | CommandBit(CMD_DELETE_TICKET);

QString Tr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

QModelIndex TopLevelOf(QModelIndex item)
{
    // A top-level item is returned as it is, and an invalid one stays invalid, so callers test the
    // result.
    while (item.parent().isValid())
        item = item.parent();
    return item;
}

int IdOf(const QModelIndex &item)
{
    // An invalid index has no data and gives 0.
    return item.data(TqComputedRows::KeyRole).toInt();
}

void Warn(const QString &text)
{
    // The lambda refers to `text` without copying it, so it has to be called before Ask returns.
    MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::OkButton, [&text] {
        return int(QMessageBox::warning(QApplication::activeWindow(), Tr("Warning"), text));
    });
}


} // namespace TotalsDetail

using namespace TotalsDetail;

TTotalReports::TTotalReports(QWidget *owner) : TFormTallricPage(owner)
{
    setObjectName(QStringLiteral("TotalReports"));
    // The page asks its own questions before a delete.
    SetDelConfirmation(false);
    // The base class's switch for Seek stays off; GetCommandEnable answers for it from the active
    // report's view.
    SetCommandEnable(CMD_SEEK, false);

    ReportRows = new TReportTreeRows({{.Tag = 0, .Caption = Tr("Reports")}, {.Tag = 1, .Caption = Tr("Trusts")}}, this);
    ReportRows->Mark = style()->standardIcon(QStyle::SP_DialogSaveButton);
    ReportsTree = new QTreeView;
    ReportsTree->setObjectName(QStringLiteral("ReportsTree"));
    ReportsTree->setModel(ReportRows);
    ReportsTree->setUniformRowHeights(true);
    ReportsTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    ReportsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sortable; until the user sorts, the groups by title and each group's reports in their record
    // order (the order they run in).
    ReportsTree->setSortingEnabled(true);
    // Comes after setSortingEnabled, which sorts by the header's indicator at once; -1 takes that
    // sort away again.
    ReportsTree->sortByColumn(-1, Qt::AscendingOrder);
    ReportsTree->header()->setStretchLastSection(false);
    ReportsTree->header()->resizeSection(0, 200);
    ReportsTree->setColumnHidden(1, true);
    ReportsTree->setContextMenuPolicy(Qt::CustomContextMenu);
    ReportsTree->setMinimumWidth(220);
    ViewPanel = new QWidget;
    ViewPanel->setObjectName(QStringLiteral("ViewPanel"));
    auto *viewLayout = new QVBoxLayout(ViewPanel);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    NoReportLabel = new QLabel;
    NoReportLabel->setAlignment(Qt::AlignCenter);
    NoReportLabel->setWordWrap(true);
    NoReportLabel->hide();
    viewLayout->addWidget(NoReportLabel);
    auto *splitter = new QSplitter;
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->addWidget(ReportsTree);
    splitter->addWidget(ViewPanel);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 900});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    FormPopupMenu = new QMenu(this);
    ReportgroupItem = FormPopupMenu->addAction(Tr("Reports group"));
    ReportItem = FormPopupMenu->addAction(Tr("Report"));
    // The same two menu items serve Add and Change. FMenuTag, set by UpdateFormPopupMenu just
    // before the menu opens, decides which one a click means.
    connect(ReportgroupItem, &QAction::triggered, this, [this] { FMenuTag == 1 ? ChangeReportGroup() : AddReportGroup(); });
    connect(ReportItem, &QAction::triggered, this, [this] { FMenuTag == 1 ? ChangeReportItem() : AddReportItem(); });
    const TRunMenu runMenu = MakeRunMenu(this, [this](int printMode) { MakeReport(printMode); });
    PrintPopupMenu = runMenu.Menu;
    PrintItem = runMenu.Print;
    PrintExpandedItem = runMenu.PrintExpanded;
    ExportItem = runMenu.Export;
    TreePopupMenu = new QMenu(this);
    SaveAsItem = TreePopupMenu->addAction(Tr("Save as ..."));
    SaveItem = TreePopupMenu->addAction(Tr("Save"));
    TreePopupMenu->addSeparator();
    DefaultItem = TreePopupMenu->addAction(Tr("Default"));
    connect(SaveAsItem, &QAction::triggered, this, &TTotalReports::SaveAsItemClick);
    connect(SaveItem, &QAction::triggered, this, &TTotalReports::SaveItemClick);
    connect(DefaultItem, &QAction::triggered, this, &TTotalReports::DefaultItemClick);
    connect(ReportsTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (UpdateTreePopupMenu())
            TreePopupMenu->popup(ReportsTree->viewport()->mapToGlobal(at));
    });
    // setModel creates the selection model, so this connection has to come after it. It also has
    // to stand before LoadReportList, whose first selection opens a report this way.
    connect(ReportsTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) { ItemSelected(current); });

    const TDravikData &settings = DravikSettings();
    ResultsTable = std::make_unique<TTable>();
    ResultsTable->SetDatabaseName(settings.DataPath);
    ResultsTable->SetTableName(QStringLiteral("RESULTS4.DBF"));
    // A table that does not open does not stop the page from being built. The code that adds or
    // copies records asks Active() before it writes.
    try {
        ResultsTable->Open();
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());   // the manager names the table; the tree stays empty
    }
    ViewList = std::make_unique<TSelections>(ViewPanel);
    // Remembered so that the destructor destroys the viewer only if this page got one.
    FHasViewer = CreateProxiViewer() != nullptr;
    // The manager works with a plain pointer to the table, so the table has to outlive it.
    FReportManager = std::make_unique<TReportManager>(ResultsTable.get(), TReportUser{settings.CurrentUserID, settings.CurrentUserName});
    // Last, because selecting the first item already needs the view list and the manager.
    LoadReportList();
}

TTotalReports::~TTotalReports()
{
    FActiveReport = nullptr;
    // Taking the model away changes the current item; with the signals blocked, ItemSelected is
    // not called on a page that is being taken down.
    ReportsTree->selectionModel()->blockSignals(true);
    ReportsTree->setModel(nullptr);
    // The order matters: the loaded reports were given the view list, and the manager points to
    // the table. So the records go first, then the views, the manager and the table.
    FTree.clear();
    ViewList.reset();
    FReportManager.reset();
    ResultsTable.reset();
    if (FHasViewer)
        DestroyProxiViewer();
}

// ---- the tree ----

void TTotalReports::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    KeepViewLayout(*ReportsTree, FormName());
}

QVariantList TTotalReports::RowValues(const TReportTreeItem &report)
{
    // Trusts are a matter of groups; a report's cell stays empty.
    return {report.Text, report.IsGroup() ? QVariant(report.Trusts) : QVariant()};
}

void TTotalReports::LoadReportList()
{
    // The flag returns to its former value on each way out, the early return and an exception
    // included.
    const QScopedValueRollback<bool> loading(IsLoading, true);
    // The active report belongs to a record of the old tree, which is about to be destroyed.
    FActiveReport = nullptr;
    ReportRows->Clear();
    FTree = FReportManager->LoadReportsIntoTree();
    // Sorts the groups alone; the reports inside keep the order in which the manager delivered
    // them.
    std::stable_sort(FTree.begin(), FTree.end(), [](const auto &a, const auto &b) { return QString::localeAwareCompare(a->Text, b->Text) < 0; });
    std::vector<TqComputedRow> rows;
    for (const auto &group : FTree) {
        // A report's row names its group by row number. Two groups with two reports each give the
        // group rows 0 and 3, with rows 1 and 2 under 0 and rows 4 and 5 under 3.
        const int groupRow = int(rows.size());
        rows.push_back({RowValues(*group), -1, group->ID});
        for (const auto &report : group->Children)
            rows.push_back({RowValues(*report), groupRow, report->ID});
    }
    ReportRows->SetRows(std::move(rows));
    for (int node = 0; node < ReportRows->NodeCount(); ++node)
        UpdateItemLook(ReportRows->IndexOf(node));
    ReportsTree->expandAll();
    if (ReportRows->IsEmpty())
        return;
    // The report selected last may have been deleted meanwhile; then the first row is taken and
    // remembered instead.
    QModelIndex selected = FindItem(SelectedReportID);
    if (!selected.isValid()) {
        selected = ReportRows->index(0, 0);
        SelectedReportID = IdOf(selected);
    }
    // This opens the report as well, through the connection to ItemSelected.
    ReportsTree->setCurrentIndex(selected);
    ReportsTree->scrollTo(selected);
}

TReportTreeItem *TTotalReports::FindRecord(int id) const
{
    // Searches groups and reports alike, as both draw their IDs from the same table. The pointer
    // holds until the record is removed or the list is loaded again.
    for (const auto &group : FTree) {
        if (group->ID == id)
            return group.get();
        for (const auto &report : group->Children)
            if (report->ID == id)
                return report.get();
    }
    return nullptr;
}

TReportTreeItem *TTotalReports::TreeItem(const QModelIndex &item) const
{
    return item.isValid() ? FindRecord(IdOf(item)) : nullptr;
}

QModelIndex TTotalReports::CurrentItem() const
{
    // A click may land in another column. Column 0 is used throughout, so that indexes can be
    // compared and have their children.
    return ReportsTree->currentIndex().siblingAtColumn(0);
}

QModelIndex TTotalReports::FindItem(int reportID) const
{
    for (int node = 0; node < ReportRows->NodeCount(); ++node)
        if (ReportRows->Key(node).toInt() == reportID)
            if (const QModelIndex item = ReportRows->IndexOf(node); item.isValid())
                return item;
    return {};
}

QModelIndex TTotalReports::LookForReportItem(const TBaseReport *report) const
{
    if (!report)
        return {};
    // Finds the row by the report object itself; a report that is not loaded belongs to no row and
    // gives an invalid index.
    for (int node = 0; node < ReportRows->NodeCount(); ++node)
        if (const QModelIndex item = ReportRows->IndexOf(node); item.isValid())
            if (const TReportTreeItem *record = TreeItem(item); record && record->Report.get() == report)
                return item;
    return {};
}

bool TTotalReports::IsModifiedMarked(const QModelIndex &item) const
{
    return ReportRows->Look(ReportRows->NodeOf(item)).Marked;
}

void TTotalReports::SetModifiedMark(const QModelIndex &item, bool modified)
{
    const int node = ReportRows->NodeOf(item);
    // The look is read, changed and written back whole, so the other marks of the row survive.
    TReportTreeRows::TLook look = ReportRows->Look(node);
    look.Marked = modified;
    ReportRows->SetLook(node, look);
}

// Groups in bold; records the user changed in the normal text colour with a hint, the others navy.
void TTotalReports::UpdateItemLook(const QModelIndex &item)
{
    const TReportTreeItem *report = TreeItem(item);
    if (!report)
        return;
    const int node = ReportRows->NodeOf(item);
    TReportTreeRows::TLook look = ReportRows->Look(node);
    look.Bold = report->IsGroup();
    // Without a user number there are no own versions, so such a user sees no record as changed by
    // him.
    look.Own = look.Hint = FReportManager->User().ID != 0 && FReportManager->CanDeleteBeEnabled(report->ID);
    ReportRows->SetLook(node, look);
}

void TTotalReports::ShowRecord(const QModelIndex &item, const TReportTreeItem &record)
{
    const int node = ReportRows->NodeOf(item);
    ReportRows->ChangeRow(node, RowValues(record));
    UpdateItemLook(ReportRows->IndexOf(node));
}

void TTotalReports::PrepareGroup(TReportTreeItem &item)
{
    // The pump factory belongs to the group even when a report is given, so the parent is looked
    // up first. Without a factory set on the page the group keeps its own.
    TReportTreeItem &group = item.Parent ? *item.Parent : item;
    if (auto *report = dynamic_cast<TReportGroup *>(group.Report.get()); report && CreatePump)
        report->CreatePump = CreatePump;
}

TBaseReport *TTotalReports::LoadReport(const QModelIndex &item)
{
    TReportTreeItem *report = TreeItem(item);
    if (!report)
        return nullptr;
    // Receives the manager's reason in untranslated form. The label gets its text here but is made
    // visible by ItemSelected.
    QString why;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TBaseReport *loaded = FReportManager->LoadReport(*report, ViewList.get(), &why);
    QApplication::restoreOverrideCursor();
    PrepareGroup(*report);
    if (!loaded)
        NoReportLabel->setText(why.isEmpty() ? Tr("The record of this report no longer exists.") : Translate(why));
    return loaded;
}

void TTotalReports::CheckReportLoaded(const QModelIndex &item)
{
    // Loads the group and its reports even when a single report is selected, since a run works
    // with the group as a whole.
    const QModelIndex group = TopLevelOf(item);
    TReportTreeItem *groupRecord = TreeItem(group);
    if (!groupRecord)
        return;
    // What is loaded already is left alone, so settings the user has changed are not read over.
    if (!groupRecord->Report)
        LoadReport(group);
    const int count = ReportRows->rowCount(group);
    for (int i = 0; i < count; ++i)
        if (!TreeItem(ReportRows->index(i, 0, group))->Report)
            LoadReport(ReportRows->index(i, 0, group));
    // Reports join their group as they load, which follows the user's clicks: a run shows them
    // in the list's order.
    if (TBaseReport *owner = groupRecord->Report.get())
        for (int i = 0; i < count; ++i)
            if (TBaseReport *report = TreeItem(ReportRows->index(i, 0, group))->Report.get()) {
                // Taking a report out and adding it again puts it last, so one pass sorts the
                // group. From C, A, B the steps are C, B, A, then C, A, B, and finally A, B, C.
                owner->DelReport(report);
                owner->AddReport(report);
            }
}

void TTotalReports::ItemSelected(const QModelIndex &item)
{
    TReportTreeItem *record = TreeItem(item);
    if (!record)
        return;
    // A report stays loaded with its record, so coming back to it finds the same object. Null
    // means that it could not be loaded.
    TBaseReport *report = record->Report ? record->Report.get() : LoadReport(item);
    // The previous report drops its data and is closed before the new one opens; if it was
    // changed, the user is asked whether to save. Selecting the active report again skips this.
    if (FActiveReport && FActiveReport != report) {
        FActiveReport->SetDataValid(false);
        CloseReport(FActiveReport, true);
    }
    const int id = record->ID;
    // Without the general right to erase, a user can still delete where the manager allows it for
    // this record.
    FDeleteEnabled = FEraseRight || FReportManager->CanDeleteBeEnabled(id);
    FActiveReport = report;
    SelectedReportID = id;
    // With no report the label shows the reason that LoadReport left, and the panel is cleared.
    NoReportLabel->setVisible(!report);
    if (report)
        report->Open();
    else
        ViewList->SetActiveUI(nullptr);
    UpdateItemLook(item);
}

// ---- saving and closing ----

bool TTotalReports::SaveReport(TBaseReport *report, bool confirmation)
{
    // Without the right to change nothing is written, and the user is not asked either.
    if (!report || !CommandEnable(CMD_CHANGE))
        return false;
    if (confirmation
        && !ConfirmWarningDlg(Tr("The report settings have been changed.") + QStringLiteral("\r\n\r\n") + Tr("Do you want to save the changes?")))
        return false;
    const bool saved = FReportManager->SaveReport(*report);
    // Saving can give the user an own version of the record, so its look is worked out again.
    UpdateItemLook(LookForReportItem(report));
    if (!saved)
        MessageBoxes::ShowError(Tr("Can not save the report settings. Reason: ")
                                    + Tr("the record is held by another station or can not be written."),
                                MessageBoxes::OkButton);
    return saved;
}

void TTotalReports::CloseReport(TBaseReport *report, bool confirmation)
{
    if (!report)
        return;
    // The report is closed whether or not it was saved; the mark below then shows if it still
    // differs.
    if (report->GetChanged())
        SaveReport(report, confirmation);
    report->Close();
    SetModifiedMark(LookForReportItem(report), report->Modified());
}

// ---- page operations ----

void TTotalReports::OpenView()
{
    ViewList->UpdatePaintStyles(GlobalSkinName());
    ViewList->Start();
    ReportsTree->setFocus();
    // Opens the current item if no report is active yet.
    if (const QModelIndex item = CurrentItem(); item.isValid() && !FActiveReport)
        ItemSelected(item);
}

void TTotalReports::CloseView()
{
    // Leaving the page saves changed settings without a question. That is why PrintBatchReport
    // takes its period back after a run.
    CloseReport(FActiveReport, false);
}

void TTotalReports::SkinChanging(const QString &skinName)
{
    ViewList->UpdatePaintStyles(skinName);
}

QString TTotalReports::CommandName(int command) const
{
    switch (command) {
    case CMD_ADD_TICKET: return QStringLiteral("Add ticket");
    case CMD_CHANGE_TICKET: return QStringLiteral("Change ticket");
    case CMD_DELETE_TICKET: return QStringLiteral("Delete ticket");
    // Numbers above CMD_QUIT are not the base class's to name, so unknown ones give an empty text.
    default: return command <= CMD_QUIT ? TFormTallricPage::CommandName(command) : QString();
    }
}

TCommandSet TTotalReports::AccessibleCommands() const
{
    return TFormTallricPage::AccessibleCommands() | TicketCommands;
}

TCommandSet TTotalReports::ConfigurableCommands() const
{
    return TFormTallricPage::ConfigurableCommands() | TicketCommands;
}

void TTotalReports::DisableCommands(TCommandSet commands)
{
    // The right to erase is kept here and taken out of the set for the base class, so that Delete
    // can stay available for records the user may delete without that right.
    FEraseRight = !(commands & CommandBit(CMD_ERASE));
    TFormTallricPage::DisableCommands(commands & ~CommandBit(CMD_ERASE));
    // The item may have been selected before the rights arrived, so its answer is worked out
    // again.
    if (const TReportTreeItem *record = TreeItem(CurrentItem()))
        FDeleteEnabled = FEraseRight || FReportManager->CanDeleteBeEnabled(record->ID);
}

bool TTotalReports::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ERASE: return CurrentItem().isValid() && FDeleteEnabled;
    case CMD_CHANGE:
    case CMD_PREVIEW:
    // Changing, previewing and printing need a selected item on top of the right the base class
    // checks.
    case CMD_PRINT: return CurrentItem().isValid() && TFormTallricPage::GetCommandEnable(command);
    case CMD_SEEK: return FActiveReport && FActiveReport->UI() && FActiveReport->UI()->GetSeekEnable();
    default: return TFormTallricPage::GetCommandEnable(command);
    }
}

void TTotalReports::Seek()
{
    // A report may have no view, so both pointers are tested before the view is asked.
    if (FActiveReport && FActiveReport->UI() && FActiveReport->UI()->GetSeekEnable())
        FActiveReport->UI()->Seek();
}

// The list is moved through as it shows, groups and their reports alike.
bool TTotalReports::CanNavigate(int direction) const
{
    const QModelIndex current = CurrentItem();
    const QModelIndex first = ReportRows->index(0, 0);
    switch (direction) {
    case NAVIGATE_TYPE_FIRST: return first.isValid() && current != first;
    case NAVIGATE_TYPE_PREV: return ReportsTree->indexAbove(current).isValid();
    case NAVIGATE_TYPE_NEXT: return ReportsTree->indexBelow(current).isValid();
    // With nothing selected yet, Last is possible as soon as the list has a row.
    case NAVIGATE_TYPE_LAST: return first.isValid() && (!current.isValid() || ReportsTree->indexBelow(current).isValid());
    default: return false;
    }
}

void TTotalReports::Navigate(int direction)
{
    const QModelIndex current = CurrentItem();
    QModelIndex target;
    switch (direction) {
    case NAVIGATE_TYPE_FIRST: target = ReportRows->index(0, 0); break;
    case NAVIGATE_TYPE_PREV: target = ReportsTree->indexAbove(current); break;
    case NAVIGATE_TYPE_NEXT: target = ReportsTree->indexBelow(current); break;
    case NAVIGATE_TYPE_LAST:
        // Walks down from the current row to the lowest one on view. indexBelow follows the
        // display, so the reports of a collapsed group are passed over.
        target = current.isValid() ? current : ReportRows->index(0, 0);
        while (ReportsTree->indexBelow(target).isValid())
            target = ReportsTree->indexBelow(target);
        break;
    default: break;
    }
    // At either end of the list the target is invalid and the selection stays.
    if (target.isValid()) {
        ReportsTree->setCurrentIndex(target);
        ReportsTree->scrollTo(target);
    }
}

void TTotalReports::UpdateFormPopupMenu(int tag)
{
    FMenuTag = tag;
    const QModelIndex selected = CurrentItem();
    // Changing a group works from any selected row, as its group is looked up, but changing a
    // report needs a row with a parent. Adding a group is always possible, while a new report
    // needs a selection to tell its group.
    if (tag == 1) {
        ReportgroupItem->setEnabled(selected.isValid());
        ReportItem->setEnabled(selected.parent().isValid());
    } else {
        ReportgroupItem->setEnabled(true);
        ReportItem->setEnabled(selected.isValid());
    }
}

void TTotalReports::Add()
{
    UpdateFormPopupMenu(0);
    PopupMenu(GetCommandButton(CMD_ADD), FormPopupMenu);
}

void TTotalReports::Change()
{
    UpdateFormPopupMenu(1);
    PopupMenu(GetCommandButton(CMD_CHANGE), FormPopupMenu);
}

void TTotalReports::Preview()
{
    // Mode 0 is the preview; the print menu passes its own modes.
    MakeReport(0);
}

void TTotalReports::Print()
{
    PopupMenu(GetCommandButton(CMD_PRINT), PrintPopupMenu);
}

// ---- adding, renaming, copying ----

void TTotalReports::AcceptRecordID(TKeyGen &keys, int id)
{
    // A number that can not be accepted is given back before the exception goes on, so the callers
    // have just the message to show.
    try {
        keys.AcceptKey(id);
    } catch (...) {
        keys.CancelKey();
        throw;
    }
}

int TTotalReports::NewRecordID()
{
    // Throws when there is no generator or the table is closed. Callers may therefore use
    // KeyGenerator() without a null test after this returns. The number stays pending until it is
    // accepted or cancelled.
    TKeyGen *keys = KeyGenerator();
    if (!keys || !ResultsTable->Active())
        throw Exception(Tr("The report records can not be written."));
    return keys->GenerateKey(KG_RESULTS4_ID);
}

QModelIndex TTotalReports::AddRecordItem(int id, int kind, const QString &title, const QString &trusts, const QModelIndex &groupItem)
{
    auto record = std::make_unique<TReportTreeItem>();
    record->ID = id;
    record->Kind = kind;
    record->Text = title;
    record->Trusts = trusts;
    // Taken before the record is moved into the tree, after which `record` is empty.
    const QVariantList values = RowValues(*record);
    if (TReportTreeItem *group = TreeItem(groupItem)) {
        // The plain pointer to the parent stays good while the lists grow, because each record has
        // its own allocation and only the owning pointers move.
        record->Parent = group;
        group->Children.push_back(std::move(record));
    } else {
        FTree.push_back(std::move(record));
    }
    // The record is in FTree before its row appears, so a lookup by ID from the new row finds it.
    const QModelIndex item = ReportRows->IndexOf(ReportRows->AddRow({values, ReportRows->NodeOf(groupItem), id}));
    ReportsTree->expand(item.parent());
    UpdateItemLook(item);
    return item;
}

void TTotalReports::FocusItem(const QModelIndex &item)
{
    // Making the row current also loads and opens its report through ItemSelected.
    ReportsTree->setCurrentIndex(item);
    ReportsTree->scrollTo(item);
    ReportsTree->setFocus();
}

void TTotalReports::AddReportGroup()
{
    int id = 0;
    try {
        // The number is drawn before the dialog opens, because the editor works on the group under
        // its ID. Cancelling gives the number back.
        id = NewRecordID();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not create report group record. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    TKeyGen *keys = KeyGenerator();
    TReportGroupEditor editor(this, true, id);
    editor.SetTitle(QString());
    editor.SetGroupTrust(QStringLiteral("0"));
    if (editor.exec() != QDialog::Accepted) {
        QApplication::beep();
        keys->CancelKey();
        return;
    }
    const QString title = editor.GetTitle();
    const QString trusts = editor.GetGroupTrust();
    const QList<int> trusted = editor.CheckedUserIDs();
    try {
        // From here the number is used up: if the writing below fails, it remains a gap.
        AcceptRecordID(*keys, id);
        // The group's trust rows come with its record, in one change.
        FReportManager->WriteNewRecords({{id, title, 0, 0, trusts, {}}},
                                        [&](TTableChange &change) { FReportManager->ReportTrustList().StageNewRecordTrust(id, trusted, change); });
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not create report group record. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    // The tree gets the group only after the table has taken it.
    FocusItem(AddRecordItem(id, 0, title, trusts, {}));
}

void TTotalReports::ChangeReportGroup()
{
    // Works from a selected report too, by going up to its group.
    const QModelIndex group = TopLevelOf(CurrentItem());
    if (!TreeItem(group)) {
        QApplication::beep();
        return;
    }
    TReportTreeItem &record = *TreeItem(group);
    QString title = record.Text;
    QString trusts = record.Trusts;
    if (!EditReportGroup(record.ID, title, trusts, this))
        return;
    try {
        // False means that another user holds the record; other failures come as exceptions.
        if (!FReportManager->ChangeReportGroup(title, trusts, record.ID)) {
            MessageBoxes::ShowError(Tr("Can not change report group. Reason: ") + Tr("Record locked by another user."),
                                    MessageBoxes::OkButton);
            return;
        }
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not change report group. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    // The record in memory, the loaded report and the row follow only after the table was changed,
    // so a refusal leaves the old title on view.
    record.Text = title;
    record.Trusts = trusts;
    if (record.Report)
        record.Report->Title = title;
    ShowRecord(group, record);
}

void TTotalReports::AddReportItem()
{
    // A persistent index keeps pointing at the group if rows move while the dialog is open.
    const QPersistentModelIndex groupItem(TopLevelOf(CurrentItem()));
    QString title;
    int kind = -1;
    // Without a group the dialog does not open at all; a cancelled one ends the same way, with a
    // beep and no number drawn.
    if (!TreeItem(groupItem) || !EditReportItem(title, kind, this)) {
        QApplication::beep();
        return;
    }
    int id = 0;
    try {
        id = NewRecordID();
    } catch (const Exception &error) {
        Warn(Tr("Can not create report record. Reason: ") + error.Message());
        return;
    }
    TKeyGen *keys = KeyGenerator();
    try {
        AcceptRecordID(*keys, id);
        FReportManager->WriteNewRecords({{id, title, TreeItem(groupItem)->ID, kind, QString(), {}}});
    } catch (const Exception &error) {
        Warn(Tr("Can not create report record. Reason: ") + error.Message());
        return;
    }
    FocusItem(AddRecordItem(id, kind, title, QString(), groupItem));
}

void TTotalReports::ChangeReportItem()
{
    const QPersistentModelIndex item(CurrentItem());
    TReportTreeItem *record = TreeItem(item);
    if (!record || record->IsGroup()) {
        QApplication::beep();
        return;
    }
    QString title = record->Text;
    // A loaded report knows its type itself; otherwise the kind from the list is shown. Just the
    // title is stored afterwards.
    int kind = record->Report ? record->Report->TypeID : record->Kind;
    if (!EditReportItem(title, kind, this))
        return;
    bool renamed = false;
    // Stands for the case where RenameReport returns false; an exception puts its own message in
    // its place.
    QString reason = Tr("The record is locked by another station.");
    try {
        renamed = FReportManager->RenameReport(record->ID, title);
    } catch (const Exception &error) {
        reason = error.Message();
    }
    if (!renamed) {
        MessageBoxes::ShowError(Tr("Can not rename report. Reason: ") + reason, MessageBoxes::OkButton);
        return;
    }
    record->Text = title;
    if (record->Report)
        record->Report->Title = title;
    ShowRecord(item, *record);
}

// Copies the selected group with its reports, each as the current user sees it.
void TTotalReports::SaveAsItemClick()
{
    const QModelIndex sourceItem = CurrentItem();
    // Copies start from a group; a selected report is refused with the same message as no
    // selection.
    if (!TreeItem(sourceItem) || sourceItem.parent().isValid()) {
        MessageBoxes::ShowError(Tr("No report group is selected."), MessageBoxes::OkButton);
        return;
    }
    const int sourceID = IdOf(sourceItem);
    struct TCopyRow {
        QString Name;
        int Kind = 0;
        QString Trusts;
        QByteArray Selects;
    };
    // The version the user sees: the own copy where there is one, else the base row.
    auto readRow = [this](int id, TCopyRow &row) {
        TTable *search = FReportManager->GetSearchTable(id, false);
        if (!search || !search->Locate(QStringLiteral("N_ID"), {id}))
            return false;
        row.Name = search->FieldByName(QStringLiteral("C_NAME")).AsString();
        row.Kind = search->FieldByName(QStringLiteral("N_TYPE")).AsInteger();
        row.Trusts = search->FieldByName(QStringLiteral("C_TRUSTS")).AsString();
        row.Selects = search->FieldByName(QStringLiteral("B_SELECTS")).AsRawBytes();
        return true;
    };
    TCopyRow source;
    std::vector<TCopyRow> reports;
    try {
        if (!ResultsTable->Active() || !readRow(sourceID, source)) {
            MessageBoxes::ShowError(Tr("Can not locate source record ") + QString::number(sourceID) + QStringLiteral("."), MessageBoxes::OkButton);
            return;
        }
        // The IDs are gathered before any row is read, because readRow may search this same table
        // and would move the cursor the loop depends on.
        QList<int> reportIDs;
        ResultsTable->Refresh();
        TField &id = ResultsTable->FieldByName(QStringLiteral("N_ID"));
        TField &parent = ResultsTable->FieldByName(QStringLiteral("N_PARENT"));
        for (ResultsTable->First(); !ResultsTable->Eof(); ResultsTable->Next())
            if (parent.AsInteger() == sourceID)
                reportIDs << id.AsInteger();
        for (int reportID : reportIDs) {
            TCopyRow row;
            // A report whose row is not found is left out of the copy, and the rest goes on.
            if (readRow(reportID, row))
                reports.push_back(row);
        }
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not create copy. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    int newID = 0;
    try {
        newID = NewRecordID();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not create copy. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    TKeyGen *keys = KeyGenerator();
    // The editor works on the new group, so its "Report users" are the copy's.
    TReportGroupEditor editor(this, true, newID);
    editor.SetTitle(QString());
    // The copy starts with the source's trusts but an empty title, which the user has to enter.
    editor.SetGroupTrust(source.Trusts);
    if (editor.exec() != QDialog::Accepted) {
        keys->CancelKey();
        return;
    }
    const QString title = editor.GetTitle();
    const QString trusts = editor.GetGroupTrust();
    // Every number is taken for good first, then the group and its reports are written as one
    // change: a failure leaves gaps in the numbers and no part of the copy.
    std::vector<TReportManager::TNewRecord> records{{newID, title, 0, 0, trusts, source.Selects}};
    try {
        AcceptRecordID(*keys, newID);
        for (const TCopyRow &row : reports) {
            // Each number is accepted before the next is drawn, so at most one is pending when
            // something fails.
            const int id = keys->GenerateKey(KG_RESULTS4_ID);
            AcceptRecordID(*keys, id);
            // The copied reports point to the new group's ID as their parent and leave the trusts
            // empty, as these belong to the group.
            records.push_back({id, row.Name, newID, row.Kind, QString(), row.Selects});
        }
        const QList<int> trusted = editor.CheckedUserIDs();
        FReportManager->WriteNewRecords(records, [&](TTableChange &change) {
            FReportManager->ReportTrustList().StageNewRecordTrust(newID, trusted, change);
        });
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not create copy. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    const QPersistentModelIndex groupItem(AddRecordItem(newID, 0, title, trusts, {}));
    // Record 0 is the group itself, which was added just above, so the reports start at 1.
    for (std::size_t i = 1; i < records.size(); ++i)
        AddRecordItem(records[i].ID, records[i].Kind, records[i].Name, QString(), groupItem);
    UpdateItemLook(groupItem);
    FocusItem(groupItem);
}

bool TTotalReports::UpdateTreePopupMenu()
{
    const TReportTreeItem *record = TreeItem(CurrentItem());
    const bool modified = record && record->Report && record->Report->Modified();
    SaveAsItem->setEnabled(record && record->IsGroup() && CommandEnable(CMD_ADD));
    SaveItem->setEnabled(modified && CommandEnable(CMD_CHANGE));
    // Going back to the stored settings writes nothing, so unlike Save it needs no right.
    DefaultItem->setEnabled(modified);
    // False tells the caller to open no menu, as each item would be disabled.
    return SaveAsItem->isEnabled() || SaveItem->isEnabled() || DefaultItem->isEnabled();
}

void TTotalReports::SaveItemClick()
{
    const QModelIndex item = CurrentItem();
    TReportTreeItem *record = TreeItem(item);
    if (!record || !record->Report) {
        QApplication::beep();
        return;
    }
    // The user asked for the save, so there is no question. The mark stays if the save fails.
    if (SaveReport(record->Report.get(), false))
        SetModifiedMark(item, false);
}

void TTotalReports::DefaultItemClick()
{
    const QModelIndex item = CurrentItem();
    TReportTreeItem *record = TreeItem(item);
    if (!record || !record->Report) {
        QApplication::beep();
        return;
    }
    record->Report->ResetChanges();
    SetModifiedMark(item, false);
}

// ---- deleting ----

bool TTotalReports::CanDelete(const QModelIndex &item)
{
    const TReportTreeItem *record = TreeItem(item);
    if (!record)
        return false;
    // A search table other than the base table means the user has an own version. Deleting then
    // affects that version, and the question says so.
    if (FReportManager->GetSearchTable(record->ID, false) != ResultsTable.get())
        return MessageBoxes::Confirm(Tr("This is a user-defined report or group. Deleting it will return\r\n"
                                        "the report or group back to its original settings.\r\n\r\nContinue?"));
    // A base record without user versions needs just the general question. The :: is needed, since
    // this member hides the global function of the same name.
    if (!FReportManager->ReportHasUserDefines(record->ID, record->IsGroup()))
        return ::CanDelete();
    if (record->IsGroup())
        return MessageBoxes::Confirm(Tr("This base reportgroup contains one or more user-defined reports. Deleting this\r\n"
                                        "base reportgroup will also delete all these user-defined reports.\r\n\r\nContinue?"));
    return MessageBoxes::Confirm(Tr("This base-report has one or more user-defined versions. Deleting this\r\n"
                                    "base-report will also delete all these user-defined reports.\r\n\r\nContinue?"));
}

void TTotalReports::RemoveItem(const QModelIndex &item)
{
    TReportTreeItem *record = TreeItem(item);
    // Cleared first, so that selecting a neighbour does not try to close the report that is going
    // away.
    FActiveReport = nullptr;
    // The records go after their rows, whose removal may select a neighbour meanwhile.
    std::unique_ptr<TReportTreeItem> owned;
    if (record->Parent) {
        auto &siblings = record->Parent->Children;
        const auto found = std::find_if(siblings.begin(), siblings.end(), [record](const auto &p) { return p.get() == record; });
        // The record is taken out of the list but lives on in `owned` until the function ends; a
        // group keeps its children alive with it.
        owned = std::move(*found);
        siblings.erase(found);
    } else {
        const auto found = std::find_if(FTree.begin(), FTree.end(), [record](const auto &p) { return p.get() == record; });
        owned = std::move(*found);
        FTree.erase(found);
    }
    if (owned->Report)
        owned->Report->SetDataValid(false);
    // Comes after the record has left the tree, so a lookup by ID no longer finds it while the row
    // goes.
    ReportRows->RemoveRow(ReportRows->NodeOf(item));
}

void TTotalReports::Delete()
{
    const QPersistentModelIndex item(CurrentItem());
    TReportTreeItem *record = TreeItem(item);
    // The right is checked here as well, independent of the button's state.
    if (!record || !(FEraseRight || FReportManager->CanDeleteBeEnabled(record->ID))) {
        QApplication::beep();
        return;
    }
    if (!CanDelete(item))
        return;
    // Empty when the base record itself was deleted, so the row goes. A title means that a user
    // version was deleted and the base record of that title is back.
    std::optional<QString> baseTitle;
    try {
        baseTitle = record->IsGroup() ? FReportManager->DeleteGroup(record->ID) : FReportManager->DeleteReport(record->ID);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Tr("Can not delete report. Reason: ") + error.Message(), MessageBoxes::OkButton);
        return;
    }
    if (!baseTitle) {
        RemoveItem(item);
        return;
    }
    // The user's copy went: the item shows the base row again, its reports too.
    FActiveReport = nullptr;
    ViewList->SetActiveUI(nullptr);
    // The loaded reports hold the deleted version's settings, so they are dropped and will be
    // loaded anew. FActiveReport was cleared before, as it may point to one of them.
    for (auto &child : record->Children)
        child->Report.reset();
    record->Report.reset();
    record->Text = *baseTitle;
    ShowRecord(item, *record);
    for (int i = 0; i < ReportRows->rowCount(item); ++i)
        UpdateItemLook(ReportRows->index(i, 0, item));
    // Called directly: the current row has not changed, so the tree sends no signal that would
    // load the base version.
    ItemSelected(item);
    MessageBoxes::ShowInformation(Tr("Report or group has been changed to the standard reportsettings."), MessageBoxes::OkButton);
}

// ---- running ----

QString TTotalReports::UserText() const
{
    return BatchRunUserText(FReportManager->User());
}

QString TTotalReports::RunText(const TBaseReport &group) const
{
    // For the log, such as: Report group 12 "Turnover".
    return QStringLiteral("Report group %1 \"%2\"").arg(group.ID).arg(group.Title);
}

bool TTotalReports::MakeReport(int toPrinter, bool batch)
{
    // Emptied first, so a run that fails early does not leave the previous run's export behind.
    FExported.clear();
    const QModelIndex item = CurrentItem();
    if (!item.isValid()) {
        QApplication::beep();
        return false;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // Loading may still fail for the selected item, so its report is tested afterwards.
    CheckReportLoaded(item);
    TBaseReport *report = TreeItem(item)->Report.get();
    if (!report) {
        QApplication::beep();
        return false;
    }
    // A batch run asks nothing and saves nothing; otherwise the user can store changed settings
    // before they are used.
    if (!batch && report->GetChanged())
        SaveReport(report, true);
    SetModifiedMark(item, report->Modified());
    // Title and range come from the group, even when one of its reports is run alone.
    TBaseReport *root = report->ReportOwner() ? report->ReportOwner() : report;
    TReportFrame frame(this);
    frame.SetTitle(root->Title);
    if (const auto *group = dynamic_cast<const TReportGroup *>(root))
        frame.SetRange(group->Range());
    // Set from outside, this can adjust the frame before the report fills it.
    if (OnPrepareFrame)
        OnPrepareFrame(frame);
    // False ends the run with nothing handed on for output.
    if (!report->CreateReport(&frame))
        return false;
    Logger()->DebugLog(QStringLiteral("REPORT CREATED FOR %1").arg(elapsed.elapsed()));
    return FinishReportRun(frame, toPrinter, batch, true, &FExported);
}

bool TTotalReports::SelectReport(int reportID)
{
    // Looks through the top level only, so the ID has to be that of a group.
    for (int i = 0; i < ReportRows->rowCount(); ++i) {
        const QModelIndex item = ReportRows->index(i, 0);
        if (IdOf(item) != reportID)
            continue;
        // Making the current row current again sends no signal, so the report is opened directly
        // if none is active. For another row the signal does it.
        if (CurrentItem() == item) {
            if (!FActiveReport)
                ItemSelected(item);
        } else {
            ReportsTree->setCurrentIndex(item);
        }
        // True says that the row was found, not that its report could be loaded; the caller tests
        // that itself.
        return true;
    }
    return false;
}

bool TTotalReports::PrintBatchReport(int reportID, int periodID, int printMode)
{
    // ID 0 stands for no report and is refused before the search.
    if (reportID == 0 || !SelectReport(reportID)) {
        Logger()->LogError(QStringLiteral("Report to be exported was not found."));
        Logger()->Log(QStringLiteral("Report group %1 run by %2: not found").arg(reportID).arg(UserText()));
        return false;
    }
    // The cast gives null both for a report that failed to load and for one that is no group.
    auto *group = dynamic_cast<TReportGroup *>(FActiveReport);
    if (!group) {
        Logger()->Log(QStringLiteral("Report group %1 run by %2: it could not be opened").arg(reportID).arg(UserText()));
        return false;
    }
    // A batch run for the month takes the last month in place of the current one.
    const int period = periodID == rpMonth ? rpLastMonth : periodID;
    TReportPeriod &first = group->Filter()->GetReportPeriod(0);
    // The stored dates are the starting values; GetRangeFromPeriod receives both and works out the
    // range of the period.
    double from = first.FromDate();
    double until = first.StoredUntilDate();
    TReportPeriod::GetRangeFromPeriod(period, -1, from, until);
    first.SetPeriod(period);
    first.SetFromDate(from);
    first.SetUntilDate(until);
    first.SetUsed(true);
    // The batch flag keeps MakeReport from asking about the period just set as if the user had
    // changed it.
    const bool done = MakeReport(printMode, true);
    // Logged whether the run succeeded or not, together with what it exported.
    LogBatchRun(RunText(*group), UserText(), printMode, done, FExported);
    // The run's period is not the user's setting: nothing of it is stored when the page closes.
    group->ResetChanges();
    return done;
}
