#pragma once
#include "foundation/Money.h"
#include "platform/script/PublishedValues.h"

#include <cstdint>

struct TCheckRecordEx;
struct TProduct;
class TTicket;

// The accumulator of one cube position of the deleted, voided and returned products reports for
// one period: how many were taken off tickets and for how much. Deletions at the till add to the
// quantity and take from the price; a negative journal line does the same by its own sign.
class TDelProdCell : public IPublishedObject {
public:
    // A deleted line of the till's check records: its quantity (whole) and its total.
    void ProcessCheckData(const TCheckRecordEx &checkInfo);
    // A journal line with a negative quantity: its quantity and (negative) total.
    void ProcessSaleData(const TProduct &product, const TTicket &ticket);
    // Adds another cell's quantity and price; nothing for no cell.
    void Add(const TDelProdCell *value);
    // The quantity as a share of `value`'s; a total of 0 keeps the share.
    void Divide(const TDelProdCell *value);

    static const TPublishedClass &Published();
    const TPublishedClass &PublishedClass() const override { return Published(); }

    std::int32_t Qty() const { return FQty; }
    Money QtyPercent() const { return FQtyPercent; }
    Money Price() const { return FPrice; }

private:
    std::int32_t FQty = 0;
    Money FQtyPercent;
    Money FPrice;
};
