#pragma once
#include "reports/framework/DimensionHeader.h"

// The stock locations of Stocks.DB in the stock folder, by name; no groups, so the axis has items
// only when it shows "Only items". A table that cannot be read leaves the axis empty.
class TStockHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("STOCKS"); }
    const TDimensionClass &Class() const override;

    void OnCreate() override;
    QVariant GetStockKeyValue(const TStockTicket &data, int refID) override;
};
