#pragma once
#include <cstddef>
#include <mutex>
#include <vector>

// Fixed-size slots handed out from large blocks, for objects that a list makes by the ten
// thousand (the products of the product list): one allocation per block instead of one per
// object, slots freed in any order on any thread and reused by the next load. Blocks stay until
// the pool goes, so a list loaded again finds its memory ready.
class TBlockPool {
public:
    TBlockPool(std::size_t slotSize, std::size_t slotsPerBlock);
    ~TBlockPool();
    TBlockPool(const TBlockPool &) = delete;
    TBlockPool &operator=(const TBlockPool &) = delete;

    std::size_t SlotSize() const { return FSlotSize; }
    void *Allocate();
    void Free(void *slot);
    // Slots handed out and not freed.
    std::size_t InUse() const;
    std::size_t BlockCount() const;

private:
    struct TFreeSlot {
        TFreeSlot *Next;
    };
    std::size_t FSlotSize;
    std::size_t FSlotsPerBlock;
    mutable std::mutex FLock;
    std::vector<void *> FBlocks;
    // Slots given back, handed out again before any fresh one.
    TFreeSlot *FFree = nullptr;
    // The newest block's slots never handed out.
    char *FFresh = nullptr;
    char *FFreshEnd = nullptr;
    std::size_t FInUse = 0;
};
