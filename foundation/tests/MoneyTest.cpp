#include "foundation/Money.h"
#include "foundation/qGridModel.h"

#include <gtest/gtest.h>
#include <limits>

using R = Money::Rounding;

static Money M(const char *text)
{
    bool ok = false;
    const Money value = Money::Parse(QString::fromLatin1(text), &ok);
    EXPECT_TRUE(ok) << text;
    return value;
}

TEST(Money, ParseAndFormat)
{
    struct Case { const char *text; std::int64_t raw; const char *plain; };
    const Case cases[] = {
        {"12.3456", 123456, "12.3456"}, {"-0.5", -5000, "-0.5"}, {"+3,10", 31000, "3.1"},
        {"7", 70000, "7"}, {"0.00005", 1, "0.0001"}, {"-0.00005", -1, "-0.0001"},
        {"922337203685477.5807", INT64_MAX, "922337203685477.5807"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(M(c.text).Raw(), c.raw) << c.text;
        EXPECT_EQ(M(c.text).ToPlainString(), QString::fromLatin1(c.plain)) << c.text;
    }
    for (const char *bad : {"", "-", "1.2.3", "12a", "1e5", "99999999999999999999"}) {
        bool ok = true;
        EXPECT_EQ(Money::Parse(QString::fromLatin1(bad), &ok), Money()) << bad;
        EXPECT_FALSE(ok) << bad;
    }
    EXPECT_EQ(M("-2.345").ToString(2), "-2.35");
    EXPECT_EQ(M("1250").ToString(0), "1250");
    EXPECT_EQ(Money::FromRaw(INT64_MIN).ToString(4), "-922337203685477.5808");
}

TEST(Money, ParsesOnlyTheDigitsZeroToNine)
{
    struct Case { const char16_t *text; bool ok; std::int64_t raw; };
    const Case cases[] = {
        {u"12.50", true, 125000},
        {u"  -12,50 ", true, -125000},
        {u"+0.5", true, 5000},
        {u"\u00A012.5\t", true, 125000},            // blanks of any kind around the amount
        {u"\u0661\u0662.50", false, 0},             // Arabic-Indic 12.50
        {u"12.\u0665\u0660", false, 0},             // ... in the decimals only
        {u"\u06F1\u06F2", false, 0},                // extended Arabic-Indic 12
        {u"\uFF11\uFF12.50", false, 0},             // full-width 12.50
        {u"\uFF0D12", false, 0},                    // a full-width minus
        {u"\u221212", false, 0},                    // the minus sign of typesetting
        {u"1 234.50", false, 0},                    // a blank inside
        {u"1.234,50", false, 0},                    // two separators
        {u"--12", false, 0},
        {u"12-", false, 0},
        {u" ", false, 0},
    };
    for (const Case &c : cases) {
        bool ok = !c.ok;
        const Money value = Money::Parse(QString::fromUtf16(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(value.Raw(), c.raw) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(Money, RoundingModes)
{
    struct Case { const char *value; int decimals; R mode; const char *expected; };
    const Case cases[] = {
        {"2.345", 2, R::HalfAwayFromZero, "2.35"}, {"-2.345", 2, R::HalfAwayFromZero, "-2.35"},
        {"2.345", 2, R::HalfEven, "2.34"},         {"2.355", 2, R::HalfEven, "2.36"},
        {"-2.345", 2, R::HalfEven, "-2.34"},       {"2.341", 2, R::AwayFromZero, "2.35"},
        {"-2.341", 2, R::AwayFromZero, "-2.35"},   {"2.349", 2, R::TowardZero, "2.34"},
        {"1250", -2, R::HalfAwayFromZero, "1300"}, {"-1249.99", -2, R::HalfAwayFromZero, "-1200"},
        {"2.9", 0, R::TowardZero, "2"},            {"0.12345", 6, R::HalfEven, "0.1235"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(M(c.value).Round(c.decimals, c.mode), M(c.expected)) << c.value << " to " << c.decimals;
}

TEST(Money, ExactArithmeticBeyond32Bits)
{
    EXPECT_EQ(M("21474836.47") + M("0.01"), M("21474836.48"));
    EXPECT_EQ(M("12.10").Div(M("1.21")), M("10"));
    EXPECT_EQ(M("10").Mul(M("1.21")), M("12.10"));
    EXPECT_EQ(M("1").Div(M("3")), M("0.3333"));
    EXPECT_EQ(M("2").Div(M("3")), M("0.6667"));
    EXPECT_EQ(M("5").Div(Money()), Money());
    EXPECT_EQ(M("900000000000").Mul(M("1000")), M("900000000000000"));
    EXPECT_EQ(M("0.00005").Mul(M("0.5")), Money());
    EXPECT_LT(M("-1"), M("0.0001"));
}

// A division whose operands fit 64 bits takes a shorter path than one whose do not: both give the
// quotient and its rounding in every mode and sign.
TEST(Money, DivisionsOnBothSidesOfSixtyFourBits)
{
    struct Case { const char *value, *by; R mode; const char *expected; };
    const Case cases[] = {
        {"100000000000", "3", R::HalfAwayFromZero, "33333333333.3333"},
        {"-100000000000", "3", R::HalfAwayFromZero, "-33333333333.3333"},
        {"200000000000", "3", R::HalfAwayFromZero, "66666666666.6667"},
        {"-200000000000", "-3", R::TowardZero, "66666666666.6666"},
        {"2", "-3", R::HalfAwayFromZero, "-0.6667"},
        {"0.0001", "2", R::HalfEven, "0"},        {"0.0003", "2", R::HalfEven, "0.0002"},
        {"-0.0003", "2", R::HalfEven, "-0.0002"}, {"1", "3", R::AwayFromZero, "0.3334"},
        {"-1", "3", R::AwayFromZero, "-0.3334"},  {"2", "3", R::TowardZero, "0.6666"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(M(c.value).Div(M(c.by), c.mode), M(c.expected)) << c.value << " / " << c.by;
}

// A double beyond the 64-bit range stops at its end instead of converting to whatever the CPU makes
// of it; a grid cell of that size is no amount at all, as the same text is not.
TEST(Money, DoublesBeyondTheRange)
{
    const struct {
        double Value;
        Money Expected;
    } cases[] = {
        {1.5, M("1.5")},
        {-0.00005, M("-0.0001")},
        {1e15, Money::FromRaw(std::numeric_limits<std::int64_t>::max())},
        {-1e15, Money::FromRaw(std::numeric_limits<std::int64_t>::min())},
        {std::numeric_limits<double>::infinity(), Money::FromRaw(std::numeric_limits<std::int64_t>::max())},
        {std::numeric_limits<double>::quiet_NaN(), Money()},
        {1e14, Money::FromInt(100000000000000)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Money::FromDouble(c.Value), c.Expected) << c.Value;
    EXPECT_FALSE(TqCells::MoneyValue(1e15).has_value());
    EXPECT_FALSE(TqCells::MoneyValue(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_EQ(TqCells::MoneyValue(12.5), M("12.5"));
}
