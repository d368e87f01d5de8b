#pragma once
#include "foundation/Money.h"

#include <QString>
#include <cstdint>

// The currency decimals of the system's number settings.
int SystemCurrencyDecimals();

// Rounds to `decimals` decimals: direction 0 half away from zero, above 0 away from zero, below 0
// towards zero. Negative decimals mean the system's currency decimals.
Money RoundMoney(Money value, int direction, int decimals);

// Bit `bit` (taken modulo 32) of a 32-bit value.
std::int32_t SetBit(std::int32_t value, int bit);
std::int32_t ClearBit(std::int32_t value, int bit);
bool TestBit(std::int32_t value, int bit);

inline QString Iff(bool condition, const QString &truePart, const QString &falsePart)
{
    return condition ? truePart : falsePart;
}
inline std::int32_t Iff(bool condition, std::int32_t truePart, std::int32_t falsePart)
{
    return condition ? truePart : falsePart;
}
inline std::int64_t Iff(bool condition, std::int64_t truePart, std::int64_t falsePart)
{
    return condition ? truePart : falsePart;
}
