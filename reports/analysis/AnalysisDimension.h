#pragma once
#include "foundation/logging.h"
#include "reports/analysis/FinCell.h"
#include "reports/framework/CubeDimension.h"

#include <exception>

class TCheckRecord;
class TStockTicket;
struct TPayment;
class TTicket;

// A node of the financial cube: ticket payments and check records, with totals and shares.
class TFinDimension : public TCubeDimension<TFinCell, TFinDimension> {
public:
    using TCubeDimension::TCubeDimension;

    // Adds one payment of a journal ticket of period `refID` here and below.
    void ProcessTicketData(int refID, const TPayment &payment, const TTicket &ticket);
    // Adds one check record of period `refID` here and below.
    void ProcessCheckData(int refID, const TCheckRecord &checkInfo);
};

// A node of the stock cube, over the stock kind's cell (which adds a stock figure record through
// ProcessData). The stock report has no totals or shares. One record must not end the report: a
// cell that fails on it loses that record alone, and a child that fails is logged and the next
// child goes on.
template <class TCell>
class TStockDimension : public TCubeDimension<TCell, TStockDimension<TCell>> {
    using TBase = TCubeDimension<TCell, TStockDimension<TCell>>;

public:
    using TBase::TBase;

    void ProcessData(int refID, const TStockTicket &ticket)
    {
        const auto keyOf = [&](TDimensionHeader &header) { return header.GetStockKeyValue(ticket, refID); };
        const int count = this->GetNextDimension(keyOf, this->FNodes);
        if (count >= 1 || this->Level() == 0) {
            try {
                this->CellOf(refID).ProcessData(ticket);
            } catch (const std::exception &) {
            }
        }
        for (int i = 0; i < count; ++i) {
            try {
                this->FNodes[std::size_t(i)]->ProcessData(refID, ticket);
            } catch (const std::exception &) {
                Logger()->Log(QStringLiteral("Error - TStockDimension.ProcessData: Size DimArray: %1, trying to "
                                             "access element %2")
                                  .arg(count)
                                  .arg(i));
            }
        }
    }
};
