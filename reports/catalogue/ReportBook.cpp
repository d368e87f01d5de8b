/*
 * Shows the report books as a two-level tree, edits them through a dialog and runs a book's groups
 * into one frame. Selecting a row drives the periods: changed periods of the book being left are
 * saved, then those of the new book are loaded into FPeriods, which the period frames are bound to
 * and every run copies into its groups' filters. SelectedRootNode names the book FPeriods belongs
 * to, so the two must change together and a save must come before the switch. Groups and their
 * reports are created on the first run that needs them and then kept in FReportList. Database
 * errors are logged or shown here, and the page stays usable without the data concerned.
 */
#include "reports/catalogue/ReportBook.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "reports/catalogue/PeriodArrayFrame.h"
#include "reports/catalogue/ReportBookDlg.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/ReportTreeRows.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportPeriodFrame.h"
#include "reports/framework/ReportStream.h"

#include <QApplication>
#include <QDateEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace ReportBookDetail {

// Books and their entries both have the book's ID as key.
int BookIdOf(const QModelIndex &item)
{
    return item.data(TqComputedRows::KeyRole).toInt();
}

// Climbs to the top-level row, so an entry leads to its book and a book to itself. An invalid
// index has no parent and comes back invalid, which BookOf turns into null.
QModelIndex BookRootOf(QModelIndex item)
{
    while (item.parent().isValid())
        item = item.parent();
    return item;
}

QString BookDate(double day)
{
    // The cast drops the time of day: 45000.75 gives the date of day 45000.
    return ProgramDateText(DayNumberToDate(qint64(day)));
}

} // namespace ReportBookDetail

using namespace ReportBookDetail;

TReportBookForm::TReportBookForm(QWidget *owner) : TFormTallricPage(owner)
{
    setObjectName(QStringLiteral("ReportBook"));
    // The page asks its own questions before a delete.
    SetDelConfirmation(false);
    SetCommandEnable(CMD_SEEK, false);

    ReportPeriods = new TReportPeriods;
    ReportPeriods->setObjectName(QStringLiteral("ReportPeriods"));
    BookRows = new TReportTreeRows({{.Tag = 0, .Caption = Translate(QStringLiteral("Report books"))}}, this);
    GroupsTree = new QTreeView;
    GroupsTree->setObjectName(QStringLiteral("GroupsTree"));
    GroupsTree->setModel(BookRows);
    GroupsTree->setHeaderHidden(true);
    GroupsTree->setUniformRowHeights(true);
    GroupsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("Panel1"));
    splitter->addWidget(ReportPeriods);
    splitter->addWidget(GroupsTree);
    // Only the tree has a stretch factor, so extra height goes to it and not to the periods.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({380, 300});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    const TRunMenu runMenu = MakeRunMenu(this, [this](int printMode) { MakeReport(printMode); });
    PrintPopupMenu = runMenu.Menu;
    PrintItem = runMenu.Print;
    PrintExpandedItem = runMenu.PrintExpanded;
    ExportItem = runMenu.Export;

    // Set until the constructor returns, also when it leaves by an exception, so that dates put
    // into the pickers meanwhile raise no message in FutureDateCheck.
    const QScopedValueRollback<bool> loading(IsLoading, true);
    const TDravikData &settings = DravikSettings();
    const TReportUser user{settings.CurrentUserID, settings.CurrentUserName};
    ResultsTable = std::make_unique<TTable>();
    ResultsTable->SetDatabaseName(settings.DataPath);
    ResultsTable->SetTableName(QStringLiteral("RESULTS4.DBF"));
    FViewOwner = std::make_unique<QWidget>();
    ViewList = std::make_unique<TSelections>(FViewOwner.get());
    FReportTrust = std::make_unique<TReportTrustList>(settings.DataPath);
    try {
        ResultsTable->Open();
        FReportList = LoadBookReportGroups(*ResultsTable, user.ID, *FReportTrust);
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());    // no groups: books show no entries and run nothing
    }
    // The frames are bound to default periods before any book is selected, so they have valid
    // periods to show even when there are no books.
    ResetPeriodArray(FPeriods);
    ReportPeriods->SetPeriods(FPeriods);
    for (int i = 0; i < TReportPeriods::GroupCount - 1; ++i)
        connect(ReportPeriods->Frame(i)->UntilPicker, &QDateEdit::dateChanged, this, [this, i] { FutureDateCheck(i); });

    BookList = std::make_unique<TBookList>(user, settings.DataPath);
    BooksTable = std::make_unique<TTable>();
    BooksTable->SetDatabaseName(settings.DataPath);
    BooksTable->SetTableName(QStringLiteral("REPORTBOOKS.DBF"));
    try {
        BooksTable->Open();
        BookList->LoadFromDataSet(*BooksTable);
        // The manager is tested first because it can be null. Without its tables the edit and
        // print commands stay off and Add refuses to start.
        FBooksOpen = BookList->Manager() && BookList->Manager()->HasTables();
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());
    }
    // Seek fails the second test and so stays off in either case; the other five follow
    // FBooksOpen.
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE, CMD_SEEK, CMD_PREVIEW, CMD_PRINT})
        SetCommandEnable(command, FBooksOpen && command != CMD_SEEK);
    // The selection model exists only once the tree has its model, and the connection must be made
    // before the first row is selected below: that selection runs ItemSelected, which loads the
    // first book's periods.
    connect(GroupsTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) { ItemSelected(current); });
    LoadTreeView();
    if (!BookRows->IsEmpty())
        GroupsTree->setCurrentIndex(BookRows->index(0, 0));
}

TReportBookForm::~TReportBookForm()
{
    // Taking the model away must not run ItemSelected on a page that is being taken down.
    GroupsTree->selectionModel()->blockSignals(true);
    try {
        // ItemSelected saves a book's periods only when the selection changes, so the book still
        // selected at the end is saved here. An exception may not leave a destructor, hence the
        // catch.
        SaveRange(SelectedRootNode);
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());
    }
    GroupsTree->setModel(nullptr);
    // The period widget is a child freed by the base class, after the member FPeriods is gone, so
    // it has to let go of the periods now.
    ReportPeriods->ClearPeriods();
    // The loaded reports were created with a pointer to ViewList, so they are freed before it.
    FReportList.clear();
    ViewList.reset();
}

void TReportBookForm::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    KeepViewLayout(*GroupsTree, FormName());
}

TCommandSet TReportBookForm::AccessibleCommands() const
{
    return EditCommands | PrintCommands;
}

TCommandSet TReportBookForm::ConfigurableCommands() const
{
    return EditCommands;
}

bool TReportBookForm::GetCommandEnable(int command) const
{
    // The base class can only refuse: a command it has disabled stays off whatever is selected.
    if (!TFormTallricPage::GetCommandEnable(command))
        return false;
    switch (command) {
    case CMD_ERASE:
        // Without the erase right the command still works on a book the manager lets this user
        // delete. It therefore changes with the selected book, not only with the user.
        return SelectedRootNode.isValid()
            && (FEraseRight || BookList->Manager()->CanDeleteBeEnabled(BookIdOf(SelectedRootNode)));
    case CMD_CHANGE:
    case CMD_PREVIEW:
    case CMD_PRINT: return SelectedRootNode.isValid();
    default: return true;
    }
}

void TReportBookForm::DisableCommands(TCommandSet commands)
{
    // Erase is noted in FEraseRight and taken out of the set handed on. If the base class got it,
    // GetCommandEnable would stop at its first test and never reach the rule for own copies. Each
    // call sets the flag afresh from its own set.
    FEraseRight = !(commands & CommandBit(CMD_ERASE));
    TFormTallricPage::DisableCommands(commands & ~CommandBit(CMD_ERASE));
}

void TReportBookForm::OpenView()
{
    TFormTallricPage::OpenView();
    GroupsTree->setFocus();
}

// ---- the tree ----

TReportTreeItem *TReportBookForm::FindGroup(int groupID) const
{
    // Null means that the group is not among those loaded for this user; callers skip such an
    // entry rather than fail.
    for (const auto &group : FReportList)
        if (group->ID == groupID)
            return group.get();
    return nullptr;
}

TReportBook *TReportBookForm::BookOf(const QModelIndex &item) const
{
    // Takes a book row or an entry row, since both carry the book's ID. An invalid index gives
    // null.
    return item.isValid() ? BookList->Find(BookIdOf(item)) : nullptr;
}

QModelIndex TReportBookForm::BookItem(int bookID) const
{
    // Only top-level rows are searched, because entries share the book's key and would match as
    // well.
    for (int i = 0; i < BookRows->rowCount(); ++i)
        if (BookIdOf(BookRows->index(i, 0)) == bookID)
            return BookRows->index(i, 0);
    return {};
}

TReportBook *TReportBookForm::SelectedBook() const
{
    return BookOf(SelectedRootNode);
}

// `parent` is the book's row number as BookRows counts it: the position in `rows` when the whole
// tree is built, the existing node when one book is refilled.
void TReportBookForm::AddEntryRows(std::vector<TqComputedRow> &rows, int parent, const TReportBook &book) const
{
    // Entries of groups the user may not see, or that are gone, stay in the book unshown.
    for (const TReportBookEntry &entry : book.Entries)
        if (const TReportTreeItem *group = FindGroup(entry.ReportID))
            rows.push_back({{group->Text}, parent, book.ID});
}

void TReportBookForm::ChangeTreeItem(const QModelIndex &item, const TReportBook &book)
{
    const int node = BookRows->NodeOf(item);
    BookRows->ChangeRow(node, {book.Name});
    // The first child is removed each time because the next one then moves up into its place. The
    // book's own row is kept, so indexes held on it stay valid.
    while (BookRows->rowCount(item) > 0)
        BookRows->RemoveRow(BookRows->NodeAt(0, node));
    std::vector<TqComputedRow> entries;
    AddEntryRows(entries, node, book);
    for (TqComputedRow &entry : entries)
        BookRows->AddRow(std::move(entry));
    UpdateItemLook(item);
    GroupsTree->expand(item);
}

QModelIndex TReportBookForm::CreateTreeItem(const TReportBook &book)
{
    // The row is added with no parent and no entries; ChangeTreeItem then fills in the entries,
    // the look and the expansion.
    const QModelIndex item = BookRows->IndexOf(BookRows->AddRow({{book.Name}, -1, book.ID}));
    ChangeTreeItem(item, book);
    return item;
}

void TReportBookForm::LoadTreeView()
{
    std::vector<TqComputedRow> rows;
    for (const auto &book : BookList->Books()) {
        // The book's position is taken before it is pushed, and its entries refer to it. With two
        // entries in the first book, that book is row 0, its entries are rows 1 and 2 with parent
        // 0, and the next book is row 3.
        const int bookRow = int(rows.size());
        rows.push_back({{book->Name}, -1, book->ID});
        AddEntryRows(rows, bookRow, *book);
    }
    BookRows->SetRows(std::move(rows));
    for (int i = 0; i < BookRows->rowCount(); ++i)
        UpdateItemLook(BookRows->index(i, 0));
    GroupsTree->expandAll();
}

// Books in bold; the user's own changed copy in the window's text colour with a hint, its entries
// in that colour too, the rest navy.
void TReportBookForm::UpdateItemLook(const QModelIndex &item)
{
    TReportBookManager *manager = BookList->Manager();
    // User ID 0 never counts as having an own copy, even where the manager would allow a delete.
    const bool own = manager && manager->User().ID != 0 && manager->CanDeleteBeEnabled(BookIdOf(item));
    const int node = BookRows->NodeOf(item);
    BookRows->SetLook(node, {.Bold = true, .Own = own, .Hint = own});
    for (int i = 0; i < BookRows->rowCount(item); ++i)
        BookRows->SetLook(BookRows->NodeAt(i, node), {.Own = own});
}

void TReportBookForm::ItemSelected(const QModelIndex &current)
{
    const QModelIndex root = BookRootOf(current);
    if (root != current) {
        // An entry selects its own book, so the periods shown are always the selected book's.
        GroupsTree->setCurrentIndex(root);
        return;
    }
    // Has to come before SelectedRootNode changes: FPeriods still holds the periods of the book
    // being left. Selecting the same book again only saves and does not reload.
    SaveRange(SelectedRootNode);
    if (root != SelectedRootNode) {
        SelectedRootNode = root;
        LoadRange(root);
    }
}

void TReportBookForm::SaveRange(const QModelIndex &item)
{
    TReportBook *book = BookOf(item);
    // Unchanged periods are not written, so merely walking through the books stores nothing.
    if (!book || !PeriodArrayChanged(FPeriods))
        return;
    if (BookList->Manager()->SaveRange(*book, FPeriods))
        UpdateItemLook(item);
}

void TReportBookForm::LoadRange(const QModelIndex &item)
{
    // The frames are unbound while the periods are reset and read, then bound again to show the
    // result. An item without a book leaves the defaults in place.
    ReportPeriods->ClearPeriods();
    ResetPeriodArray(FPeriods);
    if (TReportBook *book = BookOf(item))
        BookList->Manager()->LoadRange(*book, FPeriods);
    ReportPeriods->SetPeriods(FPeriods);
}

void TReportBookForm::FutureDateCheck(int frame)
{
    QDateEdit *picker = ReportPeriods->Frame(frame)->UntilPicker;
    const QDate today = ReportNow().date();
    if (IsLoading || picker->date() <= today)
        return;
    MessageBoxes::ShowError(Translate(QStringLiteral("The date cannot be in the future")), MessageBoxes::OkButton);
    // Setting the date raises dateChanged once more. With today the 10th and the 12th picked, the
    // second call sees the 10th, which is not later than today, and returns without a message.
    picker->setDate(today);
}

bool TReportBookForm::SelectReport(int bookID)
{
    const QModelIndex item = BookItem(bookID);
    if (!item.isValid())
        return false;
    // ItemSelected runs within this call when the current row changes, so the book's periods are
    // in FPeriods on return.
    GroupsTree->setCurrentIndex(item);
    return true;
}

// ---- editing ----

void TReportBookForm::Add()
{
    TKeyGen *keys = KeyGenerator();
    int id = 0;
    int keyDef = 0;
    try {
        if (!keys || !FBooksOpen)
            throw Exception(Translate(QStringLiteral("The report books can not be written.")));
        // The key is generated before the dialog opens because the editor is given the ID.
        // Cancelling the dialog therefore has to cancel the key too.
        id = keys->GenerateKey(QStringLiteral("reportbooks.dbf"), QStringLiteral("SalesDir"), keyDef, QStringLiteral("N_ID"));
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    TReportBookEditor editor(this, true, id, *BookList);
    editor.LoadReports(FReportList);
    TReportBook book;
    if (!editor.EditBook(book)) {
        keys->CancelKey();
        return;
    }
    try {
        if (!BookList->AddBookToDB(*BooksTable, book, id, *keys, editor.CheckedUserIDs())) {
            MessageBoxes::ShowError(Translate(QStringLiteral("The report books are being written by another station; try again.")),
                                    MessageBoxes::OkButton);
            return;
        }
    } catch (const Exception &error) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not create the report book. Reason: ")) + error.Message(),
                                MessageBoxes::OkButton);
        return;
    }
    try {
        BookList->LoadReport(id);
    } catch (const Exception &error) {
        // The book stands; what failed is said.
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
    const TReportBook *added = BookList->Find(id);
    if (!added)
        return;
    // Selecting the new row saves the periods of the book selected before and loads those of the
    // new one.
    GroupsTree->setCurrentIndex(CreateTreeItem(*added));
}

void TReportBookForm::Change()
{
    // A persistent index follows its row if the tree changes while the dialog is open; a plain one
    // could point elsewhere.
    const QPersistentModelIndex item(BookRootOf(GroupsTree->currentIndex()));
    TReportBook *book = BookOf(item);
    if (!book) {
        QApplication::beep();
        return;
    }
    TReportBookEditor editor(this, false, book->ID, *BookList);
    editor.LoadReports(FReportList);
    if (ResultsTable->Active()) {
        try {
            editor.SetExistingGroups(ReportGroupIDs(*ResultsTable));
        } catch (const Exception &error) {
            Logger()->LogError(error.Message());   // the book then keeps every entry it can not show
        }
    }
    // The editor works on a copy: a change that is not written leaves the book as it was.
    TReportBook edited = *book;
    if (editor.EditBook(edited)) {
        try {
            TKeyGen *keys = KeyGenerator();
            if (keys && BookList->ChangeBookDB(edited, *keys)) {
                *book = std::move(edited);
                ChangeTreeItem(item, *book);
            } else {
                MessageBoxes::ShowError(Translate(QStringLiteral("The report books are being written by another station; try again.")),
                                        MessageBoxes::OkButton);
            }
        } catch (const Exception &error) {
            MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        }
    }
    GroupsTree->setCurrentIndex(item);
}

void TReportBookForm::Delete()
{
    const QPersistentModelIndex item(BookRootOf(GroupsTree->currentIndex()));
    TReportBook *book = BookOf(item);
    if (!book || !GetCommandEnable(CMD_ERASE)) {
        QApplication::beep();
        return;
    }
    TReportBookManager *manager = BookList->Manager();
    if (!manager->CanDelete(book->ID))
        return;
    // Copied out because the ID is needed after the delete, when `book` may no longer be valid.
    const int id = book->ID;
    try {
        // True means that only the user's copy was removed and the row stays with the base book;
        // false means that the book itself is gone and the row has to go too.
        if (BookList->DeleteBook(id)) {
            // The user's copy is gone: the base book shows again.
            if (const TReportBook *base = BookList->LoadReport(id))
                ChangeTreeItem(item, *base);
            SelectedRootNode = item;
            // Called directly and not through ItemSelected, which would first save the removed
            // copy's periods, still in FPeriods, to the base book.
            LoadRange(item);
            MessageBoxes::ShowInformation(Translate(QStringLiteral("Report or group has been changed to the standard reportsettings.")),
                                          MessageBoxes::OkButton);
            return;
        }
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    // Cleared before the row is removed, as the removal can move the current index and so run
    // ItemSelected, which saves to SelectedRootNode.
    if (SelectedRootNode == item)
        SelectedRootNode = QPersistentModelIndex();
    BookRows->RemoveRow(BookRows->NodeOf(item));
    // Loads the periods of the book now current. If the removal has already done so, the root is
    // the selected one and nothing is loaded twice.
    if (GroupsTree->currentIndex().isValid())
        ItemSelected(GroupsTree->currentIndex());
}

// ---- running ----

void TReportBookForm::Preview()
{
    MakeReport(0);
}

void TReportBookForm::Print()
{
    PopupMenu(GetCommandButton(CMD_PRINT), PrintPopupMenu);
}

TBaseReport *TReportBookForm::LoadReport(TReportTreeItem &item)
{
    // A report is created once and kept by its item; later runs reuse it with new periods.
    if (item.Report)
        return item.Report.get();
    ResultsTable->Refresh();
    // Only the row with USER_ID 0 is read here, whichever user runs the book. Without such a row
    // the item stays unloaded.
    if (!ResultsTable->Locate(QStringLiteral("N_ID;USER_ID"), {item.ID, 0}))
        return nullptr;
    std::unique_ptr<TBaseReport> report;
    // An item with a parent is a single report and gets the parent's loaded group; one without is
    // a group itself. The group must therefore be loaded before its children.
    if (item.Parent) {
        const int kind = ResultsTable->FieldByName(QStringLiteral("N_TYPE")).AsInteger();
        report = TallricReportClasses::Create(kind, item.Parent->Report.get(), ViewList.get());
        if (!report) {
            Logger()->LogError(QStringLiteral("Report %1 of kind %2 can not run in a report book.").arg(item.ID).arg(kind));
            return nullptr;
        }
        report->TypeID = kind;
    } else {
        auto group = std::make_unique<TReportGroup>(ViewList.get());
        if (CreatePump)
            group->CreatePump = CreatePump;
        report = std::move(group);
    }
    report->ID = item.ID;
    report->Title = ResultsTable->FieldByName(QStringLiteral("C_NAME")).AsString();
    // Settings that cannot be read leave the report on its defaults.
    try {
        TReportStream stream(ResultsTable->FieldByName(QStringLiteral("B_SELECTS")).AsRawBytes());
        report->LoadFromStream(stream);
    } catch (const Exception &) {
    }
    // Stored only once it is complete, so a failed load leaves the item empty and is tried again
    // at the next run.
    item.Report = std::move(report);
    return item.Report.get();
}

void TReportBookForm::CheckReportLoaded(TReportTreeItem &group)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The children are loaded only when the group itself could be. An error ends the loop, but
        // reports loaded before it stay in their items, and the wait cursor is taken back either
        // way.
        if (LoadReport(group))
            for (auto &report : group.Children)
                LoadReport(*report);
    } catch (const Exception &error) {
        // A group that can not be read runs without its reports.
        Logger()->LogError(error.Message());
    }
    QApplication::restoreOverrideCursor();
}

QString TReportBookForm::GetReportRange() const
{
    const TReportPeriod &main = FPeriods[0];
    const double from = main.FromDate();
    const double until = main.GetUntilDate();
    QString range = BookDate(from);
    // Compares whole days: from 45000.0 until 45000.9 is one day and shows a single date, while
    // until 45001.0 shows both dates.
    if (int(until) != int(from))
        range += QStringLiteral(" - ") + BookDate(until);
    return range;
}

bool TReportBookForm::MakeReport(int toPrinter, bool batch)
{
    FExported.clear();
    TReportBook *book = BookOf(BookRootOf(GroupsTree->currentIndex()));
    if (!book) {
        QApplication::beep();
        return false;
    }
    if (book->Entries.empty())
        return false;
    // Stores period changes the user has made since selecting the book, which otherwise waits
    // until another book is selected.
    SaveRange(SelectedRootNode);
    TReportFrame frame(this);
    frame.SetTitle(book->Name);
    frame.SetRange(GetReportRange());
    const int bookID = book->ID;
    // The handlers keep the book's ID and look it up at each call, so a book no longer in the list
    // is skipped instead of reached through an old pointer.
    frame.OnLoadReportPageSettings = [this, bookID](QString &settings) {
        if (const TReportBook *held = BookList->Find(bookID))
            settings = held->PrintPage;
    };
    frame.OnSaveReportPageSettings = [this, bookID](const QString &settings) {
        if (TReportBook *held = BookList->Find(bookID))
            BookList->Manager()->SavePrintStyle(*held, settings);
    };
    if (OnPrepareFrame)
        OnPrepareFrame(frame);
    bool any = false;
    for (const TReportBookEntry &entry : book->Entries) {
        TReportTreeItem *group = FindGroup(entry.ReportID);
        if (!group)
            continue;
        CheckReportLoaded(*group);
        auto *report = dynamic_cast<TReportGroup *>(group->Report.get());
        if (!report)
            continue;
        // The group is kept between runs, so each run gives it the current periods and marks its
        // data as not valid. Otherwise it could show data gathered for an earlier period.
        AssignPeriodArray(FPeriods, report->Filter()->ReportPeriods());
        report->SetDataValid(false);
        // CreateReport stands first so that it runs for every group: with `any` in front, the
        // first success would skip all later groups.
        any = report->CreateReport(&frame) || any;
    }
    return FinishReportRun(frame, toPrinter, batch, any, &FExported);
}

bool TReportBookForm::PrintBatchReport(int reportID, int periodID, int printMode)
{
    if (!SelectReport(reportID) || !SelectedBook()) {
        Logger()->Log(QStringLiteral("Report book %1 run by %2: not found").arg(reportID).arg(BatchRunUserText(BookList->User())));
        return false;
    }
    if (periodID >= 0) {
        // A batch run asked for rpMonth gets rpLastMonth instead; other kinds are used as given. A
        // negative `periodID` skips this block and keeps the book's stored periods.
        const int period = periodID == rpMonth ? rpLastMonth : periodID;
        // The reset covers all seven periods, so the book's stored reference periods are dropped
        // for this run as well, and only the first is then set.
        ResetPeriodArray(FPeriods);
        TReportPeriod &first = FPeriods[0];
        double from = first.FromDate();
        double until = first.StoredUntilDate();
        TReportPeriod::GetRangeFromPeriod(period, -1, from, until);
        first.SetPeriod(period);
        first.SetFromDate(from);
        first.SetUntilDate(until);
        first.SetUsed(true);
        // The run's period is not the book's: nothing of it is stored.
        first.UpdateChanges();
        // Binds the frames again so that they show the run's period. The changes must already be
        // marked as taken over, because MakeReport calls SaveRange, which writes any period still
        // seen as changed.
        ReportPeriods->SetPeriods(FPeriods);
    }
    const TReportBook &book = *SelectedBook();
    const bool done = MakeReport(printMode, true);
    LogBatchRun(QStringLiteral("Report book %1 \"%2\"").arg(book.ID).arg(book.Name), BatchRunUserText(BookList->User()), printMode, done,
                FExported);
    return done;
}
