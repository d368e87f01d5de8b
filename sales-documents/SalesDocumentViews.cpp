/*
 * Lists stored offers, orders, packages, deliveries and invoices on one shared page class, whose
 * differences sit in a TSalesDocKind that each page's constructor builds. AfterConstruction calls
 * Reload, which turns the table's records into TSalesDocRow objects in FRows; FSource presents
 * them to the grid. Commands take the focused row, pass its ID to an editor or document object and
 * then read the table again. Reload replaces the rows, so a row pointer must not be used after it:
 * copy the ID first. The invoices page adds ways to fill a new invoice before its editor runs, and
 * a report.
 */
#include "sales-documents/SalesDocumentViews.h"

#include "clients/Client.h"
#include "clients/ClientsDataEx.h"
#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "sales-documents/Delivery.h"
#include "sales-documents/DeliveryEditor.h"
#include "sales-documents/Invoice.h"
#include "sales-documents/InvoiceEditor.h"
#include "sales-documents/InvoiceSources.h"
#include "sales-documents/Offer.h"
#include "sales-documents/OfferEditor.h"
#include "sales-documents/Order.h"
#include "sales-documents/OrderEditor.h"
#include "sales-documents/Package.h"
#include "sales-documents/PackageEditor.h"
#include "sales-documents/SalesDocumentPrint.h"
#include "till-config/UserInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Captions are kept as plain literals in the kinds and go through here when they are shown, so a
// language change can translate them again from the same source text.
QString SdvTr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

// A wait cursor for as long as it lives.
class TSdvWaitCursor {
public:
    // Qt stacks override cursors, so this push needs exactly one restore. The destructor gives it
    // on every way out of the block, an exception included; copying is deleted because a copy
    // would restore a second time.
    TSdvWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TSdvWaitCursor() { QApplication::restoreOverrideCursor(); }
    TSdvWaitCursor(const TSdvWaitCursor &) = delete;
    TSdvWaitCursor &operator=(const TSdvWaitCursor &) = delete;
};

using TSdvColumn = TSalesDocKind::TColumn;
constexpr auto SdvText = TqColumnKind::Text;
constexpr auto SdvInt = TqColumnKind::Integer;
constexpr auto SdvDate = TqColumnKind::Date;
constexpr auto SdvMoney = TqColumnKind::Money;
constexpr auto SdvFlag = TqColumnKind::Flag;

// The columns the pages share after the number: the client, the reference and the dates and users.
std::vector<TSdvColumn> SdvColumns(std::initializer_list<TSdvColumn> head, std::initializer_list<TSdvColumn> dates,
                                   const std::vector<TSdvColumn> &tail)
{
    // The order built here is the order on screen and also the order of each row's Values: head,
    // client and reference, dates, created and changed, then tail.
    std::vector<TSdvColumn> columns(head);
    columns.insert(columns.end(), {{"CLIENTID", "Client ID", SdvInt, 70}, {"CLIENT_NAME", "Client name", SdvText, 160},
                                   {"REFERENCE", "Reference", SdvText, 140}});
    columns.insert(columns.end(), dates);
    columns.insert(columns.end(), {{"CREATEDAT", "Created at", SdvDate, 80}, {"CREATEBYNAME", "Created by", SdvText, 100},
                                   {"CHANGEDAT", "Changed at", SdvDate, 80}, {"CHANGEBYNAME", "Changed by", SdvText, 100}});
    columns.insert(columns.end(), tail.begin(), tail.end());
    return columns;
}

// The closing columns of offers, orders and invoices. PRICELEVELNAME is not read as a field:
// FieldValue works it out from PRICELEVEL.
std::vector<TSdvColumn> SdvPriced()
{
    return {{"PRICELEVELNAME", "Price level", SdvText, 100}, {"DISC_PERC", "Discount", SdvMoney, 70},
                                                      {"TOTAL", "Total", SdvMoney, 90}, {"VATINCLUDE", "VAT included", SdvFlag, 60}};
}

// `create` and `change` run the editor on a new and on a stored document.
template <class Editor, class Doc, class Create>
TSalesDocKind SdvKind(const char *table, const char *box, std::vector<TSdvColumn> columns, Create create, bool (Editor::*change)(int))
{
    TSalesDocKind kind;
    kind.Table = table;
    kind.ShowClosed = box;
    kind.Columns = std::move(columns);
    // Doc is fixed here at compile time, so the list page can delete and close documents through
    // the TrtSalesDoc base without knowing the kind.
    kind.MakeDocument = [](const QString &path) -> std::unique_ptr<TrtSalesDoc> { return std::make_unique<Doc>(path); };
    // `create` is captured by value because the stored function outlives this call. A fresh editor
    // is built for each run and is gone when the run returns, so nothing carries over from one
    // document to the next.
    kind.CreateDocument = [create](QWidget *owner, const QString &path) {
        Editor editor(owner, path);
        return create(editor);
    };
    // `change` is a pointer to a member function, hence the call through `.*`. Its bool tells
    // Change whether the list has to be read again.
    kind.ChangeDocument = [change](QWidget *owner, const QString &path, int id) {
        Editor editor(owner, path);
        return (editor.*change)(id);
    };
    return kind;
}

} // namespace

// ---- the list page ---------------------------------------------------------------------------

TSalesDocView::TSalesDocView(QWidget *owner, TSalesDocKind kind)
    : TFormTallricPage(owner), FKind(std::move(kind)), FSource(std::make_unique<TqDataSourceEx>(&FRows))
{
    SetDelConfirmation(true);
    // GetUserName supplies the names in the user columns, so the list is requested before any row
    // is loaded. The flag remembers whether there was one, and the destructor calls
    // DestroyUsersList only in that case.
    FHoldsUsers = CreateUsersList(DravikSettings().DataPath) != nullptr;
    SetColumns();
    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("DocumentGrid"));
    SetupListGrid(*FGrid, FSource.get(), 0);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FShowClosed = new QCheckBox(SdvTr(FKind.ShowClosed));
    FShowClosed->setObjectName(QStringLiteral("ShowClosed"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FShowClosed);
    layout->addWidget(FGrid, 1);
    // SetShowClosed may tick the box itself and so come back through this connection; its
    // comparison of filters ends that second call.
    connect(FShowClosed, &QCheckBox::toggled, this, [this](bool on) { SetShowClosed(on); });
    // A double click passes the same check as the Change command, so it can't open an editor that
    // the command would refuse.
    connect(FGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && CommandEnable(CMD_CHANGE))
            Change();
    });
    // Without a close caption there is no menu, and PopupMenu() returns null; this is so for
    // packages and deliveries.
    if (FKind.CloseCaption) {
        FPopup = new QMenu(this);
        QAction *close = FPopup->addAction(SdvTr(FKind.CloseCaption));
        connect(close, &QAction::triggered, this, [this] { CloseFocused(); });
        // The action is enabled afresh at each opening, because the answer depends on the row
        // focused at that moment.
        connect(FPopup, &QMenu::aboutToShow, this, [this, close] { close->setEnabled(CanCloseFocused()); });
        FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports this position in the coordinates of its viewport, not of the whole
        // widget. Mapping from the grid itself would shift the menu by the header's height.
        connect(FGrid, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &at) { FPopup->popup(FGrid->viewport()->mapToGlobal(at)); });
    }
}

TSalesDocView::~TSalesDocView()
{
    // Members are destroyed before the base class deletes the child widgets, so FSource goes while
    // the grid still exists. The grid lets go of the model first.
    FGrid->setModel(nullptr);
    if (FHoldsUsers)
        DestroyUsersList();
}

void TSalesDocView::SetColumns()
{
    std::vector<TqColumn> columns;
    // The tag is the size before the push, so it counts 0, 1, 2 and equals the index in
    // FKind.Columns and in a row's Values. For offers NUMBER gets 0, CLIENTID 1 and CLIENT_NAME 2.
    // Adding, dropping or moving a column here alone would show values under the wrong header.
    for (const TSdvColumn &column : FKind.Columns)
        columns.push_back({.Tag = int(columns.size()),
                           .Caption = column.Caption ? SdvTr(column.Caption) : QString::fromLatin1(column.Field),
                           .Kind = column.Kind});
    FSource->SetColumns(columns);
}

// Loading waits for this call, so a folder given to SetDataPath after construction but before it
// is the one that is read.
void TSalesDocView::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    Reload();
    // A section number can index FKind.Columns because SetColumns makes one source column for each
    // entry, in the same order.
    for (int section = 0; section < FSource->columnCount(); ++section)
        FGrid->header()->resizeSection(section, FKind.Columns[size_t(section)].Width);
    KeepViewLayout(*FGrid, FormName());
    // A current row is set at once, since Change, Erase and the close action all depend on
    // Focused().
    if (FSource->rowCount() > 0)
        FGrid->selectionModel()->setCurrentIndex(FSource->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Only captions are made again. Tags and column order stay as they were, so the loaded rows still
// fit and the table is not read.
void TSalesDocView::LanguageChanged(int)
{
    SetColumns();
    FShowClosed->setText(SdvTr(FKind.ShowClosed));
}

QString TSalesDocView::DataPath() const
{
    return FDataPath.isEmpty() ? DravikSettings().InvoicePath : FDataPath;
}

// Reload does not use this text: it applies the same bound as a number, `limit`, so the two have
// to be changed together.
QString TSalesDocView::StateFilter() const
{
    return FClosedShown ? QStringLiteral("STATE < 3") : QStringLiteral("STATE < 2");
}

void TSalesDocView::SetShowClosed(bool on)
{
    // Taken before FClosedShown changes, to tell a real switch from a repeated call.
    const QString before = StateFilter();
    FClosedShown = on;
    // Ticking the box emits toggled, which enters this method again with the same value. For a
    // switch from off to on, the inner call finds \"STATE < 3\" both before and after and returns;
    // the outer one compares it with \"STATE < 2\" and goes on, so the table is read once.
    if (FShowClosed->isChecked() != on)
        FShowClosed->setChecked(on);
    if (StateFilter().compare(before, Qt::CaseInsensitive) == 0)
        return;
    const TSalesDocRow *row = Focused();
    // The ID is copied because Reload replaces the row objects. When the box is cleared the
    // document may no longer be listed, and Focus then finds nothing.
    const int id = row ? row->ID() : 0;
    Reload();
    Focus(id);
}

// Turns one column of the current record into a cell value. Names that are worked out come first,
// as they are not looked up as fields; the rest are read by the column's kind. An invalid QVariant
// stands for a cell without a value.
QVariant TSalesDocView::FieldValue(TTable &table, const TSdvColumn &column) const
{
    const QString name = QString::fromLatin1(column.Field);
    // The field may be absent or blank, and the user may have no name; each case gives an empty
    // cell.
    const auto userName = [&table](const char *field) -> QVariant {
        const TField *user = table.FindField(QString::fromLatin1(field));
        if (!user || user->IsNull())
            return {};
        const QString text = GetUserName(user->AsInteger());
        return text.isEmpty() ? QVariant() : QVariant(text);
    };
    if (name == u"CLIENT_NAME") {
        // There may be no client data, or no client with this ID. The name is then left out, while
        // CLIENTID still shows the number.
        TClientsDataEx *clients = ClientsDataEx();
        const TClient *client = clients ? clients->ClientList().FindClient(table.FieldByName(QStringLiteral("CLIENTID")).AsInteger()) : nullptr;
        return client ? QVariant(client->GetFullName()) : QVariant();
    }
    if (name == u"CREATEBYNAME")
        return userName("CREATEBY");
    if (name == u"CHANGEBYNAME")
        return userName("CHANGEBY");
    if (name == u"PRICELEVELNAME") {
        const TField *level = table.FindField(QStringLiteral("PRICELEVEL"));
        // An absent or blank level counts as level 1, so this column names a level even for
        // records that store none.
        return PriceLevelName(level && !level->IsNull() ? level->AsInteger() : 1);
    }
    // FindField is tested for null, so a column whose field the table lacks stays blank and does
    // not stop the load.
    const TField *field = table.FindField(name);
    if (!field || field->IsNull())
        return {};
    switch (column.Kind) {
    case TqColumnKind::Integer: return field->AsInteger();
    case TqColumnKind::Date: return field->AsDate();
    // The stored number becomes a Money value, so the cell holds the type that its column kind
    // announces.
    case TqColumnKind::Money: return QVariant::fromValue(Money::FromDouble(field->AsFloat()));
    case TqColumnKind::Flag: return field->AsBoolean();
    // Character fields in a DBF table have a fixed width and are padded with blanks, which are cut
    // off here.
    default: return field->AsString().trimmed();
    }
}

// Builds the whole list anew from the table. The rows are replaced between BeginUpdate and
// EndUpdate, a failure is kept in FLastError, and focus is left to the callers, which remember an
// ID or a position beforehand.
void TSalesDocView::Reload()
{
    FLastError.clear();
    const int limit = FClosedShown ? 3 : 2;
    FRows.BeginUpdate();
    FRows.Clear();
    try {
        TTable table;
        table.SetDatabaseName(DataPath());
        table.SetTableName(QString::fromLatin1(FKind.Table));
        table.SetReadOnly(true);
        table.Open();
        const TField *state = table.FindField(QStringLiteral("STATE"));
        for (table.First(); !table.Eof(); table.Next()) {
            const int docState = state && !state->IsNull() ? state->AsInteger() : 0;
            // With the box clear the limit is 2: states 0 and 1 pass, and 2 is skipped. With it
            // ticked the limit is 3 and 2 passes too. A state at or above the limit is listed only
            // if it equals ListedState; the default -1 can't match one.
            if (docState >= limit && docState != FKind.ListedState)
                continue;
            auto row = std::make_unique<TSalesDocRow>();
            row->State = docState;
            // ID and number are stored on the row itself, apart from the visible columns, so
            // commands do not depend on which columns a kind shows.
            row->SetID(table.FieldByName(QStringLiteral("ID")).AsInteger());
            row->SetName(table.FieldByName(QStringLiteral("NUMBER")).AsString().trimmed());
            // Values are appended in column order, which makes a column's tag the index that
            // GetValue needs. FieldValue returns something for each column, if only an empty
            // value, so no later value slides forward.
            for (const TSdvColumn &column : FKind.Columns)
                row->Values.append(FieldValue(table, column));
            FRows.Add(std::move(row));
        }
    } catch (const std::exception &error) {
        // The list stays empty; Add still opens the editor, which reports its own table errors.
        FLastError = SdvTr("Can not read table ") + QString::fromLatin1(FKind.Table) + SdvTr(". Reason: ") + QString::fromUtf8(error.what());
        // Rows added before the failure are dropped as well, so a partly read table is not taken
        // for the full list.
        FRows.Clear();
    }
    // Reached on success and on failure, so each BeginUpdate is matched. It comes before the
    // message box, which keeps the window running while it is open.
    FRows.EndUpdate();
    if (!FLastError.isEmpty())
        MessageBoxes::ShowError(FLastError, MessageBoxes::OkButton);
}

// The cast holds because FRows is made for TSalesDocRow items and Reload adds no others. Callers
// test the result for null and must not keep it past a Reload.
TSalesDocRow *TSalesDocView::Focused() const
{
    return static_cast<TSalesDocRow *>(FocusedObject(*FGrid, *FSource));
}

// An ID that is not listed leaves the current row as it is; CloseFocused relies on this and looks
// at Focused() afterwards.
void TSalesDocView::Focus(int id)
{
    for (int i = 0; i < FRows.Count(); ++i)
        if (FRows.Items(i)->ID() == id) {
            FocusObject(*FGrid, *FSource, FRows.Items(i));
            return;
        }
}

void TSalesDocView::Refocus(int id)
{
    // The grid takes no input while its rows are replaced, and is enabled again before the
    // document is focused.
    FGrid->setEnabled(false);
    Reload();
    FGrid->setEnabled(true);
    Focus(id);
}

TCommandSet TSalesDocView::AccessibleCommands() const
{
    return EditCommands | QuitCommand;
}

// A row with ID 0 counts as no stored document. Erase also needs state 0 unless the kind sets
// EraseAnyState; Delete repeats this test, so a change to the rule belongs in both.
bool TSalesDocView::GetCommandEnable(int command) const
{
    const TSalesDocRow *row = Focused();
    switch (command) {
    case CMD_ADD: return true;
    case CMD_CHANGE: return row && row->ID() != 0;
    case CMD_ERASE: return row && row->ID() != 0 && (FKind.EraseAnyState || row->State == 0);
    case CMD_QUIT: return TFormTallricPage::GetCommandEnable(command);
    default: return false;
    }
}

QAbstractItemView *TSalesDocView::MainGrid() const
{
    return FGrid;
}

void TSalesDocView::Add()
{
    // 0 means that nothing was saved; the list and its focus are then left alone.
    if (const int id = FKind.CreateDocument(this, DataPath()); id != 0)
        Refocus(id);
}

void TSalesDocView::Change()
{
    const TSalesDocRow *row = Focused();
    if (!row || row->ID() == 0)
        return;
    // Copied because Refocus reads the table again, which replaces the row that `row` points to.
    const int id = row->ID();
    if (FKind.ChangeDocument(this, DataPath(), id))
        Refocus(id);
}

void TSalesDocView::Delete()
{
    const TSalesDocRow *row = Focused();
    if (!row || row->ID() == 0 || (!FKind.EraseAnyState && row->State != 0))
        return;
    // The main window asked before Erase (SetDelConfirmation). The document goes only while it is
    // stored as listed; else the document says why, and the list shows it as it is now.
    const int at = FGrid->currentIndex().row();
    // Carries the state that the user saw in the list, for DeleteStored to compare with what is
    // stored.
    TDocumentVersion listed;
    listed.State = row->State;
    std::unique_ptr<TrtSalesDoc> document = FKind.MakeDocument(DataPath());
    document->DeleteStored(row->ID(), listed);
    // Read again whether or not the document was deleted. `row` must not be used from here on.
    Reload();
    // The focus stays at the same position, or moves to the new last row. Deleting row 4 of rows 0
    // to 4 leaves four rows, and min(4, 3) gives row 3. An emptied list gets no current row.
    if (const int rows = FSource->rowCount(); rows > 0)
        FGrid->selectionModel()->setCurrentIndex(FSource->index(std::min(at, rows - 1), 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Serves both to enable the menu entry and to guard CloseFocused. Orders and invoices set
// CloseFromState to 1, so a row in state 0 is refused; offers keep -1, which accepts each state.
bool TSalesDocView::CanCloseFocused() const
{
    const TSalesDocRow *row = Focused();
    // Closing changes the document: the user needs the right to change it.
    return FKind.CloseCaption && row && row->ID() != 0 && CommandEnable(CMD_CHANGE) &&
           (FKind.CloseFromState < 0 || row->State == FKind.CloseFromState);
}

bool TSalesDocView::CloseFocused()
{
    if (!CanCloseFocused())
        return false;
    // Focused() can't be null here, as CanCloseFocused has just tested it. ID and state are copied
    // out before Reload replaces the row.
    const int id = Focused()->ID();
    TDocumentVersion listed;
    listed.State = Focused()->State;
    // Closed only while stored as listed; else the document says why.
    const bool closed = FKind.MakeDocument(DataPath())->CloseStored(id, listed, 2);
    // The position is needed when the closed document leaves the list: with the box clear, state 2
    // is not below the limit of 2, and Focus finds no such ID.
    const int at = FGrid->currentIndex().row();
    Reload();
    Focus(id);
    // Only when no row is focused after that does the row now at the old position become current,
    // or the last one if the list has become shorter.
    if (!Focused() && FSource->rowCount() > 0)
        FGrid->selectionModel()->setCurrentIndex(FSource->index(std::min(at, FSource->rowCount() - 1), 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return closed;
}

// ---- the five pages --------------------------------------------------------------------------

TOffersView::TOffersView(QWidget *owner)
    : TSalesDocView(owner, [] {
          // The lambda runs at once, because the base constructor needs the finished kind before
          // this constructor's body begins.
          TSalesDocKind kind = SdvKind<TrtOfferEditor, TrtOffer>(
              "Offers.DBF", "Show closed offers",
              SdvColumns({{"NUMBER", "Offer number", SdvText, 105}},
                         {{"DOCDATE", "Offer date", SdvDate, 80}, {"VALIDUNTIL", "Valid until", SdvDate, 80}},
                         SdvPriced()),
              [](TrtOfferEditor &editor) { return editor.CreateOffer(); }, &TrtOfferEditor::ChangeOffer);
          // Added after the shared columns, so the ID stands last here; on the other pages it
          // comes first.
          kind.Columns.push_back({"ID", nullptr, SdvInt, 50});
          kind.EraseAnyState = true;
          // CloseFromState is left at -1, so the listed state does not limit closing an offer.
          kind.CloseCaption = "Close offer";
          return kind;
      }())
{
    setObjectName(QStringLiteral("TOffersView"));
}

TOrdersView::TOrdersView(QWidget *owner)
    : TSalesDocView(owner, [] {
          TSalesDocKind kind = SdvKind<TrtOrderEditor, TrtOrder>(
              "Orders.DBF", "Show closed orders",
              SdvColumns({{"ID", nullptr, SdvInt, 50}, {"NUMBER", "Order number", SdvText, 105}},
                         {{"DOCDATE", "Order date", SdvDate, 80}, {"VALIDUNTIL", "Valid until", SdvDate, 80}},
                         SdvPriced()),
              [](TrtOrderEditor &editor) { return editor.CreateOrder(); }, &TrtOrderEditor::ChangeOrder);
          kind.CloseCaption = "Close order";
          // An order can be closed from state 1 only; in any other state the menu entry is
          // disabled.
          kind.CloseFromState = 1;
          return kind;
      }())
{
    setObjectName(QStringLiteral("TOrdersView"));
}

// The defaults of TSalesDocKind are enough here: erasing needs state 0, and there is no close
// menu. DOCDATE and VALIDUNTIL appear as start and delivery date.
TPackagesView::TPackagesView(QWidget *owner)
    : TSalesDocView(owner, SdvKind<TrtPackageEditor, TrtPackage>(
                               "Packages.DBF", "Show delivered packages",
                               SdvColumns({{"ID", nullptr, SdvInt, 50}, {"NUMBER", "Package number", SdvText, 105}},
                                          {{"DOCDATE", "Start date", SdvDate, 80}, {"VALIDUNTIL", "Delivery date", SdvDate, 80}},
                                          {{"BARCODE", "Barcode", SdvText, 100}, {"LOCATION", "Location", SdvText, 120}}),
                               [](TrtPackageEditor &editor) { return editor.CreatePackage(); }, &TrtPackageEditor::ChangePackage))
{
    setObjectName(QStringLiteral("TPackagesView"));
}

// Also runs on the defaults, without a close menu. It shows a single date, and of the priced
// columns just the total.
TDeliveryView::TDeliveryView(QWidget *owner)
    : TSalesDocView(owner, SdvKind<TrtDeliveryEditor, TrtDelivery>(
                               "Delivery.DBF", "Show closed delivery",
                               SdvColumns({{"ID", nullptr, SdvInt, 50}, {"NUMBER", "Delivery number", SdvText, 120}},
                                          {{"DOCDATE", "Delivery date", SdvDate, 100}}, {{"TOTAL", "Total", SdvMoney, 90}}),
                               [](TrtDeliveryEditor &editor) { return editor.CreateDelivery(); }, &TrtDeliveryEditor::ChangeDelivery))
{
    setObjectName(QStringLiteral("TDeliveryView"));
}

TInvoiceView::TInvoiceView(QWidget *owner)
    : TSalesDocView(owner, [] {
          TSalesDocKind kind = SdvKind<TrtInvoiceEditor, TrtInvoice>(
              "Invoices.DBF", "Show closed invoices",
              SdvColumns({{"ID", nullptr, SdvInt, 50}, {"NUMBER", "Invoice number", SdvText, 110}},
                         {{"DOCDATE", "Invoice date", SdvDate, 95}, {"VALIDUNTIL", "Due date", SdvDate, 80}},
                         SdvPriced()),
              [](TrtInvoiceEditor &editor) { return editor.CreateInvoice(); }, &TrtInvoiceEditor::ChangeInvoice);
          kind.CloseCaption = "Close invoice";
          kind.CloseFromState = 1;
          // Listed while being accepted: accepting it again finishes it.
          kind.ListedState = TrtInvoice::StateAccepting;
          return kind;
      }())
{
    setObjectName(QStringLiteral("TInvoiceView"));
    FAddMenu = new QMenu(this);
    QAction *added = FAddMenu->addAction(SdvTr("New invoice..."), this, [this] { NewInvoice(); });
    // Qt shows a default action highlighted in the menu; it still runs only when chosen.
    FAddMenu->setDefaultAction(added);
    FAddMenu->addAction(SdvTr("Orders based invoice..."), this, [this] { OrdersBasedInvoice(); });
    // Kept in the menu as the tills' program has it, without an action.
    FAddMenu->addAction(SdvTr("Packages based invoice..."))->setVisible(false);
    FAddMenu->addAction(SdvTr("Tickets based invoice..."), this, [this] { TicketsBasedInvoice(); });
    FAddMenu->addAction(SdvTr("Template based invoice..."), this, [this] { TemplateBasedInvoice(); });
}

void TInvoiceView::AfterConstruction()
{
    // An acceptance a run left half done is finished before the list shows it.
    TrtInvoice::FinishAcceptances(DataPath());
    // The base class loads the list and selects the first row; the lines below then move to the
    // last one. FinishAcceptances has to come before this load, or the rows would show the states
    // from before it.
    TSalesDocView::AfterConstruction();
    if (Source().rowCount() > 0)
        NavigateView(Grid(), ndLast);
}

TCommandSet TInvoiceView::AccessibleCommands() const
{
    return EditCommands | PrintCommands | QuitCommand;
}

// Both print commands stay enabled without a focused row; ShowReport then returns without doing
// anything. Other commands follow the base class rules.
bool TInvoiceView::GetCommandEnable(int command) const
{
    if (command == CMD_PREVIEW || command == CMD_PRINT)
        return true;
    return TSalesDocView::GetCommandEnable(command);
}

void TInvoiceView::Add()
{
    // Under the ribbon's Add button when it is shown, else where the mouse is.
    if (QAction *button = GetCommandButton(CMD_ADD))
        for (QObject *object : button->associatedObjects())
            if (auto *bar = qobject_cast<QToolBar *>(object))
                if (QWidget *widget = bar->widgetForAction(button); widget && widget->isVisible()) {
                    // The point (0, height) is the button's lower left corner, so the menu opens
                    // directly below it. The first visible button found is used, and popup returns
                    // without waiting: the chosen entry does its work later, through its own
                    // action.
                    FAddMenu->popup(widget->mapToGlobal(QPoint(0, widget->height())));
                    return;
                }
    FAddMenu->popup(QCursor::pos());
}

// The common last step of the four ways to make an invoice. A templateID of 0 means no template,
// and a result of 0 means that nothing was saved.
int TInvoiceView::RunEditor(TrtInvoiceEditor &editor, int templateID)
{
    return OnRunEditor ? OnRunEditor(editor, templateID) : editor.CreateInvoice(templateID);
}

void TInvoiceView::NewInvoice()
{
    // The editor is built here and not through Kind().CreateDocument, so that RunEditor can put
    // OnRunEditor in its place.
    TrtInvoiceEditor editor(this, DataPath());
    if (const int id = RunEditor(editor, 0); id != 0)
        Refocus(id);
}

void TInvoiceView::OrdersBasedInvoice()
{
    QList<int> orders;
    int clientID = 0;
    if (OnSelectOrders) {
        clientID = OnSelectOrders(orders);
    } else {
        TInvSrcDlg dialog(this, DataPath());
        clientID = dialog.SelectDocs(orders, ldtOrder, 1);
        // A failed read is told apart from an empty list; otherwise the message below would claim
        // that no order is left.
        if (!dialog.LoadError().isEmpty()) {
            MessageBoxes::ShowError(dialog.LoadError(), MessageBoxes::OkButton);
            return;
        }
        if (dialog.Grid()->topLevelItemCount() == 0) {
            MessageBoxes::ShowInformation(SdvTr("No accepted order has anything left to invoice. What a delivery took is invoiced "
                                                "from the delivery: New invoice..., then Add product > Add delivery."),
                                          MessageBoxes::OkButton);
            return;
        }
    }
    TClientsDataEx *clients = ClientsDataEx();
    // A selection without a client or without orders ends quietly, and so does one whose client is
    // not in the client list.
    if (clientID == 0 || orders.isEmpty() || !clients || !clients->ClientList().FindClient(clientID))
        return;
    TrtInvoiceEditor editor(this, DataPath());
    {
        // The inner block ends before RunEditor, so the wait cursor covers the filling of the
        // invoice and not the time the user spends in the editor.
        TSdvWaitCursor wait;
        editor.SetClient(clientID);
        editor.AddOrders(orders, !OnSelectOrders);
    }
    if (const int id = RunEditor(editor, 0); id != 0)
        Refocus(id);
}

void TInvoiceView::TicketsBasedInvoice()
{
    TivTicketList *list = IvTicketList();
    if (!list)
        return;
    // The journal browser may have marked tickets since the list was read.
    if (!list->Refresh()) {
        MessageBoxes::ShowError(list->LastError(), MessageBoxes::OkButton);
        return;
    }
    const bool chosen = OnSelectTickets ? OnSelectTickets() : TTicketSelector(*list, this).SelectTickets();
    if (!chosen)
        return;
    // These pointers lead to the list's own tickets, and their Selected flags decide later what
    // DelSelected works on. Clearing a flag below therefore takes that ticket out of the final
    // step.
    const QList<TivTicket *> tickets = list->GetSelected();
    if (tickets.isEmpty())
        return;
    TrtInvoiceEditor editor(this, DataPath());
    {
        TSdvWaitCursor wait;
        // The invoice takes its client from the first selected ticket, before any lines are added.
        editor.SetClient(tickets.first()->ClientID);
        for (TivTicket *ticket : tickets) {
            // The number of lines tells whether the ticket gave any: if the invoice had 4 before
            // AddTicket and still has 4 after it, the ticket is dropped from the selection.
            const int before = editor.Invoice().Count();
            editor.AddTicket(ticket->Ticket, ticket->DayStart());
            // A ticket whose day has no journal yet stays marked, for a later invoice.
            if (editor.Invoice().Count() == before)
                ticket->Selected = false;
        }
    }
    const int id = RunEditor(editor, 0);
    // Nothing was saved, so all flags are cleared and DelSelected is not reached; the tickets keep
    // their marks for another invoice.
    if (id == 0) {
        for (TivTicket *ticket : tickets)
            ticket->Selected = false;
        return;
    }
    // Selected() is tested first because the loop may have dropped every ticket. A failure here is
    // reported, but the invoice is already saved, so the list is still read again and focused on
    // it.
    if (list->Selected() && !list->DelSelected())
        MessageBoxes::ShowError(list->LastError(), MessageBoxes::OkButton);
    Refocus(id);
}

void TInvoiceView::TemplateBasedInvoice()
{
    const int templateID = OnSelectTemplate ? OnSelectTemplate() : SelectInvoiceTemplate(this, DataPath());
    if (templateID == 0)
        return;
    // Loaded just to find out whether the template can be read. The object is not passed on: the
    // editor receives the ID.
    TInvoiceTemplate invoiceTemplate(DataPath());
    if (!invoiceTemplate.LoadFromDataSet(templateID))
        return;
    TrtInvoiceEditor editor(this, DataPath());
    if (const int id = RunEditor(editor, templateID); id != 0)
        Refocus(id);
}

QString TInvoiceView::ReportFileName() const
{
    return QDir(DravikSettings().FormsPath).filePath(QStringLiteral("trInvoice.fr3"));
}

// Prints from the stored invoice, loaded again by its ID, and not from the values in the list.
// `print` goes to OnReport only; without that hook, both commands open the preview.
void TInvoiceView::ShowReport(bool print)
{
    const TSalesDocRow *row = Focused();
    if (!row || row->ID() == 0)
        return;
    TrtInvoice invoice(DataPath());
    if (!invoice.LoadFromDataSet(row->ID()))
        return;   // the invoice said why
    if (OnReport) {
        OnReport(ReportFileName(), invoice, print);
        return;
    }
    // The declaration order matters: `data` keeps a reference to `invoice`, and the engine is
    // given a pointer to `data`. Locals are destroyed in reverse, so each outlives the one that
    // uses it.
    TSalesDocumentPrint data(invoice);
    TReportEngine engine(ReportFileName(), &data);
    // Set before Preview runs, so that an error raised during the run already has its handler.
    engine.SetOnError([](TReportEngine &, const Exception &error) { MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton); });
    // The preview window prints too.
    engine.Preview(this);
}

void TInvoiceView::Preview()
{
    ShowReport(false);
}

void TInvoiceView::Print()
{
    ShowReport(true);
}
