#include "tickets/TicketFormat.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace TicketFormatTests {

Money Amount(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// Dutch-speaking Belgium as a till is set up: comma decimals, point thousands, "€ 1" and "€ -1".
TTicketLocale Belgian()
{
    TTicketLocale locale;
    locale.DecimalSeparator = u',';
    locale.ThousandSeparator = u'.';
    locale.DateSeparator = u'-';
    locale.CurrencyString = QString::fromUtf8("€");
    locale.CurrencyFormat = 2;
    locale.NegCurrFormat = 12;
    return locale;
}

} // namespace TicketFormatTests

using namespace TicketFormatTests;

TEST(TicketFormat, Directives)
{
    const TTicketLocale plain;
    struct Case {
        const char16_t *format;
        std::vector<TFormatArg> args;
        const char *expected;
    };
    const QString name = QString::fromUtf8("Crème brûlée à la maison");
    const QString astral = QString::fromUtf8("ab\U0001F600cd");
    const std::vector<Case> cases = {
        // integers: width, zero digits, precision as least digits, negatives
        {u"%4.0d|", {3}, "   3|"},
        {u"%4.0d|", {0}, "   0|"},
        {u"%4d|", {-12}, " -12|"},
        {u"%-4d|", {7}, "7   |"},
        {u"%.3d", {-5}, "-005"},
        {u"%4d", {123456}, "123456"},
        {u"%d", {std::int64_t(INT64_MIN)}, "-9223372036854775808"},
        // texts: cut to the precision, padded to the width, never cut by the width
        {u"%-20.20s|", {name}, "Crème brûlée à la ma|"},
        {u"%-8.8s|", {u"TAFEL :"}, "TAFEL : |"},
        {u"%5s|", {u"ab"}, "   ab|"},
        {u"%-3s|", {u"abcdef"}, "abcdef|"},
        {u"%-.*s|", {3, u"abcdef"}, "abc|"},
        {u"%.s|", {u"abcdef"}, "|"},
        {u"%-4.3s|", {astral}, "ab\U0001F600 |"},
        {u"%.2s|", {astral}, "ab|"},
        // fixed point: decimals from the format or an argument, half away from zero
        {u"%12.*f", {2, Amount("1234.5")}, "     1234.50"},
        {u"%.*f", {2, Amount("2.345")}, "2.35"},
        {u"%.*f", {2, Amount("-2.345")}, "-2.35"},
        {u"%.*f", {2, Amount("-0.004")}, "0.00"},
        {u"%1.0f", {Amount("2.5")}, "3"},
        {u"%f", {Amount("1")}, "1.00"},
        {u"%.*f", {6, Amount("1.5")}, "1.500000"},
        {u"%.*f", {-3, Amount("1.5")}, "1.50"},
        {u"%.*f", {40, Amount("1")}, "1.000000000000000000"},
        {u"%-.*f|", {3, TFormatArg::FixedPoint(1250, 3)}, "1.250|"},
        {u"%.0f", {Money::FromRaw(INT64_MIN)}, "-922337203685478"},
        // percent sign and literal text around directives
        {u"100%% %s!", {u"ok"}, "100% ok!"},
    };
    for (const Case &c : cases) {
        QString out;
        switch (c.args.size()) {
        case 1: out = FormatTicketText(plain, c.format, {c.args[0]}); break;
        case 2: out = FormatTicketText(plain, c.format, {c.args[0], c.args[1]}); break;
        default: FAIL();
        }
        EXPECT_EQ(out.toStdString(), c.expected) << QString::fromUtf16(c.format).toStdString();
    }
}

TEST(TicketFormat, SeparatorsAndCurrencyFollowTheGivenLocale)
{
    const TTicketLocale belgian = Belgian();
    EXPECT_EQ(FormatTicketText(belgian, u"%10.*f", {2, Amount("-1234.5")}), "  -1234,50");
    EXPECT_EQ(FormatTicketText(belgian, u"%10m", {Amount("1234.5")}), QString::fromUtf8("€ 1.234,50"));
    EXPECT_EQ(FormatTicketText(belgian, u"%12m", {Amount("-7")}), QString::fromUtf8("     € -7,00"));
    EXPECT_EQ(FormatTicketText(belgian, u"%.0m", {Amount("1234567.5")}), QString::fromUtf8("€ 1.234.568"));

    struct Case { int format; bool negative; const char *expected; };
    const Case cases[] = {
        {0, false, "$1.00"}, {1, false, "1.00$"}, {2, false, "$ 1.00"}, {3, false, "1.00 $"},
        {0, true, "($1.00)"}, {1, true, "-$1.00"}, {2, true, "$-1.00"}, {3, true, "$1.00-"},
        {4, true, "(1.00$)"}, {5, true, "-1.00$"}, {6, true, "1.00-$"}, {7, true, "1.00$-"},
        {8, true, "-1.00 $"}, {9, true, "-$ 1.00"}, {10, true, "1.00 $-"}, {11, true, "$ 1.00-"},
        {12, true, "$ -1.00"}, {13, true, "1.00- $"}, {14, true, "($ 1.00)"}, {15, true, "(1.00 $)"},
    };
    for (const Case &c : cases) {
        TTicketLocale locale;
        locale.CurrencyString = QStringLiteral("$");
        (c.negative ? locale.NegCurrFormat : locale.CurrencyFormat) = c.format;
        EXPECT_EQ(FormatTicketText(locale, u"%m", {Amount(c.negative ? "-1" : "1")}), c.expected)
            << c.format << (c.negative ? " negative" : " positive");
    }
}

TEST(TicketFormat, FormatsThatDoNotMatchTheirArgumentsRaise)
{
    const TTicketLocale plain;
    EXPECT_THROW(FormatTicketText(plain, u"%d %d", {1}), EConvertError);
    EXPECT_THROW(FormatTicketText(plain, u"%d", {u"text"}), EConvertError);
    EXPECT_THROW(FormatTicketText(plain, u"%s", {Amount("1")}), EConvertError);
    EXPECT_THROW(FormatTicketText(plain, u"%f", {1}), EConvertError);
    EXPECT_THROW(FormatTicketText(plain, u"%.*f", {u"x", Amount("1")}), EConvertError);
    EXPECT_THROW(FormatTicketText(plain, u"%q", {1}), EConvertError);
    EXPECT_THROW(FormatTicketText(plain, u"%-4", {1}), EConvertError);
}

TEST(TicketFormat, LocaleFormsAreReadFromAQtLocale)
{
    const TTicketLocale us = TTicketLocale::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.DecimalSeparator, u'.');
    EXPECT_EQ(us.ThousandSeparator, u',');
    EXPECT_EQ(us.DateSeparator, u'/');
    EXPECT_EQ(us.TimeSeparator, u':');
    EXPECT_EQ(us.CurrencyString, "$");
    EXPECT_EQ(FormatTicketText(us, u"%m %m", {Amount("1234.5"), Amount("-2")}), "$1,234.50 ($2.00)");

    const TTicketLocale german = TTicketLocale::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.DecimalSeparator, u',');
    EXPECT_EQ(german.DateSeparator, u'.');
    EXPECT_EQ(FormatTicketText(german, u"%m %m", {Amount("1234.5"), Amount("-2")}),
              QString::fromUtf8("1.234,50 € -2,00 €"));

    const TTicketLocale french = TTicketLocale::FromLocale(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(FormatTicketText(french, u"%m", {Amount("1234.5")}), QString::fromUtf8("1\u00A0234,50 €"));
}
