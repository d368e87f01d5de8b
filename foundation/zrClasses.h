#pragma once
#include "platform/os/Exception.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// Which sorted indexes an indexed list keeps.
enum TzrListIndexingMode { limByKey, limByObject, limByKeyAndObject };

class EzrIndexedListError : public Exception {
public:
    using Exception::Exception;
};

// One entry of an index: a key and the item. Keys are 64-bit so that an item's address, the
// key of the item index, is kept at full width.
struct TzrListIndexPair {
    std::int64_t Key = 0;
    void *Value = nullptr;
};

// Pairs kept in ascending order of GetKey, with unique keys and a one-entry lookup cache. New
// pairs wait in a hash until something asks for positions, and then join the ordered pairs in
// one merge: filling an index costs n log n, not a shift of the array at every add.
class TzrListIndex {
public:
    explicit TzrListIndex(bool mainIndex = true) : FMainIndex(mainIndex) {}
    virtual ~TzrListIndex() = default;
    TzrListIndex(const TzrListIndex &) = delete;
    TzrListIndex &operator=(const TzrListIndex &) = delete;

    bool MainIndex() const { return FMainIndex; }
    int Count() const { return int(FItems.size() + FPending.size()); }
    const TzrListIndexPair &Items(int position) const
    {
        Settle();
        return FItems.at(size_t(position));
    }

    virtual std::int64_t GetKey(const TzrListIndexPair &pair) const = 0;
    bool CheckExists(const TzrListIndexPair &pair) const { return Contains(GetKey(pair)); }
    bool Contains(std::int64_t key) const { return FPending.count(key) != 0 || SortedPosition(key) >= 0; }

    // A new pair placed in a main index; raises on a duplicate or on an index that is not main.
    TzrListIndexPair AddToIndex(std::int64_t key, void *item);
    // Places a pair; raises on a duplicate key.
    void AddPairToIndex(const TzrListIndexPair &pair);
    [[noreturn]] void RaiseKeyExistsError(const TzrListIndexPair &pair) const;

    // The position of the key, -1 when absent.
    int FindKeyIndex(std::int64_t key) const;
    // The pair of the key (valid until the index changes), or nullptr.
    const TzrListIndexPair *FindKey(std::int64_t key);
    void *Find(std::int64_t key);
    void Remove(std::int64_t key);
    void Delete(int position);
    void Clear();

private:
    // Merges the waiting pairs into the ordered ones.
    void Settle() const;
    // The position of the key among the ordered pairs (waiting ones not counted), -1 when absent.
    int SortedPosition(std::int64_t key) const;

    mutable std::vector<TzrListIndexPair> FItems;                          // ordered
    mutable std::unordered_map<std::int64_t, TzrListIndexPair> FPending;   // added since, by key
    mutable int FLastFound = -1;   // position of the last pair found
    bool FMainIndex;
};

class TzrIntegerKeyIndex : public TzrListIndex {
public:
    using TzrListIndex::TzrListIndex;
    std::int64_t GetKey(const TzrListIndexPair &pair) const override { return pair.Key; }
};

// Keyed on the item's address.
class TzrObjectKeyIndex : public TzrListIndex {
public:
    using TzrListIndex::TzrListIndex;
    std::int64_t GetKey(const TzrListIndexPair &pair) const override { return AddressKey(pair.Value); }
    static std::int64_t AddressKey(const void *item) { return std::int64_t(reinterpret_cast<std::intptr_t>(item)); }
};

// A list of items in the order they were added, also reachable through sorted indexes with
// unique keys. Use TzrIndexedList<T>.
class TzrIndexedListBase {
public:
    TzrIndexedListBase(const TzrIndexedListBase &) = delete;
    TzrIndexedListBase &operator=(const TzrIndexedListBase &) = delete;

    int Count() const { return int(FItems.size()); }
    bool KeyIndexed() const { return FKeyIndex != nullptr; }
    bool ObjectsIndexed() const { return FObjectIndex != nullptr; }
    bool OwnsObjects() const { return FOwnsObjects; }
    TzrIntegerKeyIndex *KeyIndex() const { return FKeyIndex.get(); }

    // Moves the item stored under the old key to the end of the list under the new key; nothing
    // when the old key is absent. A new key in use raises, and the item stays under the old key.
    void UpdateKey(int oldKey, int newKey);
    // Removes and (when owning) frees the item at a position.
    void Delete(int index);
    // Removes and frees (when owning) every item.
    void Clear();

protected:
    using FreeFunction = void (*)(void *);
    TzrIndexedListBase(TzrListIndexingMode mode, bool ownsObjects, FreeFunction freeItem);
    ~TzrIndexedListBase();

    void *ItemAt(int index) const { return FItems.at(size_t(index)); }
    int IndexOfItem(const void *item) const;
    void AddItemPair(std::int64_t key, void *item);
    void *FindItem(int key) const;
    // Takes the item out of the list and its indexes without freeing it; false when absent.
    bool ExtractItem(void *item);
    bool RemoveItem(void *item);

private:
    void Unindex(void *item);

    std::vector<void *> FItems;
    std::unique_ptr<TzrIntegerKeyIndex> FKeyIndex;
    std::unique_ptr<TzrObjectKeyIndex> FObjectIndex;
    bool FOwnsObjects;
    FreeFunction FFreeItem;
};

template <class T>
class TzrIndexedList : public TzrIndexedListBase {
public:
    explicit TzrIndexedList(TzrListIndexingMode mode, bool ownsObjects = true)
        : TzrIndexedListBase(mode, ownsObjects, [](void *item) { delete static_cast<T *>(item); })
    {
    }

    T *Items(int index) const { return static_cast<T *>(ItemAt(index)); }
    int IndexOf(const T *item) const { return IndexOfItem(item); }

    // Adds under the item's own identity as key.
    void Add(T *item) { AddItemPair(TzrObjectKeyIndex::AddressKey(item), item); }
    // Adds under a key; a duplicate raises EzrIndexedListError and the item stays out.
    void AddPair(int key, T *item) { AddItemPair(key, item); }
    // For owning lists: the item is freed when it cannot be added.
    void Add(std::unique_ptr<T> item)
    {
        Add(item.get());
        item.release();
    }
    void AddPair(int key, std::unique_ptr<T> item)
    {
        AddPair(key, item.get());
        item.release();
    }

    T *FindKey(int key) const { return static_cast<T *>(FindItem(key)); }
    // Takes the item out without freeing it (the caller owns it from now on); nullptr when absent.
    T *Extract(T *item) { return ExtractItem(item) ? item : nullptr; }
    // Removes and (when owning) frees the item; false when absent.
    bool Remove(T *item) { return RemoveItem(item); }
};
