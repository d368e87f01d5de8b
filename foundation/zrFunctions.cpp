#include "foundation/zrFunctions.h"

#include "foundation/uHelpers.h"

#include <cstdint>

namespace zrFunctionsDetail {

int EffectiveDecimals(int currencyDecimals)
{
    return currencyDecimals == -1 ? SystemCurrencyDecimals() : currencyDecimals;
}

std::int64_t PowerOfTen(int exponent)
{
    std::int64_t result = 1;
    while (exponent-- > 0)
        result *= 10;
    return result;
}

} // namespace zrFunctionsDetail

using namespace zrFunctionsDetail;

Money zrRoundMoney(int currencyDecimals, Money amount)
{
    const int decimals = EffectiveDecimals(currencyDecimals);
    if (decimals <= 0)
        return amount.Round(0, Money::Rounding::TowardZero);
    return decimals >= Money::Decimals ? amount : amount.Round(decimals, Money::Rounding::HalfAwayFromZero);
}

Money zrRoundMoney2(int currencyDecimals, Money amount)
{
    const int decimals = EffectiveDecimals(currencyDecimals);
    if (decimals <= 0)
        return amount.Round(0, Money::Rounding::TowardZero);
    if (decimals > Money::Decimals)
        return amount;   // the last decimal kept is beyond the stored ones, always 0
    // Units of the last decimal, counted in 64 bits so that no amount overflows.
    const std::int64_t unit = PowerOfTen(Money::Decimals - decimals);
    std::int64_t g = amount.Abs().Round(decimals, Money::Rounding::HalfEven).Raw() / unit;
    const std::int64_t h = g % 10;
    if (h == 1 || h == 2)
        g -= h;
    else if (h >= 3 && h <= 7)
        g = g - h + 5;
    else if (h >= 8)
        g = g - h + 10;
    const Money result = Money::FromRaw(g * unit);
    return amount.Raw() < 0 ? -result : result;
}

void zrParseCommaStringStr(const QString &text, QStringList &list, const QString &chars, bool includeEmptyStrings)
{
    list.clear();
    if (text.isEmpty())
        return;
    QString part;
    for (const QChar c : text) {
        if (!chars.contains(c)) {
            part += c;
            continue;
        }
        if (!part.isEmpty() || includeEmptyStrings)
            list << part;
        part.clear();
    }
    if (!part.isEmpty() || includeEmptyStrings)
        list << part;
}
