/*
 * Gathers the figures of one position of the entrance cube from two kinds of records: access
 * actions raise the persons and visitors, sold lines raise the quantity, amounts, VAT, discounts
 * and ticket count. Add sums finished cells into a total and Divide expresses a cell's figures as
 * shares of such a total, so records come first, sums next and shares last. The table at the end
 * publishes the results by name.
 */
#include "reports/analysis/EntranceCell.h"

#include "core/MoneyHelpers.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "reports/framework/CubeDimension.h"
#include "reports/framework/EntranceData.h"
#include "tickets/JournalTicket.h"

namespace {

// Day numbers below this are no action's date (a cell of sold lines or a sum).
constexpr double FirstActionDay = 10000;

// The caller picks the format by member pointer and it is read from the program's settings at each
// call, so the text follows a later change of format. A cell that met no action still has day 0,
// which is below 10000 and gives an empty text.
QString ActionDateText(double day, const QString TFormatSettings::*format)
{
    if (day < FirstActionDay)
        return {};
    const TFormatSettings &formats = ProgramFormatSettings();
    return FormatDateTime(formats.*format, DayNumberToDateTime(day), formats);
}

} // namespace

// Barcode, date and type are overwritten by an action of any type, so they show the action
// processed last, not the one with the latest date. An action of type E with quantity 2 and 3
// visitors adds 2 and 3; another type adds nothing.
void TEntranceCell::ProcessData(const TEntranceAction &action)
{
    if (action.ActionType == QLatin1String("E")) {
        FEntrances += action.Qty;
        FVisitors += action.VisitorCount;
    }
    FBarcode = action.Barcode;
    FActionDate = action.ActionDate;
    FActionType = action.ActionType;
}

void TEntranceCell::ProcessData(const TProduct &product, const TTicket &ticket)
{
    FSold += product.nNr;
    FAmount += product.nTotalPr;
    // The line's own rate to two decimals, else its VAT code's (0 outside codes 1 to 5).
    Money rate = product.nVatPercent.Round(2);
    // A zero rate counts as not given, so the VAT code decides. The factor 100 turns a fraction
    // into a percentage: 0.21 becomes 21.
    if (rate.IsZero())
        rate = GetVatPercent(product.nVat) * 100;
    // total / (1 + rate / 100) in whole cents, rounded once, half away from zero.
    const std::int64_t cents = DivideRounded(__int128(product.nTotalPr.Raw()) * Money::Scale,
                                             __int128(100) * Money::Scale + rate.Raw(), Money::Rounding::HalfAwayFromZero);
    // The quotient is in cents for a Money::Scale of 10000: a total of 12.10 at 21 percent is
    // 121000 * 10000 / 1210000 = 1000 cents, and times 100 that is raw 100000, or 10.00.
    const Money excl = Money::FromRaw(cents * (Money::Scale / 100));
    FAmountExcl += excl;
    // VAT is the remainder and not rounded on its own, so both parts add up to the line total:
    // 12.10 - 10.00 = 2.10.
    FVatAmount += product.nTotalPr - excl;
    FDiscount += product.nDisc;
    FProductDiscount += product.nProdDiscount;
    FTicketDiscount += product.nTicketDiscount;
    FClientDiscount += product.nClientDiscount;
    FPromotionDiscount += product.nPromotionDiscount;
    // Just the previous ticket number is remembered, so the lines of one ticket must arrive
    // together: numbers 5, 5, 8 count two tickets, but 5, 8, 5 count three.
    if (ticket.TicketHeader.nTicket != FLastTicket) {
        FLastTicket = ticket.TicketHeader.nTicket;
        ++FTicketCount;
    }
}

// Ticket counts are summed without comparing numbers, so a ticket with lines in two cells counts
// twice in their sum.
void TEntranceCell::Add(const TEntranceCell *value)
{
    if (!value)
        return;
    FEntrances += value->FEntrances;
    FSold += value->FSold;
    FAmount += value->FAmount;
    FAmountExcl += value->FAmountExcl;
    FDiscount += value->FDiscount;
    FVatAmount += value->FVatAmount;
    FTicketCount += value->FTicketCount;
    FProductDiscount += value->FProductDiscount;
    FTicketDiscount += value->FTicketDiscount;
    FClientDiscount += value->FClientDiscount;
    FPromotionDiscount += value->FPromotionDiscount;
    FVisitors += value->FVisitors;
}

// Reads the figures as they stand, so it belongs after the last ProcessData or Add; figures added
// later leave the shares out of date.
void TEntranceCell::Divide(const TEntranceCell *value)
{
    if (!value)
        return;
    SetCubeShare(FEntrancesPercent, qint64(FEntrances), qint64(value->FEntrances));
    SetCubeShare(FQtyPercent, qint64(FSold), qint64(value->FSold));
    SetCubeShare(FAmountPercent, FAmount, value->FAmount);
    SetCubeShare(FAmountExclPercent, FAmountExcl, value->FAmountExcl);
    SetCubeShare(FTicketPercent, qint64(FTicketCount), qint64(value->FTicketCount));
    SetCubeShare(FVisitorsPercent, qint64(FVisitors), qint64(value->FVisitors));
}

QString TEntranceCell::Date() const
{
    return ActionDateText(FActionDate, &TFormatSettings::ShortDateFormat);
}

QString TEntranceCell::Time() const
{
    return ActionDateText(FActionDate, &TFormatSettings::LongTimeFormat);
}

namespace {

using C = TEntranceCell;

// A field published under a name; writable unless `readOnly`.
template <class T>
TPublishedValue Field(const char *name, TPublishedKind kind, T C::*field, bool readOnly = false)
{
    TPublishedValue value{QString::fromLatin1(name), kind,
                          [field](const IPublishedObject &object) {
                              // The cast is unchecked: this table may be used on TEntranceCell
                              // objects alone.
                              return QVariant::fromValue(static_cast<const C &>(object).*field);
                          },
                          {}};
    // A read-only field keeps an empty Set. For the others, a QVariant that cannot be converted
    // writes a default value of T.
    if (!readOnly)
        value.Set = [field](IPublishedObject &object, const QVariant &v) { static_cast<C &>(object).*field = v.value<T>(); };
    return value;
}

} // namespace

const TPublishedClass &TEntranceCell::Published()
{
    // Built once, at the first call. A new figure that comes from sold lines must also be named in
    // IsSalesFigure of the entrance report, or choosing it will not request the tills' journal.
    static const TPublishedClass table = [] {
        using K = TPublishedKind;
        constexpr bool ReadOnly = true;
        TPublishedClass t(QStringLiteral("TEntranceCell"));
        t.Add(Field("Entrances", K::Integer, &C::FEntrances));
        t.Add(Field("EntrancesPercent", K::Money, &C::FEntrancesPercent));
        t.Add(QStringLiteral("Date"), K::Text, &C::Date);
        t.Add(QStringLiteral("Time"), K::Text, &C::Time);
        t.Add(Field("Sold", K::Integer, &C::FSold));
        t.Add(Field("Amount", K::Money, &C::FAmount));
        t.Add(Field("AmountExcl", K::Money, &C::FAmountExcl));
        t.Add(Field("Discount", K::Money, &C::FDiscount));
        t.Add(Field("VatAmount", K::Money, &C::FVatAmount, ReadOnly));
        t.Add(Field("TicketCount", K::Integer, &C::FTicketCount, ReadOnly));
        t.Add(Field("ProductDiscount", K::Money, &C::FProductDiscount, ReadOnly));
        t.Add(Field("TicketDiscount", K::Money, &C::FTicketDiscount, ReadOnly));
        t.Add(Field("ClientDiscount", K::Money, &C::FClientDiscount, ReadOnly));
        t.Add(Field("PromotionDiscount", K::Money, &C::FPromotionDiscount, ReadOnly));
        t.Add(Field("QtyPercent", K::Money, &C::FQtyPercent));
        t.Add(Field("AmountPercent", K::Money, &C::FAmountPercent));
        t.Add(Field("AmountExclPercent", K::Money, &C::FAmountExclPercent));
        t.Add(Field("TicketPercent", K::Money, &C::FTicketPercent, ReadOnly));
        t.Add(Field("Visitors", K::Integer, &C::FVisitors));
        t.Add(Field("VisitorsPercent", K::Money, &C::FVisitorsPercent));
        t.Add(Field("Barcode", K::Text, &C::FBarcode));
        t.Add(Field("ActionType", K::Text, &C::FActionType));
        return t;
    }();
    return table;
}
