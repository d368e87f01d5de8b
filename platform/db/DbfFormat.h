#pragma once
#include "platform/db/FieldDefs.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>

// The dBASE table file: header, field descriptors and the text, binary and date forms of values.
namespace Dbf {

constexpr char EndOfFile = 0x1A;
constexpr char DescriptorEnd = 0x0D;
constexpr char DeletedFlag = '*';

// How the memo file's blocks are laid out: dBASE III (text ended by 0x1A, 512-byte blocks) or
// dBASE IV and later (a block header with the length, block size from the memo header).
enum class TMemoLayout { None, DBase3, DBase4 };

struct TFieldDesc {
    QString Name;
    char Type = 'C';
    int Length = 0;
    int Decimals = 0;
    int Offset = 0;             // position in the record, after the deletion flag
    TFieldType DataType = ftUnknown;
    bool MdxFlag = false;       // the field has a tag in the production index
    quint32 NextAutoInc = 0;    // level 7 '+' fields
};

struct THeader {
    unsigned char Version = 0x03;
    int Level = 3;              // 3 (dBASE III/IV/5 layout) or 7
    QDate LastUpdate;
    quint32 RecordCount = 0;
    int HeaderLength = 0;
    int RecordLength = 0;
    unsigned char MdxFlag = 0;
    unsigned char LanguageDriver = 0;
    QByteArray LanguageDriverName;  // level 7 only
    QList<TFieldDesc> Fields;
    QByteArray Raw;             // the header bytes as stored, descriptors included

    bool HasMemoFields() const;
    TMemoLayout MemoLayout() const;
};

// Reads and checks the header. `bytes` holds the start of the file (at least the whole header when
// the file has one); `fileSize` the file's length. Throws EDBEngineError (Damaged, Unsupported)
// naming `file`.
THeader ParseHeader(const QByteArray &bytes, qint64 fileSize, const QString &file);

// How many header bytes to read so that ParseHeader sees the whole header: the length stored at
// bytes 8-9 of the first 32, or 0 when those bytes are not a header.
int StoredHeaderLength(const QByteArray &first32);

// The descriptor of a new field for a table of `level` (3, 4, 5 or 7). Throws EDBEngineError
// (Unsupported, InvalidValue) when the type cannot be stored at that level.
TFieldDesc DescriptorFor(const TFieldDef &def, int level);
// A complete header for a new, empty table; fills in offsets, record and header length.
QByteArray ComposeHeader(QList<TFieldDesc> &fields, int level, unsigned char languageDriver);
// Bytes 1-7 of the header: date of last update (today) and record count.
QByteArray DateAndCount(quint32 count, const QDate &date);
// Today, from the clock without asking the system for its time zone file again (as
// QDate::currentDate does on every call): the date stamped into headers on every write.
QDate Today();
TFieldType LogicalType(char type, int length, int decimals);

// --- values ---------------------------------------------------------------------------------
// A number as stored in an N or F field (ASCII, right aligned). Null when blank.
enum class TNumberState { Null, Valid, Invalid };
TNumberState ParseDouble(const char *text, int length, double &value);
TNumberState ParseInteger(const char *text, int length, qint64 &value);
// The value times 10000, exactly (rounded half away from zero past four decimals).
TNumberState ParseScaled(const char *text, int length, qint64 &scaled);
// The length of `text` without its trailing blanks and NULs (text fields are padded with them).
int TrimmedLength(const char *text, int length);

// Writes the number right aligned with `decimals` decimals; false when it does not fit.
bool FormatDouble(double value, int length, int decimals, char *out);
bool FormatInteger(qint64 value, int length, int decimals, char *out);
bool FormatScaled(qint64 scaled, int length, int decimals, char *out);

// "YYYYMMDD"; Null for blanks or zeros; Invalid for anything else that is not a date.
enum class TDateState { Null, Valid, Invalid };
TDateState ParseDate(const char *text, QDate &date);
void FormatDate(const QDate &date, char *out);

// Level 7 binary forms: 'I'/'+' big-endian with the sign bit inverted; 'O' a big-endian double
// ordered like its value; '@' a big-endian double of milliseconds since day 1 = 1 January 0001.
qint32 ReadLong(const char *p);
void WriteLong(qint32 value, char *p);
double ReadDouble7(const char *p);
void WriteDouble7(double value, char *p);
bool ReadTimestamp(const char *p, QDateTime &value);
// The same as a Julian day and the milliseconds into it, without building a local date-time.
bool ReadTimestampParts(const char *p, qint64 &julianDay, qint64 &msInDay);
void WriteTimestamp(const QDateTime &value, char *p);

inline quint32 GetU32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
        | quint32(quint8(p[3])) << 24;
}
inline quint16 GetU16(const char *p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); }
inline void PutU32(char *p, quint32 v)
{
    p[0] = char(v);
    p[1] = char(v >> 8);
    p[2] = char(v >> 16);
    p[3] = char(v >> 24);
}
inline void PutU16(char *p, quint16 v)
{
    p[0] = char(v);
    p[1] = char(v >> 8);
}

} // namespace Dbf
