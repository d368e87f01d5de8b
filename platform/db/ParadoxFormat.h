#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

// The Paradox file layout shared by the table (.DB), its primary index (.PX) and its secondary
// indexes (.Xnn/.XGn, which are data files of their own, with .Ynn/.YGn as their primary index):
// the header, chained data blocks and the block index.
namespace Px {

// Field types, as the header's field list names them.
enum : unsigned char {
    PxAlpha = 0x01, PxDate = 0x02, PxShort = 0x03, PxLong = 0x04, PxCurrency = 0x05, PxNumber = 0x06,
    PxLogical = 0x09, PxMemo = 0x0C, PxBlob = 0x0D, PxFmtMemo = 0x0E, PxOle = 0x0F, PxGraphic = 0x10,
    PxTime = 0x14, PxTimestamp = 0x15, PxAutoInc = 0x16, PxBcd = 0x17, PxBytes = 0x18,
};

// File types.
enum : unsigned char {
    KeyedTable = 0, PrimaryIndex = 1, Table = 2, SecondaryData = 3, SecondaryIndex = 4, SecondaryDataIncremental = 5,
    CompositeData = 6, CompositeIndex = 7, CompositeDataIncremental = 8,
};

constexpr int BaseHeaderSize = 0x58;     // versions 3 and 3.5, and every primary index
constexpr int DataHeaderSize = 0x78;     // data files of versions 4 to 7
constexpr int BlockHeaderSize = 6;
constexpr int BlobTailSize = 10;         // offset, length and modification number after the leader
constexpr int BcdLength = 17;
constexpr int BcdDigits = 32;
constexpr int NewVersion = 0x0C;         // version 7
constexpr int NewBlockKiB = 4;
constexpr int IndexHeaderSize = 0x800;

// Header positions.
constexpr int HRecordSize = 0x00, HHeaderSize = 0x02, HFileType = 0x04, HBlockKiB = 0x05, HRecords = 0x06,
              HUsedBlocks = 0x0A, HFileBlocks = 0x0C, HFirstBlock = 0x0E, HLastBlock = 0x10, HIndexField = 0x15,
              HIndexRoot = 0x1E, HIndexLevels = 0x20, HFieldCount = 0x21, HKeyFields = 0x23, HEncryption = 0x25,
              HSortOrder = 0x29, HChangeCount = 0x2D, HVersion = 0x39, HAutoInc = 0x49, HFirstFreeBlock = 0x4D, HDirection = 0x55,
              HEncryption2 = 0x5C, HCodePage = 0x6A;
constexpr unsigned char DescendingOrder = 0x11;

inline quint16 U16(const char *p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}

inline quint32 U32(const char *p)
{
    return quint32(U16(p)) | (quint32(U16(p + 2)) << 16);
}

inline void PutU16(char *p, quint32 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}

inline void PutU32(char *p, quint32 v)
{
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}

inline bool AllZero(const char *p, int length)
{
    for (int i = 0; i < length; ++i)
        if (p[i])
            return false;
    return true;
}

// Numbers are stored big-endian with the sign bit inverted, so that the bytes sort as the values do;
// all bytes zero is a blank.
inline quint64 GetBigEndian(const char *p, int length)
{
    quint64 v = 0;
    for (int i = 0; i < length; ++i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

inline void PutBigEndian(char *p, int length, quint64 v)
{
    for (int i = length - 1; i >= 0; --i) {
        p[i] = char(v & 0xFF);
        v >>= 8;
    }
}

inline qint64 GetInteger(const char *p, int length)
{
    const quint64 sign = quint64(1) << (length * 8 - 1);
    const quint64 raw = GetBigEndian(p, length) ^ sign;
    return (raw & sign) ? qint64(raw | ~(sign * 2 - 1)) : qint64(raw);
}

inline void PutInteger(char *p, int length, qint64 v)
{
    const quint64 sign = quint64(1) << (length * 8 - 1);
    PutBigEndian(p, length, (quint64(v) ^ sign) & (sign * 2 - 1));
}

bool IsBlobField(char type);
// The bytes a field takes in a record for the size its descriptor gives; 0 for a bad descriptor.
int PhysicalLength(quint8 type, int size);

// What a data file's header says about its fields and order.
struct THeaderLayout {
    struct TField {
        quint8 Type;
        int Size;
        QString Name;
    };
    QList<TField> Fields;
    int KeyFields = 0;
    int FileType = Table;
    int Version = NewVersion;
    int BlockKiB = NewBlockKiB;
    int CodePage = 1252;
    QString TableName;
    QList<int> FieldNumbers;        // what follows the field names; empty for 1 .. n
    QByteArray SortOrder = "ascii";
    QByteArray IndexName;           // a secondary index's name, after the sort order
    int IndexField = 0;             // the table field a single-field secondary index orders by
    bool Descending = false;
};
// A header for a new data file; throws EDBEngineError (InvalidValue) naming `path` for a record
// too long for a block or a field name that can not be stored.
QByteArray ComposeHeader(const THeaderLayout &layout, const QString &path);

// Reads back what ComposeHeader writes (also from a header another program wrote). Throws
// EDBEngineError (Damaged) naming `path` when it does not add up.
THeaderLayout ParseHeader(const QByteArray &header, const QString &path);
// Sets the record and block counts of a data file's header for `records` records in full blocks.
void SetBlockCounts(QByteArray &header, qint64 records, qint64 blocks);

// One data block: its links (0 for none), then `count` records.
QByteArray DataBlock(int next, int prev, const char *records, int count, int recordSize, int blockSize);
// Data blocks `firstBlock` (0-based) to the last, full and chained in order, for `count` records.
QByteArray DataBlocks(const char *records, qint64 count, int recordSize, int blockSize, qint64 firstBlock);

// A data block in its chain: its number (from 1) and the records it holds.
struct TChainBlock {
    int Number = 0;
    int Count = 0;
};
// What a chain of data blocks holds: the records in order, the blocks, and the places in Blocks
// whose link back does not name the block before (a writer ended between relinking the two).
struct TChain {
    std::vector<char> Records;
    std::vector<TChainBlock> Blocks;
    std::vector<int> BadBackLinks;
    qint64 Held = 0;                // the records the chained blocks hold, kept or not
    std::vector<int> Chained;       // every block of the chain, kept or not (ReadChain with `seen`)
};
// Walks the chain through `fileBlocks` data blocks (`data`, the blocks after the header) from
// `firstBlock` (0: no block); `damaged` is called (and must throw) for a block outside the file, a
// loop or a block's invalid record count.
TChain WalkChain(const QByteArray &data, int blockSize, int fileBlocks, int firstBlock, int recordSize,
                 const std::function<void(const QString &)> &damaged);
// The same walk reading the blocks a megabyte at a time through `read` (offsets from the first
// block; returns the bytes read). With `keep`, Records and Blocks hold only the records it
// accepts, in chain order (a reader that wants few records of a large table). With `seen`, every
// record of every block read, in the chain or not, is shown to it with its block's number, and
// Chained names the chain's blocks, so the caller can tell which of them count.
TChain ReadChain(const std::function<qint64(qint64 offset, char *buffer, qint64 length)> &read, int blockSize, int fileBlocks,
                 int firstBlock, int recordSize, const std::function<bool(const char *)> &keep,
                 const std::function<void(const QString &)> &damaged,
                 const std::function<void(int block, const char *record)> &seen = {});
// The chain's records handed to `visit` in chain order, numbered from 1, none kept: the blocks'
// heads are read first (a megabyte at a time, keeping 6 bytes of each block), the chain walked and
// handed to `walked` (which may throw), then the chained blocks read again, a megabyte at a time
// where they follow one another in the file. A block a writer changed between the two reads starts
// the visit over at number 1. Records stays empty; Blocks, Held and BadBackLinks as ReadChain.
TChain VisitChain(const std::function<qint64(qint64 offset, char *buffer, qint64 length)> &read, int blockSize, int fileBlocks,
                  int firstBlock, int recordSize, const std::function<void(const TChain &)> &walked,
                  const std::function<void(qint64 number, const char *record)> &visit,
                  const std::function<void(const QString &)> &damaged);
// The records of the chain, which must also be linked back and hold the `declared` count.
std::vector<char> ChainedRecords(const QByteArray &data, int blockSize, int fileBlocks, int firstBlock, int recordSize,
                                 qint64 declared, const std::function<void(const QString &)> &damaged);

// One entry of a primary index's lowest level: a data block's first key, its number and its
// record count.
struct TBlockEntry {
    QByteArray Key;
    int Block = 0;
    int Count = 0;
    bool operator==(const TBlockEntry &) const = default;
};
// What the lowest level holds for records laid out in full blocks.
std::vector<TBlockEntry> BlockEntries(const char *records, qint64 count, int recordSize, int keyLength, int dataBlockSize);
// What it holds for the records of a chain; the keys point into `records`, which must outlive them.
std::vector<TBlockEntry> BlockEntries(const char *records, const std::vector<TChainBlock> &chain, int recordSize, int keyLength);

// A primary index file (.PX, .Ynn, .YGn) for those entries: index blocks of 2 to 32 KiB, and
// levels above while one block does not hold them all.
struct TIndexLayout {
    int KeyLength = 0;
    int KeyFields = 0;
    QByteArray FieldInfo;           // the key fields' type and size pairs
    int Version = NewVersion;
    int FileType = PrimaryIndex;
    QString FileName;               // as the header names the index
};
QByteArray PrimaryIndexFile(const std::vector<TBlockEntry> &entries, const TIndexLayout &layout, const QString &path);
// The lowest level of a primary index file, read from its root down; `keyLength` as the data file
// says. Throws EDBEngineError (Damaged) naming the file when it does not add up.
std::vector<TBlockEntry> ReadPrimaryIndex(const QString &path, int keyLength);

} // namespace Px
