#pragma once
#include "reports/framework/DimensionHeader.h"

// "NO VAT" and the VAT codes in use, captioned by their rates; only items.
class TVATHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("VAT"); }
    static int GetViewLevels(int axis, TLabeledValues &strings);
    const TDimensionClass &Class() const override;

    int GetViewLevel() const override { return vlItems; }
    int GroupDepth() const override { return 0; }
    void OnCreate() override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
};

// The view levels of a dimension without groups: "Only items".
int ItemsOnlyViewLevels(TLabeledValues &strings);
