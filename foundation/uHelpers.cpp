#include "foundation/uHelpers.h"

int SystemCurrencyDecimals()
{
    // Qt's locale data has no currency digit count; two is what every locale the program is
    // installed in uses, and the amounts of the tables carry at most four.
    return 2;
}

Money RoundMoney(Money value, int direction, int decimals)
{
    if (decimals < 0)
        decimals = SystemCurrencyDecimals();
    if (decimals >= Money::Decimals)
        return value;
    const Money::Rounding mode = direction == 0 ? Money::Rounding::HalfAwayFromZero
                                 : direction > 0 ? Money::Rounding::AwayFromZero
                                                 : Money::Rounding::TowardZero;
    return value.Round(decimals, mode);
}

std::int32_t SetBit(std::int32_t value, int bit)
{
    return std::int32_t(std::uint32_t(value) | (1u << (unsigned(bit) % 32)));
}

std::int32_t ClearBit(std::int32_t value, int bit)
{
    return std::int32_t(std::uint32_t(value) & ~(1u << (unsigned(bit) % 32)));
}

bool TestBit(std::int32_t value, int bit)
{
    return (std::uint32_t(value) >> (unsigned(bit) % 32)) & 1u;
}
