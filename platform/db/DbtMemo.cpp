#include "platform/db/DbtMemo.h"

#include "platform/db/DbError.h"
#include "platform/db/DbLog.h"

#include <cstring>

namespace DbtMemoDetail {

constexpr qint64 MaxMemoSize = 256LL * 1024 * 1024;
constexpr char Dbase4Signature[4] = {char(0xFF), char(0xFF), char(0x08), char(0x00)};

} // namespace DbtMemoDetail

void TDbtMemo::Open(const QString &path, Dbf::TMemoLayout layout, bool writable)
{
    FFile.Open(path, writable ? TPosixFile::TAccess::ReadWrite : TPosixFile::TAccess::ReadOnly);
    FLayout = layout;
    const QByteArray header = FFile.ReadAt(0, 32);
    if (header.size() < 4)
        throw EDBEngineError(TDbErrorCode::Damaged, QStringLiteral("The memo file is damaged: it has no header."), path);
    FBlockSize = 512;
    if (layout == Dbf::TMemoLayout::DBase4 && header.size() >= 22) {
        const int size = Dbf::GetU16(header.constData() + 20);
        if (size >= 64 && size % 64 == 0)
            FBlockSize = size;
    }
}

QByteArray TDbtMemo::Read(quint32 block, const QString &field) const
{
    using namespace DbtMemoDetail;
    auto damaged = [&](const QString &what) {
        return EDBEngineError(TDbErrorCode::Damaged,
                              QStringLiteral("The memo file is damaged: the value of field %1 at block %2 %3.")
                                  .arg(field)
                                  .arg(block)
                                  .arg(what),
                              FFile.Path());
    };
    const qint64 fileSize = FFile.Size();
    const qint64 start = qint64(block) * FBlockSize;
    if (block == 0 || start >= fileSize)
        throw damaged(QStringLiteral("lies outside the file"));
    const QByteArray head = FFile.ReadAt(start, 8);
    if (head.size() == 8 && std::memcmp(head.constData(), Dbase4Signature, 4) == 0) {
        const qint64 length = qint64(Dbf::GetU32(head.constData() + 4)) - 8;
        if (length < 0 || length > MaxMemoSize)
            throw damaged(QStringLiteral("has the impossible length %1").arg(length + 8));
        if (start + 8 + length > fileSize)
            throw damaged(QStringLiteral("is cut by the end of the file"));
        return FFile.ReadAt(start + 8, length);
    }
    // dBASE III: the text runs up to the first end mark, which a whole value always has, inside the
    // blocks in use (up to the "next free block", which a dBASE III file has no free list before)
    // and within the largest text value written. The mark is found first, without keeping what is
    // scanned, so a value whose mark is gone costs one chunk of memory, not the bytes up to the limit.
    qint64 limit = qMin(fileSize, start + MaxTextValueSize + 1);
    const qint64 used = qint64(NextFreeBlock()) * FBlockSize;
    const bool withinUse = FLayout == Dbf::TMemoLayout::DBase3 && used > start && used < limit;
    if (withinUse)
        limit = used;
    qint64 chunkSize = 4096;
    for (qint64 pos = start; pos < limit; pos += chunkSize, chunkSize = qMin<qint64>(chunkSize * 4, 1 << 20)) {
        const QByteArray chunk = FFile.ReadAt(pos, qMin(chunkSize, limit - pos));
        if (chunk.isEmpty())
            break;
        const qsizetype end = chunk.indexOf(Dbf::EndOfFile);
        if (end >= 0) {
            if (pos == start)
                return chunk.left(end);
            const qint64 length = pos - start + end;
            const QByteArray value = FFile.ReadAt(start, length);
            if (value.size() != length)
                throw damaged(QStringLiteral("is cut by the end of the file"));
            return value;
        }
    }
    if (withinUse)
        throw damaged(QStringLiteral("has no end mark in the blocks in use"));
    if (limit < fileSize)
        throw damaged(QStringLiteral("has no end mark within %1 MiB").arg(MaxTextValueSize >> 20));
    throw damaged(QStringLiteral("is cut by the end of the file"));
}

quint32 TDbtMemo::NextFreeBlock() const
{
    const QByteArray header = FFile.ReadAt(0, 4);
    return header.size() == 4 ? Dbf::GetU32(header.constData()) : 0;
}

quint32 TDbtMemo::Write(const QByteArray &data)
{
    using namespace DbtMemoDetail;
    QByteArray block;
    if (FLayout == Dbf::TMemoLayout::DBase3) {
        block = data;
        block.append(Dbf::EndOfFile);
        block.append(Dbf::EndOfFile);
    } else {
        block.resize(8);
        std::memcpy(block.data(), Dbase4Signature, 4);
        Dbf::PutU32(block.data() + 4, quint32(data.size() + 8));
        block.append(data);
    }
    const qint64 blocks = (block.size() + FBlockSize - 1) / FBlockSize;
    block.append(QByteArray(blocks * FBlockSize - block.size(), '\0'));

    const qint64 fileSize = FFile.Size();
    const quint32 endBlock = quint32((fileSize + FBlockSize - 1) / FBlockSize);
    const quint32 first = qMax<quint32>(endBlock, 1);
    const quint32 after = first + quint32(blocks);
    // The value always goes to the end: blocks another program may be reading are never written
    // over. The header then names the block after it, whatever it said before: a pointer left
    // inside the file (a dBASE IV free list, or damage) would send the next writer that trusts it
    // over values in use, and one past the end would leave a gap.
    const quint32 next = NextFreeBlock();
    if (next != endBlock)
        DbLogError(QStringLiteral("The memo file %1 is mended: its next free block %2 lay %3 its end (block %4); "
                                  "the value is written at its end and the next free block set to %5.")
                       .arg(FFile.Path())
                       .arg(next)
                       .arg(next > endBlock ? QStringLiteral("past") : QStringLiteral("before"))
                       .arg(endBlock)
                       .arg(after));
    FFile.WriteAt(qint64(first) * FBlockSize, block);
    char pointer[4];
    Dbf::PutU32(pointer, after);
    FFile.WriteAt(0, pointer, 4);
    return first;
}

QByteArray TDbtMemo::HeaderBlock(Dbf::TMemoLayout layout, int blockSize, const QString &tableBaseName)
{
    const int size = layout == Dbf::TMemoLayout::DBase3 ? 512 : blockSize;
    QByteArray header(size, '\0');
    Dbf::PutU32(header.data(), 1);
    if (layout == Dbf::TMemoLayout::DBase3) {
        header[16] = 0x03;
    } else {
        const QByteArray name = tableBaseName.toUpper().toLatin1().left(8).leftJustified(8, ' ');
        std::memcpy(header.data() + 8, name.constData(), 8);
        Dbf::PutU16(header.data() + 20, quint16(blockSize));
    }
    return header;
}

void TDbtMemo::Reset(const QString &tableBaseName)
{
    const QByteArray header = HeaderBlock(FLayout, FBlockSize, tableBaseName);
    FFile.WriteAt(0, header);
    FFile.Truncate(header.size());
}

void TDbtMemo::Create(const QString &path, Dbf::TMemoLayout layout, int blockSize, const QString &tableBaseName)
{
    TPosixFile file;
    file.Create(path);
    file.WriteAt(0, HeaderBlock(layout, blockSize, tableBaseName));
}
