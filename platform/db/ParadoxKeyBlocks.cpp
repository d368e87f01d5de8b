/*
 * Turns the keys met in one pass over a table into a sorted array that later lookups search by
 * halving. A TCollector gathers key bytes and block numbers side by side, and its Keep sorts them,
 * folds repeats and puts the result, constant from then on, at the front of a list shared by the
 * whole process. BlocksOf picks the entry by path, accepts it only for the same stamp and key
 * length, and searches it after letting the lock go. Kept() may be touched only while KeptLock()
 * is held.
 */
#include "platform/db/ParadoxKeyBlocks.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>

namespace ParadoxKeyBlocks {

namespace {

constexpr qint64 MaxBytes = 32 << 20;   // of the keys and places kept for all files together
constexpr size_t MaxFiles = 8;

// Entry n is the KeyLength bytes at Keys[n * KeyLength] together with Places[n]. Places index
// Chain instead of naming blocks, so sorting them gives chain order.
struct TKept {
    QString Path;
    TPosixFile::TStamp Stamp;
    int KeyLength = 0;
    std::vector<char> Keys;     // in key order, KeyLength bytes each
    std::vector<int> Places;    // the place in Chain of the block holding each key's records
    std::vector<int> Chain;     // the chain's blocks, in order
    qint64 Bytes() const { return qint64(Keys.size() + (Places.size() + Chain.size()) * sizeof(int)); }
};

std::mutex &KeptLock()
{
    static std::mutex lock;
    return lock;
}

// The most recently used first.
std::list<std::shared_ptr<const TKept>> &Kept()
{
    static std::list<std::shared_ptr<const TKept>> kept;
    return kept;
}

} // namespace

// With a key of 12 bytes and a 4-byte int each record takes 16 bytes, so up to 2,097,152 records
// are collected.
TCollector::TCollector(int keyLength, qint64 records)
    : FKeyLength(keyLength), FWanted(keyLength > 0 && records * (keyLength + qint64(sizeof(int))) <= MaxBytes)
{
}

void TCollector::Seen(int block, const char *record)
{
    if (!FWanted)
        return;
    // Blocks outside the chain count too while the pass runs: a table with many of them is let go.
    if (qint64(FKeys.size()) + qint64(FBlocks.size() * sizeof(int)) > 2 * MaxBytes) {
        // Nothing sets this back to true: a partly collected table must not be kept, as a key
        // missing from it would be taken for absent.
        FWanted = false;
        FKeys = {};
        FBlocks = {};
        return;
    }
    FKeys.insert(FKeys.end(), record, record + FKeyLength);
    FBlocks.push_back(block);
}

void TCollector::Keep(const QString &path, const TPosixFile::TStamp &stamp, const std::vector<int> &chained)
{
    if (!FWanted)
        return;
    const int maxBlock = chained.empty() ? 0 : *std::max_element(chained.begin(), chained.end());
    // For the chain 1, 4, 2 this gives place[1] = 0, place[4] = 1 and place[2] = 2; block 3 stays
    // at -1, and its records are left out below.
    std::vector<int> place(size_t(maxBlock) + 1, -1);
    for (size_t i = 0; i < chained.size(); ++i)
        place[size_t(chained[i])] = int(i);
    const auto placeOf = [&](size_t seen) {
        const int block = FBlocks[seen];
        return block >= 0 && block <= maxBlock ? place[size_t(block)] : -1;
    };
    std::vector<size_t> order;
    order.reserve(FBlocks.size());
    for (size_t i = 0; i < FBlocks.size(); ++i)
        if (placeOf(i) >= 0)
            order.push_back(i);
    const auto keyOf = [this](size_t seen) { return FKeys.data() + seen * size_t(FKeyLength); };
    // Equal keys are ordered by place so that repeats within one block become neighbours, which
    // the folding below relies on.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = std::memcmp(keyOf(a), keyOf(b), size_t(FKeyLength));
        return c != 0 ? c < 0 : placeOf(a) < placeOf(b);
    });
    auto kept = std::make_shared<TKept>();
    kept->Path = path;
    kept->Stamp = stamp;
    kept->KeyLength = FKeyLength;
    kept->Chain = chained;
    kept->Keys.reserve(order.size() * size_t(FKeyLength));
    kept->Places.reserve(order.size());
    for (size_t n = 0; n < order.size(); ++n) {
        // Records of one key in one block: the block is read once for them all.
        if (n > 0 && placeOf(order[n]) == placeOf(order[n - 1])
            && std::memcmp(keyOf(order[n]), keyOf(order[n - 1]), size_t(FKeyLength)) == 0)
            continue;
        kept->Keys.insert(kept->Keys.end(), keyOf(order[n]), keyOf(order[n]) + FKeyLength);
        kept->Places.push_back(placeOf(order[n]));
    }
    FKeys = {};
    FBlocks = {};
    // Locked only now, so that the sorting holds up no other thread.
    std::lock_guard locker(KeptLock());
    auto &all = Kept();
    all.remove_if([&path](const std::shared_ptr<const TKept> &k) { return k->Path == path; });
    qint64 bytes = kept->Bytes();
    all.push_front(std::move(kept));
    size_t count = 1;
    // Starts after the new entry, which therefore stays. After a new 20 MB entry, one of 15 MB is
    // dropped and its bytes taken off again, so an older one of 10 MB can still stay.
    for (auto k = std::next(all.begin()); k != all.end();) {
        bytes += (*k)->Bytes();
        if (++count > MaxFiles || bytes > MaxBytes) {
            bytes -= (*k)->Bytes();
            k = all.erase(k);
        } else {
            ++k;
        }
    }
}

std::optional<std::vector<int>> BlocksOf(const QString &path, const TPosixFile::TStamp &stamp, int keyLength,
                                         const QByteArray &key)
{
    std::shared_ptr<const TKept> kept;
    {
        std::lock_guard locker(KeptLock());
        auto &all = Kept();
        const auto found = std::find_if(all.begin(), all.end(), [&path](const auto &k) { return k->Path == path; });
        if (found == all.end())
            return std::nullopt;
        if ((*found)->Stamp != stamp || (*found)->KeyLength != keyLength) {
            // Written since: the next pass over the table keeps the file as it is then.
            all.erase(found);
            return std::nullopt;
        }
        // This reference keeps the entry alive for the search even if another thread drops it from
        // the list.
        kept = *found;
        all.splice(all.begin(), all, found);
    }
    // A longer key would make the comparison read past an entry's bytes.
    if (key.isEmpty() || key.size() > keyLength)
        return std::nullopt;
    const size_t count = kept->Places.size(), length = size_t(keyLength);
    const auto compare = [&](size_t n) { return std::memcmp(kept->Keys.data() + n * length, key.constData(), size_t(key.size())); };
    // The first entry not below the key (`orEqual`: not below or equal), from `from` on.
    const auto bound = [&](size_t from, bool orEqual) {
        size_t low = from, high = count;
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            const int c = compare(middle);
            if (c < 0 || (orEqual && c == 0))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    };
    // Only the given key's bytes are compared, so for entries A1, A2, B1 the key A gives first 0
    // and last 2.
    const size_t first = bound(0, false), last = bound(first, true);
    std::vector<int> places(kept->Places.begin() + qint64(first), kept->Places.begin() + qint64(last));
    // Several matching keys may share a block: places 2, 0, 2 become 0, 2, and each block is read
    // once, in chain order.
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::vector<int> blocks;
    blocks.reserve(places.size());
    for (const int p : places)
        blocks.push_back(kept->Chain[size_t(p)]);
    return blocks;
}

void Forget(const QString &path)
{
    std::lock_guard locker(KeptLock());
    Kept().remove_if([&path](const std::shared_ptr<const TKept> &k) { return k->Path == path; });
}

} // namespace ParadoxKeyBlocks
