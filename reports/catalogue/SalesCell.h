#pragma once
#include "foundation/Money.h"
#include "platform/script/PublishedValues.h"

#include <cstdint>

struct TProduct;
class TTicket;

// What a sale line adds without VAT: the same for every cell the line reaches, so worked out once.
struct TSaleLineAmounts {
    Money AmountExcl;
    Money CommissionsExcl;
};

// The accumulator of one sales cube position for one report period. Its values are published by
// name: stored report values and report scripts read (and a few write) them.
class TSalesCell : public IPublishedObject {
public:
    // Adds one sale line of a journal ticket.
    void ProcessData(const TProduct &line, const TTicket &ticket);
    void ProcessData(const TProduct &line, const TTicket &ticket, const TSaleLineAmounts &amounts);
    static TSaleLineAmounts LineAmounts(const TProduct &line);
    // Adds another cell's sums (not its percentages); nothing for no cell.
    void Add(const TSalesCell *cell);
    // Sets the five percentages as shares of `total`; a share whose total is 0 keeps its value.
    void Divide(const TSalesCell *total);

    static const TPublishedClass &Published();
    const TPublishedClass &PublishedClass() const override { return Published(); }

    std::int32_t Qty() const { return FQty; }
    Money Amount() const { return FAmount; }
    Money AmountExcl() const { return FAmountExcl; }
    Money Cost() const { return FCost; }
    Money Profit() const { return FProfit; }
    Money Discount() const { return FDiscount; }
    Money VatAmount() const { return FVatAmount; }
    double Weight() const { return double(FWeight); }
    std::int32_t TicketCount() const { return FTicketCount; }
    Money ProductDiscount() const { return FProductDiscount; }
    Money TicketDiscount() const { return FTicketDiscount; }
    Money ClientDiscount() const { return FClientDiscount; }
    Money PromotionDiscount() const { return FPromotionDiscount; }
    Money QtyPercent() const { return FQtyPercent; }
    Money AmountPercent() const { return FAmountPercent; }
    Money AmountExclPercent() const { return FAmountExclPercent; }
    Money CostPercent() const { return FCostPercent; }
    Money ProfitPercent() const { return FProfitPercent; }
    std::int32_t Couverts() const { return FCouverts; }
    Money Commissions() const { return FCommissions; }
    Money ConceptPrice() const { return FConceptPrice; }
    Money ProductVatPercent() const { return FProductVatPercent; }
    Money CommissionsExcl() const { return FCommissionsExcl; }

    // What report scripts may write.
    void SetQty(std::int32_t value) { FQty = value; }
    void SetAmount(Money value) { FAmount = value; }
    void SetAmountExcl(Money value) { FAmountExcl = value; }
    void SetCost(Money value) { FCost = value; }
    void SetDiscount(Money value) { FDiscount = value; }
    void SetProductVatPercent(Money value) { FProductVatPercent = value; }

private:
    std::int32_t FQty = 0;
    Money FAmount;
    Money FAmountExcl;
    Money FCost;
    Money FProfit;
    Money FDiscount;
    Money FVatAmount;
    long double FWeight = 0;
    std::int32_t FTicketCount = 0;
    Money FProductDiscount;
    Money FTicketDiscount;
    Money FClientDiscount;
    Money FPromotionDiscount;
    Money FQtyPercent;
    Money FAmountPercent;
    Money FAmountExclPercent;
    Money FCostPercent;
    Money FProfitPercent;
    std::int32_t FCouverts = 0;
    Money FCommissions;
    Money FConceptPrice;
    Money FProductVatPercent;
    Money FCommissionsExcl;
    // The last ticket counted: tickets of two stations or two days may share a number, so the
    // number alone does not tell them apart. A new cell's (0, 0, 0) is no ticket.
    std::int32_t FLastTicket = 0;
    std::int32_t FLastStation = 0;
    double FLastDay = 0;
};
