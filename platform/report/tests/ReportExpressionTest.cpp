#include "platform/report/ReportExpression.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportSettings.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace ReportExpressionTestDetail {

// Names: A = 5, B = 2.5, S = 'x', D = 2 May 2024 06:59; anything else is Null.
class TValues : public IReportValues {
public:
    // Matches names without regard to case or outer blanks, but only in a local copy. The node
    // itself keeps its spelling, which the record of unknown names depends on.
    QVariant NameValue(const TReportExprNode &node) override
    {
        const QString name = node.Name.trimmed().toUpper();
        if (name == "A")
            return 5;
        if (name == "B")
            return 2.5;
        if (name == "S")
            return QStringLiteral("x");
        if (name == "D")
            return QDateTime(QDate(2024, 5, 2), QTime(6, 59));
        // Keeps the name as the parser left it, not the trimmed upper-case copy, so a test can see
        // what the lookup was really asked for.
        Asked << node.Name;
        return QVariant();
    }
    // Echoes both halves of the reference, so the result shows how the parser split and unquoted
    // it: Products."NAME" comes back as Products.NAME.
    QVariant FieldValue(const TReportExprNode &node) override { return node.Name + "." + node.Field; }
    QVariant AggregateValue(const TReportExprNode &) override { return QVariant(); }
    QStringList Asked;
};

// Turns a parse failure into ordinary text with the prefix "error: ", so one table can hold
// results and refusals alike. A Null result prints as an empty text.
QString Calc(const QString &expression)
{
    QString error;
    auto node = ParseExpression(expression, &error);
    if (!node)
        return "error: " + error;
    TValues values;
    return ReportFormat::ValueText(Evaluate(*node, values));
}

// Puts braces round what was evaluated and leaves literals bare, which makes the split visible: "A
// is [A]" gives "A is {5}", and an expression without a value gives "{}".
QString TextOf(const QString &text)
{
    TValues values;
    QString out;
    for (const TTextPart &part : CompileText(text).Parts)
        out += part.Expr ? "{" + ReportFormat::ValueText(Evaluate(*part.Expr, values)) + "}" : part.Literal;
    return out;
}

} // namespace ReportExpressionTestDetail

using namespace ReportExpressionTestDetail;

// The rows also fix choices that other languages make differently: Round(2.5) goes up to 3,
// Trunc(-2.7) goes towards zero to -2, text positions count from 1, and a doubled quote stands for
// one quote. Adding 1 to a date moves it by a day, so 2 May 06:59 becomes 3 May 06:59.
TEST(ReportExpression, Evaluates)
{
    const std::pair<const char *, const char *> cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"7 div 2", "3"},
        {"7 mod 3", "1"},
        {"7 / 2", "3.5"},
        {"1 / 0", ""},                      // no value rather than a crash or infinity
        {"7 div 0", ""},
        {"-A + 1", "-4"},
        {"A * B", "12.5"},
        {"0.1 + 0.2", "0.3"},
        {"'a' + 'b'", "ab"},
        {"'It''s' + #32 + 'ok'", "It's ok"},
        {"#65#66", "AB"},
        {"S + A", "x5"},
        {"<A> * 2", "10"},
        {"IIF(A > 3, 'big', 'small')", "big"},
        {"(1 < 2) and (3 > 4)", "False"},
        {"(1 < 2) or (3 > 4)", "True"},
        {"not (A = 5)", "False"},
        {"A <> 5", "False"},
        {"'abc' < 'abd'", "True"},
        {"Copy('abcdef', 2, 3)", "bcd"},
        {"Copy('abc', 5, 1)", ""},
        {"Length('abc')", "3"},
        {"Pos('c', 'abc')", "3"},
        {"UpperCase(S) + LowerCase('Q')", "Xq"},
        {"Trim('  a  ')", "a"},
        {"IntToStr(42)", "42"},
        {"Round(2.5)", "3"},
        {"Trunc(-2.7)", "-2"},
        {"Abs(-3)", "3"},
        {"Max(2, 7)", "7"},
        {"Min('b', 'a')", "a"},
        {"FormatFloat('#,##0.00', 1234.5)", "1,234.50"},
        {"FormatFloat('0.00;(0.00)', -2.5)", "(2.50)"},
        {"Format('%5.1f|%-4d|%s|%.3d', [2.345, 7, 'x', 5])", "  2.3|7   |x|005"},
        {"FormatDateTime('dd/mm/yyyy hh:nn', D)", "02/05/2024 06:59"},
        {"FormatDateTime('d mmm yy, h:n', D)", "2 May 24, 6:59"},
        {"D + 1", "03/05/2024 06:59:00"},
        {"Products.\"NAME\"", "Products.NAME"},
        {"<Products.\"UNIT PRICE\">", "Products.UNIT PRICE"},
        {"NoSuchFunction(1)", ""},
        {"1 +", "error: the expression ends early"},
        {"'open", "error: a text is not closed"},
        {"(1", "error: a \")\" is missing"},
    };
    for (const auto &[expression, expected] : cases)
        EXPECT_EQ(Calc(expression), expected) << expression;
}

TEST(ReportExpression, DeepNestingIsRefusedNotOverflowed)
{
    // Brackets and leading minus signs are separate ways to nest, so each gets its own check; both
    // must end in an error text instead of exhausting the stack.
    EXPECT_EQ(Calc(QString(5000, u'(') + "1" + QString(5000, u')')), "error: the expression nests too deep");
    EXPECT_EQ(Calc(QString(5000, u'-') + "1"), "error: the expression nests too deep");
    // A flat sum of 200,001 characters without a bracket, so here the length limit has to answer,
    // not the nesting limit.
    QString chain = "1";
    for (int i = 0; i < 100000; ++i)
        chain += "+1";
    EXPECT_EQ(Calc(chain), "error: the expression is too long");
}

// A # drops a digit that is not needed and a 0 forces it, so 0.5 gives ".5" with "#.##" while 7
// gives "007" with "000". A third section after semicolons is used for zero. An empty pattern
// prints up to 15 significant digits, as 1/3 shows.
TEST(ReportFormat, FormatFloat)
{
    struct Case {
        const char *pattern;
        double value;
        const char *expected;
    };
    const Case cases[] = {
        {"0.00", 2.345, "2.35"},          // rounds as the number reads, not as the double holds it
        {"0.00", -2.345, "-2.35"},
        {"0.00", -0.001, "0.00"},         // no sign on a zero
        {"#.##", 0.5, ".5"},
        {"#,##0", 1e6, "1,000,000"},
        {"0.00;-0.00;zero", 0, "zero"},
        {"000", 7, "007"},
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.256, "1.26"},
        {"'EUR '0.00", 3, "EUR 3.00"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.0E+00", -4, "-4.0E+00"},
        {"", 1.0 / 3, "0.333333333333333"},
        {"", 100, "100"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReportFormat::FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " " << c.value;
}

TEST(ReportFormat, DisplayFormats)
{
    // Gives only the kind and the pattern; the next test passes separators as well.
    const auto apply = [](TFormatKind kind, const char *pattern, const QVariant &value) {
        return ReportFormat::ApplyDisplayFormat(TDisplayFormat{kind, pattern}, value);
    };
    EXPECT_EQ(apply(TFormatKind::Numeric, "%2.2f", 3.14159), "3.14");
    EXPECT_EQ(apply(TFormatKind::Numeric, "%2.2n", 1234567.891), "1,234,567.89");
    EXPECT_EQ(apply(TFormatKind::Numeric, "#,##0.00", "12.5"), "12.50");      // a text that reads as a number
    EXPECT_EQ(apply(TFormatKind::Numeric, "0.00", "abc"), "abc");             // one that does not stays as it is
    EXPECT_EQ(apply(TFormatKind::DateTime, "dd.mm.yyyy", QDate(2024, 1, 9)), "09.01.2024");
    // The fraction is the time of day: 0.75 of 24 hours is 18:00.
    EXPECT_EQ(apply(TFormatKind::DateTime, "hh:nn", 45413.75), "18:00");      // a day number
    // The text before the comma stands for false and the one after it for true; the number 0
    // counts as false.
    EXPECT_EQ(apply(TFormatKind::Boolean, "No,Yes", true), "Yes");
    EXPECT_EQ(apply(TFormatKind::Boolean, "No,Yes", 0), "No");
    EXPECT_EQ(apply(TFormatKind::Text, "", QVariant()), "");
}

TEST(ReportFormat, DisplayFormatsWithTheTemplatesSeparators)
{
    // The program writes "." and no thousands separator; a template's own separators win.
    const ReportSettings::TFormatting saved = ReportSettings::Formatting();
    // Works on a copy, so the settings found at the start stay intact for the last line of the
    // test.
    ReportSettings::TFormatting program = saved;
    program.ThousandSeparator = QChar();
    ReportSettings::SetFormatting(program);
    // Unset differs from an empty QChar(): unset falls back to the program's separator, while an
    // empty one is a choice of its own that switches grouping off.
    const std::optional<QChar> unset;
    struct Case { const char *pattern; std::optional<QChar> decimal, thousands; QVariant value; const char *text; };
    const Case cases[] = {
        {"%2.2f", u',', unset, 1234.5, "1234,50"},
        {"%2.2n", u',', u'.', 1234567.891, "1.234.567,89"},
        {"%2.2n", u',', u' ', -1234.5, "-1 234,50"},
        {"%2.2m", u',', u'.', -0.005, "-0,01"},                     // half a cent rounds away from zero
        {"%2.2f", u',', unset, 0.125, "0,13"},
        {"%2.2f", u',', unset, -0.004, "0,00"},                     // rounded to nothing: no sign
        {"%g", u',', unset, 2.5, "2,5"},
        {"#,##0.00", u',', u'.', 1234.5, "1.234,50"},
        {"#,##0.00", u',', u'.', 1.005, "1,01"},                    // as it reads, not as the double holds it
        {"#,##0.00;(#,##0.00);-", u',', u'.', -1234.565, "(1.234,57)"},
        {"#,##0.00;(#,##0.00);-", u',', u'.', 0.0, "-"},
        {"#,##0.00", unset, u'\'', 1234567.5, "1'234'567.50"},      // only the thousands separator given
        {"#,##0.00", u'.', QChar(), 1234567.5, "1234567.50"},       // an empty one: no groups
        {"#,##0.00", unset, unset, 1234.5, "1234.50"},               // none given: the program's
        {"", u',', unset, 12.5, "12,5"},                            // no pattern: the number's own text
        {"0.00", u',', u'.', "12.5", "12,50"},                      // a text that reads as a number
        {"0.00", u',', u'.', "n/a", "n/a"},                         // one that does not stays as it is
    };
    for (const Case &c : cases) {
        const TDisplayFormat format{TFormatKind::Numeric, c.pattern, c.decimal, c.thousands};
        EXPECT_EQ(ReportFormat::ApplyDisplayFormat(format, c.value), c.text) << c.pattern << " " << c.value.toString().toStdString();
    }
    // The checks in the loop do not leave the test on a mismatch, so this is still reached after a
    // failed row. Without it, tests that expect "1,234.50" would lose their commas.
    ReportSettings::SetFormatting(saved);
}

TEST(ReportExpression, TextsWithExpressions)
{
    const std::pair<const char *, const char *> cases[] = {
        {"A is [A], B is [B]", "A is {5}, B is {2.5}"},
        {"[IIF(A > 1, '[x]', 'y')]!", "{[x]}!"},               // brackets inside a quoted text
        {"[[A]]", "{}"},                                        // nested: an expression that is no name of its own
        {"no close [A", "no close [A"},
        {"[::TicketNumber] [##1B40]", "{} {}"},                 // not expressions: asked of the lookup by name
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(TextOf(text), expected) << text;

    // One lookup serves all the parts, so the unknown names collect in the order they stand in the
    // text.
    TValues values;
    const TCompiledText compiled = CompileText("[::TicketNumber][##0D0A][ 1::Number ]");
    // The expression is dereferenced unchecked, which works because the text has nothing between
    // its brackets. A literal added there would need a check, as its part carries no expression.
    for (const TTextPart &part : compiled.Parts)
        Evaluate(*part.Expr, values);
    // The blanks in "[ 1::Number ]" are gone here although the lookup records names untouched, so
    // they were removed before evaluation.
    EXPECT_EQ(values.Asked, QStringList({"::TicketNumber", "##0D0A", "1::Number"}));
    EXPECT_TRUE(CompileText("[A]").SingleExpression());
    // The blank after the bracket is a literal of its own, so the text is no longer just one
    // expression.
    EXPECT_FALSE(CompileText("[A] ").SingleExpression());
}

// The largest 64-bit number plus 1 is 9223372036854775808, which prints as 9223372036854780000
// because floating point shows 15 significant digits. The smallest number is written as
// -9223372036854775807 - 1; dividing it by -1 has no 64-bit result, and in C++ both the division
// and the remainder would be undefined. In the last row two fields of 1000 and the bar between
// them make 2001.
TEST(ReportExpression, HugeNumbersAndWidthsStayInBounds)
{
    // Whole numbers beyond 64 bits go on as floating point; conversions to whole numbers are held.
    const std::pair<const char *, const char *> cases[] = {
        {"9223372036854775807 + 1", "9223372036854780000"},
        {"-9223372036854775807 - 2", "-9223372036854780000"},
        {"4611686018427387904 * 2", "9223372036854780000"},
        {"-(-9223372036854775807 - 1)", "9223372036854780000"},
        {"(-9223372036854775807 - 1) div -1", "9223372036854780000"},
        {"(-9223372036854775807 - 1) mod -1", "0"},
        {"Abs(-9223372036854775807 - 1)", "9223372036854780000"},
        {"IntToStr(1e300)", "9223372036854775807"},   // held to the largest whole number
        {"Trunc(-1e300)", "-9223372036854775808"},
        {"Copy('abc', 1e30, 1)", ""},
        {"Format('%d|%x', [-1e300, 1e300])", "-9223372036854775808|7FFFFFFFFFFFFFFF"},
        {"Length(Format('%999999999d|%.999999999d', [1, 2]))", "2001"},   // widths held to 1000
    };
    for (const auto &[expression, expected] : cases)
        EXPECT_EQ(Calc(expression), expected) << expression;
}
