/*
 * Adds up sale lines for one position of the sales cube and turns the sums into shares of a total.
 * Amounts without VAT are worked out per line by LineAmounts and handed to each cell the line
 * reaches; ProcessData adds them with the line's other values. Add then merges finished cells into
 * sums, and Divide sets percentages against a total, so it belongs after the adding. Published
 * gives scripts and stored report values access to the results by name.
 */
#include "reports/catalogue/SalesCell.h"

#include "core/MoneyHelpers.h"
#include "foundation/uHelpers.h"
#include "reports/framework/CubeDimension.h"
#include "tickets/JournalTicket.h"

namespace SalesCellDetail {

const Money One = Money::FromInt(1);
const Money Hundred = Money::FromInt(100);

// The amount without VAT of an amount that includes `fraction` (0.21 for 21 %): the quotient is
// kept to four decimals as money is, then rounded to cents half away from zero.
Money WithoutVat(Money amount, Money fraction)
{
    // Zero needs no division, whatever the fraction is.
    if (amount.IsZero())
        return amount;
    // At 0.21, 12.10 gives 10.00, and 10.00 gives 8.2645 and then 8.26.
    return RoundMoney(amount / (One + fraction), 0, 2);
}

} // namespace SalesCellDetail

TSaleLineAmounts TSalesCell::LineAmounts(const TProduct &line)
{
    using namespace SalesCellDetail;
    // A percentage on the line itself comes first and is scaled to a fraction, 21 to 0.21. Zero
    // means none is given, and the rate then comes from the line's VAT code.
    const Money fraction = line.nVatPercent.IsZero() ? GetVatPercent(line.nVat) : line.nVatPercent / Hundred;
    return {WithoutVat(line.nTotalPr, fraction), WithoutVat(line.nCommission, line.nProductVatPercent)};
}

// For a caller with a single cell; where a line reaches several, the overload below saves
// repeating the divisions.
void TSalesCell::ProcessData(const TProduct &line, const TTicket &ticket)
{
    ProcessData(line, ticket, LineAmounts(line));
}

void TSalesCell::ProcessData(const TProduct &line, const TTicket &ticket, const TSaleLineAmounts &amounts)
{
    FQty += line.nNr;
    FAmount += line.nTotalPr;
    // Replaced, not summed: the cell shows the rate of the last line it received.
    FProductVatPercent = line.nProductVatPercent;
    const Money amountExcl = amounts.AmountExcl;
    FAmountExcl += amountExcl;
    // Taken as the difference, not calculated from the rate, so that both parts add up to the
    // amount to the cent: 10.00 splits into 8.26 and 1.74.
    FVatAmount += line.nTotalPr - amountExcl;
    FCost += line.nCost;
    FProfit += amountExcl - line.nCost;
    FWeight += line.nWeight;
    FDiscount += line.nDisc;
    FProductDiscount += line.nProdDiscount;
    FTicketDiscount += line.nTicketDiscount;
    FClientDiscount += line.nClientDiscount;
    FPromotionDiscount += line.nPromotionDiscount;

    // Lines of one ticket arrive one after the other. Number 0 is the closing record that carries
    // the unsold products, no ticket.
    const TJournalTicketHeader &header = ticket.TicketHeader;
    // Only the last ticket is remembered, so the count relies on that order: lines of tickets 5,
    // 5, 6 count 2, while 5, 6, 5 would count 3.
    if (header.nTicket != 0
        && (header.nTicket != FLastTicket || header.nPOS != FLastStation || ticket.DayStamp != FLastDay)) {
        FLastTicket = header.nTicket;
        FLastStation = header.nPOS;
        FLastDay = ticket.DayStamp;
        ++FTicketCount;
    }
    // Covers belong to the ticket, so only its first line brings them: two lines of a ticket for 4
    // add 4, not 8, and a cell that gets just the second line adds none. The test compares
    // addresses, so the line must be the ticket's own object, not a copy.
    if (ticket.Couverts != 0 && !ticket.Products().empty() && ticket.Products().front().get() == &line)
        FCouverts += ticket.Couverts;

    FCommissions += line.nCommission;
    FCommissionsExcl += amounts.CommissionsExcl;
    FConceptPrice += line.nConceptPrice;
}

// Ticket counts are plainly summed, so a ticket with lines in two cells counts twice in their sum.
// The VAT rate and the last ticket seen are not carried over.
void TSalesCell::Add(const TSalesCell *cell)
{
    if (!cell)
        return;
    FQty += cell->FQty;
    FAmount += cell->FAmount;
    FAmountExcl += cell->FAmountExcl;
    FCost += cell->FCost;
    FProfit += cell->FProfit;
    FDiscount += cell->FDiscount;
    FVatAmount += cell->FVatAmount;
    FWeight += cell->FWeight;
    FTicketCount += cell->FTicketCount;
    FProductDiscount += cell->FProductDiscount;
    FTicketDiscount += cell->FTicketDiscount;
    FClientDiscount += cell->FClientDiscount;
    FPromotionDiscount += cell->FPromotionDiscount;
    FCouverts += cell->FCouverts;
    FCommissions += cell->FCommissions;
    FCommissionsExcl += cell->FCommissionsExcl;
    FConceptPrice += cell->FConceptPrice;
}

// Changes only the percentages and leaves the sums alone, so it can be repeated against another
// total.
void TSalesCell::Divide(const TSalesCell *total)
{
    if (!total)
        return;
    SetCubeShare(FQtyPercent, qint64(FQty), qint64(total->FQty));
    SetCubeShare(FAmountPercent, FAmount, total->FAmount);
    SetCubeShare(FAmountExclPercent, FAmountExcl, total->FAmountExcl);
    SetCubeShare(FCostPercent, FCost, total->FCost);
    SetCubeShare(FProfitPercent, FProfit, total->FProfit);
}

// The table is built on the first call and shared by all cells. The names are what scripts and
// stored values refer to, so renaming one breaks those that use it. An entry without a setter is
// published for reading only.
const TPublishedClass &TSalesCell::Published()
{
    static const TPublishedClass table = [] {
        using K = TPublishedKind;
        TPublishedClass t(QStringLiteral("TSalesCell"));
        t.Add(QStringLiteral("Qty"), K::Integer, &TSalesCell::Qty, &TSalesCell::SetQty);
        t.Add(QStringLiteral("Amount"), K::Money, &TSalesCell::Amount, &TSalesCell::SetAmount);
        t.Add(QStringLiteral("AmountExcl"), K::Money, &TSalesCell::AmountExcl, &TSalesCell::SetAmountExcl);
        t.Add(QStringLiteral("Cost"), K::Money, &TSalesCell::Cost, &TSalesCell::SetCost);
        // Has no setter, and writing Cost or AmountExcl does not recalculate it: the setters
        // assign their own field and nothing else.
        t.Add(QStringLiteral("Profit"), K::Money, &TSalesCell::Profit);
        t.Add(QStringLiteral("Discount"), K::Money, &TSalesCell::Discount, &TSalesCell::SetDiscount);
        t.Add(QStringLiteral("VatAmount"), K::Money, &TSalesCell::VatAmount);
        // Summed as long double, but read as double.
        t.Add(QStringLiteral("Weight"), K::Float, &TSalesCell::Weight);
        t.Add(QStringLiteral("TicketCount"), K::Integer, &TSalesCell::TicketCount);
        t.Add(QStringLiteral("TicketDiscount"), K::Money, &TSalesCell::TicketDiscount);
        t.Add(QStringLiteral("ProductDiscount"), K::Money, &TSalesCell::ProductDiscount);
        t.Add(QStringLiteral("ClientDiscount"), K::Money, &TSalesCell::ClientDiscount);
        t.Add(QStringLiteral("PromotionDiscount"), K::Money, &TSalesCell::PromotionDiscount);
        t.Add(QStringLiteral("QtyPercent"), K::Money, &TSalesCell::QtyPercent);
        t.Add(QStringLiteral("AmountPercent"), K::Money, &TSalesCell::AmountPercent);
        t.Add(QStringLiteral("AmountExclPercent"), K::Money, &TSalesCell::AmountExclPercent);
        t.Add(QStringLiteral("CostPercent"), K::Money, &TSalesCell::CostPercent);
        t.Add(QStringLiteral("ProfitPercent"), K::Money, &TSalesCell::ProfitPercent);
        t.Add(QStringLiteral("ProductVatPercent"), K::Money, &TSalesCell::ProductVatPercent,
              &TSalesCell::SetProductVatPercent);
        t.Add(QStringLiteral("CommissionsExcl"), K::Money, &TSalesCell::CommissionsExcl);
        t.Add(QStringLiteral("Couverts"), K::Integer, &TSalesCell::Couverts);
        t.Add(QStringLiteral("Commissions"), K::Money, &TSalesCell::Commissions);
        t.Add(QStringLiteral("ConceptPrice"), K::Money, &TSalesCell::ConceptPrice);
        return t;
    }();
    return table;
}
