/*
 * Lets the user fill in one invoice and accept it, on top of the general offer editor, which
 * supplies the header controls, line grid and saving. Values move both ways: ShowControls copies
 * the invoice into the controls and TakeControls copies them back before acceptance. FUpdating is
 * raised while code sets controls, so that the payment box does not take this for user input.
 * Lines come from orders, deliveries, till tickets or a template, and each route ends by
 * refreshing the grid. The invoice's State decides what stays editable: ApplyState locks the
 * header, UpdateActions the actions and the OnEditing rule the cells.
 */
#include "sales-documents/InvoiceEditor.h"

#include "clients/Client.h"
#include "clients/ClientsDataEx.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DayNumber.h"
#include "foundation/qGridModel.h"
#include "platform/db/Table.h"
#include "sales-documents/InvoiceSources.h"
#include "sales-documents/OfferSelector.h"
#include "sales-documents/Order.h"
#include "sales-documents/OrderEditor.h"
#include "sales-documents/PrintFormsList.h"
#include "sales-documents/DeliveryEditor.h"
#include "sales-documents/SaleLookupEditor.h"
#include "tickets/SaleFrame.h"
#include "till-config/PaymentList.h"

#include <QAction>
#include <QCalendarWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>
#include <optional>
#include <set>
#include <cmath>

using OfferEditorDetail::Tr;

namespace InvoiceEditorDetail {

// Null for an ID of 0 or less, without asking for the client data at all, and also when that data
// is not available or has no such key, so callers must test the result.
const TClient *FindInvoiceClient(int clientID)
{
    TClientsDataEx *clients = clientID > 0 ? ClientsDataEx() : nullptr;
    return clients ? static_cast<const TClient *>(clients->ClientList().DBFindKey(clientID)) : nullptr;
}

} // namespace InvoiceEditorDetail

// Puts the source document's column before the priced ones. Its tag, 37, is the one the
// constructor passes to GroupLines as tagDocument, so the two numbers have to change together.
std::vector<TqColumn> TrtInvoiceEditor::Columns()
{
    std::vector<SaleLines::TLineColumn> columns{{"Document", 37, TqColumnKind::Text}};
    const auto &priced = SaleLines::PricedColumns();
    columns.insert(columns.end(), priced.begin(), priced.end());
    return SaleLines::GridColumns(columns);
}

TrtInvoiceEditor::TrtInvoiceEditor(QWidget *parent, const QString &dataPath)
    : TrtOfferEditor(parent, std::make_unique<TrtInvoice>(dataPath.isEmpty() ? DravikSettings().InvoicePath : dataPath), "Invoice")
{
    // "Due date :" in place of "Valid until :".
    if (QLayoutItem *item = FHeader->itemAtPosition(2, 2); item && item->widget())
        if (auto *label = qobject_cast<QLabel *>(item->widget()))
            label->setText(Tr("Due date :"));
    // calendarWidget() returns null for a date edit without a calendar popup, hence the test.
    for (QDateEdit *edit : {FDate, FValidUntil})
        if (QCalendarWidget *calendar = edit->calendarWidget())
            calendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);

    // The client discount follows the client; it is shown in a read-only edit.
    FClientDiscountEdit = AddClientDiscountEdit([this](double percent) {
        // Money's raw value counts ten-thousandths, so 12.5 % becomes 125000. Rounding keeps a
        // double that lies just under a whole unit from losing that unit.
        Invoice().SetClientDiscountPercent(Money::FromRaw(std::llround(percent * 10000)));
        LinesChanged();
    });
    FClientDiscountEdit->setReadOnly(true);

    FHeader->addWidget(new QLabel(Tr("Payment :")), 3, 0);
    FHeader->addWidget(FPayment = new QComboBox, 3, 1);
    FHeader->addWidget(FCreditText = new QLabel, 3, 2, 1, 2);
    FillPayments();
    // Connected after FillPayments, and silent while FUpdating is raised, so only a choice made
    // outside such a section reaches the invoice. An index of -1 stores 0, which the invoice reads
    // as the local currency.
    connect(FPayment, &QComboBox::currentIndexChanged, this, [this] {
        if (FUpdating)
            return;
        Invoice().PaymentID = FPayment->currentIndex() < 0 ? 0 : FPayment->currentData().toInt();
        const TPaymentInfo *method = Invoice().Payment();
        FCreditText->setText(method ? method->CreditText() : QString());
    });

    // "Save as template" under "Save and Close"; "Accept invoice" after it.
    auto *saveMenu = new QMenu(this);
    FSaveTemplate = saveMenu->addAction(Tr("Save as template"), this, [this] { SaveAsTemplate(); });
    FSave->setMenu(saveMenu);
    const QList<QAction *> actions = FBar->actions();
    FAccept = new QAction(Tr("Accept invoice"), this);
    connect(FAccept, &QAction::triggered, this, [this] { AcceptInvoice(); });
    // Inserts before the action that was second in the bar when the list was read. With fewer than
    // two actions value(1) is null, and insertAction then appends.
    FBar->insertAction(actions.value(1), FAccept);

    auto *sources = new QMenu(this);
    FAddOrder = sources->addAction(Tr("Add &order"), QKeySequence(QStringLiteral("Ctrl+O")), this, [this] { AddOrderClick(); });
    // A delivery's lines are invoiced once: what the delivery has not invoiced yet.
    FAddDelivery = sources->addAction(Tr("Add delivery"), this, [this] { AddDeliveryClick(); });
    FAddTicket = sources->addAction(Tr("Add ticket"), this, [this] { AddTicketClick(); });
    SetAddProductSources(sources);

    UsePrintForms(QStringLiteral("TrtInvoiceEditor"), QStringLiteral("trInvoice.fr3"), QStringLiteral("Invoices"));

    // The lines stand under the document they came from ("Order <number> from <date>" and the
    // like), with the amounts summed under the grid.
    constexpr int tagDocument = 37;
    FFrame->GroupLines(tagDocument, {9, 10, 12, 13, 14, 21, 16, 17, 18, 19, 20});
    FFrame->SetDocument(&Invoice(), Columns());
    // The Delete action depends on the focused line, so it is updated at each move. The connection
    // is to the grid's present selection model; Qt gives a view a new one when its model is
    // replaced, and this connection would not follow.
    connect(FFrame->Grid()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    // The tests run from strict to general: nothing is editable once State is above 0, a till
    // ticket's line allows only its description, and other rows follow the offer editor's rule.
    // The ticket's amounts are already in the journal and accepting writes no new item for them,
    // so a changed quantity or price would no longer match it.
    FFrame->OnEditing = [this](int row, int tag) {
        constexpr int tagDescription = 1;
        if (Invoice().State > 0)
            return false;
        if (row >= 0 && row < Invoice().Count() && Invoice().GetItems(row)->LookupType() == ltTicket)
            return tag == tagDescription;
        return BeforeEditCell(row, tag);
    };
    ShowControls();
}

TrtInvoiceEditor::~TrtInvoiceEditor() = default;

// Lists the methods by name in the user's locale; equal names keep their stored order. Each entry
// carries the method's ID as its data, and lookups go by that ID, so the row order can change
// freely.
void TrtInvoiceEditor::FillPayments()
{
    QList<std::pair<QString, int>> methods;
    TPaymentList &payments = Invoice().Payments();
    for (int i = 0; i < payments.Count(); ++i) {
        const auto *method = static_cast<const TPaymentInfo *>(payments.Items(i));
        methods.append({method->Name(), method->ID()});
    }
    std::stable_sort(methods.begin(), methods.end(), [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    // The previous value is put back at the end rather than false, so a caller that had already
    // raised the flag stays protected.
    const bool updating = std::exchange(FUpdating, true);
    FPayment->clear();
    for (const auto &[name, id] : methods)
        FPayment->addItem(name, id);
    // Qt selects the first entry added to an empty combo box. Clearing the selection lets
    // TakeControls notice that no method was chosen.
    FPayment->setCurrentIndex(-1);
    FUpdating = updating;
}

void TrtInvoiceEditor::ShowPayment()
{
    const bool updating = std::exchange(FUpdating, true);
    const int item = FPayment->findData(Invoice().PaymentID);
    // A method not in the list leaves the box and the credit text as they were.
    if (item >= 0) {
        FPayment->setCurrentIndex(item);
        const TPaymentInfo *method = Invoice().Payment();
        // The box's own handler returns early while FUpdating is raised, so the credit text has to
        // be set here too.
        FCreditText->setText(method ? method->CreditText() : QString());
    }
    FUpdating = updating;
}

// Call this after changing the invoice behind the controls, as StartFromTemplate does. The base
// class fills its part first; the locks and actions come last because they depend on the invoice's
// state and on the client box.
void TrtInvoiceEditor::ShowControls()
{
    TrtOfferEditor::ShowControls();
    if (!FPayment)
        return;   // still being built
    const bool updating = std::exchange(FUpdating, true);
    FClientDiscountEdit->setValue(Invoice().ClientDiscountPercent().ToDouble());
    FUpdating = updating;
    ShowPayment();
    ApplyState();
    UpdateActions();
}

// The payment check comes before the base class takes its values, so a missing method stops this
// before anything is copied. It applies only when a client is selected.
bool TrtInvoiceEditor::TakeControls()
{
    if (FClient->currentIndex() >= 0 && FPayment->currentIndex() < 0) {
        FPayment->setFocus();
        QApplication::beep();
        MessageBoxes::ShowError(Tr("Payment method is not defined"), MessageBoxes::CancelButton);
        return false;
    }
    if (!TrtOfferEditor::TakeControls())
        return false;
    // Without a client the box may still be empty; its data then converts to 0, the local
    // currency.
    Invoice().PaymentID = FPayment->currentData().toInt();
    return true;
}

// The base class goes first, because the client ID and discount are read back from the invoice
// afterwards. The due date becomes the invoice date plus the client's credit days, replacing any
// date entered before: 1 March with 30 days gives 31 March. An unknown client gives 0 days, so the
// invoice is due on its own date.
void TrtInvoiceEditor::SetClient(int clientID)
{
    TrtOfferEditor::SetClient(clientID);
    const TClient *client = InvoiceEditorDetail::FindInvoiceClient(Invoice().ClientID());
    const bool updating = std::exchange(FUpdating, true);
    FClientDiscountEdit->setValue(Invoice().ClientDiscountPercent().ToDouble());
    FValidUntil->setDate(FDate->date().addDays(client ? client->GetCreditDays() : 0));
    FUpdating = updating;
    UpdateActions();
}

// Above 0 covers accepted (1), closed (2) and being accepted (3), so an acceptance that stopped
// half way keeps its header locked too.
void TrtInvoiceEditor::ApplyState()
{
    LockPricedHeader(Invoice().State > 0);
    FPayment->setEnabled(Invoice().State <= 0);
}

void TrtInvoiceEditor::UpdateActions()
{
    TrtOfferEditor::UpdateActions();
    if (!FAccept)
        return;   // still being built
    const TrtInvoice &invoice = Invoice();
    const bool open = invoice.State <= 0;
    const bool adding = open;
    for (QAction *action : {FAddProduct, FImport, FSeekClient, FAddClient, FCheckPromo})
        action->setEnabled(adding);
    FDelete->setEnabled(invoice.State == 0 && FFrame->FocusedLine() != nullptr);
    // An acceptance that stopped half way is finished by accepting again.
    FAccept->setEnabled((open || invoice.State == TrtInvoice::StateAccepting) && invoice.Count() > 0 && invoice.ClientID() != 0);
    const bool client = FClient->currentIndex() >= 0;
    FAddOrder->setEnabled(client);
    FAddDelivery->setEnabled(client);
    FPrint->setEnabled(PrintForms() && PrintForms()->Count() > 0);
}

void TrtInvoiceEditor::Scanned(const QString &code, int qty)
{
    if (TakesCodes())
        TrtOfferEditor::Scanned(code, qty);
}

// CanDelete is consulted last, and only with `confirm`, so an invalid row or a locked invoice ends
// here before it. Deleting one line of a till ticket removes the ticket's other lines as well, so
// `index` must not be used again after the call.
void TrtInvoiceEditor::DeleteLine(bool confirm)
{
    const int index = FFrame->GetFocusedRecordIndex();
    if (Invoice().State != 0 || index < 0 || index >= Invoice().Count() || (confirm && !CanDelete()))
        return;
    Invoice().DeleteItem(index);
    LinesChanged();
}

// The same form name is given to UsePrintForms in the constructor; keep both alike.
QString TrtInvoiceEditor::ReportFileName() const
{
    return QDir(DravikSettings().FormsPath).filePath(QStringLiteral("trInvoice.fr3"));
}

// The controls are taken first so that the last edits are part of what is accepted. Accept blocks
// until its writes are done, hence the wait cursor.
bool TrtInvoiceEditor::AcceptInvoice()
{
    if (!TakeControls())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool accepted = Invoice().Accept();
    QApplication::restoreOverrideCursor();
    if (!accepted)
        return false;
    // Accept has stored the invoice itself, so no separate save follows.
    FSaved = true;
    ApplyState();
    UpdateActions();
    return true;
}

// Returns the new template's number, or 0 when the dialog is cancelled or saving fails. A name
// passed in skips the dialog. The copy is made from the invoice in memory, not from its stored
// row.
int TrtInvoiceEditor::SaveAsTemplate(const QString &name)
{
    QString templateName = name;
    if (templateName.isEmpty()) {
        bool ok = false;
        templateName = QInputDialog::getText(this, Tr("New template"), Tr("Templ. name"), QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return 0;
    }
    TInvoiceTemplate stored(Invoice().DataPath());
    stored.Assign(Invoice());
    stored.TemplateName = templateName;
    return stored.SaveToDataSet() ? stored.ID() : 0;
}

// A template that can not be loaded returns false before the invoice is touched. Otherwise the
// copying is bracketed as one update, and the lines, their sub-lines and the controls are
// refreshed afterwards, since the discount, notes and payment method may all have changed.
bool TrtInvoiceEditor::StartFromTemplate(int templateID)
{
    TInvoiceTemplate stored(Invoice().DataPath());
    if (!stored.LoadFromDataSet(templateID))
        return false;
    Invoice().BeginUpdate();
    stored.AssignTo(Invoice());
    Invoice().EndUpdate();
    FFrame->Refresh();
    FFrame->RefreshSubLines();
    ShowControls();
    return true;
}

// LoadTicket does not report whether it found the ticket, so the line count is compared. If it
// grows from 3 to 5, row 4, the last one added, gets the focus; if it stays at 3, the focus is
// left alone.
void TrtInvoiceEditor::AddTicket(int ticket, double dayStart)
{
    if (ticket <= 0)
        return;
    const int before = Invoice().Count();
    Invoice().LoadTicket(ticket, dayStart);
    LinesChanged();
    FFrame->RefreshSubLines();
    if (Invoice().Count() > before)
        FFrame->SetFocusedRecordIndex(Invoice().Count() - 1);
}

// A ticket number is looked up within one business day's journal, so each ticket passes its own
// day start.
void TrtInvoiceEditor::AddTickets(const QList<TivTicket *> &tickets)
{
    for (const TivTicket *ticket : tickets)
        AddTicket(ticket->Ticket, ticket->DayStart());
}

void TrtInvoiceEditor::AddTicketClick()
{
    double dayStart = 0;
    if (const int ticket = SelectTicket(this, dayStart); ticket > 0)
        AddTicket(ticket, dayStart);
}

void TrtInvoiceEditor::AddOrders(const QList<int> &ids, bool confirm)
{
    TrtLookupOrder lookup(Invoice().DataPath());
    TakeOver(lookup, ids, "Order", confirm);
}

// Shared by orders and deliveries: `header` names the table that is listed, `lines` the one that
// tells what is still open. Nothing is returned without a client, on a table error, when no
// document qualifies or when the dialog is cancelled; an accepted dialog returns the ticked IDs,
// possibly none.
std::optional<QList<int>> TrtInvoiceEditor::SelectOpenDocs(TOfferSelector &selector, const QString &header, const QString &lines,
                                                            const char *none)
{
    if (FClient->currentIndex() < 0)
        return std::nullopt;
    std::set<int> open;
    try {
        open = DocumentsLeftOpen(Invoice().DataPath(), lines);
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(Tr("Can not list %1. Reason: %2").arg(lines, QString::fromUtf8(error.what())), MessageBoxes::OkButton);
        return std::nullopt;
    }
    // Only what is left to invoice, and what the caller's rule admits.
    selector.BeforeLoadSaleDocument = [admits = std::move(selector.BeforeLoadSaleDocument), open = std::move(open)](TTable &row) {
        // The rule already set on the selector was moved into this one, and a row must pass both;
        // an empty rule admits every open document. A rule set after this point would replace the
        // test for open documents, so callers set theirs beforehand.
        return open.contains(row.FieldByName(QStringLiteral("ID")).AsInteger()) && (!admits || admits(row));
    };
    const QString client = FClient->currentText();
    if (selector.LoadDocs(FClient->currentData().toInt(), client, header, 1, Invoice().DataPath()) == 0) {
        MessageBoxes::ShowInformation(Tr(none).arg(client), MessageBoxes::OkButton);
        return std::nullopt;
    }
    if (selector.exec() != QDialog::Accepted)
        return std::nullopt;
    return selector.Ticked();
}

void TrtInvoiceEditor::AddOrderClick()
{
    TOfferSelector selector(this);
    TrtOrderEditor::SelectValidOrders(selector, Invoice().DataPath());
    if (const auto ids = SelectOpenDocs(selector, QStringLiteral("Orders.DBF"), QStringLiteral("OrdersDetail.DBF"),
                                        "%1 has no open orders. What a delivery took is invoiced with Add delivery."))
        AddOrders(*ids);
}

void TrtInvoiceEditor::AddDeliveryClick()
{
    TOfferSelector selector(this);
    selector.setWindowTitle(Tr("Select Delivery"));
    // The editor is a temporary that lives until ChangeDelivery returns. Capturing the selector by
    // reference works because it outlives the dialog run inside SelectOpenDocs.
    selector.OnOpenDoc = [this, &selector](int id) { TrtDeliveryEditor(&selector, Invoice().DataPath()).ChangeDelivery(id); };
    if (const auto ids = SelectOpenDocs(selector, QStringLiteral("Delivery.DBF"), QStringLiteral("DelivDetail.DBF"),
                                        "%1 has no deliveries left to invoice.")) {
        TrtLookupDelivery lookup(Invoice().DataPath());
        TakeOver(lookup, *ids, "Delivery", true);
    }
}

bool TrtInvoiceEditor::LoadInvoice(int id)
{
    return LoadOffer(id);
}

// The template is applied before CreateOffer, so the new invoice starts with its lines and
// settings. StartFromTemplate's result is not used: if the template can not be loaded, creation
// goes on with the invoice as it was.
int TrtInvoiceEditor::CreateInvoice(int templateID)
{
    if (templateID != 0)
        StartFromTemplate(templateID);
    return CreateOffer();
}

bool TrtInvoiceEditor::ChangeInvoice(int id)
{
    return ChangeOffer(id);
}
