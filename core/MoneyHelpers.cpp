#include "core/MoneyHelpers.h"

Money GetPercent(Money amount, Money percentage)
{
    // raw(a) × raw(p) carries eight decimals; dividing by 10^4 × 100 leaves four.
    const std::int64_t kept = DivideRounded(__int128(amount.Raw()) * percentage.Raw(),
                                            __int128(Money::Scale) * 100, Money::Rounding::HalfEven);
    const std::int64_t cent = Money::Scale / 100;
    const std::int64_t lifted = kept + cent / 2;
    std::int64_t cents = lifted / cent;
    if (lifted % cent < 0)
        --cents;
    return Money::FromRaw(cents * cent);
}
