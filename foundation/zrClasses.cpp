#include "foundation/zrClasses.h"

#include <algorithm>

// --- TzrListIndex ---

TzrListIndexPair TzrListIndex::AddToIndex(std::int64_t key, void *item)
{
    if (!FMainIndex)
        throw EzrIndexedListError(QStringLiteral("This overloaded function can be used only with main index."));
    const TzrListIndexPair pair{key, item};
    AddPairToIndex(pair);
    return pair;
}

void TzrListIndex::AddPairToIndex(const TzrListIndexPair &pair)
{
    const std::int64_t key = GetKey(pair);
    if (Contains(key))
        RaiseKeyExistsError(pair);
    FPending.emplace(key, pair);
}

void TzrListIndex::RaiseKeyExistsError(const TzrListIndexPair &pair) const
{
    throw EzrIndexedListError(QStringLiteral("Key already exists. Duplicate key [%1]").arg(GetKey(pair)));
}

void TzrListIndex::Settle() const
{
    if (FPending.empty())
        return;
    std::vector<TzrListIndexPair> added;
    added.reserve(FPending.size());
    for (const auto &entry : FPending)
        added.push_back(entry.second);
    FPending.clear();
    const auto byKey = [this](const TzrListIndexPair &a, const TzrListIndexPair &b) { return GetKey(a) < GetKey(b); };
    std::sort(added.begin(), added.end(), byKey);
    const auto middle = FItems.insert(FItems.end(), added.begin(), added.end());
    std::inplace_merge(FItems.begin(), middle, FItems.end(), byKey);
    FLastFound = -1;
}

int TzrListIndex::SortedPosition(std::int64_t key) const
{
    if (FItems.empty() || key < GetKey(FItems.front()) || key > GetKey(FItems.back()))
        return -1;
    const auto at = std::lower_bound(FItems.begin(), FItems.end(), key,
                                     [this](const TzrListIndexPair &p, std::int64_t k) { return GetKey(p) < k; });
    return at != FItems.end() && GetKey(*at) == key ? int(at - FItems.begin()) : -1;
}

int TzrListIndex::FindKeyIndex(std::int64_t key) const
{
    Settle();
    return SortedPosition(key);
}

const TzrListIndexPair *TzrListIndex::FindKey(std::int64_t key)
{
    if (const auto waiting = FPending.find(key); waiting != FPending.end())
        return &waiting->second;
    if (FLastFound >= 0 && GetKey(FItems[size_t(FLastFound)]) == key)
        return &FItems[size_t(FLastFound)];
    const int position = SortedPosition(key);
    if (position < 0)
        return nullptr;
    FLastFound = position;
    return &FItems[size_t(position)];
}

void *TzrListIndex::Find(std::int64_t key)
{
    const TzrListIndexPair *pair = FindKey(key);
    return pair ? pair->Value : nullptr;
}

void TzrListIndex::Remove(std::int64_t key)
{
    if (FPending.erase(key) != 0)
        return;
    const int position = SortedPosition(key);
    if (position >= 0) {
        FItems.erase(FItems.begin() + position);
        FLastFound = -1;
    }
}

void TzrListIndex::Delete(int position)
{
    Settle();
    FItems.erase(FItems.begin() + position);
    FLastFound = -1;
}

void TzrListIndex::Clear()
{
    FItems.clear();
    FPending.clear();
    FLastFound = -1;
}

// --- TzrIndexedListBase ---

TzrIndexedListBase::TzrIndexedListBase(TzrListIndexingMode mode, bool ownsObjects, FreeFunction freeItem)
    : FOwnsObjects(ownsObjects), FFreeItem(freeItem)
{
    if (mode == limByKey || mode == limByKeyAndObject)
        FKeyIndex = std::make_unique<TzrIntegerKeyIndex>(true);
    if (mode == limByObject)
        FObjectIndex = std::make_unique<TzrObjectKeyIndex>(true);
    else if (mode == limByKeyAndObject)
        FObjectIndex = std::make_unique<TzrObjectKeyIndex>(false);
}

TzrIndexedListBase::~TzrIndexedListBase()
{
    FKeyIndex.reset();
    FObjectIndex.reset();
    if (FOwnsObjects)
        for (void *item : FItems)
            FFreeItem(item);
}

int TzrIndexedListBase::IndexOfItem(const void *item) const
{
    const auto found = std::find(FItems.begin(), FItems.end(), item);
    return found == FItems.end() ? -1 : int(found - FItems.begin());
}

void TzrIndexedListBase::AddItemPair(std::int64_t key, void *item)
{
    TzrListIndexPair pair{key, item};
    if (FKeyIndex)
        pair = FKeyIndex->AddToIndex(key, item);
    if (FObjectIndex) {
        // Without a key index the given key is not kept: the item stands for itself.
        if (!FKeyIndex)
            pair.Key = TzrObjectKeyIndex::AddressKey(item);
        try {
            FObjectIndex->AddPairToIndex(pair);
        } catch (...) {
            if (FKeyIndex)
                FKeyIndex->Remove(key);
            throw;
        }
    }
    FItems.push_back(item);
}

void *TzrIndexedListBase::FindItem(int key) const
{
    if (FKeyIndex)
        return FKeyIndex->Find(key);
    if (FObjectIndex) {
        for (int i = 0; i < FObjectIndex->Count(); ++i)
            if (FObjectIndex->Items(i).Key == key)
                return FObjectIndex->Items(i).Value;
    }
    return nullptr;
}

void TzrIndexedListBase::Unindex(void *item)
{
    if (FKeyIndex && FObjectIndex) {
        const int position = FObjectIndex->FindKeyIndex(TzrObjectKeyIndex::AddressKey(item));
        if (position >= 0) {
            const std::int64_t key = FObjectIndex->Items(position).Key;
            FObjectIndex->Delete(position);
            FKeyIndex->Remove(key);
        }
    } else if (FObjectIndex) {
        FObjectIndex->Remove(TzrObjectKeyIndex::AddressKey(item));
    } else if (FKeyIndex) {
        for (int i = 0; i < FKeyIndex->Count(); ++i) {
            if (FKeyIndex->Items(i).Value == item) {
                FKeyIndex->Delete(i);
                break;
            }
        }
    }
}

bool TzrIndexedListBase::ExtractItem(void *item)
{
    const int index = IndexOfItem(item);
    if (index < 0)
        return false;
    FItems.erase(FItems.begin() + index);
    Unindex(item);
    return true;
}

bool TzrIndexedListBase::RemoveItem(void *item)
{
    const int index = IndexOfItem(item);
    if (index < 0)
        return false;
    Delete(index);
    return true;
}

void TzrIndexedListBase::Delete(int index)
{
    void *item = FItems.at(size_t(index));
    FItems.erase(FItems.begin() + index);
    Unindex(item);
    if (FOwnsObjects)
        FFreeItem(item);
}

void TzrIndexedListBase::Clear()
{
    if (FKeyIndex)
        FKeyIndex->Clear();
    if (FObjectIndex)
        FObjectIndex->Clear();
    auto items = std::move(FItems);
    FItems.clear();
    if (FOwnsObjects)
        for (void *item : items)
            FFreeItem(item);
}

void TzrIndexedListBase::UpdateKey(int oldKey, int newKey)
{
    void *item = FindItem(oldKey);
    if (!item)
        return;
    ExtractItem(item);
    try {
        AddItemPair(newKey, item);
    } catch (...) {
        AddItemPair(oldKey, item);
        throw;
    }
}
