#pragma once
#include "platform/os/Exception.h"

#include <QtGlobal>

class QIODevice;

// A stream that does not hold the value the reader expects: a wrong tag or too few bytes.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// Typed values as the tills' program streams them: a one-byte tag, then the value little-endian.
// Integers take the narrowest of tag 2 (one byte), 3 (two) or 4 (four); a date-time is tag 17 and
// an 8-byte double.
namespace ValueTag {
inline constexpr quint8 Int8 = 2;
inline constexpr quint8 Int16 = 3;
inline constexpr quint8 Int32 = 4;
inline constexpr quint8 Date = 17;
} // namespace ValueTag

class TValueWriter {
public:
    explicit TValueWriter(QIODevice &device) : FDevice(device) {}
    void WriteInteger(qint32 value);
    void WriteDate(double value);

private:
    void Put(const char *data, int size);
    QIODevice &FDevice;
};

// Reads from the device's position; every read raises EReadError on a wrong tag or a short stream.
class TValueReader {
public:
    explicit TValueReader(QIODevice &device) : FDevice(device) {}
    qint32 ReadInteger();
    double ReadDate();

private:
    quint8 ReadTag();
    void Get(char *data, int size);
    QIODevice &FDevice;
};
