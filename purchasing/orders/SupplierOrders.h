#pragma once
#include <QStringList>
#include <memory>
#include <vector>

class TOrder;
class TOrderData;
class TOrderExport;
class TPassedOnOrders;
class TSupplierItem;
class TedOrderItem;

// The orders that the wizard's sending makes of its order, one per chosen supplier line, and
// how they are stored: apart from the sending page, so that they run without a window.
struct TSupplierOrder {
    int Row = 0;                           // the supplier line's position in the wizard's order
    int SupplierID = 0, CategoryID = 0;    // of that supplier line
    TOrder *Order = nullptr;
    std::unique_ptr<TOrder> Owned;         // a new order; null when it is the wizard's own
    std::vector<TedOrderItem *> Moved;     // the wizard's lines it takes
    bool Refused = false;                  // it leaves lines behind
    bool Kept = false;                     // of a supplier line not chosen: stored open, not sent
};

// An order becomes the order of a supplier line: its supplier, VAT, back order, reference,
// category and delivery date.
void TakeSupplierLine(TOrder &order, const TSupplierItem &entry);

// One new order (in `data`) per supplier line of `order` whose "Do Order" is on, made from the
// last supplier line to the first, each with copies of `order`'s lines of that supplier and
// category. A line the new order refuses stays in `order` and is named in `problems`; the rows of
// supplier lines with nothing to order are added to `empty` and get no order. The lines of supplier
// lines not chosen stay with their supplier: `order` keeps those of the first such line that has
// any, each other gets a new order (`Kept`) that is stored open and not sent.
std::vector<TSupplierOrder> MakeSupplierOrders(TOrderData &data, TOrder &order, QStringList &problems, std::vector<int> &empty);

// Stores the supplier orders and what `order` keeps as one change, after every new order has
// taken its number: a run that stops, or is killed, anywhere leaves either no order made and every
// line in `order`, or every order made and its lines gone from `order`, so sending again never
// orders a line twice. Then the lines and supplier entries the orders took leave `order` in
// memory too, and `order` is in state 3 when nothing is left. A wizard's order never stored that
// keeps nothing gets no header. False, with nothing written and `order` as it was, when a number
// could not be had or the change could not be written; the reason then goes to `problems` (empty
// when the order model told the user). `ownStored` tells whether `order` was written.
bool StoreSupplierOrders(TOrder &order, std::vector<TSupplierOrder> &parts, bool emergency, QStringList &problems, bool &ownStored);

// How passing one stored order on to its supplier ended.
struct TOrderSending {
    enum TOutcome {
        Sent,           // passed on (or sent without transmission) and marked sent (state 1)
        NotSent,        // nothing went out: it may be sent again; `Reason` says why
        NotMarkedSent,  // the supplier has it, but its state could not be saved; `Reason` says why,
                        // `NoteFailure` why it could not be noted either (then nothing keeps it
                        // from a second send)
    };
    TOutcome Outcome = NotSent;
    QString Reason, NoteFailure;
};

// Passes the stored order `placed` on to its supplier: with `exporter` (its library, loaded and
// connected) the order is claimed in the record of orders passed on (TPassedOnOrders::Claim:
// refused when another window or station has it or when its stored header is no longer the one
// `placed` saved), the library is asked, the order is noted passed on, its state 1 is saved and
// the note dropped; without one it is sent without transmission (state 1 only). `failure` (the
// library could not be had) sends nothing. Runs without a window; the user's texts are the
// caller's.
TOrderSending SendStoredOrder(TOrder &placed, TPassedOnOrders &passedOn, TOrderExport *exporter, const QString &plugin,
                              const QString &failure, int userID);
