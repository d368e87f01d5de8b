#include "foundation/StringUtils.h"
#include "foundation/qStrUtils.h"

#include <gtest/gtest.h>

TEST(qStrUtils, FieldsOfADelimitedLine)
{
    const QString line = "a;;b";
    EXPECT_EQ(WordCount(line, u";"), 3);
    EXPECT_EQ(WordCount(u"", u";"), 1);
    EXPECT_EQ(WordCount(u"a,b;c", u",;"), 3);
    struct Case { int n; qsizetype pos; const char *word; };
    const Case cases[] = {{0, 0, "a"}, {1, 0, "a"}, {2, 2, ""}, {3, 3, "b"}, {4, -1, ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(PtrWordPos(c.n, line, u";"), c.pos) << c.n;
        EXPECT_EQ(ExtractWord(c.n, line, u";"), c.word) << c.n;
    }
    EXPECT_EQ(ExtractWord(2, u"x;", u";"), "");   // a trailing delimiter ends with an empty field
    EXPECT_EQ(PtrWordPos(2, u"x;", u";"), 2);
}

TEST(StringUtils, RemoveProperAndBinSearch)
{
    EXPECT_EQ(StrRemoveChars("12-34 56", [](QChar c) { return !c.isDigit(); }), "123456");
    EXPECT_EQ(StrProper("hELLO"), "Hello");
    EXPECT_EQ(StrProper(""), "");
    EXPECT_EQ(StrProper("éCOLE"), "École");

    EXPECT_EQ(BinSearch({}, "a"), -1);
    const QStringList sorted{"Apple", "Banana", "apple", "cherry"};   // code-unit order: upper case first
    for (int i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(BinSearch(sorted, sorted[i]), i) << qPrintable(sorted[i]);
    EXPECT_EQ(BinSearch(sorted, "banana"), -1);
    EXPECT_EQ(BinSearch(sorted, "zebra"), -1);
    EXPECT_EQ(BinSearch(sorted, "0"), -1);

    EXPECT_EQ(ChangeFileExt("/opt/tallric/tallric", ".elg"), "/opt/tallric/tallric.elg");
    EXPECT_EQ(ChangeFileExt("/opt/v1.2/tallric.bin", ".log"), "/opt/v1.2/tallric.log");
}
