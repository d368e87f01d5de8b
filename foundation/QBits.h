#pragma once
#include "platform/os/Exception.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

class QIODevice;

// A bit index below 0, reading beyond the set, or a negative size.
class EQBitsError : public Exception {
public:
    using Exception::Exception;
};

// A growable bit set kept in 32-bit words, bit i in bit (i mod 32) of word (i / 32). Stations and
// concepts are numbered from 1: bit n - 1 stands for number n. The bits of the last word beyond
// Size (the spare bits) are kept and written like the others, because the stored hexadecimal
// and stream forms carry whole bytes and words. A new set has every bit set: valid everywhere.
class TQBits {
public:
    TQBits();
    explicit TQBits(int size);
    virtual ~TQBits();
    TQBits(const TQBits &) = delete;
    TQBits &operator=(const TQBits &) = delete;

    int Size() const { return FSize; }
    // Keeps the bits of the words that stay; bits in new words are 0 whatever the reset value.
    void SetSize(int newSize);
    int BufferSize() const { return int(FBits.size()) * 4; }

    bool GetBit(int index) const;
    // Grows the set to index + 1 bits when needed.
    void SetBit(int index, bool value);
    bool Bits(int index) const { return GetBit(index); }

    std::uint32_t ResetValue() const { return FResetValue; }
    void SetResetValue(std::uint32_t value) { FResetValue = value; }
    void Reset() { Reset(FResetValue); }
    void Reset(std::uint32_t pattern);
    // The spare bits of the last word take the same bits of the pattern.
    void ResetAlignMemory(std::uint32_t pattern);
    void SetBits(const QList<int> &bitNumbers, bool value);

    void Assign(const TQBits &source);
    void Assign(const TQBits &source, const QList<int> &bitNumbers);

    // True when both sets share a set bit in some word; whole words, spare bits included. Words
    // that one set lacks count as 0.
    bool BitsAnd(const TQBits &other) const;
    // With a list: none of the listed bits is set. Without: no bit below Size is set.
    bool GetNoBitsSet(const QList<int> &bitNumbers = {}) const;

    // The first two words (word 0 the low half); words the set lacks count as 0.
    qint64 GetAsInt64() const;
    void SetAsInt64(qint64 value);
    QString GetAsString() const;
    void SetAsString(const QString &text);
    QString GetAsHexString() const;
    // Resets, then overwrites the buffer's bytes from the text; the size does not change. Reading
    // stops at the first pair that is not two hexadecimal digits.
    void SetAsHexString(const QString &text);
    QByteArray GetAsBinString() const;
    void SetAsBinString(const QByteArray &bytes);

    // Size as a 32-bit little-endian integer, then the words.
    void SaveToStream(QIODevice &stream) const;
    // Fewer than 4 bytes for the size leave the set unchanged. A size whose words the stream does
    // not hold (a damaged set) raises EQBitsError and leaves the set unchanged too.
    void LoadFromStream(QIODevice &stream);

    // The words as stored.
    const std::vector<std::uint32_t> &Words() const { return FBits; }

private:
    static int WordCount(int size) { return int((qint64(size) + 31) / 32); }
    std::uint8_t ByteAt(int index) const;
    void SetByteAt(int index, std::uint8_t value);

    int FSize = 0;
    std::vector<std::uint32_t> FBits;
    std::uint32_t FResetValue = 0xFFFFFFFFu;
};
