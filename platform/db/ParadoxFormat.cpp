/*
 * Lays out and reads back the bytes of Paradox tables and primary indexes. For writing,
 * ComposeHeader makes a header without counts, DataBlocks packs the records into linked blocks,
 * SetBlockCounts enters the totals, and BlockEntries gives PrimaryIndexFile one entry per data
 * block. For reading, ParseHeader checks and unpacks the header, and WalkChain, ReadChain and
 * VisitChain follow the block links, all through WalkHeads. Block numbers start at 1 and 0 ends a
 * chain. No state is kept between calls. The `damaged` callbacks must throw, because the code
 * after a failed check goes on as if the check had held.
 */
#include "platform/db/ParadoxFormat.h"

#include "platform/db/CodePage.h"
#include "platform/db/DbError.h"
#include "platform/db/PosixFile.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <sys/mman.h>

namespace Px {

// The switch works on the unsigned value, since a plain char may be signed and a type code above
// 127 would then match no case.
bool IsBlobField(char type)
{
    switch (quint8(type)) {
    case PxMemo: case PxBlob: case PxFmtMemo: case PxOle: case PxGraphic:
        return true;
    default:
        return false;
    }
}

// Bytes a field takes in the record, or 0 when the size does not suit the type. ParseHeader takes
// the 0 as a sign of damage. Types of fixed width accept only their own size, so a date of size 8
// gives 0.
int PhysicalLength(quint8 type, int size)
{
    switch (type) {
    case PxAlpha: case PxBytes:
        return size >= 1 ? size : 0;
    case PxDate: case PxLong: case PxTime: case PxAutoInc:
        return size == 4 ? 4 : 0;
    case PxShort:
        return size == 2 ? 2 : 0;
    case PxCurrency: case PxNumber: case PxTimestamp:
        return size == 8 ? 8 : 0;
    case PxLogical:
        return size == 1 ? 1 : 0;
    case PxMemo: case PxBlob: case PxFmtMemo: case PxOle: case PxGraphic:
        return size >= BlobTailSize ? size : 0;
    // Here the size is not a byte count: it is only checked against the digit limit, and each
    // accepted field takes the same number of bytes.
    case PxBcd:
        return size <= BcdDigits ? BcdLength : 0;
    default:
        return 0;
    }
}

// Appends the variable parts in the order ParseHeader reads them, pads the result, and only then
// fills in the fixed fields, because the header's own size is one of them. The record and block
// counts stay 0 until SetBlockCounts.
QByteArray ComposeHeader(const THeaderLayout &layout, const QString &path)
{
    auto fail = [&path](const QString &text) { throw EDBEngineError(TDbErrorCode::InvalidValue, text, path); };
    const TCodePage *codePage = &TCodePage::Windows1252();
    try {
        codePage = &TCodePage::ByNumber(layout.CodePage);
    } catch (const EDBEngineError &) {
        // an unknown code page keeps the names in Windows-1252
    }
    int recordSize = 0;
    for (const THeaderLayout::TField &f : layout.Fields)
        recordSize += PhysicalLength(f.Type, f.Size);
    // At least one record has to fit in a block beside the block head. Otherwise the records per
    // block would come out as 0, and DataBlocks divides by that number.
    const int blockSize = layout.BlockKiB * 1024;
    if (recordSize <= 0 || recordSize > blockSize - BlockHeaderSize)
        fail(QStringLiteral("The record of this table is too long for a Paradox table."));
    QByteArray names;
    for (const THeaderLayout::TField &f : layout.Fields) {
        // The limit of 25 applies to the encoded bytes, not to the characters. An embedded zero
        // byte is refused because ParseHeader ends each name at the first one and would read all
        // later names shifted.
        QByteArray name;
        if (!codePage->Encode(f.Name, name) || name.isEmpty() || name.size() > 25 || name.contains('\0'))
            fail(QStringLiteral("\"%1\" is not a valid Paradox field name.").arg(f.Name));
        names += name + '\0';
    }
    // The table name sits in a slot of fixed length that depends on the version. ParseHeader skips
    // the same length, so the two must change together.
    const int nameLength = layout.Version >= NewVersion ? 261 : 79;
    QByteArray table;
    codePage->Encode(layout.TableName.left(nameLength - 1), table);
    // The second cut counts bytes, in case the encoded name is longer than its characters. It
    // keeps the last byte of the slot free, so the zero fill always ends the name.
    table = table.left(nameLength - 1);
    table.resize(nameLength, '\0');

    // The versions below 5 have the shorter fixed part, without the code page and the version
    // words written further down. ParseHeader makes the same choice to find the field list.
    const int fixedSize = layout.Version >= 5 ? DataHeaderSize : BaseHeaderSize;
    QByteArray h(fixedSize, '\0');
    for (const THeaderLayout::TField &f : layout.Fields) {
        h += char(f.Type);
        h += char(f.Size);
    }
    h += QByteArray(4, '\0');                               // table name pointer (engine memory)
    h += QByteArray(4 * layout.Fields.size(), '\0');          // field name pointers
    h += table;
    h += names;
    // Without given numbers the fields are numbered 1, 2, 3 in their order. A given list that is
    // too short yields 0 for the fields past its end.
    for (int i = 0; i < layout.Fields.size(); ++i) {
        char number[2];
        PutU16(number, quint32(layout.FieldNumbers.isEmpty() ? i + 1 : layout.FieldNumbers.value(i)));
        h += QByteArray(number, 2);
    }
    h += layout.SortOrder + '\0';
    if (!layout.IndexName.isEmpty())
        h += layout.IndexName + '\0';
    // Rounds up to a multiple of 2048 bytes: 2100 bytes of content give (2100 + 2047) / 2048 = 2
    // units, so 4096. The zero padding also reads back as an empty index name when none was
    // written.
    const int headerSize = int((h.size() + 0x7FF) / 0x800 * 0x800);
    h.resize(headerSize, '\0');
    // Taken only after the last resize, which may move the bytes and leave an earlier pointer
    // dangling.
    char *p = h.data();
    PutU16(p + HRecordSize, quint32(recordSize));
    PutU16(p + HHeaderSize, quint32(headerSize));
    p[HFileType] = char(layout.FileType);
    p[HBlockKiB] = char(layout.BlockKiB);
    p[HIndexField] = char(layout.IndexField);
    PutU16(p + HFieldCount, quint32(layout.Fields.size()));
    PutU16(p + HKeyFields, quint32(layout.KeyFields));
    p[HVersion] = char(layout.Version);
    PutU16(p + 0x3A, 1);
    const bool secondary = layout.FileType == SecondaryData || layout.FileType == SecondaryDataIncremental
                           || layout.FileType == CompositeData || layout.FileType == CompositeDataIncremental;
    // Other file types keep 0 here. ParseHeader tests only for the descending value, so 0 reads as
    // ascending.
    if (secondary)
        p[HDirection] = char(layout.Descending ? DescendingOrder : 0x01);
    if (fixedSize == DataHeaderSize) {
        // Apart from the newest version the word is 0x0100 plus the version number, so version 5
        // gives 0x0105.
        const quint32 versionWord = layout.Version == NewVersion ? 0x0119 : 0x0100 + quint32(layout.Version);
        PutU16(p + 0x58, versionWord);
        PutU16(p + 0x5A, versionWord);
        PutU16(p + 0x68, quint32(layout.Fields.size()));
        PutU16(p + HCodePage, quint32(layout.CodePage));
    }
    return h;
}

// Reads what ComposeHeader lays out, moving `pos` through the variable parts one after the other.
// `header` must hold the whole header and not just its fixed part, since names, field numbers and
// sort order lie behind it. Each inconsistency ends in a Damaged error for `path`.
THeaderLayout ParseHeader(const QByteArray &header, const QString &path)
{
    auto damaged = [&path](const QString &what) {
        throw EDBEngineError(TDbErrorCode::Damaged, QStringLiteral("The file is damaged: %1.").arg(what), path);
    };
    if (header.size() < BaseHeaderSize)
        damaged(QStringLiteral("the file is shorter than a header"));
    const char *h = header.constData();
    THeaderLayout layout;
    layout.FileType = quint8(h[HFileType]);
    layout.Version = quint8(h[HVersion]);
    layout.BlockKiB = quint8(h[HBlockKiB]);
    layout.KeyFields = U16(h + HKeyFields);
    layout.IndexField = quint8(h[HIndexField]);
    layout.Descending = quint8(h[HDirection]) == DescendingOrder;
    const int fieldCount = U16(h + HFieldCount);
    const int fixedSize = layout.Version >= 5 ? DataHeaderSize : BaseHeaderSize;
    // These limits come before any use of the values: they keep the block size between 1 and 32
    // KiB, the field count between 1 and 255, and the field list inside the bytes at hand.
    if (layout.Version < 3 || layout.Version > NewVersion || layout.BlockKiB < 1 || layout.BlockKiB > 32 || fieldCount < 1
        || fieldCount > 255 || layout.KeyFields > fieldCount || header.size() < fixedSize + fieldCount * 2)
        damaged(QStringLiteral("its header does not add up"));
    // The shorter header has no code page. It is reported as 0, and the names are then read in
    // Windows-1252.
    layout.CodePage = fixedSize == DataHeaderSize ? U16(h + HCodePage) : 0;
    const TCodePage *codePage = &TCodePage::Windows1252();
    try {
        if (layout.CodePage)
            codePage = &TCodePage::ByNumber(layout.CodePage);
    } catch (const EDBEngineError &) {
        // names read in Windows-1252
    }
    // Field list, table name pointer, field name pointers, table name, field names, field
    // numbers, sort order, index name.
    qsizetype pos = fixedSize + fieldCount * 2 + 4 + fieldCount * 4;
    const int nameLength = layout.Version >= NewVersion ? 261 : 79;
    // Returns the bytes up to the next zero byte and moves `pos` behind it, so the calls must
    // follow the order of the strings in the header. A string without an end is damage, not a
    // shorter string.
    auto text = [&](const char *what) {
        const qsizetype end = pos < header.size() ? header.indexOf('\0', pos) : -1;
        if (end < 0)
            damaged(QStringLiteral("its %1 is cut off").arg(QLatin1String(what)));
        const QByteArray bytes = header.mid(pos, end - pos);
        pos = end + 1;
        return bytes;
    };
    if (pos + nameLength > header.size())
        damaged(QStringLiteral("its table name is cut off"));
    // The name ends at its first zero byte, but `pos` then moves over the whole slot whatever the
    // length of the name. When no zero byte is found, indexOf gives -1 and qMax turns the negative
    // length into an empty name.
    layout.TableName = codePage->Decode(header.constData() + pos, qMax<qsizetype>(0, header.indexOf('\0', pos) - pos));
    pos += nameLength;
    for (int i = 0; i < fieldCount; ++i) {
        const char *info = h + fixedSize + i * 2;
        const QByteArray name = text("field names");
        layout.Fields.append({quint8(info[0]), quint8(info[1]), codePage->Decode(name.constData(), name.size())});
        if (PhysicalLength(quint8(info[0]), quint8(info[1])) == 0)
            damaged(QStringLiteral("field %1 has an invalid type or size").arg(i + 1));
    }
    if (pos + fieldCount * 2 > header.size())
        damaged(QStringLiteral("its field numbers are cut off"));
    for (int i = 0; i < fieldCount; ++i)
        layout.FieldNumbers.append(U16(header.constData() + pos + i * 2));
    pos += fieldCount * 2;
    // A header that ends right after the field numbers is accepted, with "ascii" as its sort order
    // and no index name.
    layout.SortOrder = pos < header.size() ? text("sort order") : QByteArray("ascii");
    layout.IndexName = pos < header.size() ? text("index name") : QByteArray();
    return layout;
}

// Describes a file whose chain runs in file order, as DataBlocks writes it: the first block is 1,
// the last is `blocks`, and no block is free. An empty table has 0 for both. The block numbers are
// 16-bit fields, so the caller must keep `blocks` within 65535.
void SetBlockCounts(QByteArray &header, qint64 records, qint64 blocks)
{
    char *h = header.data();
    PutU32(h + HRecords, quint32(records));
    PutU16(h + HUsedBlocks, quint32(blocks));
    PutU16(h + HFileBlocks, quint32(blocks));
    PutU16(h + HFirstBlock, quint32(blocks ? 1 : 0));
    PutU16(h + HLastBlock, quint32(blocks));
}

// One block: a head of three 16-bit words (next block, previous block, offset of the last record),
// then the records, then zeros. The records must fit, as `count` is not checked against the block
// size.
QByteArray DataBlock(int next, int prev, const char *records, int count, int recordSize, int blockSize)
{
    QByteArray block(blockSize, '\0');
    PutU16(block.data(), quint32(next));
    PutU16(block.data() + 2, quint32(prev));
    // The head keeps the offset of the last record instead of a count. With records of 100 bytes,
    // 5 records store 400. An empty block stores -100, cut to 0xFF9C, which the readers take as a
    // signed word and turn back into a count of 0.
    PutU16(block.data() + 4, quint32((count - 1) * recordSize) & 0xFFFF);
    std::memcpy(block.data() + BlockHeaderSize, records, size_t(count) * size_t(recordSize));
    return block;
}

// Packs `count` records into full blocks, the last one holding the rest. `firstBlock` is the
// number of leading blocks to leave out of the result, while `records` still starts at the first
// record of the table. No records give no blocks.
QByteArray DataBlocks(const char *records, qint64 count, int recordSize, int blockSize, qint64 firstBlock)
{
    const qint64 perBlock = (blockSize - BlockHeaderSize) / recordSize;
    // Blocks of 2048 bytes hold (2048 - 6) / 100 = 20 records of 100 bytes, so 45 records need (45
    // + 19) / 20 = 3 blocks, the third with 5 records.
    const qint64 blocks = (count + perBlock - 1) / perBlock;
    firstBlock = qMin(blocks, qMax<qint64>(0, firstBlock));
    QByteArray data;
    data.reserve((blocks - firstBlock) * blockSize);
    for (qint64 b = firstBlock; b < blocks; ++b) {
        const qint64 first = b * perBlock;
        // `b` counts from 0 but blocks are numbered from 1: this block is b + 1, its predecessor
        // is b, and its successor is b + 2, or 0 for the last block.
        data += DataBlock(int(b + 1 < blocks ? b + 2 : 0), int(b), records + first * recordSize, int(qMin(perBlock, count - first)),
                          recordSize, blockSize);
    }
    return data;
}

namespace {

// Asks for the memory of a large table in huge pages where the system gives them on request: on a
// virtual machine the fault of each 4 KiB page touched first was a third of reading a big table.
void AdviseHugePages(char *data, size_t length)
{
    // Only whole 2 MiB pages inside the memory are advised, so the start is rounded up and the end
    // down. Memory from 3 MiB to 9 MiB gives the range from 4 MiB to 8 MiB; a short buffer may
    // give none.
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + length) & ~(huge - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);   // a hint: a refusal changes nothing
}

// The walk itself, over the blocks' heads as `head` hands them out (6 bytes each, null for a block
// that could not be read); Blocks count every record of each block.
TChain WalkHeads(const std::function<const char *(int block)> &head, int blockSize, int fileBlocks, int firstBlock,
                 int recordSize, const std::function<void(const QString &)> &damaged)
{
    const qint64 perBlock = (blockSize - BlockHeaderSize) / recordSize;
    TChain chain;
    // Marks the blocks already visited. A chain that leads back into itself is reported at its
    // first repeated block, which bounds the loop by `fileBlocks`. The extra element lets block
    // numbers serve as indexes.
    std::vector<bool> seen(size_t(qMax(0, fileBlocks)) + 1, false);
    int block = firstBlock;
    int previous = 0;
    while (block != 0) {
        if (block < 1 || block > fileBlocks || seen[size_t(block)])
            damaged(QStringLiteral("its chain of blocks is broken"));
        seen[size_t(block)] = true;
        const char *b = head(block);
        const int lastOffset = qint16(U16(b + 4));
        // An offset of exactly -recordSize is an empty block and is allowed. With 20 records of
        // 100 bytes to a block, 1900 is the highest valid offset; 2000 would be a 21st record.
        if (lastOffset < -recordSize || lastOffset % recordSize != 0 || lastOffset / recordSize >= perBlock)
            damaged(QStringLiteral("block %1 has an invalid record count").arg(block));
        const int count = lastOffset / recordSize + 1;
        // A wrong link backwards does not stop the walk, which needs only the links forwards. The
        // position of the block within the chain is noted, and the caller decides; ChainedRecords,
        // for one, refuses such a file.
        if (U16(b + 2) != previous)
            chain.BadBackLinks.push_back(int(chain.Blocks.size()));
        chain.Blocks.push_back({block, count});
        chain.Held += count;
        previous = block;
        block = U16(b);
    }
    return chain;
}

} // namespace

// Works on blocks already in memory: `data` begins with block 1, without the file header, and must
// reach to the end of block `fileBlocks`. The records come out in chain order.
TChain WalkChain(const QByteArray &data, int blockSize, int fileBlocks, int firstBlock, int recordSize,
                 const std::function<void(const QString &)> &damaged)
{
    TChain chain = WalkHeads([&](int block) { return data.constData() + qint64(block - 1) * blockSize; }, blockSize, fileBlocks,
                             firstBlock, recordSize, damaged);
    // Copied once the size is known: growing the vector block by block copied a large table
    // several times over.
    chain.Records.reserve(size_t(chain.Held * recordSize));
    for (const TChainBlock &held : chain.Blocks) {
        const char *from = data.constData() + qint64(held.Number - 1) * blockSize + BlockHeaderSize;
        chain.Records.insert(chain.Records.end(), from, from + qint64(held.Count) * recordSize);
    }
    return chain;
}

namespace {

// One read of the chain; `changed` (when given) is set, and the chain left empty, when a block
// read the second time is no longer the block walked.
TChain ReadChainOnce(const std::function<qint64(qint64 offset, char *buffer, qint64 length)> &read, int blockSize,
                     int fileBlocks, int firstBlock, int recordSize, const std::function<bool(const char *)> &keep,
                     const std::function<void(const QString &)> &damaged,
                     const std::function<void(int block, const char *record)> &seen, bool *changed)
{
    // A megabyte at a time through one buffer, so the table's bytes are copied once, from the page
    // cache into the records; of each block its head is kept and where its records went. The buffer
    // is no larger than the file: a zeroed megabyte cost a small table's open more than its reading.
    const qint64 perBlock = (blockSize - BlockHeaderSize) / recordSize;
    // For blocks of 4 KiB this is 256 blocks at a time, or all of them when the file has fewer. It
    // stays at 1 or more, so the loops below always advance.
    const int chunk = qBound(1, (1 << 20) / blockSize, qMax(1, fileBlocks));
    const size_t blockCount = size_t(qMax(0, fileBlocks)) + 1;
    // Indexed by block number, so element 0 is never used. The heads are kept because the links
    // can be followed only after all blocks have passed through the buffer.
    std::vector<char> heads(blockCount * BlockHeaderSize, 0);
    struct THeld {
        size_t At = 0;
        int Count = 0;
    };
    std::vector<THeld> held(blockCount);
    std::vector<char> records;
    if (!keep) {
        // Room for every record the blocks can hold: the stale records of a free block, more than
        // the header counts, made the records grow by a copy into fresh memory. Room not filled is
        // never touched and costs no memory.
        records.reserve(size_t(blockCount - 1) * size_t(perBlock) * size_t(recordSize));
        // Has to come before the first record is stored, since the pages are assigned when they
        // are first written.
        AdviseHugePages(records.data(), records.capacity());
    }
    std::vector<char> buffer(size_t(chunk) * size_t(blockSize));
    for (int first = 1; first <= fileBlocks; first += chunk) {
        const int blocks = qMin(chunk, fileBlocks - first + 1);
        // Offsets count from the start of block 1, not of the file, so `read` has to add the size
        // of the header.
        if (read(qint64(first - 1) * blockSize, buffer.data(), qint64(blocks) * blockSize) != qint64(blocks) * blockSize)
            damaged(QStringLiteral("the file is shorter than its blocks"));
        for (int i = 0; i < blocks; ++i) {
            const char *b = buffer.data() + qint64(i) * blockSize;
            const size_t number = size_t(first + i);
            std::memcpy(heads.data() + number * BlockHeaderSize, b, BlockHeaderSize);
            // Set before the checks, so that an empty block gets the current end as its place. In
            // a chain that follows file order this equals the running offset, and the block does
            // not spoil the test for order below.
            held[number].At = records.size();
            // A block outside the chain may hold anything: the walk checks the chained ones.
            const int lastOffset = qint16(U16(b + 4));
            if (lastOffset < 0 || lastOffset % recordSize != 0 || lastOffset / recordSize >= perBlock)
                continue;
            const int count = lastOffset / recordSize + 1;
            const char *from = b + BlockHeaderSize;
            // Called for the records of blocks outside the chain too, and before `keep` decides.
            // The caller can tell them apart afterwards by the block numbers in Chained. The
            // pointer leads into the buffer and is valid only during the call.
            if (seen)
                for (int r = 0; r < count; ++r)
                    seen(int(number), from + qint64(r) * recordSize);
            if (!keep) {
                records.insert(records.end(), from, from + qint64(count) * recordSize);
                held[number].Count = count;
                continue;
            }
            // From here on the count of the block is the number of records kept, which may be less
            // than its head says, even 0.
            for (int r = 0; r < count; ++r, from += recordSize)
                if (keep(from)) {
                    records.insert(records.end(), from, from + recordSize);
                    ++held[number].Count;
                }
        }
    }
    TChain chain = WalkHeads([&](int block) { return heads.data() + size_t(block) * BlockHeaderSize; }, blockSize, fileBlocks,
                             firstBlock, recordSize, damaged);
    // Taken before the blocks without kept records are dropped from Blocks at the end, so Chained
    // lists the full chain.
    if (seen) {
        chain.Chained.reserve(chain.Blocks.size());
        for (const TChainBlock &block : chain.Blocks)
            chain.Chained.push_back(block.Number);
    }
    // A table whose chain runs in file order through every block that holds records (one written
    // and not reordered since) has its records in order already.
    size_t next = 0;
    bool inOrder = true;
    for (const TChainBlock &block : chain.Blocks) {
        const THeld &h = held[size_t(block.Number)];
        inOrder = inOrder && h.At == next;
        next += size_t(h.Count) * size_t(recordSize);
    }
    // The size must match as well: a free block behind the chained ones leaves the order intact
    // but adds records that do not belong to the table.
    if (inOrder && next == records.size()) {
        chain.Records = std::move(records);
    } else if (!keep) {
        // Out of file order (a keyed table that rows were inserted into): the chained blocks are
        // read again from the file and their records copied to their places in the chain, into the
        // memory filled above. A copy into fresh memory cost more than the whole read: its pages
        // are touched first and get no huge pages.
        constexpr size_t InPlace = size_t(-1);
        std::vector<size_t> place(blockCount, InPlace);
        std::vector<bool> chunkToRead(size_t(qMax(0, fileBlocks)) / size_t(chunk) + 1, false);
        size_t at = 0;
        for (const TChainBlock &block : chain.Blocks) {
            const THeld &h = held[size_t(block.Number)];
            // With 20 records of 100 bytes per block and the chain 1, 3, 2, block 1 stays at 0,
            // block 3 moves from 4000 to 2000, and block 2 from 2000 to 4000. Reading the moved
            // blocks from the file again avoids overwriting records still to be moved. The target
            // ranges do not overlap, so blocks left in place are not touched.
            if (h.At != at && h.Count > 0) {
                place[size_t(block.Number)] = at;
                // Marks the piece of the file that holds the block, so the second pass skips
                // pieces in which nothing moves.
                chunkToRead[size_t(block.Number - 1) / size_t(chunk)] = true;
            }
            at += size_t(h.Count) * size_t(recordSize);
        }
        for (int first = 1; first <= fileBlocks; first += chunk) {
            if (!chunkToRead[size_t(first - 1) / size_t(chunk)])
                continue;
            const int blocks = qMin(chunk, fileBlocks - first + 1);
            if (read(qint64(first - 1) * blockSize, buffer.data(), qint64(blocks) * blockSize) != qint64(blocks) * blockSize)
                damaged(QStringLiteral("the file is shorter than its blocks"));
            for (int i = 0; i < blocks; ++i) {
                const size_t number = size_t(first + i), to = place[number];
                if (to == InPlace)
                    continue;
                const char *from = buffer.data() + qint64(i) * blockSize;
                // The head holds the links and the record count on which the places were worked
                // out. When it differs, they no longer apply.
                if (changed && std::memcmp(from, heads.data() + number * BlockHeaderSize, BlockHeaderSize) != 0) {
                    *changed = true;
                    return {};
                }
                // The length comes from the first read, even when the head is no longer compared.
                // The copy therefore stays within the range set aside for this block.
                std::memcpy(records.data() + to, from + BlockHeaderSize, size_t(held[number].Count) * size_t(recordSize));
            }
        }
        // The chain holds no more records than the blocks read above: the rest were those of
        // blocks outside it.
        records.resize(next);
        chain.Records = std::move(records);
    } else {
        // With a filter the kept records are copied from memory, without a second read. `keep` is
        // thus asked once per record in an attempt, and no mix of two reads can arise.
        chain.Records.reserve(next);
        for (const TChainBlock &block : chain.Blocks) {
            const THeld &h = held[size_t(block.Number)];
            chain.Records.insert(chain.Records.end(), records.begin() + qint64(h.At),
                                 records.begin() + qint64(h.At + size_t(h.Count) * size_t(recordSize)));
        }
    }
    if (keep) {
        // After filtering, the counts in Blocks add up to the records returned. Held still counts
        // all records of the chain, and BadBackLinks still holds positions in the unfiltered
        // chain.
        std::vector<TChainBlock> blocks;
        for (const TChainBlock &block : chain.Blocks)
            if (const int count = held[size_t(block.Number)].Count; count > 0)
                blocks.push_back({block.Number, count});
        chain.Blocks = std::move(blocks);
    }
    return chain;
}

} // namespace

// Returns the records in chain order, restricted to those `keep` accepts when it is given. `keep`
// and `seen` may be empty. A repeated attempt calls both again from the first block, so whatever
// `seen` collects must bear repetition.
TChain ReadChain(const std::function<qint64(qint64 offset, char *buffer, qint64 length)> &read, int blockSize, int fileBlocks,
                 int firstBlock, int recordSize, const std::function<bool(const char *)> &keep,
                 const std::function<void(const QString &)> &damaged,
                 const std::function<void(int block, const char *record)> &seen)
{
    // A writer that changed a block between the two reads of a chain out of file order would leave
    // records of two moments: the file is read again. A reader that keeps meeting writes takes
    // the last read as it is, as a reader without the table lock may meet a write in any one read.
    for (int attempt = 1;; ++attempt) {
        bool changed = false;
        // The first three attempts may ask for another one. The fourth gets no flag to set, so its
        // result is returned and the loop ends.
        TChain chain = ReadChainOnce(read, blockSize, fileBlocks, firstBlock, recordSize, keep, damaged, seen,
                                     attempt < 4 ? &changed : nullptr);
        if (!changed)
            return chain;
    }
}

namespace {

// Reads the file once for the heads alone, then reads the chained blocks again in chain order and
// hands out their records. Only the heads and one buffer stay in memory, not the records.
TChain VisitChainOnce(const std::function<qint64(qint64 offset, char *buffer, qint64 length)> &read, int blockSize,
                      int fileBlocks, int firstBlock, int recordSize, const std::function<void(const TChain &)> &walked,
                      const std::function<void(qint64 number, const char *record)> &visit,
                      const std::function<void(const QString &)> &damaged, bool *changed)
{
    const int chunk = qBound(1, (1 << 20) / blockSize, qMax(1, fileBlocks));
    std::vector<char> heads((size_t(qMax(0, fileBlocks)) + 1) * BlockHeaderSize, 0);
    std::vector<char> buffer(size_t(chunk) * size_t(blockSize));
    const auto readBlocks = [&](int first, int blocks) {
        if (read(qint64(first - 1) * blockSize, buffer.data(), qint64(blocks) * blockSize) != qint64(blocks) * blockSize)
            damaged(QStringLiteral("the file is shorter than its blocks"));
    };
    for (int first = 1; first <= fileBlocks; first += chunk) {
        const int blocks = qMin(chunk, fileBlocks - first + 1);
        readBlocks(first, blocks);
        for (int i = 0; i < blocks; ++i)
            std::memcpy(heads.data() + size_t(first + i) * BlockHeaderSize, buffer.data() + qint64(i) * blockSize, BlockHeaderSize);
    }
    TChain chain = WalkHeads([&](int block) { return heads.data() + size_t(block) * BlockHeaderSize; }, blockSize, fileBlocks,
                             firstBlock, recordSize, damaged);
    // Called before the first visit of each attempt, so the caller can size or reset what it
    // collects from the visits.
    if (walked)
        walked(chain);
    qint64 number = 0;
    for (size_t at = 0; at < chain.Blocks.size();) {
        // The blocks that follow one another in the file are read together, up to a megabyte.
        size_t end = at + 1;
        // The chain 5, 6, 7, 2 is read as one run of three blocks and one of a single block. The
        // limit is the buffer, which holds `chunk` blocks.
        while (end < chain.Blocks.size() && end - at < size_t(chunk) && chain.Blocks[end].Number == chain.Blocks[end - 1].Number + 1)
            ++end;
        readBlocks(chain.Blocks[at].Number, int(end - at));
        for (size_t i = at; i < end; ++i) {
            const char *from = buffer.data() + qint64(i - at) * blockSize;
            // Earlier blocks may have been visited by now. After a restart their records come
            // again, numbered from 1.
            if (changed && std::memcmp(from, heads.data() + size_t(chain.Blocks[i].Number) * BlockHeaderSize, BlockHeaderSize) != 0) {
                *changed = true;
                return {};
            }
            from += BlockHeaderSize;
            // Records are numbered from 1 in chain order. The pointer is valid only during the
            // call, because the next run overwrites the buffer.
            for (int r = 0; r < chain.Blocks[i].Count; ++r, from += recordSize)
                visit(++number, from);
        }
        at = end;
    }
    return chain;
}

} // namespace

TChain VisitChain(const std::function<qint64(qint64 offset, char *buffer, qint64 length)> &read, int blockSize, int fileBlocks,
                  int firstBlock, int recordSize, const std::function<void(const TChain &)> &walked,
                  const std::function<void(qint64 number, const char *record)> &visit,
                  const std::function<void(const QString &)> &damaged)
{
    // As ReadChain: a block changed between the two reads would give records of two moments, so
    // the visit starts over, and a reader that keeps meeting writes takes the last visit as it is.
    for (int attempt = 1;; ++attempt) {
        bool changed = false;
        TChain chain = VisitChainOnce(read, blockSize, fileBlocks, firstBlock, recordSize, walked, visit, damaged,
                                      attempt < 4 ? &changed : nullptr);
        if (!changed)
            return chain;
    }
}

// The strict reading of a table: besides a sound chain it requires correct links backwards and as
// many records as the header declares. Blocks holding 20, 20 and 5 records pass only with a
// declared count of 45.
std::vector<char> ChainedRecords(const QByteArray &data, int blockSize, int fileBlocks, int firstBlock, int recordSize,
                                 qint64 declared, const std::function<void(const QString &)> &damaged)
{
    const TChain chain = WalkChain(data, blockSize, fileBlocks, declared > 0 || firstBlock != 0 ? firstBlock : 0, recordSize, damaged);
    if (!chain.BadBackLinks.empty())
        damaged(QStringLiteral("its chain of blocks is broken"));
    const qint64 held = chain.Held;
    if (held != declared)
        damaged(QStringLiteral("its header counts %1 records but its blocks hold %2").arg(declared).arg(held));
    return chain.Records;
}

// Entries for records packed as DataBlocks packs them: 45 records at 20 per block give blocks 1, 2
// and 3 with counts 20, 20 and 5. The key is taken from the first bytes of each block's first
// record, so the key fields must lead the record. These keys are copies.
std::vector<TBlockEntry> BlockEntries(const char *records, qint64 count, int recordSize, int keyLength, int dataBlockSize)
{
    const qint64 perBlock = (dataBlockSize - BlockHeaderSize) / recordSize;
    std::vector<TBlockEntry> entries;
    for (qint64 first = 0, block = 1; first < count; first += perBlock, ++block)
        entries.push_back({QByteArray(records + first * recordSize, keyLength), int(block), int(qMin(perBlock, count - first))});
    return entries;
}

// Entries for blocks in any file order, with the numbers and counts of an existing chain.
// `records` must hold exactly the records of that chain, in its order, since the counts alone tell
// where each block begins.
std::vector<TBlockEntry> BlockEntries(const char *records, const std::vector<TChainBlock> &chain, int recordSize, int keyLength)
{
    std::vector<TBlockEntry> entries;
    entries.reserve(chain.size());
    qint64 first = 0;
    for (const TChainBlock &block : chain) {
        // fromRawData does not copy: the key points into `records`, which must outlive the entries
        // and stay unchanged while they are used.
        entries.push_back({QByteArray::fromRawData(records + first * recordSize, keyLength), block.Number, block.Count});
        first += block.Count;
    }
    return entries;
}

// One entry per block of the level below (the key of its first entry, its number and the records
// under it, for the statistics), in index blocks chained level by level.
QByteArray PrimaryIndexFile(const std::vector<TBlockEntry> &lowest, const TIndexLayout &layout, const QString &path)
{
    const int keyLength = layout.KeyLength;
    const int entrySize = keyLength + 6;
    int blockKiB = 2;
    // Takes the smallest block that holds the whole lowest level, so that one level suffices. For
    // 500 entries of 10 bytes, 6 + 5000 bytes exceed 2 and 4 KiB, so 8 KiB is used. Beyond 32 KiB
    // further levels are added.
    while (blockKiB < 32 && BlockHeaderSize + qint64(lowest.size()) * entrySize > blockKiB * 1024)
        blockKiB *= 2;
    const int indexBlockSize = blockKiB * 1024;
    const qint64 perIndexBlock = (indexBlockSize - BlockHeaderSize) / entrySize;
    std::vector<TBlockEntry> entries = lowest;
    QByteArray blocks;
    qint64 blockCount = 0;
    qint64 entryCount = 0;
    int levels = 0;
    // Each round writes one level and collects the entries of the next, until a level fits in one
    // block. With 3276 entries to a block, 10000 entries fill blocks 1 to 4, and block 5 above
    // them, with 4 entries, is the root.
    do {
        std::vector<TBlockEntry> upper;
        // Without entries one block is still written, so an empty table gets an index with an
        // empty root.
        const qint64 groups = qMax<qint64>(1, (qint64(entries.size()) + perIndexBlock - 1) / perIndexBlock);
        const qint64 base = blockCount;
        for (qint64 g = 0; g < groups; ++g) {
            QByteArray block(indexBlockSize, '\0');
            const qint64 first = g * perIndexBlock;
            const qint64 n = qMin<qint64>(perIndexBlock, qint64(entries.size()) - first);
            // `base` counts the blocks of the lower levels, so block g of this level has the
            // number base + g + 1. The links stay within the level and are 0 at both of its ends.
            PutU16(block.data(), quint32(g + 1 < groups ? base + g + 2 : 0));
            PutU16(block.data() + 2, quint32(g > 0 ? base + g : 0));
            PutU16(block.data() + 4, quint32((n - 1) * entrySize) & 0xFFFF);
            qint64 records = 0;
            for (qint64 i = 0; i < n; ++i) {
                const TBlockEntry &entry = entries[size_t(first + i)];
                char *e = block.data() + BlockHeaderSize + i * entrySize;
                std::memcpy(e, entry.Key.constData(), size_t(qMin<qsizetype>(keyLength, entry.Key.size())));
                PutInteger(e + keyLength, 2, entry.Block);
                // The statistic is capped at the largest signed 16-bit value, which upper levels
                // can exceed: 3276 entries of 20 records make 65520, stored as 32767. The uncapped
                // sum is passed on to the next level.
                PutInteger(e + keyLength + 2, 2, qMin<qint64>(entry.Count, 0x7FFF));
                PutInteger(e + keyLength + 4, 2, 0);
                records += entry.Count;
            }
            blocks += block;
            ++blockCount;
            entryCount += n;
            // blockCount has already been raised, so it is the number of the block just written.
            upper.push_back({n > 0 ? entries[size_t(first)].Key : QByteArray(keyLength, '\0'), int(blockCount), int(records)});
        }
        entries = std::move(upper);
        ++levels;
    } while (entries.size() > 1);
    // Block numbers are stored in 16 bits, both in the entries and in the header.
    if (blockCount > 0xFFFF)
        throw EDBEngineError(TDbErrorCode::InvalidValue, QStringLiteral("The index is full."), path);

    const int nameLength = layout.Version >= NewVersion ? 261 : 79;
    QByteArray header(IndexHeaderSize, '\0');
    char *h = header.data();
    PutU16(h + HRecordSize, quint32(entrySize));
    PutU16(h + HHeaderSize, IndexHeaderSize);
    h[HFileType] = char(layout.FileType);
    h[HBlockKiB] = char(blockKiB);
    // Counts the entries of all levels, not only those that point at data blocks.
    PutU32(h + HRecords, quint32(entryCount));
    PutU16(h + HUsedBlocks, quint32(blockCount));
    PutU16(h + HFileBlocks, quint32(blockCount));
    PutU16(h + HFirstBlock, 1);
    PutU16(h + HLastBlock, quint32(blockCount));
    // Levels are written from the bottom up, so the last block is the root.
    PutU16(h + HIndexRoot, quint32(blockCount));
    h[HIndexLevels] = char(levels);
    PutU16(h + HFieldCount, quint32(layout.KeyFields));
    h[HVersion] = char(layout.Version);
    std::memcpy(h + BaseHeaderSize, layout.FieldInfo.constData(), size_t(qMin<qsizetype>(layout.FieldInfo.size(), layout.KeyFields * 2)));
    const QByteArray name = layout.FileName.toLatin1().left(nameLength - 1);
    std::memcpy(h + BaseHeaderSize + layout.KeyFields * 2 + 4, name.constData(), size_t(name.size()));
    return header + blocks;
}

// Returns the entries of the lowest level, one per data block, in the order the tree gives them;
// that the keys ascend is not checked. `keyLength` comes from the caller and must agree with the
// entry size in the file.
std::vector<TBlockEntry> ReadPrimaryIndex(const QString &path, int keyLength)
{
    auto damaged = [&path](const QString &what) {
        throw EDBEngineError(TDbErrorCode::Damaged, QStringLiteral("The index is damaged: %1.").arg(what), path);
    };
    TPosixFile file;
    file.Open(path, TPosixFile::TAccess::ReadOnly);
    const QByteArray head = file.ReadAt(0, BaseHeaderSize);
    if (head.size() < BaseHeaderSize)
        damaged(QStringLiteral("the file is shorter than a header"));
    const char *h = head.constData();
    const int entrySize = U16(h + HRecordSize);
    const int headerSize = U16(h + HHeaderSize);
    const int blockSize = quint8(h[HBlockKiB]) * 1024;
    const int fileBlocks = U16(h + HFileBlocks);
    const int root = U16(h + HIndexRoot);
    const int levels = quint8(h[HIndexLevels]);
    if (entrySize != keyLength + 6)
        damaged(QStringLiteral("its entries are %1 bytes, not %2").arg(entrySize).arg(keyLength + 6));
    // The limit on the levels also bounds how deep the walk below calls itself.
    if (blockSize < 1024 || blockSize > 32 * 1024 || headerSize < BaseHeaderSize || levels < 1 || levels > 16)
        damaged(QStringLiteral("its header does not add up"));
    if (qint64(headerSize) + qint64(fileBlocks) * blockSize > file.Size())
        damaged(QStringLiteral("it counts %1 blocks but the file is shorter").arg(fileBlocks));
    std::vector<TBlockEntry> result;
    std::set<int> seen;
    std::function<void(int, int)> walk = [&](int block, int level) {
        // No block may be reached twice. This stops loops, and also two entries that share a
        // block, which would return its entries twice.
        if (block < 1 || block > fileBlocks || !seen.insert(block).second)
            damaged(QStringLiteral("it points at block %1").arg(block));
        const QByteArray b = file.ReadAt(headerSize + qint64(block - 1) * blockSize, blockSize);
        const int lastOffset = qint16(U16(b.constData() + 4));
        // As in data blocks, an offset of -entrySize means no entries. The last entry must end
        // within the block, so the loop below does not read past it.
        if (b.size() != blockSize || lastOffset < -entrySize || lastOffset % entrySize != 0
            || BlockHeaderSize + lastOffset + entrySize > blockSize)
            damaged(QStringLiteral("block %1 does not add up").arg(block));
        const int n = lastOffset / entrySize + 1;
        for (int i = 0; i < n; ++i) {
            const char *e = b.constData() + BlockHeaderSize + i * entrySize;
            // A block number is stored in the form of a short field but counts to 65535.
            const int target = int(GetInteger(e + keyLength, 2) & 0xFFFF);
            // The level alone tells what a number means: above level 1 it is another index block,
            // at level 1 a data block of the table. A wrong level count would mix the two up.
            if (level > 1)
                walk(target, level - 1);
            else
                result.push_back({QByteArray(e, keyLength), target, int(GetInteger(e + keyLength + 2, 2))});
        }
    };
    walk(root, levels);
    return result;
}

} // namespace Px
