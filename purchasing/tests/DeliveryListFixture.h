/*
 * Fills the delivery and order tables for list and report tests with rows chosen down to the ID,
 * station and state, which a save through the delivery data module would not leave to the caller.
 * A call opens its table through the installation, appends and posts, so the order of calls is the
 * order of rows in the table. Headers, lines and orders are tied together only by the IDs passed
 * in, and nothing here checks that they match.
 */
#pragma once
#include "purchasing/tests/DeliveryFixture.h"

#include <QDate>

namespace DeliveryTesting {

// Writes delivery headers, delivery lines and orders straight into the tables, as another
// station would have left them.
struct TDeliveryRows {
    // Held by reference, so the installation must outlive this object. The methods can be const
    // because they change files, not members.
    const TDeliveryInstallation &Inst;

    void Header(int id, int vendor, QDate date, const char *reference, int state, const char *docNr, int station) const
    {
        auto table = Inst.Table(Inst.Stock, "rtDelivery.DBF");
        table->Append();
        table->FieldByName("ID").SetAsInteger(id);
        table->FieldByName("VENDORID").SetAsInteger(vendor);
        table->FieldByName("DELIV_DATE").SetValue(date);
        table->FieldByName("REFERENCE").SetAsString(QString::fromLatin1(reference));
        table->FieldByName("STATE").SetAsInteger(state);
        table->FieldByName("DOC_NR").SetAsString(QString::fromLatin1(docNr));
        table->FieldByName("STATIONID").SetAsInteger(station);
        table->Post();
    }

    // Filled by position, so the order of the fields matters. {1, 100, 11, 2, 12, 12, 0, 0, 10} is
    // delivery 1, PLU 100, package 11, 2 packages holding 12 units, 12 accepted, of order 10.
    // Values left off at the end fall back to the defaults.
    struct TLine {
        int Delivery, PLU, Package, Received, Items, Accepted, Damaged = 0, Returned = 0, Order = 0;
        const char *Reason = "";
    };
    void Line(const TLine &line) const
    {
        auto table = Inst.Table(Inst.Stock, "rtDelivDetls.DBF");
        table->Append();
        table->FieldByName("DELIVERYID").SetAsInteger(line.Delivery);
        table->FieldByName("PLU").SetAsInteger(line.PLU);
        table->FieldByName("PACKAGEID").SetAsInteger(line.Package);
        table->FieldByName("RECEIVED").SetAsInteger(line.Received);
        table->FieldByName("ITEMSQTY").SetAsInteger(line.Items);
        table->FieldByName("QTY").SetAsInteger(line.Accepted);
        table->FieldByName("DAMAGED").SetAsInteger(line.Damaged);
        table->FieldByName("TORETURN").SetAsInteger(line.Returned);
        table->FieldByName("ORDERID").SetAsInteger(line.Order);
        // The one reason goes to a single field: with Damaged at 2 it is the damage reason, with
        // Damaged at 0 the return reason, even when nothing is returned.
        table->FieldByName(line.Damaged ? "DMGE_REASN" : "RTRN_REASN").SetAsString(QString::fromLatin1(line.Reason));
        table->Post();
    }

    // An order with lines of (PLU, packages, units, delivered units, supply condition).
    void Order(int id, QDate date, int state, int changeBy, std::initializer_list<std::tuple<int, int, int, int, int>> lines) const
    {
        auto header = Inst.Table(Inst.Stock, "rtOrders.DBF");
        header->Append();
        header->FieldByName("ID").SetAsInteger(id);
        // Number and reference derive from the ID: order 10 becomes "ORD10" and "Ref 10".
        header->FieldByName("ORDERNR").SetAsString(QStringLiteral("ORD%1").arg(id));
        header->FieldByName("REFERENCE").SetAsString(QStringLiteral("Ref %1").arg(id));
        header->FieldByName("ORDERDATE").SetValue(date);
        header->FieldByName("STATE").SetAsInteger(state);
        header->FieldByName("CHANGEBY").SetAsInteger(changeBy);
        header->Post();
        auto table = Inst.Table(Inst.Stock, "rtOrdDetls.DBF");
        for (const auto &[plu, packages, items, delivered, condition] : lines) {
            table->Append();
            table->FieldByName("ORDERID").SetAsInteger(id);
            table->FieldByName("PLU").SetAsInteger(plu);
            table->FieldByName("QTY").SetAsInteger(packages);
            table->FieldByName("ITEMSQTY").SetAsInteger(items);
            table->FieldByName("DELIVERED").SetAsInteger(delivered);
            // In the order lines this field takes the supply condition, not the ID of a delivery.
            table->FieldByName("DELIVERYID").SetAsInteger(condition);
            table->Post();
        }
    }
};

} // namespace DeliveryTesting
