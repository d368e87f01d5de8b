/*
 * Runs the supplier invoices page and the three changes it makes to a stored invoice: accepting,
 * closing and deleting. The page reads the header table into a list of rows, shows that list in
 * the grid through a filtered source, and its commands work on the focused row. Accepting writes
 * the order, the delivery, the invoice lines and the header as one change; it is reached from the
 * grid menu and from the invoice dialog, which gets the page as its acceptor. An invoice goes from
 * created to accepted to closed, and each change hands the expected state to the storage step
 * instead of relying on the row on screen.
 */
#include "purchasing/invoices/VendorInvForm.h"

#include "core/DeleteDlg.h"
#include "core/MessageBoxes.h"
#include "foundation/DocumentSave.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/qDataSources.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "purchasing/StockTables.h"
#include "purchasing/deliveries/DeliveryData.h"
#include "purchasing/invoices/InvoicePrint.h"
#include "purchasing/invoices/InvoiceReport.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrderTables.h"
#include "purchasing/stock/DateRangeForm.h"

#include <QApplication>
#include <QBrush>
#include <QCursor>
#include <QMenu>
#include <QTreeView>

namespace {

QString VendorInvTr(const char *text) { return Translate(QString::fromLatin1(text)); }

const std::vector<StockTables::TStockFieldDef> VendorInvHeaderFields = {
    {"ID", ftFloat}, {"INV_NR", ftString}, {"VENDORID", ftFloat}, {"INV_DATE", ftDate}, {"REFERENCE", ftString},
    {"AMOUNT", ftFloat}, {"STATE", ftFloat}, {"ACHDISC", ftFloat}, {"INVDISC", ftFloat}, {"PAYDISC", ftFloat},
    {"NETTO", ftFloat}, {"POSID", ftFloat}};
const std::vector<StockTables::TStockFieldDef> VendorInvLineFields = {
    {"ID", ftInteger}, {"PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"QTY", ftInteger}, {"PRICE", ftCurrency},
    {"DELIVERYID", ftInteger}, {"VAT", ftCurrency}, {"PACKPRICE", ftCurrency}, {"DISCOUNT", ftCurrency}};
// INVOICEID is not listed because a table may lack it: acceptance looks for it with FindField and
// leaves the marking out when it is absent.
const std::vector<StockTables::TStockFieldDef> VendorInvDeliveryFields = {
    {"ID", ftInteger}, {"VENDORID", ftInteger}, {"DELIV_DATE", ftDate}, {"REFERENCE", ftString},
    {"DOC_NR", ftString}, {"STATE", ftInteger}, {"STATIONID", ftInteger}};
// ORDDELIVER is likewise optional and looked up separately. ID is the row's own number here;
// DELIVERYID is the link to the delivery.
const std::vector<StockTables::TStockFieldDef> VendorInvDeliveryLineFields = {
    {"ID", ftInteger}, {"DELIVERYID", ftInteger}, {"ORDERID", ftInteger}, {"PLU", ftInteger}, {"PACKAGEID", ftInteger},
    {"RECEIVED", ftInteger}, {"ITEMSQTY", ftInteger}, {"QTY", ftInteger}, {"ORDEREDQTY", ftInteger},
    {"TORETURN", ftInteger}, {"DAMAGED", ftInteger}};

// The shown columns, then those the filter reads.
const TRetailStockDocColumn VendorInvColumns[] = {
    {TVendorInvRow::viDate, "Date", TqColumnKind::Date, 80},
    {TVendorInvRow::viDocument, "Document", TqColumnKind::Text, 80},
    {TVendorInvRow::viSupplier, "Supplier", TqColumnKind::Text, 150},
    {TVendorInvRow::viReference, "Reference", TqColumnKind::Text, 100},
    {TVendorInvRow::viAmount, "Amount", TqColumnKind::Money, 90},
    {TVendorInvRow::viDiscount, "Discount", TqColumnKind::Money, 70},
    {TVendorInvRow::viNetto, "Net amount", TqColumnKind::Money, 90},
    {TVendorInvRow::viAccepted, "Accepted", TqColumnKind::Flag, 70},
    {TVendorInvRow::viID, "ID", TqColumnKind::Integer, 50},
    {TVendorInvRow::viState, "STATE", TqColumnKind::Integer, 50},
    {TVendorInvRow::viVendorID, "VENDORID", TqColumnKind::Integer, 50},
    {TVendorInvRow::viPosID, "POSID", TqColumnKind::Integer, 50},
};
// The first eight entries, viDate to viAccepted, are the visible ones; ID, STATE, VENDORID and
// POSID after them only feed the filter. A new visible column goes before viID and raises this
// count.
constexpr int VendorInvShown = 8;

// Runs `work`; any failure but an invoice error becomes one naming the table `current` names.
template <class Work>
void VendorInvRun(const QString &operation, const QString &current, Work work)
{
    StockTables::RunStep<EInvoiceError>(operation, current, work);
}

// A null field reads as zero, so sums such as the three discounts in Reload need no null test.
Money VendorInvMoney(TTable &table, const char *name)
{
    TField &field = table.FieldByName(QString::fromLatin1(name));
    return field.IsNull() ? Money() : Money::FromRaw(field.AsCurrencyRaw());
}

// A missing field and a null one both read as 0. Callers use 0 as "none": a line with DELIVERYID 0
// came from no delivery.
int VendorInvInt(TTable &table, const char *name)
{
    TField *field = table.FindField(QString::fromLatin1(name));
    return field && !field->IsNull() ? field->AsInteger() : 0;
}

// One stored line of the invoice being accepted.
struct TAcceptLine {
    // The line's record position, kept so that the delivery number can be written back to this
    // very record later.
    qint64 RecNo = 0;
    int PLU = 0, PackageID = 0, Qty = 0, DeliveryID = 0;
    Money Price, PackPrice, Discount, Vat;
    // Set only for lines put on the acceptance order, null for lines taken from a delivery; the
    // delivery step picks its lines by this. The item belongs to the order, so the pointer is good
    // only while the order lives.
    TedOrderItem *OrderLine = nullptr;
};

// Tells nothing but keeps the order's last word, the reason of a refused line.
class TAcceptOrderUser final : public IOrderUser {
public:
    // All three levels overwrite the same text, so the latest message is the one reported.
    void Inform(const QString &text) override { Last = text; }
    void Warn(const QString &text) override { Last = text; }
    void Error(const QString &text) override { Last = text; }
    QString Last;
};

} // namespace

TVendorInvSetup ProgramVendorInvSetup()
{
    return {ProgramInvoiceSetup(), ProgramOrderSetup()};
}

// Answers true once everything is written, and false when the invoice can not be held as shown or
// is no longer created. A line that can not be accepted raises EInvoiceError naming its product.
// Lines without a delivery are put on a new order and a new delivery, as if ordered and received
// in full; lines that came from deliveries only get those deliveries marked with the invoice.
bool AcceptStoredInvoice(const TVendorInvSetup &setup, int id, const TDocumentVersion &shown)
{
    const QString operation = QStringLiteral("accept invoice");
    const QString stock = setup.Invoices.StockPath;
    const QString headerName = QString::fromLatin1(InvoiceTables::InvoiceHeaderTable);
    const QString linesName = QString::fromLatin1(InvoiceTables::InvoiceLinesTable);
    const QString deliveryName = QString::fromLatin1(DeliveryTables::DeliveryTableName);
    const QString detailsName = QString::fromLatin1(DeliveryTables::LinesTableName);
    TTable header, lines, deliveries, details;
    StockTables::OpenTable<EInvoiceError>(header, stock, headerName, QString(), false, operation, &VendorInvHeaderFields);
    StockTables::OpenTable<EInvoiceError>(lines, stock, linesName, QStringLiteral("ID"), false, operation, &VendorInvLineFields);
    StockTables::OpenTable<EInvoiceError>(deliveries, stock, deliveryName, QStringLiteral("ID"), false, operation, &VendorInvDeliveryFields);
    StockTables::OpenTable<EInvoiceError>(details, stock, detailsName, QStringLiteral("DELIVERYID"), false, operation, &VendorInvDeliveryLineFields);
    // Both columns are optional: without them the acceptance still runs and only leaves those
    // values unwritten.
    const bool hasInvoiceID = deliveries.FindField(QStringLiteral("INVOICEID")) != nullptr;
    const bool hasCondition = details.FindField(QStringLiteral("ORDDELIVER")) != nullptr;

    // The order's tables join the change: they outlive it.
    std::unique_ptr<TOrderData> orderData;
    TDocumentSaveAs<EInvoiceError> save(operation, header);
    // In the invoice lines table ID holds the invoice's number, not a number of the line, so it
    // serves as the link to the header.
    save.AddLines(lines, QStringLiteral("ID"));
    save.AddTable(deliveries);
    save.AddTable(details);
    save.Begin();
    // Read the invoice, its lines and the deliveries they came from, all under the locks.
    if (!save.Hold(id, shown, InvoiceChangedMeanwhile) || save.Stored().State != isCreated)
        return false;
    // From here the invoice is held and known to be created, so accepting the same one twice can
    // not produce a second order and delivery.
    const int vendor = save.StoredValue(QStringLiteral("VENDORID")).toInt();
    const QDate date = save.StoredValue(QStringLiteral("INV_DATE")).toDate();
    const QString reference = save.StoredValue(QStringLiteral("REFERENCE")).toString().trimmed();
    const QString number = save.StoredValue(QStringLiteral("INV_NR")).toString().trimmed();
    // The invoice's GUID is the source of the marks of its order and delivery; one without it gets
    // one now, written with the acceptance.
    QUuid guid = QUuid::fromString(save.StoredValue(QStringLiteral("GUID")).toString().trimmed());
    const bool newGuid = guid.isNull();
    if (newGuid)
        guid = QUuid::createUuid();
    std::vector<TAcceptLine> stored;
    // The lines are copied to memory because the later steps walk them several times while the
    // table's position moves.
    save.Step(linesName, [&] {
        for (const qint64 row : save.Rows(lines)) {
            lines.SetRecNo(row);
            TAcceptLine line;
            line.RecNo = row;
            line.PLU = VendorInvInt(lines, "PLU");
            line.PackageID = VendorInvInt(lines, "PACKAGEID");
            line.Qty = VendorInvInt(lines, "QTY");
            line.DeliveryID = VendorInvInt(lines, "DELIVERYID");
            line.Price = VendorInvMoney(lines, "PRICE");
            line.PackPrice = VendorInvMoney(lines, "PACKPRICE");
            line.Discount = VendorInvMoney(lines, "DISCOUNT");
            line.Vat = VendorInvMoney(lines, "VAT");
            stored.push_back(line);
        }
    });

    // Every line is checked before anything is written.
    const auto refuse = [&](const TAcceptLine &line, const QString &why) {
        // Builds the text and throws, so nothing after a call to refuse runs. For PLU 57 named
        // Milk without a package the reason reads "PLU 57 Milk: the line has no package."; without
        // product information the name is left out. AcceptInvoice strips the same leading text
        // again, so the two must stay alike.
        QString product = QStringLiteral("PLU %1").arg(line.PLU);
        if (setup.Orders.ProductInfo)
            if (const TProductInfo *info = setup.Orders.ProductInfo(line.PLU))
                product += QStringLiteral(" ") + info->LongName.trimmed();
        throw EInvoiceError(Translate(QStringLiteral("Can not accept invoice. Reason: ")) + product + QStringLiteral(": ") + why);
    };
    // A price equal to this amount marks a line without a price. A price of zero is not refused.
    static const Money noPrice = Money::FromInt(2147483647);
    for (const TAcceptLine &line : stored) {
        if (line.PackageID == 0)
            refuse(line, VendorInvTr("the line has no package."));
        if (line.Qty == 0)
            refuse(line, VendorInvTr("the line has no package count."));
        if (line.Price == noPrice)
            refuse(line, VendorInvTr("the line has no price."));
    }

    // What a killed run of this acceptance stored carries its marks and is reused: its delivery's
    // lines are the invoice's hand lines again, its order is written over. Never a document that
    // only shares the invoice's number.
    const QUuid orderMark = DocumentSave::SideMark(guid, QStringLiteral("order"));
    // Both marks come from the one GUID but under different names, so the order and the delivery
    // can each be looked up on their own.
    const QUuid deliveryMark = DocumentSave::SideMark(guid, QStringLiteral("delivery"));
    int leftDelivery = 0;
    save.Step(deliveryName, [&] { leftDelivery = DocumentSave::MarkedDocument(deliveries, deliveryMark); });
    // Tells lines without a delivery of their own from those taken from one. With no left
    // delivery, a line with delivery 0 is a hand line and one with 12 is not. With left delivery
    // 40, lines with 0 and with 40 are both hand lines, and 12 still is not.
    const auto handLine = [&leftDelivery](const TAcceptLine &line) { return line.DeliveryID == 0 || (leftDelivery != 0 && line.DeliveryID == leftDelivery); };
    // When there is none, no order and no delivery is made: only the deliveries the invoice took
    // and its header are written.
    const bool handLines = std::any_of(stored.begin(), stored.end(), handLine);
    TAcceptOrderUser orderUser;
    int leftOrder = 0;
    if (handLines) {
        save.Step(QString::fromLatin1(OrderTables::OrdersTableName), [&] {
            orderData = std::make_unique<TOrderData>(setup.Orders);
            // The order's tables join the same change as the invoice, so that order, delivery and
            // invoice are stored together or not at all.
            save.Change().Begin(orderData->Order().Tables());
            leftOrder = FindLeftOrder(*orderData, orderMark);
        });
        TOrder &order = orderData->Order();
        // The order reports to this object, so its refusals can be used as the reason of a failed
        // line.
        order.SetUser(&orderUser);
        SetUpAcceptanceOrder(order, vendor, date, number, reference, setup.Orders.UserID, orderMark);
        for (TAcceptLine &line : stored) {
            if (!handLine(line))
                continue;
            // Cleared for each line, otherwise a message about an earlier product could be given
            // as the reason for this one.
            orderUser.Last.clear();
            TedOrderItem *added = nullptr;
            // The order takes the stored package when it is free, else the supplier's next one.
            if (!order.AddItem(line.PLU, line.PackageID, true, &added) || !added) {
                refuse(line, orderUser.Last.isEmpty() ? VendorInvTr("the supplier delivers no package of this product.") : orderUser.Last);
            }
            line.OrderLine = added;
            // Quantity, prices and VAT are those of the invoice, replacing whatever AddItem filled
            // in.
            added->Qty = line.Qty;
            added->PackPrice = line.PackPrice;
            added->Discount = line.Discount;
            // The order holds the VAT a hundred times larger than the invoice line: 0.21 there
            // becomes 21 here.
            added->Vat = line.Vat * Money::FromInt(100);
        }
        if (leftOrder != 0)
            order.TakeOverStored(leftOrder);
    }
    // The invoice's number becomes the delivery's DOC_NR. One that this field can not hold is
    // refused here, before any order or delivery number is used up.
    QString docReason;
    if (handLines && !deliveries.FieldByName(QStringLiteral("DOC_NR")).CanHold(number, &docReason))
        save.Fail(deliveryName, docReason);

    // The order's number and the delivery's are taken for good before anything is written; then
    // the order, the delivery with its lines, the invoice lines' delivery, the deliveries the
    // invoice took and last the invoice's state go in as one change.
    TOrder::TSaving saving;
    // Tells the handler below whether there is an order save to end; a failure in or before
    // BeginSave leaves it false.
    bool orderBegun = false;
    try {
        if (handLines) {
            TOrder &order = orderData->Order();
            orderBegun = order.BeginSave(saving, true);
            if (!orderBegun)
                save.Fail(QString::fromLatin1(OrderTables::OrdersTableName),
                          orderUser.Last.isEmpty() ? VendorInvTr("the order could not be saved.") : orderUser.Last);
            // Stored ahead of the delivery, whose rows carry this order's number in ORDERID.
            order.Store(saving, true, true);

            // The delivery, through the layer too: a left one's rows are replaced, a new one
            // takes its number for good and clears what was found under it.
            TDocumentSaveAs<EInvoiceError> delivery(operation, deliveries);
            delivery.AddLines(details, QStringLiteral("DELIVERYID"));
            delivery.Begin();
            // A left delivery keeps its number in both cases below, whether it can still be held
            // as created or its number has to be used afresh. Only when none was found is a new
            // number taken.
            int deliveryID = leftDelivery;
            if (leftDelivery == 0) {
                TKeyGen keys(setup.Invoices.DataPath);
                deliveryID = delivery.TakeNumber(keys, KG_DELIVERY_ID);
            } else if (!delivery.Hold(leftDelivery, TDocumentVersion{dsCreated, {}}, DeliveryChangedMeanwhile)) {
                delivery.UseNewNumber(leftDelivery);
            }
            // The hand lines in invoice order. Its size fixes how many rows are written, and its
            // index ties a delivery row to its order item.
            std::vector<const TAcceptLine *> ordered;
            for (const TAcceptLine &line : stored)
                if (line.OrderLine)
                    ordered.push_back(&line);
            const std::vector<qint64> rows = delivery.Rows(details);
            TKeyGen detailKeys(setup.Invoices.DataPath);
            int firstRowID = 0;
            // One block of IDs is reserved for all rows: with 501 as the first and three lines,
            // the rows get 501, 502 and 503.
            delivery.Step(detailsName, [&] { firstRowID = StockTables::ReserveRowIDs(detailKeys, detailsName, int(ordered.size())); });
            // The rows found under the delivery's number are handed over for reuse. DELIVERYID is
            // not set in this callback, since it is the link field already given to AddLines.
            delivery.WriteLines(details, rows, int(ordered.size()), [&](int i, bool) {
                // Values come from the order item and not from the invoice line, because the order
                // may have taken another package than the stored one.
                const TedOrderItem &item = *ordered[size_t(i)]->OrderLine;
                // The delivery counts as complete: QTY, ORDEREDQTY and RECEIVED all get the
                // ordered quantity. ITEMSQTY is that quantity times the package content, so 3
                // packages of 12 give 36; it is 0 when the item has no condition.
                const auto set = [&details](const char *name, const QVariant &value) { details.FieldByName(QString::fromLatin1(name)).SetValue(value); };
                set("ID", firstRowID + i);
                set("ORDERID", saving.ID);
                set("PLU", item.PLU);
                set("PACKAGEID", item.GetPackageID());
                set("QTY", item.Qty);
                set("ORDEREDQTY", item.Qty);
                set("RECEIVED", item.Qty);
                set("ITEMSQTY", item.Condition() ? item.Qty * item.Condition()->PackQty : 0);
                set("TORETURN", 0);
                set("DAMAGED", 0);
                if (hasCondition)
                    set("ORDDELIVER", item.GetConditionID());
            });
            // The header carries the delivery mark as its GUID, which is what lets a later run
            // find this delivery again. An invalid invoice date is stored as null.
            delivery.Commit(dsCreated, [&](TTable &h) {
                const auto set = [&h](const char *name, const QVariant &value) { h.FieldByName(QString::fromLatin1(name)).SetValue(value); };
                set("VENDORID", vendor);
                set("DELIV_DATE", date.isValid() ? QVariant(date) : QVariant());
                set("REFERENCE", reference);
                set("DOC_NR", number);
                set("STATIONID", setup.Invoices.StationID);
                set("GUID", DocumentSave::GuidText(deliveryMark));
                if (hasInvoiceID)
                    set("INVOICEID", id);
            });
            // Points the hand lines at the delivery, whose number is known only now. With left
            // delivery 40, a line with 0 is changed to 40 and a line already holding 40 is
            // skipped. Only the table changes: the copies in memory keep their old DeliveryID, so
            // handLine still gives the same answers in the step below.
            save.Step(linesName, [&] {
                for (const TAcceptLine &line : stored) {
                    if (!handLine(line) || line.DeliveryID == deliveryID)
                        continue;
                    lines.SetRecNo(line.RecNo);
                    lines.Edit();
                    lines.FieldByName(QStringLiteral("DELIVERYID")).SetAsInteger(deliveryID);
                    // Posted through the shared change, so the line is not changed if a later step
                    // fails.
                    save.Change().Post(lines);
                }
            });
        }
        // The deliveries the invoice took are marked as its own.
        if (hasInvoiceID)
            save.Step(deliveryName, [&] {
                // Handles each delivery once, however many lines came from it: lines from 12, 12
                // and 15 lead to two lookups.
                std::vector<int> taken;
                for (const TAcceptLine &line : stored)
                    if (!handLine(line) && std::find(taken.begin(), taken.end(), line.DeliveryID) == taken.end()) {
                        // Noted before the lookup, so a delivery that is not found is not searched
                        // for again on its next line.
                        taken.push_back(line.DeliveryID);
                        // The search by number relies on the ID order the table was opened with. A
                        // delivery that is gone or already carries this invoice is left as it is.
                        if (!deliveries.FindKey({line.DeliveryID}) || VendorInvInt(deliveries, "INVOICEID") == id)
                            continue;
                        deliveries.Edit();
                        deliveries.FieldByName(QStringLiteral("INVOICEID")).SetAsInteger(id);
                        save.Change().Post(deliveries);
                    }
            });
        // The invoice's state last.
        save.Commit(isAccepted, [&](TTable &h) {
            // Records the accepting station. The GUID is written only when it was created above;
            // an existing one stays.
            h.FieldByName(QStringLiteral("POSID")).SetAsInteger(setup.Invoices.StationID);
            if (newGuid)
                h.FieldByName(QStringLiteral("GUID")).SetAsString(DocumentSave::GuidText(guid));
        });
    } catch (const std::exception &error) {
        // The order's save is ended as failed before the error leaves, since the order has its own
        // state besides the shared change.
        if (orderBegun)
            orderData->Order().EndSave(saving, false);
        // An invoice error already has its full text and goes on unchanged; any other gets the
        // acceptance text in front, so callers meet one kind of error.
        if (dynamic_cast<const EInvoiceError *>(&error))
            throw;
        // The order's own failure, "Can not save the order. Reason: ...".
        throw EInvoiceError(Translate(QStringLiteral("Can not accept invoice. Reason: ")) + QString::fromUtf8(error.what()));
    }
    // Reported as successful only now, after the invoice's own commit has gone through.
    if (orderBegun)
        orderData->Order().EndSave(saving, true);
    return true;
}

// Closes an accepted invoice; in any other state the condition below fails. Only the header is
// opened, as the lines stay unchanged, and POSID becomes the closing station.
bool CloseStoredInvoice(const QString &stockPath, int id, int stationID)
{
    const QString operation = QStringLiteral("close invoice");
    TTable header;
    StockTables::OpenTable<EInvoiceError>(header, stockPath, QString::fromLatin1(InvoiceTables::InvoiceHeaderTable), QString(), false, operation,
                                          &VendorInvHeaderFields);
    return StockTables::ChangeState<EInvoiceError>(header, id, [](int state) { return state == isAccepted; }, isClosed, operation,
                                                   [stationID](TTable &h) { h.FieldByName(QStringLiteral("POSID")).SetAsInteger(stationID); });
}

// Removes the header together with its lines, and only while the invoice is created. Orders and
// deliveries are not touched.
bool DeleteStoredInvoice(const QString &stockPath, int id)
{
    const QString operation = QStringLiteral("delete invoice");
    const QString headerName = QString::fromLatin1(InvoiceTables::InvoiceHeaderTable);
    const QString linesName = QString::fromLatin1(InvoiceTables::InvoiceLinesTable);
    TTable header, lines;
    StockTables::OpenTable<EInvoiceError>(header, stockPath, headerName, QString(), false, operation, &VendorInvHeaderFields);
    StockTables::OpenTable<EInvoiceError>(lines, stockPath, linesName, QStringLiteral("ID"), false, operation, &VendorInvLineFields);
    return StockTables::DeleteDocument<EInvoiceError>(header, lines, id, isCreated, operation);
}

// The condition given to the source picks out the closed invoices, those with a state above
// isAccepted, which the "Show closed invoices" filter is about. The source works on FList
// directly, so changes to the list reach the grid without another copy.
TVendorInvForm::TVendorInvForm(QWidget *owner, TVendorInvSetup setup, const TPosList *stations)
    : TFormRetailStockDocuments(owner, stations), FSetup(std::move(setup)), FSource(std::make_unique<TRetailStockDocSource>(&FList, [](const TqObject &row) {
          // Closed invoices.
          return static_cast<const TVendorInvRow &>(row).State() > isAccepted;
      }))
{
    setObjectName(QStringLiteral("TVendorInvForm"));
    // Delete asks itself, after checking the state.
    SetDelConfirmation(false);
    SetDocuments(*FSource, VendorInvColumns, VendorInvShown);
    FrameRetailStockDocGeneralFilter1->SetCaptions(VendorInvTr("All Invoices"), VendorInvTr("Show closed invoices"));
    QMenu *gridMenu = AddGridMenu();
    // Both actions are kept as members because ShowGridMenu shows or hides them for the row under
    // the pointer.
    FAcceptAction = gridMenu->addAction(VendorInvTr("Accept"), this, [this] { AcceptFocused(); });
    FCloseAction = gridMenu->addAction(VendorInvTr("Close invoice"), this, [this] { CloseInvoice(); });
}

// FSource and FList are destroyed before the base class, so the documents are detached first; the
// base would otherwise still refer to a source that is gone.
TVendorInvForm::~TVendorInvForm()
{
    DetachDocuments();
}

// Value indexes are used as column indexes here. Reordering VendorInvColumns without the
// TVendorInvRow indexes would make the filter read the wrong column.
void TVendorInvForm::FillFieldIndexes(TRetailStockDocumentFieldIndexes &indexes)
{
    // The columns are in tag order.
    indexes.StateIndex = TVendorInvRow::viState;
    indexes.PosIdIndex = TVendorInvRow::viPosID;
    indexes.DocumentIndex = TVendorInvRow::viDocument;
    indexes.SupplierIdIndex = TVendorInvRow::viVendorID;
    indexes.DateIndex = TVendorInvRow::viDate;
    // The search text is compared with the document number, the reference and the supplier's name.
    indexes.SearchStringIndexes = {TVendorInvRow::viDocument, TVendorInvRow::viReference, TVendorInvRow::viSupplier};
}

// The suppliers are loaded before the documents are shown, so the supplier filter already has its
// choices.
void TVendorInvForm::AfterConstruction()
{
    TFormRetailStockDocuments::AfterConstruction();
    FrameRetailStockDocGeneralFilter1->LoadSuppliers(FSetup.Invoices.StockPath);
    ShowDocuments();
}

// Each failure is logged first; then it goes to the OnError handler when one is set, and to a
// message box otherwise.
void TVendorInvForm::ShowFailure(const QString &text)
{
    Logger()->Log(text, ltError);
    if (OnError)
        OnError(text);
    else
        MessageBoxes::ShowError(text, MessageBoxes::OkButton);
}

// Reads all invoices into local rows and only then replaces the list. Every earlier row is
// dropped, so callers keep the ID and focus by it afterwards instead of holding on to a row.
void TVendorInvForm::Reload()
{
    std::vector<std::unique_ptr<TVendorInvRow>> rows;
    try {
        const QString name = QString::fromLatin1(InvoiceTables::InvoiceHeaderTable);
        const QString operation = QStringLiteral("read the supplier invoices");
        TTable table;
        StockTables::OpenTable<EInvoiceError>(table, FSetup.Invoices.StockPath, name, QString(), true, operation, &VendorInvHeaderFields);
        TSupplierList suppliers;
        suppliers.LoadFromFolder(FSetup.Invoices.StockPath);
        VendorInvRun(operation, name, [&] {
            for (table.First(); !table.Eof(); table.Next()) {
                auto row = std::make_unique<TVendorInvRow>();
                const auto text = [&table](const char *field) { return table.FieldByName(QString::fromLatin1(field)).AsString().trimmed(); };
                const auto money = [&table](const char *field) { return QVariant::fromValue(VendorInvMoney(table, field)); };
                const QDate date = table.FieldByName(QStringLiteral("INV_DATE")).AsDate();
                const int vendor = VendorInvInt(table, "VENDORID");
                const int state = VendorInvInt(table, "STATE");
                // A supplier that is not in the list leaves the name empty; the invoice is still
                // shown.
                const TSupplierInfo *supplier = suppliers.SeekVendor(vendor);
                // The discount is the sum of the three percents, as the invoice shows them.
                const Money discount = VendorInvMoney(table, "ACHDISC") + VendorInvMoney(table, "INVDISC") + VendorInvMoney(table, "PAYDISC");
                // The values are placed by position and must follow the order of the TVendorInvRow
                // indexes, which the filter and SetFocusedState use.
                row->Values = {date.isValid() ? QVariant(date) : QVariant(), text("INV_NR"), supplier ? supplier->Name : QString(),
                               text("REFERENCE"), money("AMOUNT"), QVariant::fromValue(discount), money("NETTO"),
                               state != isCreated, VendorInvInt(table, "ID"), state, vendor, VendorInvInt(table, "POSID")};
                // The key by which Delete finds the row again with FindKey.
                row->SetID(VendorInvInt(table, "ID"));
                rows.push_back(std::move(row));
            }
        });
    } catch (const Exception &error) {
        // A read that breaks off halfway shows an empty list and the error, not a part of the
        // invoices that could pass for all of them.
        rows.clear();
        ShowFailure(error.Message());
    }
    FList.BeginUpdate();
    FList.Clear();
    for (auto &row : rows)
        FList.Add(std::move(row));
    FList.EndUpdate();
}

TCommandSet TVendorInvForm::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | QuitCommand;
}

// Any stored invoice can be opened for change, but only a created one can be erased. CMD_CHANGE
// also governs accepting and closing, which have no command of their own.
bool TVendorInvForm::GetCommandEnable(int command) const
{
    const TVendorInvRow *row = Focused();
    switch (command) {
    case CMD_ADD:
    case CMD_PREVIEW:
    case CMD_PRINT: return true;
    case CMD_CHANGE: return row && row->ID() > 0;
    case CMD_ERASE: return row && row->ID() > 0 && row->State() == isCreated;
    case CMD_QUIT: return TFormRetailStockDocuments::GetCommandEnable(command);
    default: return false;
    }
}

void TVendorInvForm::Add()
{
    // Stays 0 when the dialog is cancelled or fails, and then the list is not read again.
    int id = 0;
    RunDialogOnce([&] {
        try {
            if (OnAddInvoice) {
                id = OnAddInvoice();
            } else {
                // The page is passed twice: as the owner and as the acceptor, so "Accept invoice"
                // in the dialog comes back to AcceptInvoice below.
                TRetailInvoice dialog(this, this, FSetup.Invoices);
                id = dialog.AddNew();
            }
        } catch (const Exception &error) {
            ShowFailure(error.Message());
        }
    });
    if (id <= 0)
        return;
    Reload();
    Focus(id);
}

void TVendorInvForm::Change()
{
    const TVendorInvRow *row = Focused();
    if (!row || row->ID() < 1) {
        QApplication::beep();
        return;
    }
    // Copied before the dialog opens, because Reload destroys the row it was read from.
    const int id = row->ID();
    bool changed = false;
    RunDialogOnce([&] {
        try {
            if (OnChangeInvoice) {
                changed = OnChangeInvoice(id);
            } else {
                TRetailInvoice dialog(this, this, FSetup.Invoices);
                changed = dialog.Change(id);
            }
        } catch (const Exception &error) {
            ShowFailure(error.Message());
        }
    });
    if (!changed)
        return;
    Reload();
    Focus(id);
}

void TVendorInvForm::Delete()
{
    const TVendorInvRow *row = Focused();
    // Accepting and closing change the invoice: the Change right, as on the ribbon.
    if (!row || row->ID() < 1 || row->State() != isCreated || !CommandEnable(CMD_CHANGE)) {
        QApplication::beep();
        return;
    }
    const int id = row->ID();
    // The grid position is noted before the row goes, so that the focus can return to the same
    // place in the grid.
    const int at = Grid()->currentIndex().row();
    if (!CanDelete())
        return;
    const TDocumentChange result = RunDocumentChange([&] { return DeleteStoredInvoice(FSetup.Invoices.StockPath, id); }, [this](const QString &text) { ShowFailure(text); });
    // Refused means that the stored invoice no longer allowed the deletion, so the list is out of
    // date and is read again. After a successful deletion just the one row is removed, without
    // reading the table.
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

// Called by the invoice dialog. "Can not accept invoice. Reason: PLU 57: the line has no price."
// is returned as "PLU 57: the line has no price."; an empty failure means the invoice was no
// longer open for acceptance and gets a text of its own.
bool TVendorInvForm::AcceptInvoice(int invoiceID, QString &reason)
{
    // The dialog says "Can not accept invoice. Reason: " itself: the reason is the cause alone.
    reason.clear();
    QString failure;
    if (RunAcceptance(invoiceID, failure))
        return true;
    const QString prefix = Translate(QStringLiteral("Can not accept invoice. Reason: "));
    reason = failure.isEmpty() ? VendorInvTr("the invoice is no longer a created invoice.")
             : failure.startsWith(prefix) ? failure.mid(prefix.size()) : failure;
    return false;
}

// False has two meanings, told apart by `failure`: empty when the invoice could not be held as
// created, filled and logged when an error occurred. Both callers depend on this.
bool TVendorInvForm::RunAcceptance(int invoiceID, QString &failure)
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Restores the cursor on every way out, also when an exception of another type passes through.
    const struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    try {
        return AcceptStoredInvoice(FSetup, invoiceID);
    } catch (const Exception &error) {
        failure = error.Message();
        Logger()->Log(failure, ltError);
        return false;
    }
}

void TVendorInvForm::AcceptFocused()
{
    const TVendorInvRow *row = Focused();
    if (!row || row->ID() < 1 || row->State() != isCreated) {
        QApplication::beep();
        return;
    }
    const int id = row->ID();
    // Read ahead of the acceptance for the closing message, as the row may leave the grid once its
    // state changes.
    const QString number = row->GetValue(TVendorInvRow::viDocument).toString();
    QString failure;
    if (!RunAcceptance(id, failure)) {
        if (!failure.isEmpty()) {
            ShowFailure(failure);
            return;
        }
        QApplication::beep();   // another station changed it meanwhile
        Reload();
        Focus(id);
        return;
    }
    SetFocusedState(isAccepted);
    MessageBoxes::ShowInformation(VendorInvTr("Invoice %1 is accepted.").arg(number), MessageBoxes::OkButton);
}

// Brings the row in line with what the storage step has just written; it stores nothing itself. It
// needs a focused row, so it is called only after a successful change of that row. State, accepted
// flag and station are set together, since the filter and the grid read them separately.
void TVendorInvForm::SetFocusedState(int state)
{
    // One row repaints, or leaves the grid when the filter no longer shows it.
    TVendorInvRow *changed = Focused();
    changed->Values[TVendorInvRow::viState] = state;
    changed->Values[TVendorInvRow::viAccepted] = state != isCreated;
    changed->Values[TVendorInvRow::viPosID] = FSetup.Invoices.StationID;
    FList.DataChanged(changed);
}

// Works as Delete does: a refusal means the stored state has changed, so the list is read again,
// while an error is shown and leaves the row as it was.
void TVendorInvForm::CloseInvoice()
{
    const TVendorInvRow *row = Focused();
    if (!row || row->ID() < 1 || row->State() != isAccepted || !CommandEnable(CMD_CHANGE)) {
        QApplication::beep();
        return;
    }
    const int id = row->ID();
    const TDocumentChange result = RunDocumentChange([&] { return CloseStoredInvoice(FSetup.Invoices.StockPath, id, FSetup.Invoices.StationID); }, [this](const QString &text) { ShowFailure(text); });
    if (result == TDocumentChange::Refused) {
        Reload();
        Focus(id);
    }
    if (result != TDocumentChange::Made)
        return;
    SetFocusedState(isClosed);
}

bool TVendorInvForm::ShowGridMenu(const QPoint &at)
{
    // Moves the focus to the row under the pointer first, because the menu's actions work on the
    // focused row. An empty spot or a closed invoice gets a beep and no menu.
    const auto *row = static_cast<const TVendorInvRow *>(FocusDocumentAt(at));
    if (!row || row->ID() < 1 || row->State() > isAccepted) {
        QApplication::beep();
        return false;
    }
    // A created invoice offers Accept and an accepted one Close invoice, so the steps can only be
    // taken in order. Without the Change right the action is still visible but disabled.
    FAcceptAction->setVisible(row->State() <= isCreated);
    FCloseAction->setVisible(row->State() == isAccepted);
    FAcceptAction->setEnabled(CommandEnable(CMD_CHANGE));
    FCloseAction->setEnabled(CommandEnable(CMD_CHANGE));
    PopupGridMenu(at);
    return true;
}

// The period is chosen first; the report is made by the callback, which gets both dates. A handler
// set in OnShowReport replaces the built-in report.
void TVendorInvForm::Preview()
{
    ShowPeriodReport(VendorInvTr("Invoices"), [this](QDate from, QDate until) {
        if (OnShowReport)
            OnShowReport(from, until);
        else
            CreateInvoiceReport(from, until, this);
    });
}

void TVendorInvForm::Print()
{
    // Prints by ID, so the focused row must be a stored invoice; its state does not matter.
    const TVendorInvRow *row = Focused();
    if (!row || row->ID() < 1) {
        QApplication::beep();
        return;
    }
    printinvoice(true, row->ID(), this);
}
