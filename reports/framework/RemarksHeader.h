#pragma once
#include "reports/framework/TicketHeader.h"

// A remark's cell: its key is the remark's current position among the remarks.
class TRemarksDimensionCell final : public TTextPositionCell {
public:
    using TTextPositionCell::TTextPositionCell;
};

// The ticket remarks as an axis: one row per remark, without regard to case, in text order;
// tickets without a remark share the row "NOT DEFINED".
class TTicketRemarksHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("TICKET REMARKS"); }
    static int GetViewLevels(int axis, TLabeledValues &strings) { return TTicketHeader::GetViewLevels(axis, strings); }
    const TDimensionClass &Class() const override;

    void Clear() override;
    int GroupDepth() const override { return 0; }
    int GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray) override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;

    TSortedTextCells FHash;
};
