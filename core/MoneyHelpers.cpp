#include "core/MoneyHelpers.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"

namespace MoneyHelpersDetail {

// The rate of a VAT id in use, or none.
bool VatRate(int vatID, Money *rate)
{
    if (vatID < 1 || vatID > 5)
        return false;
    *rate = DravikSettings().VATS[std::size_t(vatID - 1)];
    return *rate >= Money();
}

constexpr std::int64_t Cent = Money::Scale / 100;

} // namespace MoneyHelpersDetail

Money GetPercent(Money amount, Money percentage)
{
    // raw(a) × raw(p) carries eight decimals; dividing by 10^4 × 100 leaves four.
    const std::int64_t kept = DivideRounded(__int128(amount.Raw()) * percentage.Raw(),
                                            __int128(Money::Scale) * 100, Money::Rounding::HalfEven);
    const std::int64_t cent = MoneyHelpersDetail::Cent;
    const std::int64_t lifted = kept + cent / 2;
    std::int64_t cents = lifted / cent;
    if (lifted % cent < 0)
        --cents;
    return Money::FromRaw(cents * cent);
}

QString GetVatName(int vatID)
{
    Money rate;
    if (!MoneyHelpersDetail::VatRate(vatID, &rate))
        return Translate(QStringLiteral("NO VAT"));
    return QStringLiteral("%1 %").arg(rate.ToString(2), 6);
}

Money GetVatPercent(int vatID)
{
    Money rate;
    if (!MoneyHelpersDetail::VatRate(vatID, &rate))
        return Money();
    return rate.Div(Money::FromInt(100), Money::Rounding::HalfEven);
}

int GetVatID(Money rate)
{
    static const Money tolerance = Money::Parse(u"0.01");
    const auto &rates = DravikSettings().VATS;
    for (int id = 1; id <= 5; ++id)
        if ((rates[std::size_t(id - 1)] - rate).Abs() < tolerance)
            return id;
    return 0;
}

int GetVatNumber()
{
    int count = 0;
    for (const Money &rate : DravikSettings().VATS) {
        if (rate < Money())
            break;
        ++count;
    }
    return count;
}

Money PriceWithoutVAT(int vatID, Money price)
{
    // price / (1 + p) in cents: raw(price) × 10^4 / ((10^4 + raw(p)) × 100).
    const std::int64_t cents = DivideRounded(__int128(price.Raw()) * Money::Scale,
                                             __int128(Money::Scale + GetVatPercent(vatID).Raw()) * MoneyHelpersDetail::Cent,
                                             Money::Rounding::HalfAwayFromZero);
    return Money::FromRaw(cents * MoneyHelpersDetail::Cent);
}

Money PriceWithVAT(int vatID, Money price)
{
    // price × (1 + p) in cents: raw(price) × (10^4 + raw(p)) / (10^4 × 100).
    const std::int64_t cents = DivideRounded(__int128(price.Raw()) * (Money::Scale + GetVatPercent(vatID).Raw()),
                                             __int128(Money::Scale) * MoneyHelpersDetail::Cent,
                                             Money::Rounding::HalfAwayFromZero);
    return Money::FromRaw(cents * MoneyHelpersDetail::Cent);
}
