/*
 * Fills the page of supplier orders and carries out its commands. Reload turns the stored headers
 * into rows, and the commands start from the focused row, copying its ID before a reload can
 * replace that row. Deleting and closing go through DeleteStoredOrder and CloseStoredOrder, which
 * need no page and decide by the state in the table, not by the one in the grid. Dialogs, reports
 * and prints run through the page's On... functions when these are set, else through the program's
 * own.
 */
#include "purchasing/orders/OrdersView.h"

#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "platform/report/Fr3Reader.h"
#include "products/ProductBase.h"
#include "purchasing/StockTables.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderPrint.h"
#include "purchasing/orders/OrderTables.h"
#include "purchasing/orders/OrdersReport.h"
#include "purchasing/orders/PassedOnOrders.h"
#include "purchasing/stock/DateRangeForm.h"
#include "purchasing/stock/RetailSeekStock.h"
#include "till-config/UserInfo.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTreeView>
#include <algorithm>

namespace {

QString OrdersViewTr(const char *text) { return Translate(QString::fromLatin1(text)); }

const QString OrdersViewBasketName = QStringLiteral("rtOrderList.DBF");

// The order's fields the page reads; the state and ID are all a deletion needs.
const std::vector<StockTables::TStockFieldDef> OrdersViewFields = {
    {"ID", ftInteger}, {"ORDERNR", ftString}, {"REFERENCE", ftString}, {"ORDERDATE", ftDate}, {"CREATEBY", ftInteger},
    {"AMOUNT", ftFloat}, {"QTY", ftInteger}, {"SUPPLIERID", ftInteger}, {"STATE", ftInteger}, {"CHANGEBY", ftInteger},
    {"CHANGEDATE", ftDate}, {"CHANGETIME", ftString}, {"DELIV_DATE", ftDate}, {"BACKORDER", ftBoolean}, {"POSID", ftInteger},
    {"CATEGORYID", ftInteger}, {"CREATEDATE", ftDate}, {"CREATETIME", ftString}};
const std::vector<StockTables::TStockFieldDef> OrdersViewStateFields = {{"ID", ftInteger}, {"STATE", ftInteger}};
// The ID finds the order, the state decides whether it may be closed, and the rest are the fields
// CloseStoredOrder writes.
const std::vector<StockTables::TStockFieldDef> OrdersViewCloseFields = {
    {"ID", ftInteger}, {"STATE", ftInteger}, {"CHANGEBY", ftInteger}, {"CHANGEDATE", ftDate}, {"CHANGETIME", ftString},
    {"POSID", ftInteger}};
// Only the link to the order is named here; a deletion copies the other fields by whatever names
// the two tables share.
const std::vector<StockTables::TStockFieldDef> OrdersViewLineFields = {{"ORDERID", ftInteger}};

// The order of the values matters, as the code compares them: below closed is an open order, above
// accepted is a closed or deleted one, and from accepted up the Accepted flag is set.
constexpr int OrdersViewCreated = 0, OrdersViewAccepted = 1, OrdersViewClosed = 2, OrdersViewDeleted = 3;
// Category IDs with a fixed text. Reload uses that text only when the category table has no entry
// for the ID.
constexpr int OrdersViewVariousCategories = -1000, OrdersViewEmergency = -1;
// The print's sort tag for the ordering settings' sort field.
constexpr int OrdersViewSortSetting = 999;

// The shown columns, then those the filter reads.
const TRetailStockDocColumn OrdersViewColumns[] = {
    {TOrdersViewRow::ovAccepted, "Accepted", TqColumnKind::Flag, 70},
    {TOrdersViewRow::ovDelivDate, "Delivery date", TqColumnKind::Date, 90},
    {TOrdersViewRow::ovOrder, "Order", TqColumnKind::Text, 90},
    {TOrdersViewRow::ovOrderType, "Order category", TqColumnKind::Text, 130},
    {TOrdersViewRow::ovSupplier, "Supplier", TqColumnKind::Text, 180},
    {TOrdersViewRow::ovReference, "Reference", TqColumnKind::Text, 160},
    {TOrdersViewRow::ovCreateAt, "Created at", TqColumnKind::DateTime, 140},
    {TOrdersViewRow::ovCreateBy, "Created by", TqColumnKind::Text, 110},
    {TOrdersViewRow::ovChangeAt, "Changed at", TqColumnKind::DateTime, 140},
    {TOrdersViewRow::ovChangedBy, "Changed by", TqColumnKind::Text, 110},
    {TOrdersViewRow::ovOrderDate, "Order date", TqColumnKind::Date, 90},
    {TOrdersViewRow::ovAmount, "Amount", TqColumnKind::Money, 90, true},
    {TOrdersViewRow::ovItems, "Items", TqColumnKind::Integer, 60},
    {TOrdersViewRow::ovBackorder, "Back order", TqColumnKind::Flag, 80},
    {TOrdersViewRow::ovID, "ID", TqColumnKind::Integer, 50},
    {TOrdersViewRow::ovState, "STATE", TqColumnKind::Integer, 50},
    {TOrdersViewRow::ovPosID, "POSID", TqColumnKind::Integer, 50},
    {TOrdersViewRow::ovSupplierID, "SUPPLIERID", TqColumnKind::Integer, 50},
};
// The number of leading entries shown in the grid, from ovAccepted to ovBackorder; the four after
// them only feed the filter. A new visible column belongs before the ovID entry and raises this
// number by one.
constexpr int OrdersViewShown = 14;

// The category names of CATEGORY.DBF by ID; empty when it does not read.
QHash<int, QString> OrdersViewCategories(const QString &retailFolder)
{
    // Declared outside the try block, so names read before a failure are still returned.
    QHash<int, QString> names;
    try {
        TTable table;
        StockTables::OpenTableOrThrow(table, retailFolder, QStringLiteral("CATEGORY.DBF"), QString(), true, nullptr);
        TField *id = table.FindField(QStringLiteral("ID"));
        TField *name = table.FindField(QStringLiteral("DESCRIPT"));
        // A table without either field gives no names. When an ID occurs twice, the later row's
        // name replaces the earlier one.
        if (id && name)
            for (table.First(); !table.Eof(); table.Next())
                names.insert(id->AsInteger(), name->AsString().trimmed());
    } catch (const std::exception &) {
        // the categories stay unnamed
    }
    return names;
}

} // namespace

QDateTime OrderMoment(const QDate &date, const QString &time)
{
    if (!date.isValid())
        return {};
    const QString text = time.trimmed();
    // A single H takes hours with or without a leading zero, so "9:05:00" and "09:05:00" give the
    // same time. "9:05" fails here for want of seconds and is read by the second format.
    QTime at = QTime::fromString(text, QStringLiteral("H:mm:ss"));
    if (!at.isValid())
        at = QTime::fromString(text, QStringLiteral("H:mm"));
    // An unreadable time costs only the time: an order dated 3 May with the text "25:00" becomes 3
    // May 0:00, and its date still shows and sorts.
    return QDateTime(date, at.isValid() ? at : QTime(0, 0));
}

TOrdersViewSetup TOrdersViewSetup::Program()
{
    TOrdersViewSetup setup;
    setup.Orders = ProgramOrderSetup();
    // Without program data the folders stay empty; an empty UsersFolder also keeps the page from
    // creating the users list.
    if (const TDravikData *data = DravikData()) {
        setup.FormsPath = data->FormsPath;
        setup.UsersFolder = data->DataPath;
    }
    if (const TRtOrderConfig *config = OrderConfig()) {
        setup.OrderByCategory = config->OrderByCategory();
        setup.LookFormerOrders = config->Advise().LookFormerOrders();
    }
    // Both functions are called later, not here, so each wizard gets the setup as it is when the
    // wizard is made.
    setup.UserName = [](int userID) { return GetProperUserName(userID); };
    setup.WizardSetup = [] { return ProgramOrderWizardSetup(); };
    return setup;
}

// All three tables are opened before the order is looked at, so a basket that does not open stops
// the deletion of an accepted order too, although that one moves no lines.
bool DeleteStoredOrder(const QString &stockPath, int id)
{
    const QString operation = QStringLiteral("delete the order");
    const QString linesName = QString::fromLatin1(OrderTables::LinesTableName);
    TTable header, lines, basket;
    StockTables::OpenTable<EOrderError>(header, stockPath, QString::fromLatin1(OrderTables::OrdersTableName), QString(), false, operation,
                                        &OrdersViewStateFields);
    StockTables::OpenTable<EOrderError>(lines, stockPath, linesName, QStringLiteral("ORDERID"), false, operation, &OrdersViewLineFields);
    StockTables::OpenTable<EOrderError>(basket, stockPath, OrdersViewBasketName, QString(), false, operation);
    TDocumentSaveAs<EOrderError> save(operation, header);
    save.AddLines(lines, QStringLiteral("ORDERID"));
    save.AddTable(basket);
    save.Begin();
    if (!save.Hold(id, {}, {}))
        return false;
    // The state comes from the held row. Another station may have accepted or closed the order
    // since the page read it, and the branches below must follow that newer state.
    const int state = save.Stored().State;
    if (state == OrdersViewAccepted) {
        // Marked deleted: the lines stay for the deliveries and reports that still read them.
        save.Commit(OrdersViewDeleted, [](TTable &) {});
        return true;
    }
    if (state != OrdersViewCreated)
        return false;
    // A created order goes, its lines back to the basket, as one change: every value is checked
    // against the basket's field before anything is written.
    for (const qint64 row : save.Rows(lines))
        save.Step(OrdersViewBasketName, [&] {
            // The rows are given as record numbers, so each step has to move the lines table to
            // its own line first.
            lines.SetRecNo(row);
            basket.Append();
            for (int i = 0; i < lines.FieldCount(); ++i) {
                TField &source = lines.Fields(i);
                // Fields are matched by name, so the two tables may differ in layout; a line field
                // the basket does not have is left out.
                TField *target = basket.FindField(source.FieldName());
                if (!target)
                    continue;
                const QVariant value = source.Value();
                QString reason;
                if (!target->CanHold(value, &reason)) {
                    // The half-filled basket row is dropped before Fail raises the error, so no
                    // pending append is left in the table.
                    basket.Cancel();
                    save.Fail(OrdersViewBasketName,
                              QStringLiteral("the field %1 can not hold %2: %3").arg(target->FieldName(), value.toString(), reason));
                }
                target->SetValue(value);
            }
            // Posted through the change and not on the table itself, so the new basket row belongs
            // to the same change as the erasure and does not outlast a failure.
            save.Change().Post(basket);
        });
    // The erasure comes last, once each line has its copy in the basket. An order without lines
    // skips the loop and is simply erased.
    save.CommitErase();
    return true;
}

bool CloseStoredOrder(const QString &stockPath, int id, int userID, int stationID, const QDateTime &now)
{
    const QString operation = QStringLiteral("close the order");
    TTable header;
    StockTables::OpenTable<EOrderError>(header, stockPath, QString::fromLatin1(OrderTables::OrdersTableName), QString(), false, operation,
                                        &OrdersViewCloseFields);
    // The test lets created orders (0) and accepted ones (1) through, while 2 and 3 give false.
    // The function below it fills the other fields in the same change as the state.
    return StockTables::ChangeState<EOrderError>(header, id, [](int state) { return state < OrdersViewClosed; }, OrdersViewClosed, operation,
                                                 [&](TTable &h) {
                                                     h.FieldByName(QStringLiteral("CHANGEBY")).SetAsInteger(userID);
                                                     // Date and time come from the one moment passed in,
                                                     // so a close around midnight can not pair one day's
                                                     // date with the next day's time.
                                                     h.FieldByName(QStringLiteral("CHANGEDATE")).SetAsDate(now.date());
                                                     // Two-digit hours, minutes and seconds, a form
                                                     // OrderMoment reads back: five past nine is stored
                                                     // as "09:05:00".
                                                     h.FieldByName(QStringLiteral("CHANGETIME")).SetAsString(now.time().toString(QStringLiteral("HH:mm:ss")));
                                                     // The order takes on the station that closes it, and
                                                     // the page's station column shows that one from then
                                                     // on.
                                                     h.FieldByName(QStringLiteral("POSID")).SetAsInteger(stationID);
                                                 });
}

// The setup is moved into FSetup, so the body must read FSetup and not the emptied parameter.
// FSource points to FList, which is declared before it and therefore is created earlier and
// destroyed later.
TrtOrdersView::TrtOrdersView(QWidget *owner, TOrdersViewSetup setup, const TPosList *stations)
    : TFormRetailStockDocuments(owner, stations), FSetup(std::move(setup)), FSource(std::make_unique<TRetailStockDocSource>(&FList, [](const TqObject &row) {
          // Closed and deleted orders.
          return static_cast<const TOrdersViewRow &>(row).State() > OrdersViewAccepted;
      }))
{
    setObjectName(QStringLiteral("TrtOrdersView"));
    // Paired with DestroyUsersList in the destructor under the same condition; UsersFolder must
    // not change in between, or the two calls no longer match.
    if (!FSetup.UsersFolder.isEmpty())
        CreateUsersList(FSetup.UsersFolder);
    // Delete asks itself, after checking the state.
    SetDelConfirmation(false);
    SetDocuments(*FSource, OrdersViewColumns, OrdersViewShown);
    FrameRetailStockDocGeneralFilter1->SetCaptions(OrdersViewTr("All Orders"), OrdersViewTr("Show closed orders"));

    // Must exist before FindReportForms, which clears and fills it.
    FPrintMenu = new QMenu(this);
    FPrintMenu->setObjectName(QStringLiteral("PrintMenu"));
    AddGridMenu()->addAction(OrdersViewTr("Close order"), this, [this] { CloseOrder(); });
    FindReportForms();
}

TrtOrdersView::~TrtOrdersView()
{
    // The source and the list are members and go before the base class does, so the base has to
    // let go of them here, while they still exist.
    DetachDocuments();
    if (!FSetup.UsersFolder.isEmpty())
        DestroyUsersList();
}

void TrtOrdersView::FindReportForms()
{
    // The leading colons are needed: inside the class the plain name means the member OrderForms,
    // which takes no folder.
    FOrderForms = ::OrderForms(FSetup.FormsPath);
    FListForms = OrderListForms(FSetup.FormsPath);
    // With one order form at most and no list forms there is nothing to choose, and the menu stays
    // empty.
    if (FOrderForms.size() <= 1 && FListForms.isEmpty())
        return;
    FPrintMenu->clear();
    if (FOrderForms.size() > 1)
        for (int i = 0; i < FOrderForms.size(); ++i)
            FPrintMenu->addAction(Fr3MenuName(FOrderForms[i]), this, [this, i] { PrintMenuClick(i); });
    if (FOrderForms.size() > 1 && !FListForms.isEmpty())
        FPrintMenu->addSeparator();
    // List forms get negative tags so that one number tells both kinds apart. Index 0 becomes -1
    // and index 2 becomes -3; PrintMenuClick applies the same formula to get back, as -1 - (-3) is
    // 2.
    for (int i = 0; i < FListForms.size(); ++i)
        FPrintMenu->addAction(Fr3MenuName(FListForms[i]), this, [this, i] { PrintMenuClick(-1 - i); });
}

// Hands the base class the columns it filters and searches by. Tags can serve as column indexes
// only while OrdersViewColumns keeps the enum's order; a column added to just one of them would
// shift the filter to wrong values.
void TrtOrdersView::FillFieldIndexes(TRetailStockDocumentFieldIndexes &indexes)
{
    // The columns are in tag order.
    indexes.StateIndex = TOrdersViewRow::ovState;
    indexes.PosIdIndex = TOrdersViewRow::ovPosID;
    indexes.DocumentIndex = TOrdersViewRow::ovReference;
    indexes.SupplierIdIndex = TOrdersViewRow::ovSupplierID;
    indexes.DateIndex = TOrdersViewRow::ovOrderDate;
    indexes.SearchStringIndexes = {TOrdersViewRow::ovOrder, TOrdersViewRow::ovReference, TOrdersViewRow::ovSupplier,
                                   TOrdersViewRow::ovCreateBy, TOrdersViewRow::ovChangedBy};
}

void TrtOrdersView::AfterConstruction()
{
    TFormRetailStockDocuments::AfterConstruction();
    FrameRetailStockDocGeneralFilter1->LoadSuppliers(FSetup.Orders.StockPath);
    ShowDocuments();
    // The column is hidden and not left out, which keeps the section numbers equal to the tags. It
    // comes after ShowDocuments, so the setting applies to the filled grid.
    Grid()->header()->setSectionHidden(TOrdersViewRow::ovOrderType, !FSetup.OrderByCategory);
}

void TrtOrdersView::Reload()
{
    const TOrdersViewRow *focused = Focused();
    // Only the ID is kept, because FList.Clear below destroys the row behind the pointer. Zero
    // stands for no focused row.
    const int focusedID = focused ? focused->ID() : 0;
    // Rows are gathered here first and reach the list only when the reading is over, so a failure
    // halfway never shows part of the orders.
    std::vector<std::unique_ptr<TOrdersViewRow>> rows;
    SavePassedOnStates(FSetup.Orders);
    try {
        const QString name = QString::fromLatin1(OrderTables::OrdersTableName);
        const QString operation = QStringLiteral("read the orders");
        TTable table;
        StockTables::OpenTable<EOrderError>(table, FSetup.Orders.StockPath, name, QString(), true, operation, &OrdersViewFields);
        TSupplierList suppliers;
        suppliers.LoadFromFolder(FSetup.Orders.StockPath);
        // Without ordering by category the table is not read at all; the column it would fill is
        // hidden then.
        const QHash<int, QString> categories =
            FSetup.OrderByCategory ? OrdersViewCategories(FSetup.Orders.RetailPath) : QHash<int, QString>();
        // Names by user ID for this one reload. Many orders share a few users, so each name is
        // asked for once, and an empty answer is remembered as well.
        QHash<int, QString> users;
        const auto user = [&](int id) {
            auto known = users.constFind(id);
            if (known == users.constEnd())
                known = users.insert(id, FSetup.UserName ? FSetup.UserName(id) : QString());
            return *known;
        };
        StockTables::RunStep<EOrderError>(operation, name, [&] {
            for (table.First(); !table.Eof(); table.Next()) {
                const auto field = [&table](const char *name) -> TField & { return table.FieldByName(QString::fromLatin1(name)); };
                const auto date = [&field](const char *name) {
                    // A date that is not set becomes a null value, so the cell stays empty.
                    const QDate value = field(name).AsDate();
                    return value.isValid() ? QVariant(value) : QVariant();
                };
                const auto moment = [&field](const char *day, const char *time) {
                    const QDateTime value = OrderMoment(field(day).AsDate(), field(time).AsString());
                    return value.isValid() ? QVariant(value) : QVariant();
                };
                const int state = field("STATE").AsInteger();
                const int supplierID = field("SUPPLIERID").AsInteger();
                // An ID of zero or less is not looked up. An unknown supplier leaves the name
                // empty, but its ID still goes into the row for the filter. The pointer is good
                // only as long as the supplier list, so the row copies the name.
                const TSupplierInfo *supplier = supplierID > 0 ? suppliers.SeekVendor(supplierID) : nullptr;
                QString orderType;
                if (FSetup.OrderByCategory) {
                    const int category = field("CATEGORYID").AsInteger();
                    // The null test keeps an empty field from matching a category by the number it
                    // reads as. A named category comes first; otherwise -1000 gives "Various
                    // categories", -1 gives "Emergency order", and another unnamed ID leaves the
                    // text empty.
                    if (!field("CATEGORYID").IsNull() && categories.contains(category))
                        orderType = categories.value(category);
                    else if (category == OrdersViewVariousCategories)
                        orderType = OrdersViewTr("Various categories");
                    else if (category == OrdersViewEmergency)
                        orderType = OrdersViewTr("Emergency order");
                }
                auto row = std::make_unique<TOrdersViewRow>();
                // The position in this list is the column tag: GetValue and State read by index,
                // with the state at 15. A value added or moved here needs the same change in the
                // enum and in OrdersViewColumns.
                row->Values = {state >= OrdersViewAccepted,
                               date("DELIV_DATE"),
                               field("ORDERNR").AsString().trimmed(),
                               orderType,
                               supplier ? supplier->Name : QString(),
                               field("REFERENCE").AsString().trimmed(),
                               moment("CREATEDATE", "CREATETIME"),
                               user(field("CREATEBY").AsInteger()),
                               moment("CHANGEDATE", "CHANGETIME"),
                               user(field("CHANGEBY").AsInteger()),
                               date("ORDERDATE"),
                               field("AMOUNT").AsFloat(),
                               field("QTY").AsInteger(),
                               field("BACKORDER").AsBoolean(),
                               field("ID").AsInteger(),
                               state,
                               field("POSID").AsInteger(),
                               supplierID};
                // Focusing and the commands go by the object's ID, not by the ID column, so it has
                // to be set as well.
                row->SetID(field("ID").AsInteger());
                rows.push_back(std::move(row));
            }
        });
    } catch (const Exception &error) {
        // Drops the rows read before the failure. The code then runs on and empties the list, so
        // no outdated orders stay in view.
        rows.clear();
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
    FList.BeginUpdate();
    FList.Clear();
    for (auto &row : rows)
        FList.Add(std::move(row));
    FList.EndUpdate();
    // The first row is focused only when a row had the focus and is no longer shown, because it is
    // gone or filtered out. Without an earlier focus this leaves the grid alone.
    if (focusedID && !FocusDocument(focusedID))
        FocusGridRow(0);
}

TCommandSet TrtOrdersView::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | QuitCommand;
}

bool TrtOrdersView::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_PREVIEW:
    case CMD_PRINT: return true;
    // Any shown row is enough here; Change itself checks for a focused one.
    case CMD_CHANGE: return Rows().rowCount() > 0;
    case CMD_ERASE: {
        const TOrdersViewRow *row = Focused();
        // The same limit as in Delete: created and accepted orders can be erased, closed and
        // deleted ones can not.
        return row && row->State() < OrdersViewClosed;
    }
    case CMD_QUIT: return TFormRetailStockDocuments::GetCommandEnable(command);
    default: return false;
    }
}

std::unique_ptr<TRtOrderWizard> TrtOrdersView::CreateWizard()
{
    TOrderWizardSetup setup = FSetup.WizardSetup ? FSetup.WizardSetup() : ProgramOrderWizardSetup();
    // The wizard gets the form list this page found, whatever the setup brought along.
    setup.FormsList = FOrderForms;
    auto wizard = std::make_unique<TRtOrderWizard>(this, std::move(setup));
    // Runs while the wizard is still open and replaces the page's rows, so a row pointer taken
    // before the wizard started is no longer valid after it. The wizard must not outlive the page.
    wizard->OrdersChanged = [this] { Reload(); };
    return wizard;
}

void TrtOrdersView::Add()
{
    // Stays false when the dialog is cancelled or raises an error, and then nothing is read again.
    bool added = false;
    RunDialogOnce([&] {
        try {
            if (OnAddOrder)
                added = OnAddOrder();
            else
                added = CreateWizard()->exec() == QDialog::Accepted;
        } catch (const Exception &error) {
            MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        }
    });
    if (added)
        Reload();
}

void TrtOrdersView::Change()
{
    const TOrdersViewRow *row = Focused();
    if (!row)
        return;
    // Copied before the dialog, since a save in the wizard reloads the page and destroys the row.
    const int id = row->ID();
    bool changed = false;
    RunDialogOnce([&] {
        try {
            if (OnEditOrder)
                changed = OnEditOrder(id);
            else
                changed = CreateWizard()->EditOrder(id);
        } catch (const Exception &error) {
            MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        }
    });
    if (!changed)
        return;
    Reload();
    // Reload returns to whatever row had the focus at that time, which may have moved during the
    // dialog's own reloads; this goes back to the edited order.
    Focus(id);
}

void TrtOrdersView::Delete()
{
    const TOrdersViewRow *row = Focused();
    if (!row || row->State() >= OrdersViewClosed) {
        QApplication::beep();
        return;
    }
    const int id = row->ID();
    // The position is noted along with the ID, as an erased order can only be followed up by its
    // place in the grid.
    const int at = Grid()->currentIndex().row();
    if (!CanDelete())
        return;
    if (RunDocumentChange([&] { return DeleteStoredOrder(FSetup.Orders.StockPath, id); }) == TDocumentChange::Failed)
        return;
    Reload();
    // An order marked deleted is found again if closed orders are shown. Otherwise Reload has gone
    // to the first row, and this returns to the old place: after erasing row 5, the order that was
    // in row 6 now stands there.
    if (!Focus(id))
        FocusGridRow(at);
}

void TrtOrdersView::CloseOrder()
{
    // The grid menu asks the same right as Change.
    const TOrdersViewRow *row = Focused();
    if (!row || row->State() >= OrdersViewClosed || !CommandEnable(CMD_CHANGE)) {
        QApplication::beep();
        return;
    }
    const int id = row->ID();
    const auto close = [&] {
        // The user and station are those of the page's setup, and the time is taken when the
        // change runs.
        return CloseStoredOrder(FSetup.Orders.StockPath, id, FSetup.Orders.UserID, FSetup.Orders.StationID, QDateTime::currentDateTime());
    };
    if (RunDocumentChange(close) == TDocumentChange::Failed)
        return;
    Reload();
}

bool TrtOrdersView::ShowGridMenu(const QPoint &at)
{
    // Moves the focus to the clicked row first, because CloseOrder works on the focused row and
    // not on a position.
    const auto *row = static_cast<const TOrdersViewRow *>(FocusDocumentAt(at));
    // Narrower than CloseOrder, which also takes created orders; the menu opens for accepted ones
    // only.
    if (!row || row->State() != OrdersViewAccepted)
        return false;
    PopupGridMenu(at);
    return true;
}

void TrtOrdersView::Preview()
{
    // The dates are passed on unchanged; two null dates make CreateOrderReport list all placed
    // orders.
    ShowPeriodReport(OrdersViewTr("Orders"), [this](QDate from, QDate until) {
        if (OnShowReport)
            OnShowReport(from, until);
        else
            CreateOrderReport(from, until, this);
    });
}

void TrtOrdersView::Print()
{
    const TOrdersViewRow *row = Focused();
    if (!row || row->ID() == 0) {
        QApplication::beep();
        return;
    }
    if (FOrderForms.isEmpty()) {
        MessageBoxes::ShowError(OrdersViewTr("Can not find report form TROrderSupplier.fr3"), MessageBoxes::CancelButton);
        return;
    }
    if (FOrderForms.size() == 1) {
        // A single form needs no choice, so its tag 0 is printed without the menu.
        PrintMenuClick(0);
        return;
    }
    if (OnShowPrintMenu)
        OnShowPrintMenu(FPrintMenu);
    else
        PopupMenu(GetCommandButton(CMD_PRINT), FPrintMenu);
}

void TrtOrdersView::PrintMenuClick(int tag)
{
    if (tag < 0) {
        // Comes before the row check, as a list print needs no focused order. An index past the
        // end gives an empty name, which PrintList ignores.
        PrintList(FListForms.value(-1 - tag));
        return;
    }
    const TOrdersViewRow *row = Focused();
    // Checked again although Print has done so: the click comes later, and this method can also be
    // called directly with any tag.
    if (!row || row->ID() == 0 || tag >= FOrderForms.size()) {
        QApplication::beep();
        return;
    }
    if (OnPrintOrder)
        OnPrintOrder(row->ID(), FOrderForms[tag]);
    else
        PrintOrder(true, row->ID(), FOrderForms[tag], OrdersViewSortSetting, this);
}

void TrtOrdersView::PrintList(const QString &form)
{
    if (form.isEmpty())
        return;
    if (OnPrintList) {
        OnPrintList(form);
        return;
    }
    // Made at the first list print and kept for the later ones, so the order information has to be
    // refreshed on each print.
    if (!FSeekStock)
        FSeekStock = std::make_unique<TRetailSeekStock>(this);
    // The smaller number of weeks counts: a setting of 4 with a history of 2 looks at 2.
    FSeekStock->RefreshOrderInfo(std::min(FSetup.LookFormerOrders, FSeekStock->OrderHistoryWeeks()));
    QList<TProductInfo *> products;
    FSeekStock->SelectAll(products);
    PrintOrderList(false, std::vector<TProductInfo *>(products.begin(), products.end()), form, OrdersViewSortSetting, this);
}
