#pragma once

#include "foundation/DocumentSave.h"

class IOrderUser;
struct TDeliverySetup;

// How an acceptance ended.
enum class TAcceptResult {
    Accepted,        // the delivery is in state 1
    NoWarehouse,     // the station has no warehouse; told to the user
    NotAcceptable,   // no such delivery, ID 0, or not in state 0: nothing changed
    OrderNotSaved,   // the emergency order could not be saved: told to the user, nothing changed
};

// Accepts a created delivery: its lines without an order go into one new emergency order of the
// delivery's supplier (state 1), and the delivery moves to state 1. Books no stock and changes no
// existing order line. The order, the rows' ties to it and the delivery's state are written as
// one change (the state last), after the order's number was taken; when no number can be had
// (the user is told), nothing is written. Only the rows whose line went into the new order
// receive its ID. An emergency order that a killed run of the same acceptance left under the
// delivery's mark (its GUID, DocumentSave::SideMark) is written over instead of a second one made;
// a placed order of the same number is never touched. With `shown` known, a delivery stored in
// another state than the one shown is refused with the reason. A row that can not be written
// raises EOrderError "Can not accept the delivery. Reason: <table>: ..." (or the order's own
// "Can not save the order. Reason: ...") with every table as it was.
TAcceptResult AcceptDelivery(int id, const TDeliverySetup &setup, IOrderUser &user, const TDocumentVersion &shown = {});

// The same for the running program: the wait cursor while it works, message boxes, a beep for a
// delivery that can not be accepted and an error box for a failure.
void AcceptDelivery(int id, const TDocumentVersion &shown = {});
