#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// The tag definitions of a dBASE production index (.MDX): name, key expression, FOR condition,
// key type and order, and where each tag's B-tree starts. TMdxFile reads and writes the B-trees.
namespace Mdx {

struct TTag {
    QString Name;
    QString Expression;
    QString ForExpression;
    char KeyType = 'C';     // 'C', 'N' or 'D'
    int KeyLength = 0;
    bool Descending = false;
    bool Unique = false;
    quint32 HeaderPage = 0; // where the tag header is
    int ItemLength = 0;     // bytes of one B-tree entry: record or page number and key
    int MaxKeys = 0;        // entries a B-tree block holds
};

// Reads up to `length` bytes at `offset` (fewer at the end of the file).
using TReader = std::function<QByteArray(qint64 offset, qint64 length)>;
// Reads the tags; throws EDBEngineError (Damaged) naming `file`.
QList<TTag> ParseTags(const TReader &read, const QString &file);
QList<TTag> ReadTags(const QString &path);

// Layout facts shared with the writer of the file (TMdxFile). Page numbers count 512-byte pages;
// the B-tree works in blocks of BlockSize bytes (BlockSize / PageSize pages each).
constexpr int PageSize = 512;
constexpr int BlockSize = 1024;             // what new files use
constexpr int HeaderSize = 2048;            // the file header and the tag table: pages 0 to 3
constexpr int MaxTags = 47;
constexpr int TagTableOffset = 544;
constexpr int TagEntrySize = 32;
constexpr int TagHeaderSize = 1024;
constexpr int MaxKeyLength = 100;           // character keys
constexpr int NumberKeyLength = 12;         // numeric keys: a decimal exponent, digit count and sign, 20 BCD digits
constexpr int DateKeyLength = 8;            // date keys: the Julian day number as a little-endian double

// File header.
constexpr int FVersion = 0, FCreated = 1, FDataName = 4, FBlockFactor = 20, FBlockBytes = 22, FProduction = 24,
              FEntryCount = 25, FEntryLength = 26, FTagsInUse = 28, FNextTag = 30, FMark = 31, FPageCount = 32,
              FFirstFree = 36, FBlocksFree = 40, FUpdated = 44, FDataNameSize = 16;
// Tag table entry: header page, name, key format, the name tree (left, right, parent: 1-based
// entry numbers, 0 for none), key type.
constexpr int EHeaderPage = 0, EName = 4, EKeyFormat = 15, ELeft = 16, ERight = 17, EParent = 18, EMark = 19,
              EKeyType = 20, ENameSize = 11;
// Tag header.
constexpr int TRoot = 0, TSize = 4, TKeyFormat = 8, TKeyType = 9, TMark = 11, TKeyLength = 12, TMaxKeys = 14,
              TSecondType = 16, TItemLength = 18, TSerial = 20, TUnique = 23, THasKeys = 246, TFirstLeaf = 248,
              TLastLeaf = 252, TDate = 257, TSingleField = 480;
constexpr int KeyExpressionOffset = 24;
constexpr int KeyExpressionSize = 221;
constexpr int HasForOffset = 245;
constexpr int ForExpressionOffset = 762;
constexpr int ForExpressionSize = TagHeaderSize - ForExpressionOffset;
constexpr unsigned char KeyFormatBase = 0x10;
constexpr unsigned char KeyFormatDescending = 0x08;
constexpr unsigned char KeyFormatUnique = 0x40;
// B-tree block: entry count, a link (the next free page in a free block), then entries of
// ItemLength bytes: a record number (leaf) or child page (branch), then the key. A branch has one
// page number more than keys, after the last entry; in a leaf that place holds 0.
constexpr int NCount = 0, NLink = 4, NEntries = 8;

} // namespace Mdx
