#include "purchasing/deliveries/DeliveryAcceptance.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "purchasing/deliveries/DeliveryData.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrderTables.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>


namespace {

// A line row of the delivery that belongs to no order.
struct TFreeRow {
    qint64 RecNo;
    int PLU;
    int PackageID;
    bool InOrder = false;   // its line is in the saved emergency order
};

} // namespace

TAcceptResult AcceptDelivery(int id, const TDeliverySetup &setup, IOrderUser &user)
{
    if (setup.Orders.Warehouse == 0) {
        user.Error(Translate(QStringLiteral("Warehouse for this station has not been defined")));
        return TAcceptResult::NoWarehouse;
    }
    const QString operation = QStringLiteral("accept the delivery");
    TdmDeliveryData deliveries(setup);
    TTable &header = deliveries.DeliveryTable();
    TTable &rows = deliveries.DelivDtlTable();
    QString current = QString::fromLatin1(DeliveryTables::DeliveryTableName);
    StockTables::TRowLocks locks;
    std::vector<TFreeRow> free;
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
        // Every row the acceptance writes is held before the order is made, so that a row a till
        // holds stops it before anything is stored.
        locks.Lock(header, headerRow);
        current = QString::fromLatin1(DeliveryTables::LinesTableName);
        rows.Open();
        rows.SetIndexFieldNames(QStringLiteral("DELIVERYID"));
        rows.SetRange({id}, {id});
        for (rows.First(); !rows.Eof(); rows.Next())
            if (rows.FieldByName(QStringLiteral("ORDERID")).AsInteger() == 0)
                free.push_back({rows.RecNo(), rows.FieldByName(QStringLiteral("PLU")).AsInteger(),
                                rows.FieldByName(QStringLiteral("PACKAGEID")).AsInteger()});
        rows.CancelRange();
        for (const TFreeRow &row : free)
            locks.Lock(rows, row.RecNo);
    } catch (const EOrderError &) {
        throw;
    } catch (const std::exception &error) {
        throw EOrderError(StockTables::Failure(operation, current, QString::fromUtf8(error.what())));
    }

    int orderID = 0;
    if (!free.empty()) {
        TOrderData orderData(setup.Orders);
        TOrder &order = orderData.Order();
        order.SetUser(&user);
        order.Reset();
        order.SetSupplierID(vendor);
        order.SetValue(TOrder::ovState, 1);
        order.SetValue(TOrder::ovOrderDate, QDateTime(date, QTime(0, 0)));
        order.SetValue(TOrder::ovReference, reference);
        order.SetValue(TOrder::ovOrderNr, docNr);
        order.CategoryID = -1;
        order.SetValue(TOrder::ovEditor, setup.Orders.UserID);
        for (TFreeRow &row : free) {
            TedOrderItem *line = nullptr;
            if (!order.AddItem(row.PLU, row.PackageID, true, &line) || !line)
                continue;
            line->SetConditionID(deliveries.GetConditionID(row.PLU, row.PackageID));
            rows.SetRecNo(row.RecNo);
            line->Qty = rows.FieldByName(QStringLiteral("RECEIVED")).AsInteger();
        }
        // Lines without packages are no part of the order; their rows stay without it.
        order.filterNulValues();
        for (TFreeRow &row : free)
            for (int i = 0; i < order.Count() && !row.InOrder; ++i)
                row.InOrder = order.Items(i)->PLU == row.PLU && order.Items(i)->GetPackageID() == row.PackageID;
        if (order.Count() > 0) {
            orderID = order.SaveOrder(true, true, true, false);   // tells the user when the table is busy
            if (orderID == 0)
                return TAcceptResult::OrderNotSaved;
        }
    }

    try {
        if (orderID != 0) {
            current = QString::fromLatin1(DeliveryTables::LinesTableName);
            for (const TFreeRow &row : free) {
                if (!row.InOrder)
                    continue;
                rows.SetRecNo(row.RecNo);
                rows.Edit();
                rows.FieldByName(QStringLiteral("ORDERID")).SetAsInteger(orderID);
                rows.Post();
            }
        }
        current = QString::fromLatin1(DeliveryTables::DeliveryTableName);
        header.SetRecNo(headerRow);
        header.Edit();
        header.FieldByName(QStringLiteral("STATE")).SetAsInteger(dsAccepted);
        header.FieldByName(QStringLiteral("STATIONID")).SetAsInteger(setup.Orders.StationID);
        header.Post();
    } catch (const std::exception &error) {
        if (rows.State() != dsBrowse)
            rows.Cancel();
        if (header.State() != dsBrowse)
            header.Cancel();
        throw EOrderError(StockTables::Failure(operation, current, QString::fromUtf8(error.what())));
    }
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
