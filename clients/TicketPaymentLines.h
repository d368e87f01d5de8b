#pragma once
#include "foundation/Money.h"

#include <memory>
#include <vector>

class TCustomTicketContext;
class TCustomTicketItem;
class TPaymentInfo;
class TPayments;

// The payment, change and budget lines that close a ticket made or corrected in the back office.

// A budget state change of a representation card, made once the ticket is written.
struct TBudgetMove {
    int CardID = 0;
    Money Amount;   // raises the budget state; negative lowers it
};

// The subtotal line of a ticket paid with a representation card.
inline constexpr int RepCardSubtotalDetailCode = 105;

// A payment or change line of a method: the amount in its currency and in local money.
std::unique_ptr<TCustomTicketItem> PaymentLine(TCustomTicketContext &context, const TPaymentInfo &method, int code,
                                               Money amount, Money localAmount);

// Appends a payment line per payment (those without a method left out) after the context's
// subtotal (context.SubTotal and Qty must be up to date), then the change line: the amount not
// covered (0 or negative) in the method the last payment names for change, else the local
// currency; none without either. A representation-card payment names the card holder on the
// subtotal line just before it, carries the card's account and, for a card with a printed
// budget, a budget line; what a limited card pays goes to `moves`.
void AppendPaymentLines(TCustomTicketContext &context, const TPayments &payments, std::vector<TBudgetMove> &moves);
