#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// The tag definitions of a dBASE production index (.MDX): name, key expression, FOR condition,
// key type and order. The B-trees themselves are not read: the table layer builds its indexes in
// memory from these definitions.
namespace Mdx {

struct TTag {
    QString Name;
    QString Expression;
    QString ForExpression;
    char KeyType = 'C';     // 'C', 'N' or 'D'
    int KeyLength = 0;
    bool Descending = false;
    bool Unique = false;
};

// Reads up to `length` bytes at `offset` (fewer at the end of the file).
using TReader = std::function<QByteArray(qint64 offset, qint64 length)>;
// Reads the tags; throws EDBEngineError (Damaged) naming `file`.
QList<TTag> ParseTags(const TReader &read, const QString &file);
QList<TTag> ReadTags(const QString &path);

// Layout facts shared with writers of the file.
constexpr int TagTableOffset = 544;
constexpr int TagEntrySize = 32;
constexpr int PageSize = 512;
constexpr int TagHeaderSize = 1024;
constexpr int KeyExpressionOffset = 24;
constexpr int KeyExpressionSize = 221;
constexpr int HasForOffset = 245;
constexpr int ForExpressionOffset = 762;
constexpr unsigned char KeyFormatDescending = 0x08;
constexpr unsigned char KeyFormatUnique = 0x40;

} // namespace Mdx
