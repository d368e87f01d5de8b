#include "purchasing/deliveries/DeliveryAcceptance.h"

#include "core/MessageBoxes.h"
#include "foundation/DocumentSave.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "purchasing/deliveries/DeliveryData.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrderTables.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <limits>
#include <map>


namespace {

// A line row of the delivery that goes into the emergency order.
struct TFreeRow {
    qint64 RecNo;
    int PLU;
    int PackageID;
    int Received;
    bool InOrder = false;   // its line is in the emergency order
};

} // namespace

TAcceptResult AcceptDelivery(int id, const TDeliverySetup &setup, IOrderUser &user, const TDocumentVersion &shown)
{
    if (setup.Orders.Warehouse == 0) {
        user.Error(Translate(QStringLiteral("Warehouse for this station has not been defined")));
        return TAcceptResult::NoWarehouse;
    }
    if (id == 0)
        return TAcceptResult::NotAcceptable;
    const QString linesName = QString::fromLatin1(DeliveryTables::LinesTableName);
    TdmDeliveryData deliveries(setup);
    TTable &header = deliveries.DeliveryTable();
    TTable &rows = deliveries.DelivDtlTable();
    // The order's tables join the change: they outlive it.
    std::unique_ptr<TOrderData> orderData;
    TDocumentSaveAs<EOrderError> save(QStringLiteral("accept the delivery"), header);
    save.Step(linesName, [&] {
        rows.Open();
        rows.SetIndexFieldNames(QStringLiteral("DELIVERYID"));
    });
    save.AddLines(rows, QStringLiteral("DELIVERYID"));
    save.Begin();
    // Accepted, closed or deleted meanwhile: nothing to accept (a copy shown in another state is
    // refused with the reason).
    if (!save.Hold(id, shown, DeliveryChangedMeanwhile) || save.Stored().State != dsCreated)
        return TAcceptResult::NotAcceptable;
    const int vendor = save.StoredValue(QStringLiteral("VENDORID")).toInt();
    const QDate date = save.StoredValue(QStringLiteral("DELIV_DATE")).toDate();
    const QString reference = save.StoredValue(QStringLiteral("REFERENCE")).toString().trimmed();
    const QString docNr = save.StoredValue(QStringLiteral("DOC_NR")).toString().trimmed();
    // The delivery's GUID is the source of its emergency order's mark; one without it gets one now,
    // written with the acceptance.
    QUuid guid = QUuid::fromString(save.StoredValue(QStringLiteral("GUID")).toString().trimmed());
    const bool newGuid = guid.isNull();
    if (newGuid)
        guid = QUuid::createUuid();

    std::vector<TFreeRow> free;
    std::vector<std::pair<qint64, int>> taken;   // rows of the delivery with another order: (row, order)
    const auto freeRow = [&rows](qint64 row) {
        rows.SetRecNo(row);
        return TFreeRow{row, rows.FieldByName(QStringLiteral("PLU")).AsInteger(), rows.FieldByName(QStringLiteral("PACKAGEID")).AsInteger(),
                        rows.FieldByName(QStringLiteral("RECEIVED")).AsInteger()};
    };
    save.Step(linesName, [&] {
        for (const qint64 row : save.Rows(rows)) {
            rows.SetRecNo(row);
            const int order = rows.FieldByName(QStringLiteral("ORDERID")).AsInteger();
            if (order == 0)
                free.push_back(freeRow(row));
            else
                taken.push_back({row, order});
        }
    });

    TOrder::TSaving saving;
    bool saveOrder = false;
    if (!free.empty()) {
        orderData = std::make_unique<TOrderData>(setup.Orders);
        TOrder &order = orderData->Order();
        const QUuid mark = DocumentSave::SideMark(guid, QStringLiteral("order"));
        // An emergency order that a killed run of this acceptance stored carries its mark: it is
        // written over, and the rows it had tied to it are free again, so a retry makes no second
        // order. A placed order of the same number is never taken for it.
        int leftOrder = 0;
        save.Step(QString::fromLatin1(OrderTables::OrdersTableName), [&] {
            save.Change().Begin(order.Tables());
            leftOrder = FindLeftOrder(*orderData, mark);
        });
        if (leftOrder != 0)
            for (const auto &[row, tied] : taken)
                if (tied == leftOrder)
                    free.push_back(freeRow(row));
        order.SetUser(&user);
        SetUpAcceptanceOrder(order, vendor, date, docNr, reference, setup.Orders.UserID, mark);
        // Each row becomes a line on the delivering supplier's terms for the row's package: the
        // condition the delivery offered, else the supplier's own for that package. Rows of one
        // product and package share one line; a return row, or a row nothing came in, orders
        // nothing and stays without order, as does a row the supplier has no terms for.
        std::map<std::pair<int, int>, TedOrderItem *> made;   // (PLU, package) -> its line
        for (TFreeRow &row : free) {
            if (row.Received <= 0)
                continue;
            const auto key = std::make_pair(row.PLU, row.PackageID);
            if (const auto it = made.find(key); it != made.end()) {
                const qint64 sum = qint64(it->second->Qty) + row.Received;
                if (sum <= std::numeric_limits<int>::max()) {
                    it->second->Qty = int(sum);
                    row.InOrder = true;
                }
                continue;
            }
            TedOrderItem *line = order.AddPackageItem(row.PLU, row.PackageID, true);
            if (!line)
                continue;
            const int offered = deliveries.OfferedConditionID(row.PLU, vendor, row.PackageID);
            bool terms = false;
            for (int i = 0; i < line->ConditionCount() && offered != 0 && !terms; ++i)
                terms = line->Conditions(i)->DeliveryID == offered && line->Conditions(i)->VendorID == vendor;
            if (terms)
                line->SetConditionID(offered);
            else
                terms = line->GetSupplierID() == vendor && line->SelectPackage(row.PackageID);
            if (!terms) {
                for (int i = order.Count() - 1; i >= 0; --i)
                    if (order.Items(i) == line) {
                        order.DeleteItem(i, true);
                        break;
                    }
                continue;
            }
            line->Qty = row.Received;
            made[key] = line;
            row.InOrder = true;
        }
        if (leftOrder != 0)
            order.TakeOverStored(leftOrder);
        saveOrder = order.Count() > 0 || leftOrder != 0;
        if (saveOrder && !order.BeginSave(saving, true, true))
            return TAcceptResult::OrderNotSaved;   // the order told the user: its table is busy
    }

    // The order, the rows' ties to it and the delivery's state as one change, the state last.
    try {
        if (saveOrder)
            orderData->Order().Store(saving, true, true);
        save.Step(linesName, [&] {
            for (const TFreeRow &row : free) {
                const int orderID = saveOrder && row.InOrder ? saving.ID : 0;
                rows.SetRecNo(row.RecNo);
                if (rows.FieldByName(QStringLiteral("ORDERID")).AsInteger() == orderID)
                    continue;
                rows.Edit();
                rows.FieldByName(QStringLiteral("ORDERID")).SetAsInteger(orderID);
                save.Change().Post(rows);
            }
        });
        save.Commit(dsAccepted, [&](TTable &h) {
            h.FieldByName(QStringLiteral("STATIONID")).SetAsInteger(setup.Orders.StationID);
            if (newGuid)
                h.FieldByName(QStringLiteral("GUID")).SetAsString(DocumentSave::GuidText(guid));
        });
    } catch (...) {
        if (saveOrder)
            orderData->Order().EndSave(saving, false);
        throw;
    }
    if (saveOrder)
        orderData->Order().EndSave(saving, true);
    return TAcceptResult::Accepted;
}

void AcceptDelivery(int id, const TDocumentVersion &shown)
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    try {
        if (AcceptDelivery(id, ProgramDeliverySetup(), MessageBoxOrderUser(), shown) == TAcceptResult::NotAcceptable)
            QApplication::beep();
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        Logger()->Log(text, ltError);
        MessageBoxes::ShowError(text, MessageBoxes::CancelButton);
    }
}
