#pragma once
#include "reports/framework/DimensionHeader.h"

// The stations of the installation by business unit, in station order; caption template
// "PosTitle" with the fields "[ID]" and "[NAME]".
class TPosHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("POS"); }
    const TDimensionClass &Class() const override;

    void OnCreate() override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetFinKeyValue(const TPayment &payment, const TTicket &ticket, int refID) override;
    QVariant GetCheckKeyValue(const TCheckRecord &checkInfo, int refID) override;
    QVariant GetCheckExKeyValue(const TCheckRecordEx &data, int refID) override;
};
