#include "foundation/BlockPool.h"

#include <algorithm>
#include <new>

TBlockPool::TBlockPool(std::size_t slotSize, std::size_t slotsPerBlock)
    : FSlotSize((std::max(slotSize, sizeof(TFreeSlot)) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t)
                * alignof(std::max_align_t)),
      FSlotsPerBlock(std::max<std::size_t>(slotsPerBlock, 1))
{
}

TBlockPool::~TBlockPool()
{
    for (void *block : FBlocks)
        ::operator delete(block);
}

void *TBlockPool::Allocate()
{
    std::lock_guard<std::mutex> guard(FLock);
    void *slot;
    if (FFree) {
        slot = FFree;
        FFree = FFree->Next;
    } else {
        // The newest block's slots go out in order, each touched first by its user: threading a
        // fresh block onto the free list would fault in all its pages and write every slot twice.
        if (FFresh == FFreshEnd) {
            FFresh = static_cast<char *>(::operator new(FSlotSize * FSlotsPerBlock));
            FBlocks.push_back(FFresh);
            FFreshEnd = FFresh + FSlotSize * FSlotsPerBlock;
        }
        slot = FFresh;
        FFresh += FSlotSize;
    }
    ++FInUse;
    return slot;
}

void TBlockPool::Free(void *slot)
{
    if (!slot)
        return;
    std::lock_guard<std::mutex> guard(FLock);
    auto *free = static_cast<TFreeSlot *>(slot);
    free->Next = FFree;
    FFree = free;
    --FInUse;
}

std::size_t TBlockPool::InUse() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FInUse;
}

std::size_t TBlockPool::BlockCount() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FBlocks.size();
}
