#include "core/MoneyHelpers.h"

#include <gtest/gtest.h>

TEST(MoneyHelpers, GetPercent)
{
    struct Case { const char *amount, *percentage, *expected; };
    const Case cases[] = {
        {"19.99", "15", "3.00"},     // 2.9985 rounds up to 3.00
        {"0.125", "100", "0.13"},    {"-0.125", "100", "-0.12"},  // halves go up
        {"-0.126", "100", "-0.13"},  {"-0.124", "100", "-0.12"},
        {"100", "-10", "-10.00"},    {"-9.99", "100", "-9.99"},   // whole negative cents stay whole
        {"10", "21", "2.10"},        {"1", "0.004", "0.00"},
        {"0.00005", "50", "0.00"},   // 0.000025 keeps four decimals half to even: 0.0000
        {"0.00015", "50", "0.00"},   // 0.000075 -> 0.0001 at four decimals, then 0.00
        {"1234567.89", "33.3333", "411522.22"},
        {"0", "50", "0.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetPercent(Money::Parse(QString::fromLatin1(c.amount)), Money::Parse(QString::fromLatin1(c.percentage))),
                  Money::Parse(QString::fromLatin1(c.expected)))
            << c.amount << " x " << c.percentage << "%";
}
