/*
 * Runs the editing of one customer order on top of the offer editor, which receives a TrtOrder as
 * its document and keeps working on that object. ShowControls copies the order into the controls
 * and TakeControls copies them back; between the two, Lock and UpdateActions follow the order's
 * State. Accepting goes one way through the code: take the controls, store the order in state 1,
 * lock, then ask the export library. A refusal stores the order again in state 0 and unlocks the
 * editor. Lines can also be taken over from the client's offers through a selector.
 */
#include "sales-documents/OrderEditor.h"

#include "clients/Client.h"
#include "clients/ClientsDataEx.h"
#include "core/DravikData.h"
#include "sales-documents/OfferEditor.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/DayNumber.h"
#include "foundation/QIni.h"
#include "platform/db/Table.h"
#include "foundation/logging.h"
#include "purchasing/orders/OrderExport.h"
#include "sales-documents/Offer.h"
#include "sales-documents/OfferSelector.h"
#include "tickets/SaleFrame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

using OfferEditorDetail::Tr;

namespace {

// Gives null for an ID of 0 or below without asking the client list, and null when there is no
// client data, so callers test the result alone.
const TClient *FindClient(int clientID)
{
    TClientsDataEx *clients = clientID > 0 ? ClientsDataEx() : nullptr;
    return clients ? static_cast<const TClient *>(clients->ClientList().DBFindKey(clientID)) : nullptr;
}

} // namespace

TrtOrderEditor::TrtOrderEditor(QWidget *parent, const QString &dataPath)
    : TrtOfferEditor(parent, std::make_unique<TrtOrder>(dataPath.isEmpty() ? DravikSettings().InvoicePath : dataPath), "Order")
{
    QElapsedTimer clock;
    clock.start();
    FillClients();
    qDebug().noquote() << "LoadClients : " + QString::number(clock.elapsed());

    // "Accept order" after "Save and Close"; "Add offer" before "Add product".
    const QList<QAction *> actions = FBar->actions();
    // The action list was copied before this insertion, so index 1 still means the second action
    // of the offer editor's bar. With fewer than two actions value(1) is null, and Qt then appends
    // at the end.
    FAccept = new QAction(Tr("Accept order"), this);
    connect(FAccept, &QAction::triggered, this, [this] { AcceptOrder(); });
    FBar->insertAction(actions.value(1), FAccept);
    FAddOffer = new QAction(Tr("Add &offer"), this);
    FAddOffer->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(FAddOffer, &QAction::triggered, this, [this] { AddOfferClick(); });
    FBar->insertAction(FAddProduct, FAddOffer);

    UsePrintForms(QStringLiteral("TrtOrderEditor"), QStringLiteral("trOrder.fr3"), QStringLiteral("ClientOrders"));

    // The client discount is edited here: the label's place takes an edit.
    FClientDiscountEdit = AddClientDiscountEdit([this](double value) { ClientDiscountEdited(value); });

    auto *switches = new QVBoxLayout;
    switches->addWidget(FBackOrder = new QCheckBox(Tr("Backorder allowed")));
    switches->addWidget(FSelfPickup = new QCheckBox(Tr("Pickup by client")));
    switches->addWidget(FWaitFreeDelivery = new QCheckBox(Tr("Wait for free delivery")));
    auto *freeRow = new QHBoxLayout;
    freeRow->addWidget(new QLabel(Tr("Free delivery level :")));
    freeRow->addWidget(FFreeDelivery = new QLabel);
    FFreeDelivery->setAutoFillBackground(true);
    FFreeDelivery->setMinimumWidth(80);
    switches->addLayout(freeRow);
    switches->addStretch(1);
    FNotesRow->addLayout(switches);

    // The grid asks here before each edit, so the State check holds for lines whatever the header
    // controls allow.
    FFrame->OnEditing = [this](int row, int tag) { return Order().State <= 0 && BeforeEditCell(row, tag); };
    ShowControls();
}

TrtOrderEditor::~TrtOrderEditor() = default;

// A limit of zero counts as no free delivery, the same as having no client. The tick is cleared as
// well as greyed, because TakeControls reads isChecked, which a disabled box still answers.
void TrtOrderEditor::ShowFreeDelivery(const TClient *client)
{
    const Money limit = client ? client->GetFreeDeliveryLimit() : Money();
    const bool free = limit > Money();
    FFreeDelivery->setText(free ? QString::asprintf("%.2f", limit.ToDouble()) : QString());
    FFreeDelivery->setBackgroundRole(free ? QPalette::Base : QPalette::Button);
    FWaitFreeDelivery->setEnabled(free);
    if (!free)
        FWaitFreeDelivery->setChecked(false);
}

void TrtOrderEditor::ShowControls()
{
    TrtOfferEditor::ShowControls();
    // FUpdating marks that the program, not the user, fills the controls. The former value is put
    // back instead of false, so that a call made during an outer update does not end that update
    // early.
    const bool updating = std::exchange(FUpdating, true);
    const TrtOrder &order = Order();
    // The stored tick goes in before ShowFreeDelivery, which removes it again when the client has
    // no free-delivery amount. The other way round, a greyed box could show a tick.
    FWaitFreeDelivery->setChecked(order.WaitFreeDelivery);
    ShowFreeDelivery(FindClient(order.ClientID()));
    FClientDiscountEdit->setValue(order.ClientDiscountPercent().ToDouble());
    FBackOrder->setChecked(order.BackOrder);
    FSelfPickup->setChecked(order.SelfPickup);
    FUpdating = updating;
    Lock();
    UpdateActions();
}

bool TrtOrderEditor::TakeControls()
{
    if (!TrtOfferEditor::TakeControls())
        return false;
    TrtOrder &order = Order();
    order.BackOrder = FBackOrder->isChecked();
    order.SelfPickup = FSelfPickup->isChecked();
    order.WaitFreeDelivery = FWaitFreeDelivery->isChecked();
    return true;
}

void TrtOrderEditor::SetClient(int clientID)
{
    // The base call comes first, as the discount shown below is read back from the order after it.
    // The backorder tick is replaced by the new client's setting, or cleared without a client, so
    // an earlier choice by the user is lost.
    TrtOfferEditor::SetClient(clientID);
    const TClient *client = FindClient(clientID);
    const bool updating = std::exchange(FUpdating, true);
    FBackOrder->setChecked(client && client->GetBackorderEnabled());
    ShowFreeDelivery(client);
    FClientDiscountEdit->setValue(Order().ClientDiscountPercent().ToDouble());
    FUpdating = updating;
    UpdateActions();
}

void TrtOrderEditor::ClientDiscountEdited(double percent)
{
    // Money counts in ten-thousandths: 12.5 percent becomes raw 125000. Rounding matters because a
    // product such as 12.345 * 10000 may fall just below the whole number in floating point, and
    // truncation would lose a unit.
    Order().SetClientDiscountPercent(Money::FromRaw(std::llround(percent * 10000)));
    LinesChanged();
    FFrame->RefreshSubLines();
}

void TrtOrderEditor::Lock()
{
    LockPricedHeader(Order().State > 0);
}

void TrtOrderEditor::UpdateActions()
{
    // The base sets its actions first, and the lines below then override it for orders. The null
    // check covers calls that arrive while the constructor has not yet made FAddOffer.
    TrtOfferEditor::UpdateActions();
    if (!FAddOffer)
        return;   // still being built
    // Same boundary as Lock and OnEditing: states of 0 and below are open. Printing does not
    // depend on it, so an accepted order can still be printed.
    const bool open = Order().State <= 0;
    for (QAction *action : {FAddProduct, FImport, FCheckPromo, FAccept, FSeekClient, FAddClient})
        action->setEnabled(open);
    FDelete->setEnabled(open && FFrame->FocusedLine() != nullptr);
    FAddOffer->setEnabled(open && FClient->currentIndex() >= 0);
    FPrint->setEnabled(PrintForms() && PrintForms()->Count() > 0);
}

bool TrtOrderEditor::AcceptOrder()
{
    TrtOrder &order = Order();
    // The State test stands first so that an accepted order is not overwritten from the controls.
    // An order without lines is turned down only after TakeControls, so the header values are
    // already in the document by then.
    if (order.State > 0 || !TakeControls() || order.Count() == 0)
        return false;
    // Accepted only once stored: the export library reads the stored order by its ID. The state
    // is stored before the library is asked, so that nothing passes the order on again, whatever
    // becomes of the library's answer.
    if (!SaveInState(1, &TrtOrder::Accepting)) {
        MessageBoxes::ShowError(Tr("Can not save order. Reason: ") + order.LastError(), MessageBoxes::OkButton);
        return false;
    }
    // Set before the library is asked and left set after a refusal, since the order has been
    // stored in either case.
    FSaved = true;
    Lock();
    UpdateActions();
    QString library;
    // True also covers the cases where no library could be asked; only an answered refusal leads
    // to Reopen.
    if (ExportOrder(library))
        return true;
    Reopen(library);
    return false;
}

bool TrtOrderEditor::SaveInState(int state, bool TrtOrder::*flag)
{
    TrtOrder &order = Order();
    // Kept for a failed save: accepting an open order sets 0 to 1, and a failure returns it to 0,
    // so the editor stays open. In Reopen the same step returns 0 to 1, and the order stays
    // accepted.
    const int former = order.State;
    order.State = state;
    order.*flag = true;
    // The document's own failure messages are silenced for this save because both callers report
    // LastError themselves. The former setting and the cleared flag are restored on success and
    // failure alike.
    const bool showFailures = order.ShowFailures();
    order.SetShowFailures(false);
    const bool saved = order.SaveToDataSet();
    order.SetShowFailures(showFailures);
    order.*flag = false;
    if (!saved)
        order.State = former;
    return saved;
}

void TrtOrderEditor::Reopen(const QString &library)
{
    TrtOrder &order = Order();
    QString reason = Tr("the export library \"%1\" refused it; the order is open again, so that it can be sent again.").arg(library);
    Logger()->Log(QStringLiteral("Order %1 refused by the export library %2").arg(order.ID()).arg(library), ltWarning);
    // Only its state changes back, in one save of the order; when that save fails the order stays
    // accepted and the message says so.
    if (!SaveInState(0, &TrtOrder::Reopening))
        reason = Tr("the export library \"%1\" refused it, and the order could not be opened again: %2").arg(library, order.LastError());
    // Follows whichever state the save left: 0 unlocks the header, while 1 after a failed save
    // keeps it locked.
    Lock();
    UpdateActions();
    MessageBoxes::ShowError(Tr("Can not pass on order %1. Reason: ").arg(order.Number) + reason, MessageBoxes::OkButton);
}

bool TrtOrderEditor::ExportOrder(QString &library)
{
    if (const TDravikData *data = DravikData(); data && !data->IniPath.isEmpty()) {
        try {
            TQIniFile ini(QDir(data->IniPath).filePath(QStringLiteral("Sales.ini")), true);
            library = ini.ReadString(QStringLiteral("Sales"), QStringLiteral("OrderExportPlugin"), QString());
            ini.DiscardChanges();
        } catch (const std::exception &error) {
            Logger()->Log(QStringLiteral("Order %1 not exported: Sales.ini does not read (%2)").arg(Order().ID()).arg(QString::fromUtf8(error.what())), ltWarning);
            // Not a refusal, so the result is true. Returning false would make AcceptOrder open
            // the order again, although no library had answered.
            return true;
        }
    }
    TOrderExport exporter(library);
    if (!exporter.Connected()) {
        Logger()->Log(QStringLiteral("Order %1 not exported: %2").arg(Order().ID()).arg(exporter.Reason()));
        return true;
    }
    return exporter.PlaceOrder(Order().ID());
}

bool TrtOrderEditor::ValidOn(TTable &header, double today)
{
    // With DOCDATE 100 and VALIDUNTIL 110, days 100 and 110 both pass and 111 does not. The caller
    // supplies a whole day number without a time part.
    return header.FieldByName(QStringLiteral("DOCDATE")).AsDateTime() <= today
           && today <= header.FieldByName(QStringLiteral("VALIDUNTIL")).AsDateTime();
}

void TrtOrderEditor::SelectValidOrders(TOfferSelector &selector, const QString &dataPath)
{
    selector.setWindowTitle(Tr("Select Orders"));
    // Taken once and copied into the filter, so every header row is compared with the same day,
    // even if the selector stays open past midnight.
    const double today = double(DateToDayNumber(QDate::currentDate()));
    selector.BeforeLoadSaleDocument = [today](TTable &header) { return ValidOn(header, today); };
    // The path is copied because the callback runs after this method has returned. The selector is
    // held by reference and must stay in place while the callback can run. The editor is a
    // temporary that ends when ChangeOrder returns.
    selector.OnOpenDoc = [&selector, dataPath](int id) { TrtOrderEditor(&selector, dataPath).ChangeOrder(id); };
}

void TrtOrderEditor::AddOfferClick()
{
    // No selection gives ID 0, for which FindClient returns null, and the method ends without
    // opening the selector.
    const TClient *client = FindClient(FClient->currentIndex() < 0 ? 0 : FClient->currentData().toInt());
    if (!client)
        return;
    TOfferSelector selector(this);
    selector.setWindowTitle(Tr("Select Offers"));
    selector.OnOpenDoc = [this](int id) {
        TrtOfferEditor editor(this, Order().DataPath());
        editor.ChangeOffer(id);
    };
    // The last number picks state 0, the open offers. Without a result from the selector nothing
    // is taken over.
    if (const auto ids = selector.SelectDocs(client->ID(), FClient->currentText(), QStringLiteral("Offers.DBF"), 0, Order().DataPath()))
        AddOffers(*ids);
}

void TrtOrderEditor::AddOffers(const QList<int> &ids, bool confirm)
{
    TrtLookupOffer lookup(Order().DataPath());
    TakeOver(lookup, ids, "Offer", confirm);
}

bool TrtOrderEditor::LoadOrder(int id)
{
    // The offer code acts on the TrtOrder handed over in the constructor, so loading, creating and
    // changing work on orders here.
    return LoadOffer(id);
}

int TrtOrderEditor::CreateOrder()
{
    return CreateOffer();
}

bool TrtOrderEditor::ChangeOrder(int id)
{
    return ChangeOffer(id);
}
