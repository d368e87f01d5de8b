#pragma once
#include "foundation/Money.h"
#include "platform/script/PublishedValues.h"
#include "reports/framework/CheckDataModule.h"

#include <cstdint>

struct TPayment;
class TTicket;

// The accumulator of one financial cube position for one period: the payments of journal tickets
// and the cash-count records of the tills. Its values are published by name for report values and
// report scripts; the cash amount is kept unpublished.
class TFinCell : public IPublishedObject {
public:
    // Adds one payment of a journal ticket.
    void ProcessData(const TPayment &payment, const TTicket &ticket);
    // Adds one check record: counts, money put in and taken out, its money action.
    void ProcessData(const TCheckRecord &checkInfo);
    // Adds another cell's count, amount, calculated and soft amounts and differences; the counts of
    // the tills, the own-currency amount and the money actions stay out. Nothing for no cell.
    void Add(const TFinCell *value);
    // Sets the six percentages as shares of `value`; a share whose total is 0 keeps its value.
    void Divide(const TFinCell *value);

    static const TPublishedClass &Published();
    const TPublishedClass &PublishedClass() const override { return Published(); }

    Money CashAmount() const { return FCashAmount; }
    std::int32_t Qty() const { return FQty; }
    Money Amount() const { return FAmount; }
    Money CalcAmount() const { return FCalcAmount; }
    Money SoftCalcAmount() const { return FSoftAmount; }
    Money CalcDifference() const { return FCalcDifference; }
    Money SoftDifference() const { return FSoftDifference; }
    Money StartAmount() const { return FStartAmount; }
    Money EndAmount() const { return FEndAmount; }
    Money GetAmount() const { return FGetAmount; }
    Money PutAmount() const { return FPutAmount; }
    Money QtyPercent() const { return FQtyPercent; }
    Money AmountPercent() const { return FAmountPercent; }
    Money CalcAmountPercent() const { return FCalcAmountPercent; }
    Money SoftCalcAmountPercent() const { return FSoftAmountPercent; }
    Money CalcDifferencePercent() const { return FCalcDifferencePercent; }
    Money SoftCalcDifferencePercent() const { return FSoftDifferencePercent; }
    Money CurrencyAmount() const { return FCurrencyAmount; }
    const TCheckMoneyActionList &MoneyActions() const { return CheckMoneyActionList; }

    // Which money action MoneyActionAmount answers for; a value script sets it.
    std::int32_t MoneyActionID() const { return FMoneyActionID; }
    void SetMoneyActionID(std::int32_t value) { FMoneyActionID = value; }
    // Kept for value scripts; the cell does not read it.
    std::int32_t MoneyActionPutGet() const { return FMoneyActionPutGet; }
    void SetMoneyActionPutGet(std::int32_t value) { FMoneyActionPutGet = value; }
    // The total of the money action of type MoneyActionID; 0 when the cell has none.
    Money GetMoneyActionAmount() const;

private:
    Money FCashAmount;
    std::int32_t FQty = 0;
    Money FAmount;
    Money FCalcAmount;
    Money FSoftAmount;
    Money FCalcDifference;
    Money FSoftDifference;
    Money FStartAmount;
    Money FEndAmount;
    Money FGetAmount;
    Money FPutAmount;
    Money FQtyPercent;
    Money FAmountPercent;
    Money FCalcAmountPercent;
    Money FSoftAmountPercent;
    Money FCalcDifferencePercent;
    Money FSoftDifferencePercent;
    Money FCurrencyAmount;
    TCheckMoneyActionList CheckMoneyActionList;
    std::int32_t FMoneyActionID = 0;
    std::int32_t FMoneyActionPutGet = 0;
};
