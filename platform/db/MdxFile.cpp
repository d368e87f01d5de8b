#include "platform/db/MdxFile.h"

#include "platform/db/DbError.h"
#include "platform/db/DbfFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

namespace MdxFileDetail {

constexpr int MaxDepth = 32;
constexpr int TagStateBytes = 260;      // the part of a tag header that changes with the tree
constexpr qint64 HeadAreaLimit = 64 * 1024;
constexpr size_t MaxCachedBlocks = 8192;
constexpr int NumberDigits = 20;
constexpr int NumberBias = 0x34;

// What an edit relies on being as it was when the file was opened: the tag count and the tag table.
QByteArray TagTable(const QByteArray &head)
{
    return head.mid(Mdx::FProduction, 8) + head.mid(Mdx::TagTableOffset, Mdx::HeaderSize - Mdx::TagTableOffset);
}

// Whether `head` still holds the tag table that TagTable took, compared in place: this runs on
// every edit.
bool SameTagTable(const QByteArray &head, const QByteArray &table)
{
    if (head.size() < Mdx::HeaderSize || table.size() != 8 + Mdx::HeaderSize - Mdx::TagTableOffset)
        return false;
    return std::memcmp(head.constData() + Mdx::FProduction, table.constData(), 8) == 0
           && std::memcmp(head.constData() + Mdx::TagTableOffset, table.constData() + 8, Mdx::HeaderSize - Mdx::TagTableOffset) == 0;
}

void PutDate(char *p, const QDate &date)
{
    p[0] = char(date.year() - 1900);
    p[1] = char(date.month());
    p[2] = char(date.day());
}

void PutDouble(char *p, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = char(bits >> (8 * i));
}

double GetDouble(const char *p)
{
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= quint64(quint8(p[i])) << (8 * i);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// A numeric key as sign, decimal exponent and significant digits without leading or trailing zeros.
struct TDecimal {
    bool Negative = false;
    int Exponent = 0;
    int Count = 0;
    char Digits[NumberDigits] = {};
};

TDecimal Decode(const char *key)
{
    TDecimal d;
    const int stored = qMin((quint8(key[1]) >> 2) & 0x1F, NumberDigits);
    d.Exponent = quint8(key[0]) - NumberBias;
    int first = 0;
    char digits[NumberDigits];
    for (int i = 0; i < stored; ++i)
        digits[i] = char((quint8(key[2 + i / 2]) >> (i % 2 ? 0 : 4)) & 0x0F);
    while (first < stored && digits[first] == 0) {
        ++first;
        --d.Exponent;
    }
    int last = stored;
    while (last > first && digits[last - 1] == 0)
        --last;
    d.Count = last - first;
    std::memcpy(d.Digits, digits + first, size_t(d.Count));
    d.Negative = d.Count > 0 && (quint8(key[1]) & 0x80);
    return d;
}

int CompareNumbers(const char *a, const char *b)
{
    const TDecimal x = Decode(a);
    const TDecimal y = Decode(b);
    const int sx = x.Count == 0 ? 0 : x.Negative ? -1 : 1;
    const int sy = y.Count == 0 ? 0 : y.Negative ? -1 : 1;
    if (sx != sy || sx == 0)
        return sx < sy ? -1 : sx > sy ? 1 : 0;
    int c = 0;
    if (x.Exponent != y.Exponent) {
        c = x.Exponent < y.Exponent ? -1 : 1;
    } else {
        const int n = qMin(x.Count, y.Count);
        c = std::memcmp(x.Digits, y.Digits, size_t(n));
        c = c < 0 ? -1 : c > 0 ? 1 : x.Count < y.Count ? -1 : x.Count > y.Count ? 1 : 0;
    }
    return sx < 0 ? -c : c;
}

QByteArray Latin1(const QString &text)
{
    return text.toLatin1();
}

// Where each tag sits in the tree of tag names the table keeps: left, right and parent entry,
// 1-based, 0 for none.
void NameTree(const QStringList &names, std::vector<int> &left, std::vector<int> &right, std::vector<int> &parent)
{
    const int count = int(names.size());
    left.assign(size_t(count), 0);
    right.assign(size_t(count), 0);
    parent.assign(size_t(count), 0);
    for (int i = 1; i < count; ++i) {
        int at = 0;
        for (;;) {
            std::vector<int> &side = names[i] < names[at] ? left : right;
            if (side[size_t(at)] == 0) {
                side[size_t(at)] = i + 1;
                parent[size_t(i)] = at + 1;
                break;
            }
            at = side[size_t(at)] - 1;
        }
    }
}

} // namespace MdxFileDetail

// --- key forms -----------------------------------------------------------------------------------

namespace Mdx {

// A decimal exponent byte (0x34 + the digits before the point), a byte with the digit count (in
// bits 2-6, the digits before the point all counted), 0x01 and the sign, then the digits, two to a
// byte, high nibble first.
void NumberKey(double value, char *out)
{
    std::memset(out, 0, NumberKeyLength);
    out[0] = char(MdxFileDetail::NumberBias);
    out[1] = 0x01;
    if (!std::isfinite(value) || value == 0)
        return;
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", std::fabs(value));
    char digits[15];
    digits[0] = text[0];
    std::memcpy(digits + 1, text + 2, 14);
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    int significant = 15;
    while (significant > 1 && digits[significant - 1] == '0')
        --significant;
    int count = exponent >= 0 ? qMax(significant, exponent + 1) : significant - exponent - 1;
    count = qMin(count, 31);
    const int position = qBound(-MdxFileDetail::NumberBias, exponent + 1, 0xFF - MdxFileDetail::NumberBias);
    out[0] = char(MdxFileDetail::NumberBias + position);
    out[1] = char((count << 2) | 0x01 | (value < 0 ? 0x80 : 0));
    for (int i = 0; i < significant; ++i) {
        const int nibble = digits[i] - '0';
        out[2 + i / 2] = char(quint8(out[2 + i / 2]) | (i % 2 ? nibble : nibble << 4));
    }
}

double NumberFromKey(const char *key)
{
    const MdxFileDetail::TDecimal d = MdxFileDetail::Decode(key);
    if (d.Count == 0)
        return 0;
    QByteArray text = d.Negative ? "-0." : "0.";
    for (int i = 0; i < d.Count; ++i)
        text += char('0' + qMin<int>(d.Digits[i], 9));
    text += 'e' + QByteArray::number(d.Exponent);
    return text.toDouble();
}

void DateKey(double julianDay, char *out)
{
    MdxFileDetail::PutDouble(out, julianDay > 0 ? julianDay : 0.0);
}

int CompareKeys(char keyType, const char *a, const char *b, int length)
{
    if (keyType == 'N')
        return MdxFileDetail::CompareNumbers(a, b);
    if (keyType == 'D') {
        const double x = MdxFileDetail::GetDouble(a);
        const double y = MdxFileDetail::GetDouble(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const int c = std::memcmp(a, b, size_t(length));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace Mdx

// --- the file --------------------------------------------------------------------------------------

struct TMdxFile::TTagState {
    QByteArray Header;          // the first MdxFileDetail::TagStateBytes bytes of the tag header
    quint32 Root = 0;
    qint64 Pages = 0;           // pages the tree holds
    bool Changed = false;       // entries changed
    bool Reshaped = false;      // blocks were taken or given back
};

TMdxFile::TMdxFile() = default;

TMdxFile::~TMdxFile() = default;

void TMdxFile::Damaged(const QString &detail) const
{
    throw EDBEngineError(TDbErrorCode::Damaged, QStringLiteral("The production index is damaged: %1.").arg(detail),
                         FFile.Path());
}

void TMdxFile::Open(const QString &path, bool writable)
{
    Close();
    FFile.Open(path, writable ? TPosixFile::TAccess::ReadWrite : TPosixFile::TAccess::ReadOnly);
    ReadHeader(true);
    FTags = Mdx::ParseTags([this](qint64 offset, qint64 length) { return FFile.ReadAt(offset, length); }, path);
    FTagTable = MdxFileDetail::TagTable(FHeadArea);
    for (const Mdx::TTag &tag : FTags) {
        const bool lengthFits = tag.KeyType == 'N'   ? tag.KeyLength == Mdx::NumberKeyLength
                                : tag.KeyType == 'D' ? tag.KeyLength == Mdx::DateKeyLength
                                                     : tag.KeyLength >= 1 && tag.KeyLength <= 240;
        if (!lengthFits)
            Damaged(QStringLiteral("tag %1 has keys of %2 bytes").arg(tag.Name).arg(tag.KeyLength));
        if (tag.ItemLength < tag.KeyLength + 4 || tag.ItemLength > FBlockSize - 12)
            Damaged(QStringLiteral("tag %1 has entries of %2 bytes").arg(tag.Name).arg(tag.ItemLength));
        if (tag.HeaderPage < quint32(Mdx::HeaderSize / Mdx::PageSize) || qint64(tag.HeaderPage) + FBlockPages > FPageCount)
            Damaged(QStringLiteral("the header of tag %1 lies outside the file").arg(tag.Name));
    }
}

void TMdxFile::Close()
{
    CancelUpdate();
    FFile.Close();
    FTags.clear();
}

// The file header, and with it every tag header when they lie near the start of the file (as
// this program writes them), so that an edit starts with one read.
void TMdxFile::ReadHeader(bool checkSize)
{
    qint64 span = Mdx::HeaderSize;
    for (const Mdx::TTag &tag : FTags)
        span = qMax(span, qint64(tag.HeaderPage) * Mdx::PageSize + MdxFileDetail::TagStateBytes);
    // Read into the buffers already held: this runs on every edit, and a fresh allocation per
    // row is what a long append would spend its time on.
    const qint64 want = span <= MdxFileDetail::HeadAreaLimit ? span : Mdx::HeaderSize;
    FHeadArea.resize(want);
    FHeadArea.resize(FFile.ReadAt(0, FHeadArea.data(), want));
    FHeader.resize(qMin<qsizetype>(48, FHeadArea.size()));
    std::memcpy(FHeader.data(), FHeadArea.constData(), size_t(FHeader.size()));
    const qint64 size = checkSize ? FFile.Size() : Mdx::HeaderSize;
    if (FHeader.size() < 48 || size < Mdx::HeaderSize)
        Damaged(QStringLiteral("the file is too short"));
    const char *h = FHeader.constData();
    FBlockPages = Dbf::GetU16(h + Mdx::FBlockFactor);
    FBlockSize = Dbf::GetU16(h + Mdx::FBlockBytes);
    if (FBlockPages < 1 || FBlockPages > 32 || FBlockSize != FBlockPages * Mdx::PageSize)
        Damaged(QStringLiteral("its block size is %1 bytes in %2 pages").arg(FBlockSize).arg(FBlockPages));
    FPageCount = Dbf::GetU32(h + Mdx::FPageCount);
    FFirstFree = Dbf::GetU32(h + Mdx::FFirstFree);
    if (FPageCount < quint32(Mdx::HeaderSize / Mdx::PageSize) || (checkSize && qint64(FPageCount) * Mdx::PageSize > size))
        Damaged(QStringLiteral("it counts %1 pages but the file holds %2").arg(FPageCount).arg(size / Mdx::PageSize));
}

char *TMdxFile::Block(quint32 page)
{
    auto it = FBlocks.find(page);
    if (it != FBlocks.end())
        return it->second.data();
    if (page < quint32(Mdx::HeaderSize / Mdx::PageSize) || qint64(page) + FBlockPages > FPageCount)
        Damaged(QStringLiteral("page %1 lies outside the file").arg(page));
    QByteArray bytes = FFile.ReadAt(qint64(page) * Mdx::PageSize, FBlockSize);
    if (bytes.size() != FBlockSize)
        Damaged(QStringLiteral("the file ends inside page %1").arg(page));
    return FBlocks.emplace(page, std::move(bytes)).first->second.data();
}

void TMdxFile::Touch(quint32 page)
{
    FDirty.insert(page);
}

TMdxFile::TTagState &TMdxFile::State(int tag)
{
    std::unique_ptr<TTagState> &slot = FStates[tag];
    if (!slot) {
        auto state = std::make_unique<TTagState>();
        const qint64 at = qint64(FTags[tag].HeaderPage) * Mdx::PageSize;
        state->Header = at + MdxFileDetail::TagStateBytes <= FHeadArea.size()
                            ? FHeadArea.mid(at, MdxFileDetail::TagStateBytes)
                            : FFile.ReadAt(at, MdxFileDetail::TagStateBytes);
        if (state->Header.size() != MdxFileDetail::TagStateBytes)
            Damaged(QStringLiteral("the header of tag %1 is cut off").arg(FTags[tag].Name));
        state->Root = Dbf::GetU32(state->Header.constData() + Mdx::TRoot);
        state->Pages = Dbf::GetU32(state->Header.constData() + Mdx::TSize);
        slot = std::move(state);
    }
    return *slot;
}

int TMdxFile::MaxKeys(int tag) const
{
    const Mdx::TTag &t = FTags[tag];
    const int fits = (FBlockSize - 12) / t.ItemLength;
    return t.MaxKeys > 0 ? qMin(fits, t.MaxKeys) : fits;
}

int TMdxFile::Compare(int tag, const char *a, const char *b) const
{
    const Mdx::TTag &t = FTags[tag];
    const int c = Mdx::CompareKeys(t.KeyType, a, b, t.KeyLength);
    return t.Descending ? -c : c;
}

// True when the entry `item` comes before (key, recNo): equal keys go by record number.
bool TMdxFile::EntryBefore(int tag, const char *item, const char *key, quint32 recNo) const
{
    const int c = Compare(tag, item + 4, key);
    return c < 0 || (c == 0 && Dbf::GetU32(item) < recNo);
}

int TMdxFile::Count(int tag, const char *block) const
{
    const quint32 count = Dbf::GetU32(block + Mdx::NCount);
    if (count > quint32(MaxKeys(tag)))
        Damaged(QStringLiteral("a block of tag %1 counts %2 entries").arg(FTags[tag].Name).arg(count));
    return int(count);
}

bool TMdxFile::IsLeaf(int tag, const char *block) const
{
    return Dbf::GetU32(block + Mdx::NEntries + Count(tag, block) * FTags[tag].ItemLength) == 0;
}

quint32 TMdxFile::Child(int tag, const char *block, int slot) const
{
    return Dbf::GetU32(block + Mdx::NEntries + slot * FTags[tag].ItemLength);
}

// --- edits -----------------------------------------------------------------------------------------

void TMdxFile::SetTableLockHeld(bool held)
{
    FTableLockHeld = held;
    if (!held)
        FCacheOwned = false;
}

bool TMdxFile::HoldsFile() const
{
    return FCacheOwned && FCacheValid && FTableLockHeld;
}

bool TMdxFile::BeginUpdate()
{
    FDirty.clear();
    FStates.clear();
    if (HoldsFile()) {
        // The file is as this object keeps it: header, tag headers and blocks are all current.
        if (FBlocks.size() > MdxFileDetail::MaxCachedBlocks) {
            WriteKept();
            FBlocks.clear();
        }
        FCacheValid = false;
        FUpdating = true;
        return true;
    }
    FCacheOwned = false;
    ReadHeader(false);
    if (!MdxFileDetail::SameTagTable(FHeadArea, FTagTable)) {
        CancelUpdate();
        return false;
    }
    // Blocks read by earlier edits stay valid while nobody else has written the file: its start,
    // with every tag's change counter, and its size and times are as this object left them.
    const bool keep = FCacheValid && FHeadArea == FCachedHead && FBlocks.size() <= MdxFileDetail::MaxCachedBlocks
                      && FStampKnown && FFile.Stamp() == FCachedStamp;
    if (!keep)
        FBlocks.clear();
    FCacheValid = false;
    FUpdating = true;
    return true;
}

void TMdxFile::CancelUpdate()
{
    // Blocks are changed where they lie in memory: what earlier edits kept back goes with them.
    FLostKept = FLostKept || !FKeptPages.empty() || !FKeptTags.empty() || FKeptHeader;
    FKeptPages.clear();
    FKeptTags.clear();
    FKeptHeader = false;
    FBlocks.clear();
    FDirty.clear();
    FFresh.clear();
    FStates.clear();
    FUpdating = false;
    FCacheValid = false;
}

bool TMdxFile::TakeLostEdits()
{
    return std::exchange(FLostKept, false);
}

bool TMdxFile::HasKept() const
{
    return !FKeptPages.empty() || !FKeptTags.empty() || FKeptHeader;
}

quint32 TMdxFile::Descend(int tag, const char *key, quint32 recNo, std::vector<TStep> &path, int &slot)
{
    const int item = FTags[tag].ItemLength;
    path.clear();
    quint32 page = State(tag).Root;
    auto leafSlot = [&](const char *b, int n) {
        int low = 0, high = n;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (EntryBefore(tag, b + Mdx::NEntries + mid * item, key, recNo))
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    for (int depth = 0;; ++depth) {
        if (depth > MdxFileDetail::MaxDepth)
            Damaged(QStringLiteral("the tree of tag %1 is too deep").arg(FTags[tag].Name));
        const char *b = Block(page);
        const int n = Count(tag, b);
        if (IsLeaf(tag, b)) {
            slot = leafSlot(b, n);
            break;
        }
        int low = 0, high = n;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (Compare(tag, b + Mdx::NEntries + mid * item + 4, key) < 0)
                low = mid + 1;
            else
                high = mid;
        }
        path.push_back({page, low});
        page = Child(tag, b, low);
    }
    // Equal keys may go on in the next leaves, with lower record numbers than this one.
    for (;;) {
        const char *b = Block(page);
        const int n = Count(tag, b);
        if (slot < n || n == 0 || Compare(tag, b + Mdx::NEntries + (n - 1) * item + 4, key) != 0)
            break;
        std::vector<TStep> next = path;
        quint32 nextLeaf = 0;
        if (!NextLeaf(tag, next, nextLeaf))
            break;
        const char *nb = Block(nextLeaf);
        const int nn = Count(tag, nb);
        if (nn == 0 || Compare(tag, nb + Mdx::NEntries + 4, key) != 0 || Dbf::GetU32(nb + Mdx::NEntries) > recNo)
            break;
        path = std::move(next);
        page = nextLeaf;
        slot = leafSlot(nb, nn);
    }
    return page;
}

bool TMdxFile::NextLeaf(int tag, std::vector<TStep> &path, quint32 &leaf)
{
    for (int level = int(path.size()) - 1; level >= 0; --level) {
        const char *b = Block(path[size_t(level)].Page);
        if (path[size_t(level)].Slot >= Count(tag, b))
            continue;
        path.resize(size_t(level) + 1);
        quint32 page = Child(tag, b, ++path[size_t(level)].Slot);
        for (int depth = 0;; ++depth) {
            if (depth > MdxFileDetail::MaxDepth)
                Damaged(QStringLiteral("the tree of tag %1 is too deep").arg(FTags[tag].Name));
            const char *c = Block(page);
            if (IsLeaf(tag, c)) {
                leaf = page;
                return true;
            }
            path.push_back({page, 0});
            page = Child(tag, c, 0);
        }
    }
    return false;
}

quint32 TMdxFile::Allocate(TTagState &state)
{
    quint32 page = 0;
    if (FFirstFree != 0) {
        page = FFirstFree;
        char *b = Block(page);
        const quint32 next = Dbf::GetU32(b + Mdx::NLink);
        if (next == page)
            Damaged(QStringLiteral("its list of free pages loops"));
        FFirstFree = next;
        std::memset(b, 0, size_t(FBlockSize));
        FFresh.insert(page);
    } else {
        if (FPageCount > 0x7FFFFFFFu / Mdx::PageSize - quint32(FBlockPages))
            throw EDBEngineError(TDbErrorCode::IoError, QStringLiteral("The production index is full."), FFile.Path());
        page = FPageCount;
        FPageCount += quint32(FBlockPages);
        FBlocks[page] = QByteArray(FBlockSize, '\0');
        FFresh.insert(page);
    }
    Touch(page);
    state.Pages += FBlockPages;
    state.Reshaped = true;
    return page;
}

void TMdxFile::Release(TTagState &state, quint32 page)
{
    char *b = Block(page);
    std::memset(b, 0, size_t(FBlockSize));
    Dbf::PutU32(b + Mdx::NLink, FFirstFree);
    FFirstFree = page;
    Touch(page);
    state.Pages = qMax<qint64>(0, state.Pages - FBlockPages);
    state.Reshaped = true;
}

void TMdxFile::Insert(int tag, const char *key, quint32 recNo)
{
    const int item = FTags[tag].ItemLength;
    const int keyLength = FTags[tag].KeyLength;
    TTagState &state = State(tag);
    state.Changed = true;
    std::vector<TStep> path;
    int slot = 0;
    const quint32 leaf = Descend(tag, key, recNo, path, slot);
    char *b = Block(leaf);
    const int n = Count(tag, b);
    QByteArray entry(item, '\0');
    Dbf::PutU32(entry.data(), recNo);
    std::memcpy(entry.data() + 4, key, size_t(keyLength));
    if (n < MaxKeys(tag)) {
        char *at = b + Mdx::NEntries + slot * item;
        std::memmove(at + item, at, size_t((n - slot) * item));
        std::memcpy(at, entry.constData(), size_t(item));
        Dbf::PutU32(b + Mdx::NCount, quint32(n + 1));
        Dbf::PutU32(b + Mdx::NEntries + (n + 1) * item, 0);      // still a leaf
        Touch(leaf);
        return;
    }
    // A full leaf splits. An entry past the end of the last leaf (an append) starts a new leaf of
    // its own, so that appends leave full leaves behind; otherwise the entries are shared out.
    QByteArray items(b + Mdx::NEntries, n * item);
    items.insert(slot * item, entry);
    bool last = slot == n;
    for (const TStep &step : path)
        last = last && step.Slot == Count(tag, Block(step.Page));
    const int leftCount = last ? n : (n + 2) / 2;
    const quint32 right = Allocate(state);
    char *r = Block(right);
    b = Block(leaf);
    std::memset(b + Mdx::NEntries, 0, size_t(FBlockSize - Mdx::NEntries));
    std::memcpy(b + Mdx::NEntries, items.constData(), size_t(leftCount * item));
    Dbf::PutU32(b + Mdx::NCount, quint32(leftCount));
    std::memcpy(r + Mdx::NEntries, items.constData() + leftCount * item, size_t((n + 1 - leftCount) * item));
    Dbf::PutU32(r + Mdx::NCount, quint32(n + 1 - leftCount));
    Dbf::PutU32(r + Mdx::NLink, leaf);
    Touch(leaf);
    const QByteArray separator = items.mid((leftCount - 1) * item + 4, keyLength);
    InsertInParent(tag, path, int(path.size()) - 1, leaf, separator, right);
}

// After `left` split into `left` and `right`: the parent at `level` gets `separator` (the highest
// key under `left`) and the new child.
void TMdxFile::InsertInParent(int tag, std::vector<TStep> &path, int level, quint32 left, const QByteArray &separator,
                              quint32 right)
{
    const int item = FTags[tag].ItemLength;
    const int keyLength = FTags[tag].KeyLength;
    TTagState &state = State(tag);
    if (level < 0) {
        const quint32 root = Allocate(state);
        char *b = Block(root);
        Dbf::PutU32(b + Mdx::NCount, 1);
        Dbf::PutU32(b + Mdx::NLink, right);
        Dbf::PutU32(b + Mdx::NEntries, left);
        std::memcpy(b + Mdx::NEntries + 4, separator.constData(), size_t(keyLength));
        Dbf::PutU32(b + Mdx::NEntries + item, right);
        state.Root = root;
        return;
    }
    const TStep step = path[size_t(level)];
    char *b = Block(step.Page);
    const int n = Count(tag, b);
    // n keys and n + 1 children, as n + 1 entries of which the last has no key.
    QByteArray items(b + Mdx::NEntries, n * item + 4);
    items.resize((n + 1) * item);
    QByteArray added(item, '\0');
    Dbf::PutU32(added.data(), right);
    std::memcpy(added.data() + 4, items.constData() + step.Slot * item + 4, size_t(keyLength));
    std::memcpy(items.data() + step.Slot * item + 4, separator.constData(), size_t(keyLength));
    items.insert((step.Slot + 1) * item, added);
    const int keys = n + 1;
    if (keys <= MaxKeys(tag)) {
        std::memset(b + Mdx::NEntries, 0, size_t(FBlockSize - Mdx::NEntries));
        std::memcpy(b + Mdx::NEntries, items.constData(), size_t(keys * item + 4));
        Dbf::PutU32(b + Mdx::NCount, quint32(keys));
        Touch(step.Page);
        return;
    }
    // The branch splits: the left part keeps keys [0, s) and children [0, s], key s goes up.
    bool last = step.Slot == n;
    for (int l = 0; l < level; ++l)
        last = last && path[size_t(l)].Slot == Count(tag, Block(path[size_t(l)].Page));
    const int s = last ? keys - 2 : keys / 2;
    const quint32 newRight = Allocate(state);
    char *r = Block(newRight);
    b = Block(step.Page);
    const QByteArray pushed = items.mid(s * item + 4, keyLength);
    std::memset(b + Mdx::NEntries, 0, size_t(FBlockSize - Mdx::NEntries));
    std::memcpy(b + Mdx::NEntries, items.constData(), size_t(s * item + 4));
    Dbf::PutU32(b + Mdx::NCount, quint32(s));
    std::memcpy(r + Mdx::NEntries, items.constData() + (s + 1) * item, size_t((keys - s - 1) * item + 4));
    Dbf::PutU32(r + Mdx::NCount, quint32(keys - s - 1));
    Dbf::PutU32(r + Mdx::NLink, step.Page);
    Touch(step.Page);
    InsertInParent(tag, path, level - 1, step.Page, pushed, newRight);
}

void TMdxFile::Remove(int tag, const char *key, quint32 recNo)
{
    const int item = FTags[tag].ItemLength;
    TTagState &state = State(tag);
    std::vector<TStep> path;
    int slot = 0;
    const quint32 leaf = Descend(tag, key, recNo, path, slot);
    char *b = Block(leaf);
    const int n = Count(tag, b);
    if (slot >= n || Child(tag, b, slot) != recNo || Compare(tag, b + Mdx::NEntries + slot * item + 4, key) != 0)
        Damaged(QStringLiteral("tag %1 has no entry for record %2").arg(FTags[tag].Name).arg(recNo));
    state.Changed = true;
    char *at = b + Mdx::NEntries + slot * item;
    std::memmove(at, at + item, size_t((n - slot - 1) * item));
    std::memset(b + Mdx::NEntries + (n - 1) * item, 0, size_t(FBlockSize - Mdx::NEntries - (n - 1) * item));
    Dbf::PutU32(b + Mdx::NCount, quint32(n - 1));
    Touch(leaf);
    if (n > 1) {
        if (slot == n - 1)
            SetHighestKey(tag, path, int(path.size()) - 1, b + Mdx::NEntries + (n - 2) * item + 4);
        return;
    }
    if (path.empty())
        return;     // the root leaf is empty now
    Release(state, leaf);
    RemoveChild(tag, path, int(path.size()) - 1);
}

// The branch at `level` loses the child its step points at (which was given back).
void TMdxFile::RemoveChild(int tag, std::vector<TStep> &path, int level)
{
    const int item = FTags[tag].ItemLength;
    const int keyLength = FTags[tag].KeyLength;
    TTagState &state = State(tag);
    const TStep step = path[size_t(level)];
    char *b = Block(step.Page);
    const int n = Count(tag, b);
    if (n == 0) {
        // It was the only child: the branch goes too.
        Release(state, step.Page);
        if (level > 0) {
            RemoveChild(tag, path, level - 1);
        } else {
            state.Root = Allocate(state);     // an empty leaf
        }
        return;
    }
    QByteArray items(b + Mdx::NEntries, n * item + 4);
    QByteArray highest;
    if (step.Slot < n) {
        items.remove(step.Slot * item, item);
    } else {
        // The last child goes: the one before it is last now, and its key the branch's highest.
        highest = items.mid((n - 1) * item + 4, keyLength);
        items.remove((n - 1) * item + 4, item);
    }
    const int keys = n - 1;
    if (keys == 0) {
        // One child is left: it takes the branch's place.
        const quint32 only = Dbf::GetU32(items.constData());
        Release(state, step.Page);
        if (level == 0) {
            state.Root = only;
        } else {
            const TStep up = path[size_t(level) - 1];
            Dbf::PutU32(Block(up.Page) + Mdx::NEntries + up.Slot * item, only);
            Touch(up.Page);
            if (!highest.isEmpty())
                SetHighestKey(tag, path, level - 1, highest.constData());
        }
        return;
    }
    std::memset(b + Mdx::NEntries, 0, size_t(FBlockSize - Mdx::NEntries));
    std::memcpy(b + Mdx::NEntries, items.constData(), size_t(keys * item + 4));
    Dbf::PutU32(b + Mdx::NCount, quint32(keys));
    Touch(step.Page);
    if (!highest.isEmpty())
        SetHighestKey(tag, path, level - 1, highest.constData());
}

// The highest key under the step at `level` is now `key`: the first branch up the path that has
// a key for that subtree (it is not its last child) takes it.
void TMdxFile::SetHighestKey(int tag, const std::vector<TStep> &path, int level, const char *key)
{
    const QByteArray copy(key, FTags[tag].KeyLength);
    for (int l = level; l >= 0; --l) {
        const TStep step = path[size_t(l)];
        char *b = Block(step.Page);
        if (step.Slot < Count(tag, b)) {
            std::memcpy(b + Mdx::NEntries + step.Slot * FTags[tag].ItemLength + 4, copy.constData(), size_t(copy.size()));
            Touch(step.Page);
            return;
        }
    }
}

void TMdxFile::FindLeaves(int tag, TTagState &state)
{
    for (const bool first : {true, false}) {
        quint32 page = state.Root;
        for (int depth = 0;; ++depth) {
            if (depth > MdxFileDetail::MaxDepth)
                Damaged(QStringLiteral("the tree of tag %1 is too deep").arg(FTags[tag].Name));
            const char *b = Block(page);
            if (IsLeaf(tag, b))
                break;
            page = Child(tag, b, first ? 0 : Count(tag, b));
        }
        Dbf::PutU32(state.Header.data() + (first ? Mdx::TFirstLeaf : Mdx::TLastLeaf), page);
    }
}

void TMdxFile::EndUpdate()
{
    if (!FUpdating)
        return;
    std::vector<int> changedTags;
    for (auto &item : FStates) {
        TTagState &state = *item.second;
        char *h = state.Header.data();
        const quint32 storedRoot = Dbf::GetU32(h + Mdx::TRoot);
        if (!state.Changed && !state.Reshaped && storedRoot == state.Root)
            continue;
        if (state.Reshaped || storedRoot != state.Root)
            FindLeaves(item.first, state);
        Dbf::PutU32(h + Mdx::TRoot, state.Root);
        Dbf::PutU32(h + Mdx::TSize, quint32(state.Pages));
        // Raised once for each write of the tag, however many edits the write carries: a reader
        // that goes by it must never see the old value come round again.
        if (!FKeptTags.contains(item.first))
            h[Mdx::TSerial] = char(quint8(h[Mdx::TSerial]) + 1);
        const char *root = Block(state.Root);
        h[Mdx::THasKeys] = char(!IsLeaf(item.first, root) || Count(item.first, root) > 0 ? 1 : 0);
        changedTags.push_back(item.first);
    }
    QByteArray header = FHeader;
    char *h = header.data();
    Dbf::PutU32(h + Mdx::FPageCount, FPageCount);
    Dbf::PutU32(h + Mdx::FFirstFree, FFirstFree);
    MdxFileDetail::PutDate(h + Mdx::FUpdated, Dbf::Today());
    bool headersInArea = true;
    for (const Mdx::TTag &tag : FTags)
        headersInArea = headersInArea && qint64(tag.HeaderPage) * Mdx::PageSize + MdxFileDetail::TagStateBytes <= FHeadArea.size();
    if (!headersInArea) {
        // Tag headers far from the file's start (another writer's layout) are not kept: every
        // edit is written at once and the next one reads the file again.
        WriteBlocks(FDirty);
        for (const int tag : changedTags)
            FFile.WriteAt(qint64(FTags[tag].HeaderPage) * Mdx::PageSize, FStates[tag]->Header);
        if (header != FHeader)
            FFile.WriteAt(Mdx::FPageCount, header.constData() + Mdx::FPageCount, 48 - Mdx::FPageCount);
        FHeader = header;
        FDirty.clear();
        FFresh.clear();
        FStates.clear();
        FUpdating = false;
        return;
    }
    // The file's start as this edit leaves it, and what is still to be written.
    for (const int tag : changedTags) {
        FHeadArea.replace(qint64(FTags[tag].HeaderPage) * Mdx::PageSize, MdxFileDetail::TagStateBytes, FStates[tag]->Header);
        FKeptTags.insert(tag);
    }
    if (header != FHeader) {
        FHeadArea.replace(0, header.size(), header);
        FHeader = header;
        FKeptHeader = true;
    }
    FKeptPages.insert(FDirty.begin(), FDirty.end());
    FKeptFresh.insert(FFresh.begin(), FFresh.end());
    FDirty.clear();
    FFresh.clear();
    FStates.clear();
    FUpdating = false;
    FCacheValid = true;
    FStampKnown = FStampKnown && !HasKept();
    FCacheOwned = FTableLockHeld;
    // Under the table lock nobody else reads the index for a write or writes it: the blocks are
    // kept until the lock goes (or the change ends) and then written once each.
    if (!FTableLockHeld)
        WriteKept();
}

// Writes the blocks in runs of neighbouring pages, one write a run.
void TMdxFile::WriteBlocks(const std::set<quint32> &pages)
{
    QByteArray run;
    quint32 runStart = 0, runEnd = 0;
    auto flush = [&] {
        if (!run.isEmpty())
            FFile.WriteAt(qint64(runStart) * Mdx::PageSize, run);
        run.clear();
    };
    for (const quint32 page : pages) {
        if (run.isEmpty() || page != runEnd) {
            flush();
            runStart = page;
        }
        run += FBlocks[page];
        runEnd = page + quint32(FBlockPages);
    }
    flush();
}

void TMdxFile::WriteKept()
{
    if (!FCacheValid || (!HasKept() && FStampKnown))
        return;
    // Blocks that no tree or free list led to before (taken from the free list or the file's
    // end) first, then the blocks of the trees, then the tag headers that lead to them, then the
    // file header with the page count: a writer ended half way leaves pages past the counted
    // end, keys out of order or fewer entries than records, which the next edit's check finds.
    std::set<quint32> fresh, rest;
    for (const quint32 page : FKeptPages)
        (FKeptFresh.contains(page) ? fresh : rest).insert(page);
    WriteBlocks(fresh);
    WriteBlocks(rest);
    // Tag headers that follow each other block by block go out in one write.
    std::vector<int> tags(FKeptTags.begin(), FKeptTags.end());
    std::sort(tags.begin(), tags.end(), [this](int a, int b) { return FTags[a].HeaderPage < FTags[b].HeaderPage; });
    for (size_t i = 0; i < tags.size();) {
        size_t j = i + 1;
        while (j < tags.size() && FTags[tags[j]].HeaderPage == FTags[tags[j - 1]].HeaderPage + quint32(FBlockPages))
            ++j;
        const qint64 start = qint64(FTags[tags[i]].HeaderPage) * Mdx::PageSize;
        const qint64 end = qint64(FTags[tags[j - 1]].HeaderPage) * Mdx::PageSize + MdxFileDetail::TagStateBytes;
        FFile.WriteAt(start, FHeadArea.constData() + start, end - start);
        i = j;
    }
    if (FKeptHeader)
        FFile.WriteAt(Mdx::FPageCount, FHeadArea.constData() + Mdx::FPageCount, 48 - Mdx::FPageCount);
    FKeptPages.clear();
    FKeptFresh.clear();
    FKeptTags.clear();
    FKeptHeader = false;
    // What the file's start and stamp look like now, for the next edit to know it is still so.
    FCachedHead.resize(FHeadArea.size());
    std::memcpy(FCachedHead.data(), FHeadArea.constData(), size_t(FHeadArea.size()));
    FCachedStamp = FFile.Stamp();
    FStampKnown = true;
}

// --- reading -----------------------------------------------------------------------------------------

void TMdxFile::Walk(int tag, const std::function<void(const char *key, quint32 recNo)> &visit, std::set<quint32> *pages)
{
    const bool own = !FUpdating;
    const int item = FTags[tag].ItemLength;
    std::set<quint32> seen;
    QByteArray previous;            // the last entry seen: record number and key
    previous.reserve(item);
    // Each subtree's keys must not pass the branch key above it.
    std::function<void(quint32, int, const QByteArray &)> walk = [&](quint32 page, int depth, const QByteArray &bound) {
        if (depth > MdxFileDetail::MaxDepth)
            Damaged(QStringLiteral("the tree of tag %1 is too deep").arg(FTags[tag].Name));
        if (!seen.insert(page).second || (pages && !pages->insert(page).second))
            Damaged(QStringLiteral("page %1 appears twice in tag %2").arg(page).arg(FTags[tag].Name));
        const QByteArray block(Block(page), FBlockSize);
        if (own && !HoldsFile())
            FBlocks.erase(page);
        const char *b = block.constData();
        const int n = Count(tag, b);
        if (IsLeaf(tag, b)) {
            for (int i = 0; i < n; ++i) {
                const char *entry = b + Mdx::NEntries + i * item;
                const char *key = entry + 4;
                if (!bound.isEmpty() && Compare(tag, key, bound.constData()) > 0)
                    Damaged(QStringLiteral("tag %1 has keys above their branch key").arg(FTags[tag].Name));
                if (!previous.isEmpty() && !EntryBefore(tag, previous.constData(), key, Dbf::GetU32(entry)))
                    Damaged(QStringLiteral("tag %1 has entries out of order at record %2").arg(FTags[tag].Name).arg(Dbf::GetU32(entry)));
                previous = QByteArray(entry, item);
                visit(key, Dbf::GetU32(entry));
            }
            return;
        }
        for (int i = 0; i <= n; ++i)
            walk(Child(tag, b, i), depth + 1,
                 i < n ? QByteArray(b + Mdx::NEntries + i * item + 4, FTags[tag].KeyLength) : bound);
    };
    ReadOutsideEdit([&] { walk(State(tag).Root, 0, QByteArray()); });
}

void TMdxFile::CheckFreeList(const std::set<quint32> &used)
{
    ReadOutsideEdit([&] {
        std::set<quint32> seen;
        for (quint32 page = FFirstFree; page != 0; page = Dbf::GetU32(Block(page) + Mdx::NLink)) {
            if (!seen.insert(page).second)
                Damaged(QStringLiteral("its list of free pages loops"));
            if (used.contains(page))
                Damaged(QStringLiteral("its list of free pages holds page %1 of a tag").arg(page));
        }
    });
}

std::vector<quint32> TMdxFile::Find(int tag, const QByteArray &key, int limit)
{
    const Mdx::TTag &t = FTags[tag];
    const int length = qMin<int>(int(key.size()), t.KeyLength);
    if (t.KeyType != 'C' && length != t.KeyLength)
        return {};
    // The first key in index order that starts so: the rest the lowest bytes, or the highest ones
    // in a descending tag.
    const QByteArray low = key.left(length) + QByteArray(t.KeyLength - length, t.Descending ? char(0xFF) : '\0');
    auto matches = [&](const char *entryKey) {
        if (t.KeyType == 'C')
            return std::memcmp(entryKey, key.constData(), size_t(length)) == 0;
        return Mdx::CompareKeys(t.KeyType, entryKey, key.constData(), t.KeyLength) == 0;
    };
    std::vector<quint32> found;
    ReadOutsideEdit([&] {
        std::vector<TStep> path;
        int slot = 0;
        quint32 leaf = Descend(tag, low.constData(), 0, path, slot);
        for (;;) {
            const char *b = Block(leaf);
            const int n = Count(tag, b);
            for (; slot < n; ++slot) {
                const char *entry = b + Mdx::NEntries + slot * t.ItemLength;
                if (!matches(entry + 4) || int(found.size()) >= limit)
                    return;
                found.push_back(Dbf::GetU32(entry));
            }
            if (!NextLeaf(tag, path, leaf))
                return;
            slot = 0;
        }
    });
    return found;
}

// Runs a read: outside an edit it starts from the file as it is and keeps nothing it read; under
// the held table lock it reads through the blocks kept, which are the file then.
void TMdxFile::ReadOutsideEdit(const std::function<void()> &read)
{
    if (FUpdating) {
        read();
        return;
    }
    if (HoldsFile()) {
        FStates.clear();
        try {
            read();
        } catch (...) {
            FStates.clear();
            throw;
        }
        FStates.clear();
        return;
    }
    CancelUpdate();
    ReadHeader(false);
    try {
        read();
    } catch (...) {
        CancelUpdate();
        throw;
    }
    CancelUpdate();
}

// --- writing a whole file ------------------------------------------------------------------------------

void TMdxFile::Write(const QString &path, const QString &tableName, const std::vector<Mdx::TNewTag> &tags)
{
    if (tags.empty() || int(tags.size()) > Mdx::MaxTags)
        throw EDBEngineError(TDbErrorCode::InvalidValue,
                             QStringLiteral("A production index holds 1 to %1 tags.").arg(Mdx::MaxTags), path);
    const QDate today = Dbf::Today();
    const int blockPages = Mdx::BlockSize / Mdx::PageSize;
    QByteArray file(Mdx::HeaderSize, '\0');
    auto newBlock = [&]() {
        const quint32 page = quint32(file.size() / Mdx::PageSize);
        file.append(QByteArray(Mdx::BlockSize, '\0'));
        return page;
    };
    auto at = [&](quint32 page) { return file.data() + qint64(page) * Mdx::PageSize; };

    QStringList names;
    for (const Mdx::TNewTag &tag : tags)
        names << tag.Def.Name.toUpper();
    // The tag headers together after the file header, so that an edit reads them all at once.
    std::vector<quint32> headerPages;
    for (size_t t = 0; t < tags.size(); ++t)
        headerPages.push_back(newBlock());
    for (size_t t = 0; t < tags.size(); ++t) {
        const Mdx::TTag &def = tags[t].Def;
        const QByteArray name = MdxFileDetail::Latin1(names[int(t)]);
        const QByteArray expression = MdxFileDetail::Latin1(def.Expression);
        const QByteArray condition = MdxFileDetail::Latin1(def.ForExpression);
        if (name.isEmpty() || name.size() > 10 || expression.isEmpty() || expression.size() >= Mdx::KeyExpressionSize
            || condition.size() >= Mdx::ForExpressionSize || def.KeyLength < 1 || def.KeyLength > 240)
            throw EDBEngineError(TDbErrorCode::InvalidValue,
                                 QStringLiteral("Index %1 can not be stored in the production index.").arg(def.Name), path);
        const int item = (def.KeyLength + 4 + 3) / 4 * 4;
        const int maxKeys = (Mdx::BlockSize - 12) / item;
        const quint32 headerPage = headerPages[t];
        const quint32 treeStart = quint32(file.size() / Mdx::PageSize);

        // Leaves full, branches above them with children shared out evenly.
        struct TNode {
            quint32 Page;
            QByteArray Highest;
        };
        std::vector<TNode> level;
        const std::vector<Mdx::TEntry> &entries = tags[t].Entries;
        size_t next = 0;
        do {
            const quint32 page = newBlock();
            const size_t n = qMin<size_t>(size_t(maxKeys), entries.size() - next);
            char *b = at(page);
            Dbf::PutU32(b + Mdx::NCount, quint32(n));
            for (size_t i = 0; i < n; ++i) {
                char *e = b + Mdx::NEntries + i * size_t(item);
                Dbf::PutU32(e, entries[next + i].RecNo);
                std::memcpy(e + 4, entries[next + i].Key.constData(), size_t(def.KeyLength));
            }
            level.push_back({page, n ? entries[next + n - 1].Key.left(def.KeyLength) : QByteArray()});
            next += n;
        } while (next < entries.size());
        const quint32 firstLeaf = level.front().Page;
        const quint32 lastLeaf = level.back().Page;
        while (level.size() > 1) {
            const size_t nodes = (level.size() + size_t(maxKeys)) / size_t(maxKeys + 1);
            std::vector<TNode> upper;
            size_t child = 0;
            for (size_t node = 0; node < nodes; ++node) {
                const size_t children = level.size() / nodes + (node < level.size() % nodes ? 1 : 0);
                const quint32 page = newBlock();
                char *b = at(page);
                Dbf::PutU32(b + Mdx::NCount, quint32(children - 1));
                for (size_t i = 0; i < children; ++i) {
                    char *e = b + Mdx::NEntries + i * size_t(item);
                    Dbf::PutU32(e, level[child + i].Page);
                    if (i + 1 < children)
                        std::memcpy(e + 4, level[child + i].Highest.constData(), size_t(def.KeyLength));
                }
                upper.push_back({page, level[child + children - 1].Highest});
                child += children;
            }
            level = std::move(upper);
        }

        char *h = at(headerPage);
        Dbf::PutU32(h + Mdx::TRoot, level.front().Page);
        Dbf::PutU32(h + Mdx::TSize, quint32(file.size() / Mdx::PageSize - treeStart));
        h[Mdx::TKeyFormat] = char(Mdx::KeyFormatBase | (def.Descending ? Mdx::KeyFormatDescending : 0)
                                  | (def.Unique ? Mdx::KeyFormatUnique : 0));
        h[Mdx::TKeyType] = def.KeyType;
        h[Mdx::TMark] = 0x1B;
        Dbf::PutU16(h + Mdx::TKeyLength, quint16(def.KeyLength));
        Dbf::PutU16(h + Mdx::TMaxKeys, quint16(maxKeys));
        Dbf::PutU16(h + Mdx::TSecondType, def.KeyType == 'D' ? 1 : 0);
        Dbf::PutU16(h + Mdx::TItemLength, quint16(item));
        h[Mdx::TSerial] = 1;
        h[Mdx::TUnique] = char(def.Unique ? 1 : 0);
        std::memcpy(h + Mdx::KeyExpressionOffset, expression.constData(), size_t(expression.size()));
        h[Mdx::HasForOffset] = char(condition.isEmpty() ? 0 : 1);
        h[Mdx::THasKeys] = char(entries.empty() ? 0 : 1);
        Dbf::PutU32(h + Mdx::TFirstLeaf, firstLeaf);
        Dbf::PutU32(h + Mdx::TLastLeaf, lastLeaf);
        MdxFileDetail::PutDate(h + Mdx::TDate, today);
        h[Mdx::TSingleField] = char(tags[t].SingleField ? 1 : 0);
        std::memcpy(h + Mdx::ForExpressionOffset, condition.constData(), size_t(condition.size()));

        char *e = file.data() + Mdx::TagTableOffset + t * Mdx::TagEntrySize;
        Dbf::PutU32(e + Mdx::EHeaderPage, headerPage);
        std::memcpy(e + Mdx::EName, name.constData(), size_t(name.size()));
        e[Mdx::EKeyFormat] = char(Mdx::KeyFormatBase);
        e[Mdx::EMark] = 0x02;
        e[Mdx::EKeyType] = def.KeyType;
    }
    std::vector<int> left, right, parent;
    MdxFileDetail::NameTree(names, left, right, parent);
    for (size_t t = 0; t < tags.size(); ++t) {
        char *e = file.data() + Mdx::TagTableOffset + t * Mdx::TagEntrySize;
        e[Mdx::ELeft] = char(left[t]);
        e[Mdx::ERight] = char(right[t]);
        e[Mdx::EParent] = char(parent[t]);
    }

    char *h = file.data();
    h[Mdx::FVersion] = 2;
    MdxFileDetail::PutDate(h + Mdx::FCreated, today);
    const QByteArray dataName = MdxFileDetail::Latin1(tableName.toUpper()).left(Mdx::FDataNameSize);
    std::memcpy(h + Mdx::FDataName, dataName.constData(), size_t(dataName.size()));
    Dbf::PutU16(h + Mdx::FBlockFactor, quint16(blockPages));
    Dbf::PutU16(h + Mdx::FBlockBytes, quint16(Mdx::BlockSize));
    h[Mdx::FProduction] = 1;
    h[Mdx::FEntryCount] = 48;
    h[Mdx::FEntryLength] = char(Mdx::TagEntrySize);
    Dbf::PutU16(h + Mdx::FTagsInUse, quint16(tags.size()));
    h[Mdx::FNextTag] = char(tags.size() + 1);
    h[Mdx::FMark] = 0x1B;
    Dbf::PutU32(h + Mdx::FPageCount, quint32(file.size() / Mdx::PageSize));
    MdxFileDetail::PutDate(h + Mdx::FUpdated, today);
    h[Mdx::PageSize + 17] = 0x01;

    TPosixFile::WriteWhole(path, file);
}
