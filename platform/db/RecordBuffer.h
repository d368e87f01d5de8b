#pragma once
#include <cstddef>
#include <vector>

// Records of one width in sequence, in memory (a table's records, an index's keys by record
// number). A record put in or taken out moves the records on the shorter side of it: the front
// ones into room kept before the first record, so that a run of inserts or deletes near the start
// costs what one near the end does.
class TRecordBuffer {
public:
    const char *data() const { return FBuffer.data() + FStart; }
    char *data() { return FBuffer.data() + FStart; }
    size_t size() const { return FBuffer.size() - FStart; }
    void Assign(std::vector<char> &&bytes);
    // True when it holds exactly these bytes.
    bool Holds(const std::vector<char> &bytes) const;
    // Grows (or shrinks) at the end to `size` bytes, new bytes set to `fill`.
    void Resize(size_t size, char fill);
    // Puts `record` in at `index` (from 0) / takes out the record at `index`.
    void Insert(size_t index, const char *record, size_t width);
    void Remove(size_t index, size_t width);
    void Clear() { Assign({}); }

private:
    std::vector<char> FBuffer;
    size_t FStart = 0;      // bytes of room before the first record
};
