#include "foundation/ValueStream.h"

#include <QIODevice>
#include <QtEndian>
#include <cstring>

void TValueWriter::Put(const char *data, int size)
{
    if (FDevice.write(data, size) != size)
        throw Exception(QStringLiteral("Stream write error"));
}

void TValueWriter::WriteInteger(qint32 value)
{
    char buffer[5];
    int size;
    if (value >= -128 && value <= 127) {
        buffer[0] = char(ValueTag::Int8);
        buffer[1] = char(qint8(value));
        size = 2;
    } else if (value >= -32768 && value <= 32767) {
        buffer[0] = char(ValueTag::Int16);
        qToLittleEndian(qint16(value), buffer + 1);
        size = 3;
    } else {
        buffer[0] = char(ValueTag::Int32);
        qToLittleEndian(value, buffer + 1);
        size = 5;
    }
    Put(buffer, size);
}

void TValueWriter::WriteDate(double value)
{
    char buffer[9];
    buffer[0] = char(ValueTag::Date);
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian(bits, buffer + 1);
    Put(buffer, 9);
}

void TValueReader::Get(char *data, int size)
{
    if (FDevice.read(data, size) != size)
        throw EReadError(QStringLiteral("Stream read error"));
}

quint8 TValueReader::ReadTag()
{
    char tag;
    Get(&tag, 1);
    return quint8(tag);
}

qint32 TValueReader::ReadInteger()
{
    char buffer[4];
    switch (ReadTag()) {
    case ValueTag::Int8:
        Get(buffer, 1);
        return qint8(buffer[0]);
    case ValueTag::Int16:
        Get(buffer, 2);
        return qFromLittleEndian<qint16>(buffer);
    case ValueTag::Int32:
        Get(buffer, 4);
        return qFromLittleEndian<qint32>(buffer);
    default:
        throw EReadError(QStringLiteral("Invalid property value"));
    }
}

double TValueReader::ReadDate()
{
    if (ReadTag() != ValueTag::Date)
        throw EReadError(QStringLiteral("Invalid property value"));
    char buffer[8];
    Get(buffer, 8);
    const quint64 bits = qFromLittleEndian<quint64>(buffer);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
