#pragma once
#include "reports/framework/DimensionHeader.h"

// The eight price levels by their names. The items have no group, so the view "Items in groups"
// lists none.
class TPriceLevelHeader : public TDimensionHeader {
public:
    static QString Name();
    const TDimensionClass &Class() const override;

    void OnCreate() override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
};
