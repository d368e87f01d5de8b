#include "reports/framework/TicketHeader2.h"

#include "tickets/JournalTicket.h"

const TDimensionClass &TTicketHeader2::Class() const
{
    return DimensionClassOf<TTicketHeader2>();
}

QVariant TTicketHeader2::GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int)
{
    const TJournalTicketHeader &header = ticket.TicketHeader;
    const QString text = MomentAndTicketText(header.dDateTime, header.nTicket) + DigitsText(header.nPOS, 4);
    // The product labels come from the line that first reaches the ticket.
    return KeyOfText(text, TRowSource{header.nTicket, header.dDateTime, product.nPlu.Raw() / Money::Scale, header.nPOS, &ticket});
}
