#pragma once
#include "foundation/Money.h"
#include "platform/script/PublishedValues.h"

#include <cstdint>

struct TPayment;
class TTicket;

// The accumulator of one representation-card cube position for one period: the tickets paid with
// a card, their amount, items and count, the card's budget after the period (the latest reading of
// the tickets) and before it, and the shares of a reference cell.
class TRepCardCell : public IPublishedObject {
public:
    // Adds one ticket, whole, for one of its card payments.
    void ProcessData(const TPayment &payment, const TTicket &ticket);
    // Adds another cell's amount, items and tickets; the budgets stay as they are (a total has
    // none). Nothing for no cell.
    void Add(const TRepCardCell *value);
    // Sets the three shares against `value`; a share whose reference is 0 keeps its value.
    void Divide(const TRepCardCell *value);
    // Zeroes the published values; the time of the budget reading stays.
    void Reset();

    static const TPublishedClass &Published();
    const TPublishedClass &PublishedClass() const override { return Published(); }

    Money StartBudget() const { return FStartBudget; }
    Money EndBudget() const { return FEndBudget; }
    Money Amount() const { return FAmount; }
    std::int32_t Qty() const { return FQty; }
    std::int32_t TicketCount() const { return FTicketCount; }
    Money AmountPercent() const { return FAmountPercent; }
    Money QtyPercent() const { return FQtyPercent; }
    Money TicketPercent() const { return FTicketPercent; }
    // When the budget of EndBudget was read; 0 for none.
    double BudgetTime() const { return FBudgetTime; }

private:
    Money FStartBudget;
    Money FEndBudget;
    Money FAmount;
    std::int32_t FQty = 0;
    std::int32_t FTicketCount = 0;
    Money FAmountPercent;
    Money FQtyPercent;
    Money FTicketPercent;
    double FBudgetTime = 0;
};
