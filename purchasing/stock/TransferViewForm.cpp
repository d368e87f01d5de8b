/*
 * Shows the stored stock transfers as a page of documents and lets the user add, edit, delete,
 * print, report and archive them. Reload reads the transfer headers into row objects in FList, and
 * FSource hands these to the base form, which finds their values by column tag. Commands pass
 * through ExecuteCommand, while GetCommandEnable decides from the focused row and FArchiveUsable
 * what may run. Work that changes the tables is followed by another Reload, which replaces the row
 * objects. Methods therefore copy the ID or row position they need before they start, and set the
 * focus again afterwards.
 */
#include "purchasing/stock/TransferViewForm.h"

#include "core/DateRange.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "products/ProductPackages.h"
#include "purchasing/StockTables.h"
#include "purchasing/stock/DateRangeForm.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/TransReport.h"
#include "purchasing/stock/Transfer.h"
#include "purchasing/stock/TransferDlg.h"
#include "purchasing/stock/TransportDocPrint.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHash>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeView>
#include <limits>

namespace {

// Takes the text as Latin-1, so a literal with characters outside that set would reach Translate
// garbled.
QString TransferViewTr(const char *text) { return Translate(QString::fromLatin1(text)); }

// The header columns this page relies on, passed along whenever the header table is opened, both
// for listing and for deleting. A column newly read in Reload belongs here too.
const std::vector<StockTables::TStockFieldDef> TransferViewFields = {
    {"ID", ftInteger}, {"FromID", ftInteger}, {"ToID", ftInteger}, {"State", ftInteger}, {"Date", ftDate},
    {"UserID", ftInteger}, {"PosUser", ftBoolean}, {"PosID", ftInteger}, {"ActionTime", ftTime}};
// Deleting finds a transfer's lines by DocID alone, so no other line column is asked for.
const std::vector<StockTables::TStockFieldDef> TransferViewLineFields = {{"DocID", ftInteger}};

// The shown columns, then those the filter reads.
const TRetailStockDocColumn TransferViewColumns[] = {
    {TStockTransferViewRow::tvDate, "Date", TqColumnKind::DateTime, 150},
    {TStockTransferViewRow::tvSource, "Source", TqColumnKind::Text, 200},
    {TStockTransferViewRow::tvDestination, "Destination", TqColumnKind::Text, 200},
    {TStockTransferViewRow::tvUserName, "User name", TqColumnKind::Text, 130},
    {TStockTransferViewRow::tvStation, "Station", TqColumnKind::Text, 130},
    {TStockTransferViewRow::tvClosed, "Closed", TqColumnKind::Flag, 60},
    {TStockTransferViewRow::tvID, "ID", TqColumnKind::Integer, 50},
    {TStockTransferViewRow::tvState, "State", TqColumnKind::Integer, 50},
    {TStockTransferViewRow::tvPosID, "PosID", TqColumnKind::Integer, 50},
    {TStockTransferViewRow::tvFilterState, "FilterState", TqColumnKind::Integer, 50},
};
// The first six entries above are shown, Date to Closed; the four from tvID on only feed the
// filter. A new visible column has to go before tvID and raise this number, with the tags and the
// value list in Reload kept in the same order.
constexpr int TransferViewShown = 6;

// Override cursors are stacked in Qt, so each set needs exactly one restore. Doing that in the
// destructor covers an early return or an exception as well.
struct TTransferWaitCursor {
    TTransferWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TTransferWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The till users' names of USERS.DBF (N_NR, C_NAME); empty when it does not read.
QHash<int, QString> TillUserNames(const QString &dataFolder)
{
    QHash<int, QString> names;
    // A read that breaks off half way still returns the names collected up to then.
    try {
        TTable users;
        users.SetDatabaseName(dataFolder);
        users.SetTableName(QStringLiteral("USERS.DBF"));
        users.SetReadOnly(true);
        users.Open();
        TField *number = users.FindField(QStringLiteral("N_NR"));
        TField *name = users.FindField(QStringLiteral("C_NAME"));
        // Without both columns nothing is read. A number that occurs twice keeps the name read
        // last, because insert replaces the earlier one.
        if (number && name)
            for (users.First(); !users.Eof(); users.Next())
                names.insert(number->AsInteger(), name->AsString().trimmed());
    } catch (const std::exception &) {
        // no till names: the column stays empty for stock loads
    }
    return names;
}

} // namespace

// Without the program's data object ArchiveFolder stays unset, and GetCommandEnable then keeps
// Backup and Restore disabled.
TTransferViewSetup TTransferViewSetup::Program()
{
    TTransferViewSetup setup;
    setup.Report = ProgramStockReportSetup();
    if (const TDravikData *data = DravikData()) {
        setup.RetailFolder = data->RetailPath;
        // Asks for the data object again on each call instead of keeping the pointer found above,
        // so a later call does not use an object that is gone; it gets an empty folder instead.
        setup.ArchiveFolder = [](QDate date) {
            const TDravikData *current = DravikData();
            return current ? current->GetArchiveMonthFolder(date) : QString();
        };
    }
    return setup;
}

// Removes the header row with this ID and the lines whose DocID equals it. The result is never
// false: a refusal is reported through Fail, not through the return value.
bool DeleteStoredTransfer(const QString &stockFolder, int id)
{
    const QString operation = QStringLiteral("delete the transfer");
    const QString headerName = QString::fromLatin1(TransferTables::HeaderTableName);
    const QString linesName = QString::fromLatin1(TransferTables::LinesTableName);
    TTable header, lines;
    StockTables::OpenTable<ETransferError>(header, stockFolder, headerName, QStringLiteral("ID"), false, operation, &TransferViewFields);
    StockTables::OpenTable<ETransferError>(lines, stockFolder, linesName, QStringLiteral("DocID;StockID;ItemID"), false, operation, &TransferViewLineFields);
    // One change: every row is locked before the first is deleted (a row a till holds deletes
    // none), and a run ended half way leaves the whole transfer or none of it. Only an open
    // transfer goes, as the page showed it: one accepted or deleted meanwhile is refused.
    TDocumentSaveAs<ETransferError> erase(operation, header);
    erase.SetFields(QStringLiteral("ID"), QStringLiteral("State"));
    erase.AddLines(lines, QStringLiteral("DocID"));
    erase.Begin();
    // State 0 is what the stored row must still have. A transfer accepted since the page was read
    // has state 1, so it does not match and Hold refuses it.
    TDocumentVersion shown;
    shown.State = 0;
    // Has to come before CommitErase, which is called without any further check of its own here.
    if (!erase.Hold(id, shown, TransferTables::ChangedMeanwhile))
        erase.Fail(headerName, TransferTables::ChangedMeanwhile(-1));
    erase.CommitErase();
    return true;
}

// The row test casts without checking, so FList may hold nothing but TStockTransferViewRow
// objects.
TStockTransferViewForm::TStockTransferViewForm(QWidget *owner, TTransferViewSetup setup, const TPosList *stations)
    : TFormRetailStockDocuments(owner, stations), FSetup(std::move(setup)), FSource(std::make_unique<TRetailStockDocSource>(&FList, [](const TqObject &row) {
          // Accepted transfers.
          return static_cast<const TStockTransferViewRow &>(row).State() == 1;
      }))
{
    setObjectName(QStringLiteral("TStockTransferViewForm"));
    // Delete asks itself, after checking the state.
    SetDelConfirmation(false);
    if (FSetup.Report.StationShown)
        StationListed = FSetup.Report.StationShown;
    SetDocuments(*FSource, TransferViewColumns, TransferViewShown);

    // What the transfers have of the general filter: dates, the number, the names and the closed box.
    TFrameRetailStockDocGeneralFilter *general = FrameRetailStockDocGeneralFilter1;
    general->SetCaptions(TransferViewTr("All transfers"), TransferViewTr("Show closed transfers"));
    // Index -1 leaves the state box without a selection. Its row is hidden just below, so a choice
    // left in it could be neither seen nor changed by the user.
    general->editState->setCurrentIndex(-1);
    if (auto *form = qobject_cast<QFormLayout *>(general->layout())) {
        form->setRowVisible(general->editState, false);
        form->setRowVisible(general->SupplierComboBox, false);
    }

    FArchiveBar = new QToolBar(this);
    FArchiveBar->setObjectName(QStringLiteral("ArchiveBar"));
    FArchiveBar->setWindowTitle(TransferViewTr("Archive"));
    FArchiveBar->setVisible(false);
    // Both actions go through ExecuteCommand and not straight to DoBackup or DoRestore, so the
    // enable check there applies to them too.
    FBackup = FArchiveBar->addAction(TransferViewTr("Backup"), this, [this] { ExecuteCommand(CMD_BACKUP); });
    FRestore = FArchiveBar->addAction(TransferViewTr("Restore"), this, [this] { ExecuteCommand(CMD_RESTORE); });
    FBackup->setObjectName(QStringLiteral("Backup"));
    FRestore->setObjectName(QStringLiteral("Restore"));

}

// The base form was given FSource, which points to FList. Members of this class are destroyed
// before the base destructor runs, so the base has to let go of them first.
TStockTransferViewForm::~TStockTransferViewForm()
{
    DetachDocuments();
}

void TStockTransferViewForm::FillFieldIndexes(TRetailStockDocumentFieldIndexes &indexes)
{
    // The columns are in tag order. The filter's state is 0 for open and 2 (closed) for accepted
    // transfers, so the closed box shows them.
    indexes.StateIndex = TStockTransferViewRow::tvFilterState;
    indexes.PosIdIndex = TStockTransferViewRow::tvPosID;
    indexes.DocumentIndex = TStockTransferViewRow::tvID;
    indexes.DateIndex = TStockTransferViewRow::tvDate;
    indexes.SearchStringIndexes = {TStockTransferViewRow::tvSource, TStockTransferViewRow::tvDestination, TStockTransferViewRow::tvUserName,
                                   TStockTransferViewRow::tvStation};
}

void TStockTransferViewForm::AfterConstruction()
{
    TFormRetailStockDocuments::AfterConstruction();
    // The newest transfer, last in the list, focused.
    ShowDocuments(std::numeric_limits<int>::max());
}

void TStockTransferViewForm::OpenView()
{
    TFormRetailStockDocuments::OpenView();
    UpdateArchiveActions();
}

// Builds the new rows apart from the list and swaps them in at the end. When reading fails, the
// reason is shown and the rows read so far are dropped, so the page ends up empty and not half
// filled.
void TStockTransferViewForm::Reload()
{
    const TStockTransferViewRow *focused = Focused();
    // Copied before the list is cleared, as the focused row object does not outlast that.
    const int focusedID = focused ? focused->ID() : 0;
    std::vector<std::unique_ptr<TStockTransferViewRow>> rows;
    const QString name = QString::fromLatin1(TransferTables::HeaderTableName);
    const QString operation = QStringLiteral("read the transfers");
    try {
        TTable table;
        StockTables::OpenTable<ETransferError>(table, FSetup.Report.StockPath, name, QString(), true, operation, &TransferViewFields);
        // Decides whether Backup and Restore are offered: with an auto-increment ID column they
        // stay disabled, while the transfers are still listed. It is set before the rows are read,
        // so a later read failure does not undo it.
        FArchiveUsable = table.FieldByName(QStringLiteral("ID")).DataType() != ftAutoInc;
        TTable stocks;
        bool stocksOpen = true;
        try {
            StockTables::OpenTableOrThrow(stocks, FSetup.Report.StockPath, QStringLiteral("Stocks.DB"), QStringLiteral("ID"), true, nullptr);
        } catch (const std::exception &) {
            stocksOpen = false;   // the locations stay unnamed
        }
        QHash<int, QString> locationNames;
        // Looks up each location once and keeps the answer, since many transfers share the same
        // few locations. ID 0 and a Stocks table that did not open give an empty name without a
        // lookup.
        const auto location = [&](int id) {
            if (!stocksOpen || id == 0)
                return QString();
            auto known = locationNames.constFind(id);
            if (known == locationNames.constEnd())
                known = locationNames.insert(id, GetStockLocation(stocks, id));
            return *known;
        };
        const QHash<int, QString> tillUsers = TillUserNames(FSetup.Report.DataPath);
        try {
            for (table.First(); !table.Eof(); table.Next()) {
                auto row = std::make_unique<TStockTransferViewRow>();
                const auto number = [&table](const char *field) { return table.FieldByName(QString::fromLatin1(field)).AsInteger(); };
                const QDate date = table.FieldByName(QStringLiteral("Date")).AsDate();
                const QTime time = table.FieldByName(QStringLiteral("ActionTime")).Value().toTime();
                const int state = number("State");
                const int user = number("UserID");
                const int station = number("PosID");
                // PosUser tells which list the number belongs to. UserID 7 with PosUser set is
                // till user 7 of USERS.DBF; without it, it is user 7 of the program. Number 0
                // without PosUser is shown as the supervisor, and an unknown till user stays
                // empty.
                QString userName;
                if (table.FieldByName(QStringLiteral("PosUser")).AsBoolean())
                    userName = tillUsers.value(user);
                else if (user != 0)
                    userName = FSetup.Report.UserName ? FSetup.Report.UserName(user) : QString();
                else
                    userName = TransferViewTr("Supervisor");
                // The values are found by position, so their order must be that of the column
                // tags. A valid date without a valid time counts as midnight, and without a valid
                // date the cell is empty. State 1 gives Closed true and filter state 2; state 0
                // gives false and 0.
                row->Values = {date.isValid() ? QVariant(QDateTime(date, time.isValid() ? time : QTime(0, 0))) : QVariant(),
                               location(number("FromID")),
                               location(number("ToID")),
                               userName,
                               station >= 1 && FSetup.Report.StationName ? FSetup.Report.StationName(station) : QString(),
                               state == 1,
                               number("ID"),
                               state,
                               station,
                               state == 0 ? 0 : 2};
                row->SetID(number("ID"));
                rows.push_back(std::move(row));
            }
        } catch (const std::exception &error) {
            // The outer handler only takes Exception. Wrapping other errors here lets them reach
            // it too, with the table and operation named in the message.
            throw ETransferError(StockTables::Failure(operation, name, QString::fromUtf8(error.what())));
        }
    } catch (const Exception &error) {
        rows.clear();
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
    FList.BeginUpdate();
    FList.Clear();
    for (auto &row : rows)
        FList.Add(std::move(row));
    FList.EndUpdate();
    // Keeps the focus on the same transfer, even if its row has moved. If it is gone, or nothing
    // was focused, the last row is taken; for an empty list that index is -1.
    if (!focusedID || !FocusDocument(focusedID))
        FocusGridRow(Rows().rowCount() - 1);
    UpdateArchiveActions();
}

TCommandSet TStockTransferViewForm::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | QuitCommand | CommandSet({CMD_BACKUP, CMD_RESTORE});
}

TCommandSet TStockTransferViewForm::ConfigurableCommands() const
{
    return TFormRetailStockDocuments::ConfigurableCommands() | CommandSet({CMD_BACKUP, CMD_RESTORE});
}

// These names are fixed text and do not pass through Translate, unlike the captions of the two
// actions.
QString TStockTransferViewForm::CommandName(int command) const
{
    switch (command) {
    case CMD_BACKUP: return QStringLiteral("Backup");
    case CMD_RESTORE: return QStringLiteral("Restore");
    default: return TFormRetailStockDocuments::CommandName(command);
    }
}

// An archive command that is not enabled is dropped without a message and is not passed on to the
// base form.
void TStockTransferViewForm::ExecuteCommand(int command)
{
    switch (command) {
    case CMD_BACKUP:
        if (CommandEnable(CMD_BACKUP))
            DoBackup();
        return;
    case CMD_RESTORE:
        if (CommandEnable(CMD_RESTORE))
            DoRestore();
        return;
    default: TFormRetailStockDocuments::ExecuteCommand(command);
    }
}

void TStockTransferViewForm::DisableCommands(TCommandSet commands)
{
    TFormRetailStockDocuments::DisableCommands(commands);
    // The base form does not know the two archive actions, so their enabled state is brought up to
    // date here.
    UpdateArchiveActions();
}

bool TStockTransferViewForm::DoCommandEnable(int command) const
{
    if (command == CMD_BACKUP || command == CMD_RESTORE)
        return GetCommandEnable(command);
    return TFormRetailStockDocuments::DoCommandEnable(command);
}

bool TStockTransferViewForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD: return true;
    case CMD_CHANGE: return Focused() != nullptr;
    // Only an open transfer can be deleted. This reads the state as last listed; Delete looks at
    // it again, and DeleteStoredTransfer compares the stored one.
    case CMD_ERASE: {
        const TStockTransferViewRow *row = Focused();
        return row && row->State() == 0;
    }
    case CMD_PREVIEW: return true;
    case CMD_PRINT: return Focused() != nullptr;
    case CMD_BACKUP:
    // Needs both a usable ID column, found by Reload, and a function that names the archive folder
    // of a date.
    case CMD_RESTORE: return FArchiveUsable && bool(FSetup.ArchiveFolder);
    case CMD_QUIT: return TFormRetailStockDocuments::GetCommandEnable(command);
    default: return false;
    }
}

QList<QToolBar *> TStockTransferViewForm::BarManager() const
{
    return {FArchiveBar};
}

void TStockTransferViewForm::UpdateArchiveActions()
{
    FBackup->setEnabled(CommandEnable(CMD_BACKUP));
    FRestore->setEnabled(CommandEnable(CMD_RESTORE));
}

// Loaded on first use and then kept by the form, so later dialogs get the same list without
// another read. The dialogs only borrow the pointer.
TPackageList *TStockTransferViewForm::PackageList()
{
    if (!FPackageList) {
        FPackageList = std::make_unique<TPackageList>(FSetup.RetailFolder);
        FPackageList->Load(0);
    }
    return FPackageList.get();
}

void TStockTransferViewForm::Add()
{
    // Stays 0 when the dialog is cancelled or not run at all, and the page is then left as it is.
    int id = 0;
    RunDialogOnce([&] { id = OnAddTransfer ? OnAddTransfer() : AddNewTransfer(this, PackageList()); });
    if (id <= 0)
        return;
    // The new transfer has a row only after the reload, so the focus has to be set second.
    Reload();
    Focus(id);
}

void TStockTransferViewForm::Change()
{
    const TStockTransferViewRow *row = Focused();
    if (!row)
        return;
    // The row object may be replaced while the dialog is open, so only its ID is carried along.
    // Reload restores the focus by itself, which is why no Focus call follows.
    const int id = row->ID();
    int changed = 0;
    RunDialogOnce([&] { changed = OnEditTransfer ? OnEditTransfer(id) : EditTransfer(id, this, PackageList()); });
    if (changed > 0)
        Reload();
}

void TStockTransferViewForm::Delete()
{
    const TStockTransferViewRow *row = Focused();
    if (!row || row->State() != 0) {
        QApplication::beep();
        return;
    }
    const int id = row->ID();
    // Remembers the place and not the row: after row 4 is deleted, the transfer that moves up into
    // place 4 gets the focus.
    const int at = Grid()->currentIndex().row();
    // The question comes after the state check, so the user is not asked about a transfer that can
    // not be deleted.
    if (!CanDelete())
        return;
    // A transfer changed at another station meanwhile is refused with the reason; the page then
    // shows it as it is now.
    if (RunDocumentChange([&] { return DeleteStoredTransfer(FSetup.Report.StockPath, id); }) == TDocumentChange::Failed) {
        Reload();
        Focus(id);
        return;
    }
    Reload();
    FocusGridRow(at);
}

void TStockTransferViewForm::Preview()
{
    ShowPeriodReport(TransferViewTr("Transfers"), [this](QDate from, QDate until) {
        if (OnShowReport)
            OnShowReport(from, until);
        else
            CreateTransferReport(until, from, this);
    });
}

void TStockTransferViewForm::Print()
{
    const TStockTransferViewRow *row = Focused();
    if (!row)
        return;
    if (OnPrintTransportDoc)
        OnPrintTransportDoc(row->ID());
    else
        PrintTransportDoc(row->ID(), true, this);
}

void TStockTransferViewForm::DoBackup()
{
    RunArchive(true);
}

void TStockTransferViewForm::DoRestore()
{
    RunArchive(false);
}

// Shared by Backup and Restore. Asks for a period, runs the archive under a wait cursor and
// reloads the page. An error is kept in a string and shown only at the end, once the cursor is
// restored and RunDialogOnce has returned.
void TStockTransferViewForm::RunArchive(bool backup)
{
    if (!FArchiveUsable || !FSetup.ArchiveFolder)
        return;
    QString failure;
    RunDialogOnce([&] {
        // Proposes the current month up to today. On the 17th, 1 - 17 = -16 days leads back to the
        // 1st; on the 1st both dates are the same.
        QDate from = QDate::currentDate().addDays(1 - QDate::currentDate().day()), until = QDate::currentDate();
        const bool asked = OnAskPeriod ? OnAskPeriod(from, until) : GetDateRange(from, until);
        // Cancelling leaves the failure text empty, so nothing is reloaded or shown.
        if (!asked)
            return;
        TTransferArchiveResult result;
        {
            TTransferWaitCursor wait;
            TTransferArchive archive(FSetup.Report.StockPath, FSetup.ArchiveFolder);
            if (OnArchive)
                OnArchive(archive);
            try {
                result = backup ? archive.Backup(from, until) : archive.Restore(from, until);
            } catch (const Exception &error) {
                failure = error.Message();
            }
            // Also runs after a failed archive, so that the page shows what the tables hold now.
            Reload();
        }
        // The result is asked for a message only when no exception gave one; otherwise the actual
        // reason would be overwritten by that of an unfilled result.
        if (failure.isEmpty())
            failure = result.Message(backup ? QStringLiteral("back up") : QStringLiteral("restore"));
    });
    if (!failure.isEmpty())
        MessageBoxes::ShowError(failure, MessageBoxes::OkButton);
}
