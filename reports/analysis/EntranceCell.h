#pragma once
#include "foundation/Money.h"
#include "platform/script/PublishedValues.h"

#include <QString>
#include <cstdint>

class TEntranceAction;
struct TProduct;
class TTicket;

// The accumulator of one entrance cube position for one period: the persons admitted by entries
// and the visitors of the access control, and the sold entrance tickets of the tills' journal with
// their amounts, VAT, discounts and tickets. Its values are published by name for report values
// and report scripts.
class TEntranceCell : public IPublishedObject {
public:
    // An entry ("E") adds its persons and visitors; every action leaves its code, date and type.
    void ProcessData(const TEntranceAction &action);
    // Adds one sold line; its ticket counts once while its lines follow one another.
    void ProcessData(const TProduct &product, const TTicket &ticket);
    // Adds another cell's figures (no percentages, texts or date); nothing for no cell.
    void Add(const TEntranceCell *value);
    // Sets the percentages as shares of `value`; a share whose total is 0 keeps its value.
    void Divide(const TEntranceCell *value);

    static const TPublishedClass &Published();
    const TPublishedClass &PublishedClass() const override { return Published(); }

    // The last action's date and time in the program's formats; empty when no action reached the cell.
    QString Date() const;
    QString Time() const;

    std::int32_t FEntrances = 0;
    Money FEntrancesPercent;
    double FActionDate = 0;
    std::int32_t FSold = 0;
    Money FAmount;
    Money FAmountExcl;
    Money FDiscount;
    Money FVatAmount;
    std::int32_t FTicketCount = 0;
    Money FProductDiscount;
    Money FTicketDiscount;
    Money FClientDiscount;
    Money FPromotionDiscount;
    Money FQtyPercent;
    Money FAmountPercent;
    Money FAmountExclPercent;
    Money FTicketPercent;
    std::int32_t FVisitors = 0;
    Money FVisitorsPercent;
    QString FBarcode;
    QString FActionType;

private:
    std::int32_t FLastTicket = 0;
};
