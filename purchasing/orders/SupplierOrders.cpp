#include "purchasing/orders/SupplierOrders.h"

#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/os/Exception.h"
#include "platform/db/TableChange.h"
#include "purchasing/StockTables.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderExport.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrderTables.h"
#include "purchasing/orders/PassedOnOrders.h"

#include <QDateTime>

#include <set>

void TakeSupplierLine(TOrder &order, const TSupplierItem &entry)
{
    order.SetSupplierID(entry.SupplierID);
    order.SetVatExclude(entry.VatExclude);
    order.SetValue(TOrder::ovBackOrderEnabled, entry.BackOrder);
    order.SetValue(TOrder::ovReference, entry.Reference);
    order.CategoryID = entry.CategoryID;
    order.SetValue(TOrder::ovDeliveryDate, entry.DeliveryDate);
}

namespace {

bool AnythingToOrder(const TOrder &order)
{
    for (int i = 0; i < order.Count(); ++i)
        if (order.Items(i)->Qty != 0)
            return true;
    return false;
}

} // namespace

std::vector<TSupplierOrder> MakeSupplierOrders(TOrderData &data, TOrder &order, QStringList &problems, std::vector<int> &empty)
{
    const auto holdsLines = [&order](const TSupplierItem &entry) {
        for (int i = 0; i < order.Count(); ++i) {
            const TedOrderItem &line = *order.Items(i);
            if (line.Qty != 0 && line.GetSupplierID() == entry.SupplierID && line.GetOrderItemCategoryID() == entry.CategoryID)
                return true;
        }
        return false;
    };
    // The lines of a supplier not chosen stay that supplier's: the wizard's order stays the open
    // order of the first such supplier, every other gets an open order of its own, so that no
    // order is stored without a supplier.
    int ownRow = -1;
    for (int s = 0; s < order.SupplierCount() && ownRow < 0; ++s)
        if (!order.Suppliers(s)->DoOrder && holdsLines(*order.Suppliers(s)))
            ownRow = s;
    std::vector<TSupplierOrder> parts;
    for (int s = order.SupplierCount() - 1; s >= 0; --s) {
        const TSupplierItem &entry = *order.Suppliers(s);
        const bool kept = !entry.DoOrder;
        if (kept && (s == ownRow || !holdsLines(entry)))
            continue;
        TSupplierOrder part;
        part.Row = s;
        part.Kept = kept;
        part.SupplierID = entry.SupplierID;
        part.CategoryID = entry.CategoryID;
        part.Owned = std::make_unique<TOrder>(data);
        part.Order = part.Owned.get();
        TOrder &made = *part.Owned;
        TakeSupplierLine(made, entry);
        made.SetValue(TOrder::ovEditor, order.Editor());
        made.AdviseProperties = order.AdviseProperties;
        made.SetValue(TOrder::ovWareHouse, order.WareHouse());
        for (int i = order.Count() - 1; i >= 0; --i) {
            TedOrderItem &line = *order.Items(i);
            if (line.GetSupplierID() != entry.SupplierID || line.GetOrderItemCategoryID() != entry.CategoryID)
                continue;
            TedOrderItem *added = nullptr;
            if (!made.AddItem(line.PLU, line.GetPackageID(), made.CategoryID == -1, &added) || !added) {
                // The line stays in the wizard's order and is named.
                part.Refused = true;
                problems << Translate(QStringLiteral("The order of %1 can not take the product with PLU = %2 (%3); the line stays in this order."))
                                .arg(entry.SupplierName()).arg(line.PLU).arg(line.Description);
                continue;
            }
            added->SetSupplierID(line.GetSupplierID());
            added->SelectPackage(line.GetPackageID());
            added->Qty = line.Qty;
            added->QtyMenu = line.QtyMenu;
            added->QtyHistory = line.QtyHistory;
            added->QtyProduct = line.QtyProduct;
            added->QtyCategory = line.QtyCategory;
            // What the purchaser edited in the grid goes along.
            added->PackPrice = line.PackPrice;
            added->Discount = line.Discount;
            added->OpenBookPrice1 = line.OpenBookPrice1;
            added->OpenBookPrice2 = line.OpenBookPrice2;
            added->Remark = line.Remark;
            part.Moved.push_back(&line);
        }
        if (!AnythingToOrder(made)) {
            // Nothing this supplier could be sent: its lines stay.
            if (!kept)
                empty.push_back(s);
            continue;
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

bool StoreSupplierOrders(TOrder &order, std::vector<TSupplierOrder> &parts, bool emergency, QStringList &problems, bool &ownStored)
{
    ownStored = false;
    std::set<const TedOrderItem *> moved;
    std::set<std::pair<int, int>> leaving;
    for (const TSupplierOrder &part : parts) {
        moved.insert(part.Moved.begin(), part.Moved.end());
        if (!part.Refused)
            leaving.insert({part.SupplierID, part.CategoryID});
    }
    const auto keepLine = [&moved](const TedOrderItem &line) { return line.Qty != 0 && !moved.count(&line); };
    const auto keepSupplier = [&leaving](const TSupplierItem &entry) { return !leaving.count({entry.SupplierID, entry.CategoryID}); };
    bool anyLeft = order.KeptRowCount() > 0;
    for (int i = 0; i < order.Count() && !anyLeft; ++i)
        anyLeft = keepLine(*order.Items(i));

    // What the wizard's order keeps of one supplier line only is that supplier's open order, not
    // an order without supplier; several lines kept stay its proposal over their suppliers.
    const auto keepsLines = [&](const TSupplierItem &entry) {
        for (int i = 0; i < order.Count(); ++i) {
            const TedOrderItem &line = *order.Items(i);
            if (keepLine(line) && line.GetSupplierID() == entry.SupplierID && line.GetOrderItemCategoryID() == entry.CategoryID)
                return true;
        }
        return false;
    };
    const TSupplierItem *soleKept = nullptr;
    int keptEntries = 0;
    for (int i = 0; i < order.SupplierCount(); ++i)
        if (keepSupplier(*order.Suppliers(i)) && keepsLines(*order.Suppliers(i))) {
            soleKept = order.Suppliers(i);
            ++keptEntries;
        }
    // What the order was, to take back when nothing is written.
    TSupplierItem former;
    former.SupplierID = order.SupplierID();
    former.CategoryID = order.CategoryID;
    former.VatExclude = order.VatExclude();
    former.BackOrder = order.BackOrderEnabled();
    former.Reference = order.Reference();
    former.DeliveryDate = order.DeliveryDate();
    // Lines of several suppliers left behind (a line a supplier's order refused beside a supplier
    // not chosen) would make one order without supplier: nothing is stored, and the purchaser
    // removes the refused lines or chooses their suppliers.
    if (anyLeft && keptEntries > 1 && order.SupplierID() == 0) {
        QStringList names;
        for (int i = 0; i < order.SupplierCount(); ++i)
            if (keepSupplier(*order.Suppliers(i)) && keepsLines(*order.Suppliers(i)))
                names << order.Suppliers(i)->SupplierName();
        problems << Translate(QStringLiteral("The lines of %1 would stay in one order without a supplier; nothing is stored. "
                                             "Remove the lines that can not be ordered, or choose their suppliers, and send again."))
                        .arg(names.join(QStringLiteral(", ")));
        return false;
    }
    const bool takeSupplier = anyLeft && keptEntries == 1 && order.SupplierID() == 0;
    const auto restore = [&] {
        if (takeSupplier)
            TakeSupplierLine(order, former);
    };
    if (takeSupplier)
        TakeSupplierLine(order, *soleKept);

    std::vector<TOrder::TSaving> savings(parts.size());
    TOrder::TSaving own;
    bool ownBegun = false;
    try {
        // One change over the order tables, begun before the numbers are taken: every order joins it.
        TTableChange change(QStringLiteral("orders of the order wizard"));
        StockTables::RunStep<EOrderError>(QStringLiteral("save the order"), QString::fromLatin1(OrderTables::OrdersTableName),
                                          [&] { change.Begin(order.Tables()); });
        for (size_t i = 0; i < parts.size(); ++i)
            if (!parts[i].Order->BeginSave(savings[i], true)) {
                problems << QString();   // the order model told the user why ("Orders table is busy.")
                restore();
                return false;
            }
        if (order.ID() != 0 || anyLeft) {
            ownBegun = order.BeginSave(own, false, true);
            if (!ownBegun) {
                problems << QString();
                restore();
                return false;
            }
        }
        for (size_t i = 0; i < parts.size(); ++i)
            parts[i].Order->Store(savings[i], true, emergency);
        if (ownBegun)
            order.Store(own, true, true, keepLine, keepSupplier);
        StockTables::CommitChange<EOrderError>(change, QStringLiteral("save the order"), QString::fromLatin1(OrderTables::OrdersTableName));
    } catch (const Exception &error) {
        // Nothing is written: the numbers the new orders took stay unused.
        if (ownBegun)
            order.EndSave(own, false);
        restore();
        problems << error.Message();
        return false;
    }
    for (size_t i = 0; i < parts.size(); ++i)
        parts[i].Order->EndSave(savings[i], true);
    order.BeginUpdate();
    order.BeginSupplierUpdate();
    for (int i = order.Count() - 1; i >= 0; --i)
        if (!keepLine(*order.Items(i)))
            order.DeleteItem(i, true);
    for (int i = order.SupplierCount() - 1; i >= 0; --i)
        if (!keepSupplier(*order.Suppliers(i)))
            order.DeleteSupplier(order.Suppliers(i)->SupplierID, order.Suppliers(i)->CategoryID);
    order.EndSupplierUpdate();
    order.EndUpdate();
    if (!anyLeft)
        order.SetValue(TOrder::ovState, 3);
    if (ownBegun)
        order.EndSave(own, true);
    ownStored = ownBegun;
    return true;
}

TOrderSending SendStoredOrder(TOrder &placed, TPassedOnOrders &passedOn, TOrderExport *exporter, const QString &plugin,
                              const QString &failure, int userID)
{
    TOrderSending result;
    if (!failure.isEmpty()) {
        result.Reason = failure;
        return result;
    }
    bool passed = false;   // the library took the order
    if (exporter) {
        // Claimed as one step under the record's lock right before the library is asked: a run
        // that ends before the answer is noted leaves an order the next send asks about, never
        // one sent again unasked, and a second window or station sends nothing.
        try {
            result.Reason = passedOn.Claim({placed.ID(), placed.OrderNr(), placed.SupplierID(), QDateTime::currentDateTime()},
                                           placed.StoredVersion());
        } catch (const Exception &error) {
            result.Reason = error.Message();
        }
        if (!result.Reason.isEmpty())
            return result;
        if (!exporter->PlaceOrder(placed.ID())) {
            result.Reason = Translate(QStringLiteral("the export library \"%1\" refused it")).arg(plugin);
            try {
                passedOn.Remove(placed.ID());
            } catch (const Exception &error) {
                // The note stays: the next send asks whether the supplier has the order.
                Logger()->Log(error.Message(), ltWarning);
            }
            return result;
        }
        passed = true;
        // The supplier has the order: it is noted before its state is written, so that it is
        // never sent a second time, whatever becomes of that write.
        try {
            passedOn.Add({placed.ID(), placed.OrderNr(), placed.SupplierID(), QDateTime::currentDateTime()});
        } catch (const Exception &error) {
            result.NoteFailure = error.Message();
        }
    }
    try {
        placed.SetValue(TOrder::ovState, 1);
        placed.SaveOrder(false, false, true, true);
    } catch (const Exception &error) {
        result.Outcome = passed ? TOrderSending::NotMarkedSent : TOrderSending::NotSent;
        result.Reason = error.Message();
        return result;
    }
    Logger()->Log(QStringLiteral("Order %1 sent to supplier %2 by user %3").arg(placed.OrderNr()).arg(placed.SupplierID()).arg(userID));
    if (passed) {
        try {
            passedOn.Remove(placed.ID());
        } catch (const Exception &error) {
            // The note stays; the state is saved, so the next send only drops it.
            Logger()->Log(error.Message(), ltWarning);
        }
    }
    result.Outcome = TOrderSending::Sent;
    return result;
}
