#pragma once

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
// existing order line. The order is saved before anything of the delivery is written; when it
// can not be, the delivery stays as it was. Only the rows whose line went into the new order
// receive its ID. A delivery row that can not be written raises EOrderError "Can not accept the
// delivery. Reason: <table>: ..." with the delivery as it was.
TAcceptResult AcceptDelivery(int id, const TDeliverySetup &setup, IOrderUser &user);

// The same for the running program: the wait cursor while it works, message boxes, a beep for a
// delivery that can not be accepted and an error box for a failure.
void AcceptDelivery(int id);
