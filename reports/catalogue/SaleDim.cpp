#include "reports/catalogue/SaleDim.h"

void TSaleDimension::ProcessData(int refID, const TProduct &line, const TTicket &ticket)
{
    // A line's amounts without VAT are the same in every cell it reaches: worked out once.
    const TSaleLineAmounts amounts = TSalesCell::LineAmounts(line);
    Accumulate(
        refID, [&](TDimensionHeader &header) { return header.GetSaleKeyValue(line, ticket, refID); },
        [&](TSalesCell &cell) { cell.ProcessData(line, ticket, amounts); });
}
