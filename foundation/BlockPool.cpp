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
    if (!FFree) {
        char *block = static_cast<char *>(::operator new(FSlotSize * FSlotsPerBlock));
        FBlocks.push_back(block);
        // Threaded from the end so that the first slot is handed out first.
        for (std::size_t i = FSlotsPerBlock; i-- > 0;) {
            auto *slot = reinterpret_cast<TFreeSlot *>(block + i * FSlotSize);
            slot->Next = FFree;
            FFree = slot;
        }
    }
    TFreeSlot *slot = FFree;
    FFree = slot->Next;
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
