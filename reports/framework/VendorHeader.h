#pragma once
#include "reports/framework/DimensionHeader.h"

// "Unknown" and the suppliers of the stock database by name; only items. A supplier table that
// cannot be read leaves "Unknown" alone.
class TSupplierHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("SUPPLIERS"); }
    static int GetViewLevels(int axis, TLabeledValues &strings);
    const TDimensionClass &Class() const override;

    int GetViewLevel() const override { return vlItems; }
    int GroupDepth() const override { return 0; }
    void OnCreate() override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetStockKeyValue(const TStockTicket &data, int refID) override;
};
