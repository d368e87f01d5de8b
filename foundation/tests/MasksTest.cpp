#include "foundation/Masks.h"

#include <gtest/gtest.h>

TEST(Masks, WholeTextWildcardsAndSetsWithoutRegardToCase)
{
    struct Case { const char *mask, *text; bool matches; };
    const Case cases[] = {
        {"milk", "Milk", true},             // no wildcard: the whole text, any case
        {"milk", "Milk 1 l", false},
        {"milk*", "Milk 1 l", true},
        {"*1 L", "Milk 1 l", true},
        {"*ILK*", "Chocolate milk", true},
        {"m?lk", "MALK", true},
        {"m?lk", "mlk", false},
        {"*", "", true},
        {"", "", true},
        {"", "x", false},
        {"a*b*c", "aXbYbZc", true},         // a star gives back what the next part needs
        {"a*b*c", "aXbYbZ", false},
        {"**x", "abx", true},
        {"[abc]1", "B1", true},
        {"[a-c]1", "d1", false},
        {"[!a-c]1", "d1", true},
        {"[!a-c]1", "A1", false},
        {"[z-a]", "m", true},               // a range written backwards
        // Characters that are special elsewhere stand for themselves.
        {"1.5", "115", false},
        {"1.5", "1.5", true},
        {"c++ (new)", "C++ (NEW)", true},
        {"a\\b", "a\\b", true},
        {"^$|x", "^$|X", true},
        {"ÉCLAIR", "éclair", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesMask(QString::fromUtf8(c.text), QString::fromUtf8(c.mask)), c.matches) << c.mask << " / " << c.text;
}

TEST(Masks, AnOpenSetIsAnError)
{
    EXPECT_THROW(TMask(QStringLiteral("ab[cd")), EMaskError);
    EXPECT_THROW(TMask(QStringLiteral("[!")), EMaskError);
    EXPECT_NO_THROW(TMask(QStringLiteral("ab]cd")));
}
