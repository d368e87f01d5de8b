/*
 * Shows the stock counts as a page of documents and lets the user add, edit, delete, close and
 * report on them. Reload reads the header table into FList, and FSource presents that list to the
 * grid and the filter. A count moves from state 0 (open) to 1 (accepted) to 2 (closed): only an
 * open one can be deleted and only an accepted one closed. The page checks the state it shows
 * first, then DeleteCount and CloseCount check it again against the table while holding the
 * header. When they refuse, the page shows the reason and reads the counts anew.
 */
#include "purchasing/stock/StockCheckingView.h"

#include "core/DeleteDlg.h"
#include "core/MessageBoxes.h"
#include "foundation/DocumentSave.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/qDataSources.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "purchasing/StockTables.h"
#include "purchasing/stock/DateRangeForm.h"
#include "purchasing/stock/StockCheck.h"
#include "purchasing/stock/StockCheckingReport.h"
#include "purchasing/stock/StockCount.h"
#include "purchasing/stock/StockCountDialogs.h"
#include "purchasing/stock/StockList.h"

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QFormLayout>
#include <QMenu>
#include <QTreeView>

namespace {

QString StockCheckingTr(const char *text) { return Translate(QString::fromLatin1(text)); }

const std::vector<StockTables::TStockFieldDef> StockCheckingFields = {
    {"ID", ftInteger},         {"NAME", ftString},       {"STOCKID", ftInteger},
    {"CKDATE", ftDate},        {"STATE", ftInteger},     {"ACCEPTBY", ftString},
    {"ACCEPTDATE", ftDate},    {"ACCEPTTIME", ftString}};

// The shown columns, then those the filter reads.
const TRetailStockDocColumn StockCheckingColumns[] = {
    {TStockCheckingRow::scDate, "Date", TqColumnKind::Date, 90},
    {TStockCheckingRow::scDescription, "Description", TqColumnKind::Text, 180},
    {TStockCheckingRow::scStock, "Stock", TqColumnKind::Text, 180},
    {TStockCheckingRow::scAccepted, "Accepted", TqColumnKind::Flag, 70},
    {TStockCheckingRow::scAcceptedBy, "Accepted by", TqColumnKind::Text, 140},
    {TStockCheckingRow::scAcceptStamp, "Accepted at", TqColumnKind::DateTime, 150},
    {TStockCheckingRow::scID, "ID", TqColumnKind::Integer, 50},
    {TStockCheckingRow::scStockID, "STOCKID", TqColumnKind::Integer, 50},
    {TStockCheckingRow::scState, "STATE", TqColumnKind::Integer, 50},
};
// The number of leading entries above that the user sees, Date to "Accepted at". ID, STOCKID and
// STATE come after them, so a new visible column belongs before ID and raises this number.
constexpr int StockCheckingShown = 6;

// Runs the work and turns a foreign exception into an EStockCheckError naming the operation and
// the table. One that is already an EStockCheckError passes unchanged, so its text is not wrapped
// twice.
template <class Work>
void StockCheckingWrite(const QString &operation, const QString &table, Work work)
{
    try {
        work();
    } catch (const EStockCheckError &) {
        throw;
    } catch (const std::exception &error) {
        throw EStockCheckError(StockTables::Failure(operation, table, QString::fromUtf8(error.what())));
    }
}

void OpenStockCheckHeader(TTable &header, const QString &folder, const QString &operation, bool readOnly)
{
    StockTables::OpenTable<EStockCheckError>(header, folder, StockCount::HeaderTableName(), QString(), readOnly, operation,
                                             &StockCheckingFields);
}

} // namespace

namespace {

// The count's header held as the page showed it (`state`), through the document layer: one that
// is gone or whose state changed meanwhile is refused with the reason.
void HoldShownCount(TDocumentSave &save, int id, int state)
{
    save.Begin();
    TDocumentVersion shown;
    // The state the caller's action needs: DeleteCount passes 0 and CloseCount 1. A count accepted
    // elsewhere since the page was read can therefore not be deleted.
    shown.State = state;
    if (!save.Hold(id, shown, StockCount::ChangedMeanwhile))
        save.Fail(StockCount::HeaderTableName(), StockCount::ChangedMeanwhile(-1));
}

} // namespace

bool StockCount::DeleteCount(const QString &stockFolder, int id)
{
    const QString operation = QStringLiteral("delete the stock count");
    const QString headerName = HeaderTableName();
    TTable header;
    OpenStockCheckHeader(header, stockFolder, operation, false);
    TDocumentSaveAs<EStockCheckError> erase(operation, header);
    HoldShownCount(erase, id, 0);

    // The detail table is held exclusively, so that no other program is reading or entering it,
    // while the header row goes; then the table goes. A run ended in between leaves a table under
    // a number no count has, which the next count of that number replaces; never a count without
    // its lines. A count without its table is deleted all the same.
    TTable detail;
    detail.SetDatabaseName(stockFolder);
    detail.SetTableName(DetailTableName(id));
    // Kept for the steps after the commit, which need to know whether there is a file to remove.
    const bool withTable = detail.Exists();
    if (withTable) {
        try {
            detail.SetExclusive(true);
            detail.Open();
        } catch (const std::exception &error) {
            // Raised before the header row's deletion is even prepared, so a count in use
            // elsewhere stays whole.
            throw EStockCheckError(StockCheckingTr("Can not delete record.") + u'\n' + DetailTableName(id) + QStringLiteral(": ") +
                                   QString::fromUtf8(error.what()));
        }
    }
    // The deletion is first entered in the change and then written by CommitRows, with the detail
    // table still held exclusively throughout.
    erase.Step(headerName, [&] { erase.Change().Delete(header); });
    erase.CommitRows();
    if (withTable) {
        // The count is gone; a table left behind only waits for its number to come again.
        const QString path = detail.FullPath();
        // The path is read while the table is open, and the table is closed before the removal
        // because Windows does not delete a file that is held open.
        detail.Close();
        QFile file(path);
        // Only logged: the header row is already gone, so the deletion still counts as done and
        // the caller gets true.
        if (!file.remove())
            Logger()->Log(QStringLiteral("The table %1 of the deleted stock count %2 could not be removed: %3")
                              .arg(path)
                              .arg(id)
                              .arg(file.errorString()),
                          ltWarning);
    }
    return true;
}

bool StockCount::CloseCount(const QString &stockFolder, int id)
{
    const QString operation = QStringLiteral("close the stock count");
    TTable header;
    OpenStockCheckHeader(header, stockFolder, operation, false);
    TDocumentSaveAs<EStockCheckError> close(operation, header);
    HoldShownCount(close, id, 1);
    // Only the state moves on, from 1 to 2, so there are no further fields to fill in the row.
    close.Commit(2, [](TTable &) {});
    return true;
}

// An empty folder means the one in the program's settings. The predicate given to FSource casts
// each row to TStockCheckingRow, so FList must hold nothing else.
TStockCheckingView::TStockCheckingView(QWidget *owner, QString stockFolder)
    : TFormRetailStockDocuments(owner),
      FStockFolder(stockFolder.isEmpty() ? StockCount::TFolders::Program().Stock : std::move(stockFolder)),
      FSource(std::make_unique<TRetailStockDocSource>(&FList, [](const TqObject &row) {
          // Closed counts.
          return static_cast<const TStockCheckingRow &>(row).State() > 1;
      }))
{
    setObjectName(QStringLiteral("TStockCheckingView"));
    // Counts belong to no station.
    StationListed = {};
    // Delete asks itself, after checking the state.
    SetDelConfirmation(false);
    SetDocuments(*FSource, StockCheckingColumns, StockCheckingShown);
    FrameRetailStockDocGeneralFilter1->SetCaptions(StockCheckingTr("All checkings"), StockCheckingTr("Show closed checkings"));
    // Counts have no supplier, and their states are open, accepted and closed: the check box
    // alone decides on the closed ones.
    FrameRetailStockDocGeneralFilter1->editState->setCurrentIndex(-1);
    // The rows are hidden through the form layout so that their labels go with them; with another
    // kind of layout the cast gives null and nothing is hidden.
    if (auto *form = qobject_cast<QFormLayout *>(FrameRetailStockDocGeneralFilter1->layout())) {
        form->setRowVisible(FrameRetailStockDocGeneralFilter1->SupplierComboBox, false);
        form->setRowVisible(FrameRetailStockDocGeneralFilter1->editState, false);
    }

    // Kept as a member because ShowGridMenu enables or disables it each time the menu opens.
    FCloseAction = AddGridMenu()->addAction(StockCheckingTr("Close document"), this, [this] { CloseDocument(); });
}

TStockCheckingView::~TStockCheckingView()
{
    // The documents are detached while FSource and FList still exist, as these members are
    // destroyed right after this body.
    DetachDocuments();
}

void TStockCheckingView::FillFieldIndexes(TRetailStockDocumentFieldIndexes &indexes)
{
    // The columns are in tag order.
    indexes.StateIndex = TStockCheckingRow::scState;
    // Tags serve directly as column indexes here, which holds only while StockCheckingColumns
    // lists its entries in tag order.
    indexes.DocumentIndex = TStockCheckingRow::scDescription;
    indexes.DateIndex = TStockCheckingRow::scDate;
    indexes.SearchStringIndexes = {TStockCheckingRow::scDescription, TStockCheckingRow::scStock, TStockCheckingRow::scAcceptedBy};
}

void TStockCheckingView::AfterConstruction()
{
    // The base class comes first and ShowDocuments last, so the page is fully arranged before it
    // shows any counts.
    TFormRetailStockDocuments::AfterConstruction();
    // Counts belong to no station: the station panel has nothing to choose.
    if (auto *panel = qobject_cast<QDockWidget *>(FrameRetailStockDocPosFilter1->parentWidget())) {
        panel->hide();
        // Hiding the toggle action too keeps the user from bringing the panel back through a menu.
        panel->toggleViewAction()->setVisible(false);
    }
    ShowDocuments();
}

void TStockCheckingView::Reload()
{
    // The rows are gathered here first, and FList is touched only after the table has been read to
    // its end or has failed.
    std::vector<std::unique_ptr<TStockCheckingRow>> rows;
    try {
        const QString operation = QStringLiteral("read the stock counts");
        TTable table;
        OpenStockCheckHeader(table, FStockFolder, operation, true);
        TStockList locations(FStockFolder);
        StockCheckingWrite(operation, StockCount::HeaderTableName(), [&] {
            for (table.First(); !table.Eof(); table.Next()) {
                auto row = std::make_unique<TStockCheckingRow>();
                const auto number = [&table](const char *field) { return table.FieldByName(QString::fromLatin1(field)).AsInteger(); };
                const auto text = [&table](const char *field) { return table.FieldByName(QString::fromLatin1(field)).AsString().trimmed(); };
                const QDate date = table.FieldByName(QStringLiteral("CKDATE")).AsDate();
                const QDate acceptDate = table.FieldByName(QStringLiteral("ACCEPTDATE")).AsDate();
                // The time is stored as text. "9:05:00" becomes 9:05, while an empty or unreadable
                // time counts as midnight of the acceptance day. Without a valid acceptance date
                // the stamp stays empty, whatever the time says.
                const QTime acceptTime = QTime::fromString(text("ACCEPTTIME"), QStringLiteral("H:mm:ss"));
                const QVariant stamp = acceptDate.isValid() ? QVariant(QDateTime(acceptDate, acceptTime.isValid() ? acceptTime : QTime(0, 0)))
                                                            : QVariant();
                const int state = number("STATE");
                const int location = number("STOCKID");
                // Filled by position, so the order must be that of the tags, from scDate to
                // scState. The accepted flag is true for closed counts as well, since their state
                // is 2.
                row->Values = {date.isValid() ? QVariant(date) : QVariant(), text("NAME"), locations.StockPath(location, u'\\'),
                               state > 0, text("ACCEPTBY"), stamp, number("ID"), location, state};
                // The count's number is also the row's key, by which Delete finds the row again in
                // FList.
                row->SetID(number("ID"));
                rows.push_back(std::move(row));
            }
        });
    } catch (const Exception &error) {
        // A failure halfway leaves an empty list rather than part of the counts, which could pass
        // for all of them.
        rows.clear();
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
    // The update bracket makes the replacement a single change for the views of the list.
    FList.BeginUpdate();
    FList.Clear();
    for (auto &row : rows)
        FList.Add(std::move(row));
    FList.EndUpdate();
}

TCommandSet TStockCheckingView::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | CommandBit(CMD_PREVIEW) | QuitCommand;
}

bool TStockCheckingView::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_PREVIEW: return true;
    case CMD_CHANGE: return Focused() != nullptr;
    case CMD_ERASE: {
        const TStockCheckingRow *row = Focused();
        // Deleting is offered for open counts only; Delete tests the state again because it can be
        // reached without this check.
        return row && row->State() == 0;
    }
    case CMD_QUIT: return TFormRetailStockDocuments::GetCommandEnable(command);
    default: return false;
    }
}

void TStockCheckingView::Add()
{
    int id = 0;
    // OnAddCount stands in for the dialog when it is set. A result of 0 or less means that no
    // count was made.
    RunDialogOnce([&] { id = OnAddCount ? OnAddCount() : AddStockChecking(this); });
    if (id <= 0)
        return;
    // Painting is held back so that the refilled list and the move to the new row appear in one
    // step.
    Grid()->setUpdatesEnabled(false);
    Reload();
    FocusDocument(id);
    Grid()->setUpdatesEnabled(true);
    // The new count opens for entry at once.
    const TStockCheckingRow *row = Focused();
    // The new count may not have got the focus, for example when the filter hides it. Without this
    // check Change would open whichever count is focused instead.
    if (row && row->ID() == id)
        Change();
}

void TStockCheckingView::Change()
{
    const TStockCheckingRow *row = Focused();
    if (!row) {
        QApplication::beep();
        return;
    }
    // Copied because Reload clears FList and with it the object that row points to.
    const int id = row->ID();
    bool changed = false;
    RunDialogOnce([&] { changed = OnEditCount ? OnEditCount(id) : EditStockChecking(id, this); });
    if (!changed)
        return;
    Reload();
    FocusDocument(id);
}

void TStockCheckingView::Delete()
{
    const TStockCheckingRow *row = Focused();
    if (Rows().rowCount() == 0 || !row || row->State() > 0) {
        QApplication::beep();
        return;
    }
    // Both are taken before the row goes: the number identifies the count, and the position lets
    // the focus land on the row that moves up into its place.
    const int id = row->ID();
    const int at = Grid()->currentIndex().row();
    if (!CanDelete())
        return;
    try {
        StockCount::DeleteCount(FStockFolder, id);
    } catch (const Exception &error) {
        ShowRefusal(error.Message(), id);
        return;
    }
    // Takes out just this row instead of reading the table again.
    if (TqObject *gone = FList.FindKey(id))
        FList.DeleteObject(gone);
    FocusGridRow(at);
}

void TStockCheckingView::ShowRefusal(const QString &reason, int id)
{
    MessageBoxes::ShowError(reason, MessageBoxes::OkButton);
    // A refusal often means that another program changed the count, so the page is read again to
    // show its present state. This replaces the rows, and callers must not use an earlier row
    // pointer afterwards.
    Reload();
    FocusDocument(id);
}

void TStockCheckingView::CloseDocument()
{
    const TStockCheckingRow *row = Focused();
    // Closing changes the count: the Change right, as on every other path of the page.
    if (!row || row->ID() == 0 || row->State() != 1 || !CommandEnable(CMD_CHANGE)) {
        QApplication::beep();
        return;
    }
    // Only an accepted count gets this far; an open or already closed one has ended in the beep
    // above.
    const int id = row->ID();
    try {
        StockCount::CloseCount(FStockFolder, id);
    } catch (const Exception &error) {
        ShowRefusal(error.Message(), id);
        return;
    }
    // One row repaints (maroon), or leaves the grid when closed counts are not shown.
    TStockCheckingRow *closed = Focused();
    // Matches the state CloseCount has just written, so the table need not be read again.
    closed->Values[TStockCheckingRow::scState] = 2;
    FList.DataChanged(closed);
}

bool TStockCheckingView::ShowGridMenu(const QPoint &at)
{
    // Moves the focus to the row under the pointer first, because CloseDocument acts on the
    // focused row. On any row but an accepted count no menu appears and false is returned.
    const auto *row = static_cast<const TStockCheckingRow *>(FocusDocumentAt(at));
    if (!row || row->ID() == 0 || row->State() != 1)
        return false;
    FCloseAction->setEnabled(CommandEnable(CMD_CHANGE));
    PopupGridMenu(at);
    return true;
}

void TStockCheckingView::Preview()
{
    // The chosen dates go on unchanged to OnShowReport or, when that is not set, to the report
    // window, where a null start date means counts of every date.
    ShowPeriodReport(StockCheckingTr("Stock checking"), [this](QDate from, QDate until) {
        if (OnShowReport)
            OnShowReport(from, until);
        else
            CreateCheckingReport(from, until, this);
    });
}
