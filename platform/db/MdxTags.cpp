#include "platform/db/MdxTags.h"

#include "platform/db/DbError.h"
#include "platform/db/DbfFormat.h"
#include "platform/db/PosixFile.h"

namespace Mdx {
namespace MdxDetail {

// A zero-terminated text of at most `size` bytes at `offset`; false when it runs past the end.
bool ReadText(const QByteArray &bytes, qsizetype offset, qsizetype size, QString &text)
{
    if (offset >= bytes.size())
        return false;
    const qsizetype limit = qMin(bytes.size(), offset + size);
    qsizetype end = offset;
    while (end < limit && bytes[end] != '\0')
        ++end;
    if (end == limit && limit < offset + size)
        return false;
    text = QString::fromLatin1(bytes.constData() + offset, end - offset).trimmed();
    return true;
}

} // namespace MdxDetail

QList<TTag> ParseTags(const TReader &read, const QString &file)
{
    auto damaged = [&file](const QString &what) {
        return EDBEngineError(TDbErrorCode::Damaged, QStringLiteral("The production index is damaged: %1.").arg(what), file);
    };
    const QByteArray head = read(0, TagTableOffset + 48 * TagEntrySize);
    if (head.size() < TagTableOffset)
        throw damaged(QStringLiteral("the file is too short"));
    const char *p = head.constData();
    const int entrySize = quint8(p[26]) ? quint8(p[26]) : TagEntrySize;
    const int tagsInUse = Dbf::GetU16(p + 28);
    if (tagsInUse > 47 || entrySize < 21)
        throw damaged(QStringLiteral("it claims %1 tags").arg(tagsInUse));
    if (TagTableOffset + qsizetype(tagsInUse) * entrySize > head.size())
        throw damaged(QStringLiteral("the tag table runs past its end"));

    QList<TTag> tags;
    for (int i = 0; i < tagsInUse; ++i) {
        const char *entry = p + TagTableOffset + i * entrySize;
        TTag tag;
        int nameEnd = 4;
        while (nameEnd < 15 && entry[nameEnd] != '\0')
            ++nameEnd;
        tag.Name = QString::fromLatin1(entry + 4, nameEnd - 4).trimmed();
        const qint64 headerAt = qint64(Dbf::GetU32(entry)) * PageSize;
        const QByteArray header = headerAt >= TagTableOffset ? read(headerAt, TagHeaderSize) : QByteArray();
        if (tag.Name.isEmpty() || header.size() < KeyExpressionOffset + 1)
            throw damaged(QStringLiteral("tag %1 points outside the file").arg(i + 1));
        const unsigned char keyFormat = quint8(header[TKeyFormat]);
        tag.KeyType = header[TKeyType];
        tag.KeyLength = Dbf::GetU16(header.constData() + TKeyLength);
        tag.HeaderPage = Dbf::GetU32(entry + EHeaderPage);
        tag.MaxKeys = Dbf::GetU16(header.constData() + TMaxKeys);
        tag.ItemLength = Dbf::GetU16(header.constData() + TItemLength);
        tag.Descending = keyFormat & KeyFormatDescending;
        tag.Unique = (keyFormat & KeyFormatUnique) || header[TUnique] != 0;
        if (tag.KeyType != 'C' && tag.KeyType != 'N' && tag.KeyType != 'D')
            throw damaged(QStringLiteral("tag %1 has the key type %2").arg(tag.Name).arg(int(quint8(tag.KeyType))));
        if (!MdxDetail::ReadText(header, KeyExpressionOffset, KeyExpressionSize, tag.Expression) || tag.Expression.isEmpty())
            throw damaged(QStringLiteral("tag %1 has no key expression").arg(tag.Name));
        if (HasForOffset < header.size() && header[HasForOffset] != 0) {
            if (!MdxDetail::ReadText(header, ForExpressionOffset, ForExpressionSize, tag.ForExpression))
                throw damaged(QStringLiteral("the FOR condition of tag %1 runs past the end").arg(tag.Name));
        }
        tags.append(tag);
    }
    return tags;
}

QList<TTag> ReadTags(const QString &path)
{
    TPosixFile file;
    file.Open(path, TPosixFile::TAccess::ReadOnly);
    return ParseTags([&file](qint64 offset, qint64 length) { return file.ReadAt(offset, length); }, path);
}

} // namespace Mdx
