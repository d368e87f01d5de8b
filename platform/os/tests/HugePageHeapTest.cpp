#include "platform/os/HugePageHeap.h"

#include <gtest/gtest.h>

TEST(HugePageHeap, RestartTunables)
{
    const std::string madvise = "always [madvise] never\n";
    struct Case {
        const char *tunables;
        std::string mode;
        const char *optOut;
        const char *expected;   // null: no restart
    };
    const Case cases[] = {
        {nullptr, madvise, nullptr, "glibc.malloc.hugetlb=1"},
        {"", madvise, nullptr, "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", madvise, nullptr, "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        // set already: by the restart before, or by the user (also to 0)
        {"glibc.malloc.hugetlb=1", madvise, nullptr, nullptr},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", madvise, nullptr, nullptr},
        // the system gives huge pages to all or none
        {nullptr, "[always] madvise never\n", nullptr, nullptr},
        {nullptr, "always madvise [never]\n", nullptr, nullptr},
        {nullptr, "", nullptr, nullptr},
        // the user's opt-out
        {nullptr, madvise, "1", nullptr},
        {nullptr, madvise, "0", "glibc.malloc.hugetlb=1"},
        {nullptr, madvise, "", "glibc.malloc.hugetlb=1"},
    };
    for (const Case &c : cases) {
        const std::optional<std::string> result = HugePageHeap::RestartTunables(c.tunables, c.mode, c.optOut);
        SCOPED_TRACE(std::string(c.tunables ? c.tunables : "(unset)") + " | " + c.mode + " | " + (c.optOut ? c.optOut : "(unset)"));
        if (c.expected)
            EXPECT_EQ(result, std::optional<std::string>(c.expected));
        else
            EXPECT_FALSE(result);
    }
}
