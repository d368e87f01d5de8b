#pragma once
#include <QByteArray>
#include <QtEndian>
#include <cstring>

namespace TestSupport {

// Builds the bytes of a stored report stream by hand, little-endian and without padding, so that
// fixtures do not depend on the writer they test.
class TStreamBytes {
public:
    TStreamBytes &Int32(qint32 value)
    {
        char bytes[4];
        qToLittleEndian(value, bytes);
        FBytes.append(bytes, 4);
        return *this;
    }
    TStreamBytes &Byte(quint8 value)
    {
        FBytes.append(char(value));
        return *this;
    }
    TStreamBytes &Double(double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        char bytes[8];
        qToLittleEndian(bits, bytes);
        FBytes.append(bytes, 8);
        return *this;
    }
    TStreamBytes &Raw(const QByteArray &bytes)
    {
        FBytes.append(bytes);
        return *this;
    }
    const QByteArray &Bytes() const { return FBytes; }

private:
    QByteArray FBytes;
};

} // namespace TestSupport
