/*
 * Lists the supplier deliveries and runs the commands on them. Reload turns each header record
 * into a TDeliveryViewRow in FList, which FSource presents to the grid. The commands take ID and
 * state from the focused row and write through the delivery dialog or the two stored-delivery
 * functions, then bring FList in line with the table. Those functions test the state in the table
 * again, since a row may be older than its record; a refused change therefore reads the list anew.
 */
#include "purchasing/deliveries/DeliveryViewForm.h"

#include "core/DeleteDlg.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/ProductBase.h"
#include "purchasing/StockTables.h"
#include "purchasing/deliveries/DeliveryAcceptance.h"
#include "purchasing/deliveries/DeliveryDialog.h"
#include "purchasing/deliveries/DeliveryPrint.h"
#include "purchasing/deliveries/DeliveryReport.h"
#include "purchasing/stock/DateRangeForm.h"

#include <QApplication>
#include <QBrush>
#include <QMenu>
#include <QTreeView>

namespace {

QString DeliveryViewTr(const char *text) { return Translate(QString::fromLatin1(text)); }

// The header fields used by Reload and by the two stored changes, with their types. A field read
// through FieldByName below belongs here too, so that OpenTable gets it with the others.
const std::vector<StockTables::TStockFieldDef> DeliveryViewFields = {
    {"ID", ftInteger}, {"VENDORID", ftInteger}, {"DELIV_DATE", ftDate}, {"REFERENCE", ftString},
    {"STATE", ftInteger}, {"DOC_NR", ftString}, {"STATIONID", ftInteger}};
// Only the link to the header is needed: the lines are deleted by delivery and their other fields
// are not read here.
const std::vector<StockTables::TStockFieldDef> DeliveryViewLineFields = {{"DELIVERYID", ftInteger}};

// The shown columns, then those the filter reads.
const TRetailStockDocColumn DeliveryViewColumns[] = {
    {TDeliveryViewRow::dvDate, "Date", TqColumnKind::Date, 90},
    {TDeliveryViewRow::dvDocument, "Document", TqColumnKind::Text, 110},
    {TDeliveryViewRow::dvSupplier, "Supplier", TqColumnKind::Text, 200},
    {TDeliveryViewRow::dvReference, "Reference", TqColumnKind::Text, 200},
    {TDeliveryViewRow::dvAccepted, "Accepted", TqColumnKind::Flag, 70},
    {TDeliveryViewRow::dvID, "ID", TqColumnKind::Integer, 50},
    {TDeliveryViewRow::dvState, "STATE", TqColumnKind::Integer, 50},
    {TDeliveryViewRow::dvVendorID, "VENDORID", TqColumnKind::Integer, 50},
    {TDeliveryViewRow::dvStationID, "STATIONID", TqColumnKind::Integer, 50},
};
// Counts the leading entries of DeliveryViewColumns, Date to Accepted. Another shown column has to
// stand before ID and raise this number.
constexpr int DeliveryViewShown = 5;

// Closed and deleted deliveries are drawn grey.
class TDeliveryViewSource final : public TqDataSourceEx {
public:
    using TqDataSourceEx::TqDataSourceEx;
    // Answers the text colour itself and leaves the other roles to the base. The grid row is first
    // mapped to its record, as the two need not have the same number under a filter. State 2 gives
    // grey; state 1 gives an empty QVariant, which leaves the view its usual colour.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::ForegroundRole && index.isValid()) {
            const auto *row = static_cast<const TDeliveryViewRow *>(GetObject(RecordOfRow(index.row())));
            return row && row->State() > dsAccepted ? QVariant(QBrush(Qt::gray)) : QVariant();
        }
        return TqDataSourceEx::data(index, role);
    }
};

// Runs `work` as one step whose failure is raised as EOrderError, told with the operation and the
// table in `current`.
template <class Work>
void DeliveryViewWrite(const QString &operation, const QString &current, Work work)
{
    StockTables::RunStep<EOrderError>(operation, current, work);
}

} // namespace

// Both tables are opened before anything is deleted, so a lines table that does not open or fit
// ends the call with the header still in place.
bool DeleteStoredDelivery(const QString &stockPath, int id)
{
    const QString operation = QStringLiteral("delete the delivery");
    const QString headerName = QString::fromLatin1(DeliveryTables::DeliveryTableName);
    const QString linesName = QString::fromLatin1(DeliveryTables::LinesTableName);
    TTable header, lines;
    StockTables::OpenTable<EOrderError>(header, stockPath, headerName, QString(), false, operation, &DeliveryViewFields);
    StockTables::OpenTable<EOrderError>(lines, stockPath, linesName, QStringLiteral("DELIVERYID"), false, operation, &DeliveryViewLineFields);
    // A row another program holds deletes none.
    return StockTables::DeleteDocument<EOrderError>(header, lines, id, dsCreated, operation);
}

bool CloseStoredDelivery(const QString &stockPath, int id, int stationID)
{
    const QString operation = QStringLiteral("close the delivery");
    TTable header;
    StockTables::OpenTable<EOrderError>(header, stockPath, QString::fromLatin1(DeliveryTables::DeliveryTableName), QString(), false, operation,
                                        &DeliveryViewFields);
    // The first function judges the state found in the table, so a delivery closed meanwhile from
    // elsewhere gives false. The second sets the station in the same change as the state.
    return StockTables::ChangeState<EOrderError>(header, id, [](int state) { return state == dsAccepted; }, dsClosed, operation,
                                                 [stationID](TTable &h) { h.FieldByName(QStringLiteral("STATIONID")).SetAsInteger(stationID); });
}

// FSource keeps to FList by address; this works because FList is declared before FSource and so is
// built earlier and destroyed later.
TrtDeliveryViewForm::TrtDeliveryViewForm(QWidget *owner, TDeliverySetup setup, const TPosList *stations)
    : TFormRetailStockDocuments(owner, stations), FSetup(std::move(setup)), FSource(std::make_unique<TDeliveryViewSource>(&FList))
{
    setObjectName(QStringLiteral("TrtDeliveryViewForm"));
    // Delete asks itself, after checking the state.
    SetDelConfirmation(false);
    SetDocuments(*FSource, DeliveryViewColumns, DeliveryViewShown);
    FrameRetailStockDocGeneralFilter1->SetCaptions(DeliveryViewTr("All Deliveries"), DeliveryViewTr("Show closed deliveries"));

    FPreviewMenu = new QMenu(this);
    FPreviewMenu->setObjectName(QStringLiteral("PreviewMenu"));
    FPreviewMenu->addAction(DeliveryViewTr("Delivery report"), this, [this] { RunReport(false); });
    FPreviewMenu->addAction(DeliveryViewTr("Missing report"), this, [this] { RunReport(true); });
    AddGridMenu()->addAction(DeliveryViewTr("Close delivery"), this, [this] { CloseDelivery(); });
}

// Members are destroyed before the base class, so the base has to let go of FSource here, while it
// still exists.
TrtDeliveryViewForm::~TrtDeliveryViewForm()
{
    DetachDocuments();
}

// The enum values serve directly as column positions: dvVendorID is 7 and VENDORID is entry 7 of
// DeliveryViewColumns, counted from 0. Moving an entry in only one of them makes the filter read
// the wrong column.
void TrtDeliveryViewForm::FillFieldIndexes(TRetailStockDocumentFieldIndexes &indexes)
{
    // The columns are in tag order.
    indexes.StateIndex = TDeliveryViewRow::dvState;
    indexes.PosIdIndex = TDeliveryViewRow::dvStationID;
    indexes.DocumentIndex = TDeliveryViewRow::dvDocument;
    indexes.SupplierIdIndex = TDeliveryViewRow::dvVendorID;
    indexes.DateIndex = TDeliveryViewRow::dvDate;
    indexes.SearchStringIndexes = {TDeliveryViewRow::dvReference, TDeliveryViewRow::dvSupplier, TDeliveryViewRow::dvDocument};
}

void TrtDeliveryViewForm::AfterConstruction()
{
    TFormRetailStockDocuments::AfterConstruction();
    FrameRetailStockDocGeneralFilter1->LoadSuppliers(FSetup.Orders.StockPath);
    ShowDocuments();
}

// Reads into a local vector first and touches FList only afterwards, so a failure halfway never
// leaves part of the table in the grid.
void TrtDeliveryViewForm::Reload()
{
    std::vector<std::unique_ptr<TDeliveryViewRow>> rows;
    try {
        const QString name = QString::fromLatin1(DeliveryTables::DeliveryTableName);
        const QString operation = QStringLiteral("read the deliveries");
        TTable table;
        StockTables::OpenTable<EOrderError>(table, FSetup.Orders.StockPath, name, QString(), true, operation, &DeliveryViewFields);
        TSupplierList suppliers;
        suppliers.LoadFromFolder(FSetup.Orders.StockPath);
        QString current = name;
        DeliveryViewWrite(operation, current, [&] {
            for (table.First(); !table.Eof(); table.Next()) {
                auto row = std::make_unique<TDeliveryViewRow>();
                const auto number = [&table](const char *field) { return table.FieldByName(QString::fromLatin1(field)).AsInteger(); };
                const auto text = [&table](const char *field) { return table.FieldByName(QString::fromLatin1(field)).AsString().trimmed(); };
                // A missing date becomes a Null value, which leaves the cell empty.
                const QDate date = table.FieldByName(QStringLiteral("DELIV_DATE")).AsDate();
                const int vendor = number("VENDORID");
                const TSupplierInfo *supplier = suppliers.SeekVendor(vendor);
                // The values must follow the enum order, dvDate to dvStationID. Accepted means any
                // state but created, so a closed delivery keeps its flag. A vendor that is not in
                // the supplier list gets an empty name but keeps its number for the filter.
                row->Values = {date.isValid() ? QVariant(date) : QVariant(), text("DOC_NR"), supplier ? supplier->Name : QString(),
                               text("REFERENCE"), number("STATE") != dsCreated, number("ID"), number("STATE"), vendor, number("STATIONID")};
                // The commands and Focus go by this ID, not by the dvID cell.
                row->SetID(number("ID"));
                rows.push_back(std::move(row));
            }
        });
    } catch (const Exception &error) {
        rows.clear();
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
    // The list owns its rows, so a pointer from Focused must not be used after this point; callers
    // keep the ID and focus again.
    FList.BeginUpdate();
    FList.Clear();
    for (auto &row : rows)
        FList.Add(std::move(row));
    FList.EndUpdate();
}

TCommandSet TrtDeliveryViewForm::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | QuitCommand;
}

// Change needs only a row in the grid and beeps itself when none is focused; erase depends on the
// state of the focused row. A command without a case here stays disabled.
bool TrtDeliveryViewForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD: return true;
    case CMD_CHANGE: return Rows().rowCount() > 0;
    case CMD_ERASE: {
        const TDeliveryViewRow *row = Focused();
        return row && row->State() == dsCreated;
    }
    case CMD_PREVIEW:
    case CMD_PRINT: return true;
    case CMD_QUIT: return TFormRetailStockDocuments::GetCommandEnable(command);
    default: return false;
    }
}

// Returns what `run` returns, or 0 after an error. The dialog is built inside the try because its
// constructor can already fail on a table.
int TrtDeliveryViewForm::RunDialog(const std::function<int(TRetailDelivery &)> &run)
{
    // The dialog opens the delivery tables itself: one that does not open or fit is told here.
    try {
        TRetailDelivery dialog(this, FSetup);
        return run(dialog);
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(QString::fromUtf8(error.what()), MessageBoxes::OkButton);
        return 0;
    }
}

void TrtDeliveryViewForm::Add()
{
    int id = 0;
    RunDialogOnce([&] {
        id = OnAddDelivery ? OnAddDelivery() : RunDialog([&](TRetailDelivery &dialog) { return dialog.AddNew(); });
    });
    // The ID is still 0 when no delivery was added or the dialog failed; the list then stays as it
    // is.
    if (id <= 0)
        return;
    Reload();
    Focus(id);
}

void TrtDeliveryViewForm::Change()
{
    const TDeliveryViewRow *row = Focused();
    if (!row || row->ID() < 1) {
        QApplication::beep();
        return;
    }
    const int id = row->ID();
    bool changed = false;
    RunDialogOnce([&] {
        // The comparison belongs to the RunDialog branch alone. RunDialog carries an int, so true
        // travels as 1 and passes `> 0`, while a dialog that failed gives 0 and counts as
        // unchanged.
        changed = OnChangeDelivery ? OnChangeDelivery(id)
                                   : RunDialog([&](TRetailDelivery &dialog) { return dialog.Change(id) ? 1 : 0; }) > 0;
    });
    if (!changed)
        return;
    Reload();
    Focus(id);
}

void TrtDeliveryViewForm::Delete()
{
    const TDeliveryViewRow *row = Focused();
    if (!row || row->State() != dsCreated) {
        QApplication::beep();
        return;
    }
    const int id = row->ID();
    // Taken before the row goes: after deleting row 3, focusing row 3 again lands on the one that
    // followed it.
    const int at = Grid()->currentIndex().row();
    if (!CanDelete())
        return;
    const TDocumentChange result = RunDocumentChange([&] { return DeleteStoredDelivery(FSetup.Orders.StockPath, id); });
    // Refused means the table no longer agrees with the list, so it is read again. Any other
    // result but Made leaves the list untouched.
    if (result == TDocumentChange::Refused) {
        Reload();
        Focus(id);
    }
    if (result != TDocumentChange::Made)
        return;
    if (TqObject *gone = FList.FindKey(id))
        FList.DeleteObject(gone);
    FocusGridRow(at);
}

// Closing asks for the same permission as changing, unless OnMayChange is set to answer instead.
bool TrtDeliveryViewForm::MayChange() const
{
    return OnMayChange ? OnMayChange() : CommandEnable(CMD_CHANGE);
}

void TrtDeliveryViewForm::CloseDelivery()
{
    const TDeliveryViewRow *row = Focused();
    if (!row || row->ID() < 1 || row->State() != dsAccepted || !MayChange()) {
        QApplication::beep();
        return;
    }
    const int id = row->ID();
    const TDocumentChange result = RunDocumentChange([&] { return CloseStoredDelivery(FSetup.Orders.StockPath, id, FSetup.Orders.StationID); });
    if (result == TDocumentChange::Refused) {
        Reload();
        Focus(id);
    }
    if (result != TDocumentChange::Made)
        return;
    // One row repaints (grey), or leaves the grid when closed deliveries are not shown.
    TDeliveryViewRow *closed = Focused();
    // Repeats in the row the two fields CloseStoredDelivery wrote, which spares a Reload. The
    // Accepted flag needs no change, as it already holds for a closed delivery.
    closed->Values[TDeliveryViewRow::dvState] = int(dsClosed);
    closed->Values[TDeliveryViewRow::dvStationID] = FSetup.Orders.StationID;
    FList.DataChanged(closed);
}

// The row under the pointer gets the focus first, because "Close delivery" later works on the
// focused row.
bool TrtDeliveryViewForm::ShowGridMenu(const QPoint &at)
{
    const auto *row = static_cast<const TDeliveryViewRow *>(FocusDocumentAt(at));
    if (!row || row->ID() < 1 || row->State() != dsAccepted) {
        QApplication::beep();
        return false;
    }
    PopupGridMenu(at);
    return true;
}

// Runs no report itself: the menu offers the two, and its entries call RunReport.
void TrtDeliveryViewForm::Preview()
{
    PopupMenu(GetCommandButton(CMD_PREVIEW), FPreviewMenu);
}

void TrtDeliveryViewForm::Print()
{
    const TDeliveryViewRow *row = Focused();
    printdelivery(true, row ? row->ID() : 0, this);
}

void TrtDeliveryViewForm::RunReport(bool missing)
{
    // The dates are passed on as they come; CreateDeliveryReport takes two null ones as a request
    // for the accepted deliveries.
    ShowPeriodReport(DeliveryViewTr("Delivery"), [this, missing](QDate from, QDate until) {
        if (OnShowReport)
            OnShowReport(missing, from, until);
        else
            CreateDeliveryReport(missing, from, until, this);
    });
}

// The leading :: in the body picks the free function; without it the name would find this member,
// which would call itself without end.
void TrtDeliveryViewForm::AcceptDelivery(int id)
{
    ::AcceptDelivery(id);
}
