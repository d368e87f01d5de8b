#pragma once
#include "reports/framework/TicketHeader.h"

// The tickets as an axis: one row per ticket, time and station, so that every line of a ticket
// falls in one row, and a ticket number two stations used in the same second gives two.
class TTicketHeader2 : public TTicketHeader {
public:
    const TDimensionClass &Class() const override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
};
