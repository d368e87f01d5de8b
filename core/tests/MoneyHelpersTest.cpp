#include "core/DravikData.h"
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

namespace {

Money M(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// The data module's VAT rates for one test.

} // namespace

class VatFixture : public ::testing::Test {
protected:
    void SetUp() override { SetDravikData(&Data); }
    void TearDown() override { SetDravikData(nullptr); }
    void SetRates(std::initializer_list<const char *> rates)
    {
        std::size_t i = 0;
        for (const char *rate : rates)
            Data.VATS[i++] = M(rate);
    }
    TDravikData Data;
};

TEST_F(VatFixture, NamesRatesAndIds)
{
    SetRates({"21", "6", "-1", "0", "-1"});
    EXPECT_EQ(GetVatName(1), " 21.00 %");
    EXPECT_EQ(GetVatName(2), "  6.00 %");
    EXPECT_EQ(GetVatName(4), "  0.00 %");
    EXPECT_EQ(GetVatName(3), "NO VAT");   // a free slot; the text passes through Translate
    EXPECT_EQ(GetVatName(0), "NO VAT");
    EXPECT_EQ(GetVatName(6), "NO VAT");
    EXPECT_EQ(GetVatPercent(1), M("0.21"));
    EXPECT_EQ(GetVatPercent(3), Money());
    EXPECT_EQ(GetVatPercent(-2), Money());
    EXPECT_EQ(GetVatID(M("21.004")), 1);
    EXPECT_EQ(GetVatID(M("20.99")), 0);    // a whole cent off is another rate
    EXPECT_EQ(GetVatID(M("6")), 2);
    EXPECT_EQ(GetVatID(M("0")), 4);
    EXPECT_EQ(GetVatID(M("12")), 0);
    EXPECT_EQ(GetVatNumber(), 2);          // counting stops at the first free slot

    SetRates({"6", "21", "-1", "0"});
    EXPECT_EQ(GetVatNumber(), 2);
    SetRates({"-1"});
    EXPECT_EQ(GetVatNumber(), 0);
    SetRates({"5.5", "100", "12.345", "0", "9"});
    EXPECT_EQ(GetVatNumber(), 5);
    EXPECT_EQ(GetVatName(2), "100.00 %");
    EXPECT_EQ(GetVatPercent(3), M("0.1234"));   // 0.12345 kept to four decimals, half to even
}

TEST_F(VatFixture, PricesWithAndWithoutVat)
{
    SetRates({"21", "6", "-1", "5.5"});
    struct Case { int vat; const char *price, *without, *with; };
    const Case cases[] = {
        {1, "12.10", "10.00", "14.64"},   {1, "10.00", "8.26", "12.10"},
        {1, "-12.10", "-10.00", "-14.64"}, {1, "-10.00", "-8.26", "-12.10"},
        {2, "1.59", "1.50", "1.69"},       // 1.5 exactly; 1.6854 up
        {4, "0.11", "0.10", "0.12"},       // 0.104265...; 0.11605
        {4, "3.00", "2.84", "3.17"},       // 3.165 exactly: half away from zero, not to even
        {4, "-3.00", "-2.84", "-3.17"},
        {3, "9.99", "9.99", "9.99"},       // a free slot: no VAT
        {9, "9.99", "9.99", "9.99"},
        {1, "0", "0.00", "0.00"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PriceWithoutVAT(c.vat, M(c.price)), M(c.without)) << c.vat << " " << c.price;
        EXPECT_EQ(PriceWithVAT(c.vat, M(c.price)), M(c.with)) << c.vat << " " << c.price;
    }
}

TEST(MoneyHelpers, VatWithoutADataModuleUsesTheDefaults)
{
    ASSERT_EQ(DravikData(), nullptr);
    EXPECT_EQ(GetVatNumber(), 0);
    EXPECT_EQ(GetVatName(1), "NO VAT");
    EXPECT_EQ(PriceWithVAT(1, M("10")), M("10"));
}
