/*
 * Sums quantity and price for one cube position and publishes the results by name for the report's
 * values.
 */
#include "reports/analysis/DelProdCell.h"

#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/CubeDimension.h"
#include "tickets/JournalTicket.h"

void TDelProdCell::ProcessCheckData(const TCheckRecordEx &checkInfo)
{
    // Raw() counts in steps of 1/Money::Scale, and the division cuts off: 2.6 is rounded to 3
    // first, where dividing alone would give 2.
    FQty += std::int32_t(checkInfo.cNr.Round(0).Raw() / Money::Scale);
    FPrice = FPrice - checkInfo.cTotalPrice;
}

void TDelProdCell::ProcessSaleData(const TProduct &product, const TTicket &)
{
    // A line of -2 pieces at -5.00 raises FQty by 2 and lowers FPrice by 5.00, the same directions
    // as a till deletion.
    FQty -= product.nNr;
    FPrice += product.nTotalPr;
}

void TDelProdCell::Add(const TDelProdCell *value)
{
    if (!value)
        return;
    FQty += value->FQty;
    FPrice += value->FPrice;
}

void TDelProdCell::Divide(const TDelProdCell *value)
{
    if (value)
        SetCubeShare(FQtyPercent, qint64(FQty), qint64(value->FQty));
}

const TPublishedClass &TDelProdCell::Published()
{
    static const TPublishedClass table = [] {
        using K = TPublishedKind;
        using C = TDelProdCell;
        TPublishedClass t(QStringLiteral("TDelProdCell"));
        t.Add(QStringLiteral("Qty"), K::Integer, &C::Qty);
        t.Add(QStringLiteral("QtyPercent"), K::Money, &C::QtyPercent);
        t.Add(QStringLiteral("Price"), K::Money, &C::Price);
        return t;
    }();
    return table;
}
