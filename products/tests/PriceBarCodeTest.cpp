#include "products/PriceBarCode.h"

#include <gtest/gtest.h>

namespace {

struct TLayout {
    const char *Prefix;
    int Code, Separator, Price;
};
constexpr TLayout Standard{"21", 7, 0, 5};      // the installation's defaults
constexpr TLayout Separated{"21;22", 6, 1, 5};  // a shop whose scale prints one digit between

struct TScanCase {
    TLayout Layout;
    const char *Scanned;
    bool Match;         // an in-store code
    const char *Code;   // what is looked up in the barcode table
    const char *Price;
};

class PriceBarCodeScans : public ::testing::TestWithParam<TScanCase> {};

TEST_P(PriceBarCodeScans, CutsTheCodeToItsLayoutAndReadsAWholePrice)
{
    const TScanCase &c = GetParam();
    TPriceBarCodeDecoder decoder;
    decoder.SetPrefix(QString::fromLatin1(c.Layout.Prefix));
    decoder.CodeLength = c.Layout.Code;
    decoder.SeparatorLength = c.Layout.Separator;
    decoder.PriceLength = c.Layout.Price;
    QString code = QString::fromUtf8(c.Scanned);
    Money price = Money::FromInt(99);
    double quantity = 0;
    EXPECT_EQ(decoder.Decode(code, &price, &quantity), c.Match) << c.Scanned;
    EXPECT_EQ(code, QString::fromUtf8(c.Code)) << c.Scanned;
    EXPECT_EQ(price, Money::Parse(QString::fromLatin1(c.Price))) << c.Scanned;
    EXPECT_EQ(quantity, 1) << c.Scanned;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PriceBarCodeScans,
    ::testing::Values(
        // Equal to the layout: the 13-digit label, prefix 21, five code digits, 049.95, a check digit
        // that is not read; and the same without it.
        TScanCase{Standard, "2112345049953", true, "2112345", "49.95"},
        TScanCase{Standard, "2112345049954", true, "2112345", "49.95"},
        TScanCase{Standard, "211234504995", true, "2112345", "49.95"},
        TScanCase{Separated, "2200001012509", true, "220000", "12.50"},   // second prefix, separator skipped
        // Shorter than the layout: in-store codes registered without a price stay whole.
        TScanCase{Standard, "2100123", true, "2100123", "0"},
        TScanCase{Standard, "21001", true, "21001", "0"},
        TScanCase{Standard, "21", true, "21", "0"},
        TScanCase{Standard, "21123450499", true, "2112345", "0"},          // a price part cut short is no price
        TScanCase{Separated, "2200001", true, "220000", "0"},              // the separator alone
        // Longer than the layout: what follows the price is not read.
        TScanCase{Standard, "21123450499533", true, "2112345", "49.95"},
        // A price part that is not all digits: price 0, the code still cut.
        TScanCase{Standard, "21123450A9953", true, "2112345", "0"},
        TScanCase{Standard, "2112345-4995", true, "2112345", "0"},
        TScanCase{Standard, "2112345\uFF14\uFF19\uFF19\uFF15\uFF13", true, "2112345", "0"},
        TScanCase{Standard, "21123A5049953", true, "21123A5", "49.95"},   // the code part is taken as it is
        // No prefix: unchanged, price 0.
        TScanCase{Standard, "4006381333931", false, "4006381333931", "0"},
        TScanCase{Standard, "12", false, "12", "0"}));

TEST(PriceBarCode, PrefixesAreAddedOnceInOrder)
{
    TPriceBarCodeDecoder decoder;
    decoder.SetPrefix(" 21;22 ");
    decoder.SetPrefix("22, 23;;");
    EXPECT_EQ(decoder.Prefixes(), (QStringList{"21", "22", "23"}));
    // The shared decoder starts empty: nothing is an in-store code.
    QString code = QStringLiteral("2112345049953");
    EXPECT_FALSE(TPriceBarCodeDecoder().Decode(code));
    EXPECT_EQ(code, "2112345049953");
}

} // namespace
