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
    const char *Code;   // what is looked up in the barcode table ("" for nothing)
    const char *Price;
    bool Refused;
};

class PriceBarCodeScans : public ::testing::TestWithParam<TScanCase> {};

TEST_P(PriceBarCodeScans, DecodesTheLayoutOrRefusesTheCode)
{
    const TScanCase &c = GetParam();
    TPriceBarCodeDecoder decoder;
    decoder.SetPrefix(QString::fromLatin1(c.Layout.Prefix));
    decoder.CodeLength = c.Layout.Code;
    decoder.SeparatorLength = c.Layout.Separator;
    decoder.PriceLength = c.Layout.Price;
    QString code = QString::fromLatin1(c.Scanned);
    Money price = Money::FromInt(99);
    double quantity = 0;
    QString refusal;
    EXPECT_EQ(decoder.Decode(code, &price, &quantity, &refusal), c.Match);
    EXPECT_EQ(code, QString::fromLatin1(c.Code));
    EXPECT_EQ(price, Money::Parse(QString::fromLatin1(c.Price)));
    EXPECT_EQ(quantity, 1);
    EXPECT_EQ(!refusal.isEmpty(), c.Refused) << refusal.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PriceBarCodeScans,
    ::testing::Values(
        // The 13-digit label: prefix 21, five code digits, 049.95, check digit 3.
        TScanCase{Standard, "2112345049953", true, "2112345", "49.95", false},
        TScanCase{Standard, "211234504995", true, "2112345", "49.95", false},   // without a check digit
        TScanCase{Separated, "2200001012509", true, "220000", "12.50", false},  // second prefix, separator skipped
        TScanCase{Standard, "4006381333931", false, "4006381333931", "0", false},   // a maker's code passes unchanged
        // Refused: never the product of a cut code.
        TScanCase{Standard, "2112345049954", true, "", "0", true},    // wrong check digit
        TScanCase{Standard, "21123450499", true, "", "0", true},      // shorter than the layout
        TScanCase{Standard, "2112", true, "", "0", true},             // shorter than the code itself
        TScanCase{Standard, "21123A5049953", true, "", "0", true},    // a letter in the code
        TScanCase{Standard, "21123450A9953", true, "", "0", true},    // a letter in the price
        TScanCase{Standard, "21123450499533", true, "", "0", true})); // longer than layout and check digit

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

TEST(PriceBarCode, CheckDigitOfKnownCodes)
{
    EXPECT_EQ(BarcodeCheckDigit(u"400638133393"), 1);   // EAN-13
    EXPECT_EQ(BarcodeCheckDigit(u"9638507"), 4);        // EAN-8
    EXPECT_EQ(BarcodeCheckDigit(u"03600029145"), 2);    // UPC-A
}

} // namespace
