#include "purchasing/deliveries/DeliveryAcceptance.h"

#include "core/MessageBoxes.h"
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

TAcceptResult AcceptDelivery(int id, const TDeliverySetup &setup, IOrderUser &user)
{
    if (setup.Orders.Warehouse == 0) {
        user.Error(Translate(QStringLiteral("Warehouse for this station has not been defined")));
        return TAcceptResult::NoWarehouse;
    }
    const QString operation = QStringLiteral("accept the delivery");
    const QString headerName = QString::fromLatin1(DeliveryTables::DeliveryTableName);
    const QString linesName = QString::fromLatin1(DeliveryTables::LinesTableName);
    TdmDeliveryData deliveries(setup);
    TTable &header = deliveries.DeliveryTable();
    TTable &rows = deliveries.DelivDtlTable();
    QString current = headerName;
    std::vector<TFreeRow> free;
    std::vector<std::pair<qint64, int>> taken;   // rows of the delivery with another order: (row, order)
    int vendor = 0;
    qint64 headerRow = 0;
    QDate date;
    QString reference, docNr;
    try {
        header.Refresh();
        if (id == 0 || !header.FindKey({id}) || header.FieldByName(QStringLiteral("STATE")).AsInteger() >= dsAccepted)
            return TAcceptResult::NotAcceptable;
        headerRow = header.RecNo();
        vendor = header.FieldByName(QStringLiteral("VENDORID")).AsInteger();
        date = header.FieldByName(QStringLiteral("DELIV_DATE")).AsDate();
        reference = header.FieldByName(QStringLiteral("REFERENCE")).AsString().trimmed();
        docNr = header.FieldByName(QStringLiteral("DOC_NR")).AsString().trimmed();
        current = linesName;
        rows.Open();
        rows.SetIndexFieldNames(QStringLiteral("DELIVERYID"));
        for (const qint64 row : StockTables::RowsOf(rows, id)) {
            rows.SetRecNo(row);
            const int order = rows.FieldByName(QStringLiteral("ORDERID")).AsInteger();
            if (order == 0)
                free.push_back({row, rows.FieldByName(QStringLiteral("PLU")).AsInteger(), rows.FieldByName(QStringLiteral("PACKAGEID")).AsInteger(),
                                rows.FieldByName(QStringLiteral("RECEIVED")).AsInteger()});
            else
                taken.push_back({row, order});
        }
    } catch (const EOrderError &) {
        throw;
    } catch (const std::exception &error) {
        throw EOrderError(StockTables::Failure(operation, current, QString::fromUtf8(error.what())));
    }

    std::unique_ptr<TOrderData> orderData;
    TOrder::TSaving saving;
    bool saveOrder = false;
    if (!free.empty()) {
        orderData = std::make_unique<TOrderData>(setup.Orders);
        // An emergency order that a killed run of this acceptance stored is written over, and the
        // rows it had tied to it are free again: a retry makes no second order.
        int leftOrder = 0;
        try {
            current = QString::fromLatin1(OrderTables::OrdersTableName);
            leftOrder = FindLeftOrder(*orderData, docNr, vendor, date, reference, {id});
        } catch (const std::exception &error) {
            throw EOrderError(StockTables::Failure(operation, current, QString::fromUtf8(error.what())));
        }
        if (leftOrder != 0)
            for (const auto &[row, order] : taken)
                if (order == leftOrder) {
                    rows.SetRecNo(row);
                    free.push_back({row, rows.FieldByName(QStringLiteral("PLU")).AsInteger(), rows.FieldByName(QStringLiteral("PACKAGEID")).AsInteger(),
                                    rows.FieldByName(QStringLiteral("RECEIVED")).AsInteger()});
                }
        TOrder &order = orderData->Order();
        order.SetUser(&user);
        SetUpAcceptanceOrder(order, vendor, date, docNr, reference, setup.Orders.UserID);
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
            TedOrderItem *line = nullptr;
            if (!order.AddItem(row.PLU, row.PackageID, true, &line) || !line)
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
    TTableChange change(QStringLiteral("acceptance of delivery %1").arg(id));
    try {
        if (saveOrder)
            orderData->Order().StageSave(change, saving, true, true);
        current = linesName;
        for (const TFreeRow &row : free) {
            const int orderID = saveOrder && row.InOrder ? saving.ID : 0;
            rows.SetRecNo(row.RecNo);
            if (rows.FieldByName(QStringLiteral("ORDERID")).AsInteger() == orderID)
                continue;
            rows.Edit();
            rows.FieldByName(QStringLiteral("ORDERID")).SetAsInteger(orderID);
            change.Post(rows);
        }
        current = headerName;
        header.SetRecNo(headerRow);
        header.Edit();
        if (header.FieldByName(QStringLiteral("STATE")).AsInteger() >= dsAccepted) {
            header.Cancel();
            if (saveOrder)
                orderData->Order().EndSave(saving, false);
            return TAcceptResult::NotAcceptable;   // accepted elsewhere meanwhile
        }
        header.FieldByName(QStringLiteral("STATE")).SetAsInteger(dsAccepted);
        header.FieldByName(QStringLiteral("STATIONID")).SetAsInteger(setup.Orders.StationID);
        change.Post(header);
        StockTables::CommitChange<EOrderError>(change, operation, headerName);
    } catch (const std::exception &error) {
        for (TTable *table : {&rows, &header})
            if (table->State() != dsBrowse)
                table->Cancel();
        if (saveOrder)
            orderData->Order().EndSave(saving, false);
        if (dynamic_cast<const EOrderError *>(&error))
            throw;
        throw EOrderError(StockTables::Failure(operation, current, QString::fromUtf8(error.what())));
    }
    if (saveOrder)
        orderData->Order().EndSave(saving, true);
    return TAcceptResult::Accepted;
}

void AcceptDelivery(int id)
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    try {
        if (AcceptDelivery(id, ProgramDeliverySetup(), MessageBoxOrderUser()) == TAcceptResult::NotAcceptable)
            QApplication::beep();
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        Logger()->Log(text, ltError);
        MessageBoxes::ShowError(text, MessageBoxes::CancelButton);
    }
}
