#include "platform/db/RecordBuffer.h"

#include <algorithm>
#include <cstring>

void TRecordBuffer::Assign(std::vector<char> &&bytes)
{
    FBuffer = std::move(bytes);
    FStart = 0;
}

bool TRecordBuffer::Holds(const std::vector<char> &bytes) const
{
    return bytes.size() == size() && std::equal(bytes.begin(), bytes.end(), data());
}

void TRecordBuffer::Resize(size_t size, char fill)
{
    FBuffer.resize(FStart + size, fill);
}

void TRecordBuffer::Insert(size_t index, const char *record, size_t width)
{
    const size_t before = index * width;
    if (before < size() / 2) {
        if (FStart < width) {
            // Room before the first record, as much as half the records take.
            const size_t room = std::max(size() / 2 / width, size_t(64)) * width;
            std::vector<char> buffer(room + size());
            std::copy(data(), data() + size(), buffer.begin() + std::ptrdiff_t(room));
            FBuffer = std::move(buffer);
            FStart = room;
        }
        FStart -= width;
        std::memmove(data(), data() + width, before);
        std::memcpy(data() + before, record, width);
        return;
    }
    FBuffer.insert(FBuffer.begin() + std::ptrdiff_t(FStart + before), record, record + width);
}

void TRecordBuffer::Remove(size_t index, size_t width)
{
    const size_t before = index * width;
    if (before < size() - before - width) {
        std::memmove(data() + width, data(), before);
        FStart += width;
        return;
    }
    FBuffer.erase(FBuffer.begin() + std::ptrdiff_t(FStart + before), FBuffer.begin() + std::ptrdiff_t(FStart + before + width));
}
