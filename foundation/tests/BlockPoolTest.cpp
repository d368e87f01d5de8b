#include "foundation/BlockPool.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

TEST(TBlockPool, HandsOutDistinctAlignedSlotsAndReusesFreedOnes)
{
    TBlockPool pool(24, 4);
    EXPECT_EQ(pool.SlotSize() % alignof(std::max_align_t), 0u);
    std::vector<void *> slots;
    for (int i = 0; i < 10; ++i) {
        void *slot = pool.Allocate();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot) % alignof(std::max_align_t), 0u);
        std::memset(slot, 0xAB, 24);   // the whole slot is the caller's
        slots.push_back(slot);
    }
    std::vector<void *> sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i)   // whole slots apart: none overlaps another
        EXPECT_GE(static_cast<char *>(sorted[i]) - static_cast<char *>(sorted[i - 1]),
                  std::ptrdiff_t(pool.SlotSize()));
    EXPECT_EQ(pool.InUse(), 10u);
    EXPECT_EQ(pool.BlockCount(), 3u);
    pool.Free(slots[3]);
    pool.Free(slots[7]);
    pool.Free(nullptr);
    EXPECT_EQ(pool.InUse(), 8u);
    const std::set<void *> reused{pool.Allocate(), pool.Allocate()};
    EXPECT_EQ(reused, (std::set<void *>{slots[3], slots[7]}));
    EXPECT_EQ(pool.BlockCount(), 3u);   // no new block for freed slots
}

// Made on one thread, freed on another, as the product loader and the main thread do.
TEST(TBlockPool, AllocatesAndFreesFromSeveralThreads)
{
    TBlockPool pool(64, 128);
    std::vector<void *> made(4000);
    std::thread maker([&] {
        for (void *&slot : made)
            slot = pool.Allocate();
    });
    maker.join();
    std::thread freer([&] {
        for (size_t i = 0; i < made.size(); i += 2)
            pool.Free(made[i]);
    });
    for (int i = 0; i < 1000; ++i)
        pool.Free(pool.Allocate());
    freer.join();
    EXPECT_EQ(pool.InUse(), 2000u);
    EXPECT_EQ(std::set<void *>(made.begin(), made.end()).size(), made.size());
}
