#include "foundation/QBits.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <climits>

namespace QBitsImpl {

QString BitsRangeText()
{
    return QStringLiteral("Bits index out of range");
}

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace QBitsImpl

using namespace QBitsImpl;

TQBits::TQBits() : TQBits(0) {}

TQBits::TQBits(int size)
{
    SetSize(size);
    Reset();
}

TQBits::~TQBits() = default;

void TQBits::SetSize(int newSize)
{
    if (newSize == FSize)
        return;
    if (newSize < 0)
        throw EQBitsError(BitsRangeText());
    FBits.resize(size_t(WordCount(newSize)), 0u);
    FSize = newSize;
}

bool TQBits::GetBit(int index) const
{
    if (index < 0 || index >= FSize)
        throw EQBitsError(BitsRangeText());
    return (FBits[size_t(index / 32)] >> (index % 32)) & 1u;
}

void TQBits::SetBit(int index, bool value)
{
    if (index < 0 || index == INT_MAX)
        throw EQBitsError(BitsRangeText());
    if (index >= FSize)
        SetSize(index + 1);
    const std::uint32_t mask = 1u << (index % 32);
    if (value)
        FBits[size_t(index / 32)] |= mask;
    else
        FBits[size_t(index / 32)] &= ~mask;
}

void TQBits::Reset(std::uint32_t pattern)
{
    std::fill(FBits.begin(), FBits.end(), pattern);
}

void TQBits::ResetAlignMemory(std::uint32_t pattern)
{
    if (FSize <= 0 || FSize % 32 == 0)
        return;
    const std::uint32_t used = (1u << (FSize % 32)) - 1u;
    std::uint32_t &last = FBits.back();
    last = (last & used) | (pattern & ~used);
}

void TQBits::SetBits(const QList<int> &bitNumbers, bool value)
{
    for (int bit : bitNumbers)
        SetBit(bit, value);
}

void TQBits::Assign(const TQBits &source)
{
    if (&source == this)
        return;
    SetSize(source.FSize);
    FBits = source.FBits;
}

void TQBits::Assign(const TQBits &source, const QList<int> &bitNumbers)
{
    if (&source == this)
        return;
    SetSize(source.FSize);
    for (int bit : bitNumbers)
        SetBit(bit, source.GetBit(bit));
}

bool TQBits::BitsAnd(const TQBits &other) const
{
    if (other.FSize <= 0)
        return false;
    const size_t words = std::min(FBits.size(), other.FBits.size());
    for (size_t i = 0; i < words; ++i)
        if (FBits[i] & other.FBits[i])
            return true;
    return false;
}

bool TQBits::GetNoBitsSet(const QList<int> &bitNumbers) const
{
    if (FSize <= 0)
        return false;
    if (!bitNumbers.isEmpty()) {
        for (int bit : bitNumbers)
            if (GetBit(bit))
                return false;
        return true;
    }
    for (size_t i = 0; i + 1 < FBits.size(); ++i)
        if (FBits[i])
            return false;
    std::uint32_t last = FBits.back();
    if (FSize % 32)
        last &= (1u << (FSize % 32)) - 1u;
    return last == 0;
}

qint64 TQBits::GetAsInt64() const
{
    const quint64 low = FBits.size() > 0 ? FBits[0] : 0u;
    const quint64 high = FBits.size() > 1 ? FBits[1] : 0u;
    return qint64(low | (high << 32));
}

void TQBits::SetAsInt64(qint64 value)
{
    const quint64 bits = quint64(value);
    for (int i = 0; i < 64; ++i)
        SetBit(i, (bits >> i) & 1u);
}

QString TQBits::GetAsString() const
{
    QString text(FSize, u'0');
    for (int i = 0; i < FSize; ++i)
        if (GetBit(i))
            text[i] = u'1';
    return text;
}

void TQBits::SetAsString(const QString &text)
{
    for (int i = 0; i < text.size(); ++i)
        SetBit(i, text[i] != u'0');
}

std::uint8_t TQBits::ByteAt(int index) const
{
    return std::uint8_t(FBits[size_t(index / 4)] >> (8 * (index % 4)));
}

void TQBits::SetByteAt(int index, std::uint8_t value)
{
    std::uint32_t &word = FBits[size_t(index / 4)];
    const int shift = 8 * (index % 4);
    word = (word & ~(0xFFu << shift)) | (std::uint32_t(value) << shift);
}

QString TQBits::GetAsHexString() const
{
    static const char digits[] = "0123456789ABCDEF";
    const int bytes = int((qint64(FSize) + 7) / 8);
    QString text;
    text.reserve(bytes * 2);
    for (int i = 0; i < bytes; ++i) {
        const std::uint8_t b = ByteAt(i);
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 15]);
    }
    return text;
}

void TQBits::SetAsHexString(const QString &text)
{
    Reset();
    const qint64 bytes = std::min<qint64>(text.size() / 2, BufferSize());
    for (qint64 i = 0; i < bytes; ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            break;
        SetByteAt(int(i), std::uint8_t(high << 4 | low));
    }
}

QByteArray TQBits::GetAsBinString() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SaveToStream(buffer);
    return bytes;
}

void TQBits::SetAsBinString(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
}

void TQBits::SaveToStream(QIODevice &stream) const
{
    QByteArray bytes(4 + BufferSize(), '\0');
    qToLittleEndian<qint32>(FSize, bytes.data());
    for (size_t i = 0; i < FBits.size(); ++i)
        qToLittleEndian<quint32>(FBits[i], bytes.data() + 4 + 4 * i);
    stream.write(bytes);
}

void TQBits::LoadFromStream(QIODevice &stream)
{
    char sizeBytes[4];
    if (stream.read(sizeBytes, 4) < 4)
        return;
    const qint32 size = qFromLittleEndian<qint32>(sizeBytes);
    if (size < 0)
        throw EQBitsError(QStringLiteral("Bits index out of range"));
    // The size word is checked against what the stream holds before anything is allocated: a
    // damaged word must neither allocate its claim nor change the set.
    const qint64 needed = (qint64(size) + 31) / 32 * 4;
    const qint64 available = stream.isSequential() ? stream.bytesAvailable() : stream.size() - stream.pos();
    const QByteArray words = needed <= available ? stream.read(needed) : QByteArray();
    if (words.size() < needed)
        throw EQBitsError(QStringLiteral("The bit set is damaged: it claims %1 bits but holds %2 bytes for them.")
                              .arg(size)
                              .arg(qMax<qint64>(qMin(available, needed), 0)));
    SetSize(size);
    for (qsizetype i = 0; i + 4 <= words.size(); i += 4)
        FBits[size_t(i / 4)] = qFromLittleEndian<quint32>(words.constData() + i);
}
