#include "core/DataFilters.h"

#include <gtest/gtest.h>

TEST(TSearchStringFilterItem, WordsInOrderWithoutOverlap)
{
    struct TCase {
        const char *search;
        const char *text;
        bool accepted;
    };
    const TCase cases[] = {
        {"BR*AD", "bread", true},  {"BR*AD", "Brown bread", true}, {"BR*AD", "adbr", false},
        {"AB*AB", "ab", false},    {"AB*AB", "xabyab", true},      {" br ", "Bread", true},
        {"**", "a**b", true},      {"**", "a*b", false},           {"", "anything", true},
        {"*milk*", "Oat milk", true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.search) + " / " + c.text);
        TSearchStringFilterItem item;
        item.SetSearchString(c.search);
        EXPECT_EQ(item.Accept(c.text), c.accepted);
    }
    TSearchStringFilterItem item;
    item.SetSearchString("  br*ad ");
    EXPECT_EQ(item.SearchString(), "BR*AD");
    EXPECT_TRUE(item.Active());
    item.SetSearchString("   ");
    EXPECT_FALSE(item.Active());
}
