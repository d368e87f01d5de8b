#pragma once
#include <QByteArray>
#include <QtGlobal>

// The bytes of a report stream as a record field stores them (settings, periods, filters):
// little-endian values without padding, read from the front and written at the end.
//
// Stored streams come from other writers and may be cut or damaged. A read that finds too few
// bytes fails, leaves its target unchanged, moves to the end and marks the stream damaged; so do a
// negative count and a count whose items the bytes left cannot hold. Nothing is ever allocated
// from a count: readers take items one by one until a read fails.
class TReportStream {
public:
    TReportStream() = default;
    explicit TReportStream(QByteArray bytes) : FBytes(std::move(bytes)) {}

    const QByteArray &Bytes() const { return FBytes; }
    qint64 Size() const { return FBytes.size(); }
    qint64 Position() const { return FPosition; }
    // Clamped to the stream's bounds.
    void Seek(qint64 position);
    bool AtEnd() const { return FPosition >= FBytes.size(); }
    qint64 BytesLeft() const { return FBytes.size() - FPosition; }

    // Whether a read ran past the end or a count did not fit the bytes.
    bool Damaged() const { return FDamaged; }
    void MarkDamaged() { FDamaged = true; }

    bool ReadInt32(qint32 &value);
    bool ReadByte(quint8 &value);
    // One byte; any value but 0 is true.
    bool ReadBool(bool &value);
    bool ReadDouble(double &value);
    bool Skip(qint64 count);
    // A 32-bit count of items of `itemSize` bytes. A negative count gives 0; it and a count larger
    // than the bytes left mark the stream damaged (the count is still answered, so a reader keeps
    // the items that are there).
    bool ReadCount(qint32 &count, int itemSize);

    void WriteInt32(qint32 value);
    void WriteByte(quint8 value);
    void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
    void WriteDouble(double value);
    // Appends bytes as they are (a part built in a stream of its own).
    void WriteBytes(const QByteArray &bytes);

private:
    bool Take(void *target, qint64 size);
    void Put(const void *source, qint64 size);

    QByteArray FBytes;
    qint64 FPosition = 0;
    bool FDamaged = false;
};
