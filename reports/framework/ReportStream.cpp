#include "reports/framework/ReportStream.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

void TReportStream::Seek(qint64 position)
{
    FPosition = std::clamp<qint64>(position, 0, FBytes.size());
}

bool TReportStream::Take(void *target, qint64 size)
{
    if (size > BytesLeft()) {
        FPosition = FBytes.size();
        FDamaged = true;
        return false;
    }
    std::memcpy(target, FBytes.constData() + FPosition, size_t(size));
    FPosition += size;
    return true;
}

void TReportStream::Put(const void *source, qint64 size)
{
    // Writing always appends: a stream is written from empty, in one pass.
    FBytes.append(static_cast<const char *>(source), size);
    FPosition = FBytes.size();
}

bool TReportStream::ReadInt32(qint32 &value)
{
    qint32 le;
    if (!Take(&le, sizeof le))
        return false;
    value = qFromLittleEndian(le);
    return true;
}

bool TReportStream::ReadByte(quint8 &value)
{
    return Take(&value, 1);
}

bool TReportStream::ReadBool(bool &value)
{
    quint8 byte;
    if (!ReadByte(byte))
        return false;
    value = byte != 0;
    return true;
}

bool TReportStream::ReadDouble(double &value)
{
    quint64 le;
    if (!Take(&le, sizeof le))
        return false;
    const quint64 bits = qFromLittleEndian(le);
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool TReportStream::Skip(qint64 count)
{
    if (count > BytesLeft()) {
        FPosition = FBytes.size();
        FDamaged = true;
        return false;
    }
    FPosition += std::max<qint64>(count, 0);
    return true;
}

bool TReportStream::ReadCount(qint32 &count, int itemSize)
{
    if (!ReadInt32(count))
        return false;
    if (count < 0) {
        count = 0;
        FDamaged = true;
    } else if (qint64(count) * itemSize > BytesLeft()) {
        FDamaged = true;
    }
    return true;
}

void TReportStream::WriteInt32(qint32 value)
{
    const qint32 le = qToLittleEndian(value);
    Put(&le, sizeof le);
}

void TReportStream::WriteByte(quint8 value)
{
    Put(&value, 1);
}

void TReportStream::WriteDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    const quint64 le = qToLittleEndian(bits);
    Put(&le, sizeof le);
}

void TReportStream::WriteBytes(const QByteArray &bytes)
{
    Put(bytes.constData(), bytes.size());
}
