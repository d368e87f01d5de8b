#include "platform/db/DbfFormat.h"

#include "platform/db/DbError.h"
#include "platform/db/FixedDigits.h"

#include <QTime>
#include <charconv>
#include <ctime>
#include <cmath>
#include <cstring>

namespace Dbf {
namespace FormatDetail {

inline bool IsBlankByte(char c)
{
    return c == ' ' || c == '\0';
}

// Whether eight bytes are all blanks or NULs (the two differ only in bit 5). Fields are padded
// with them, numbers on the left and text on the right, so the padding goes eight at a time.
inline bool EightBlank(const char *p)
{
    quint64 word;
    std::memcpy(&word, p, 8);
    return (word & 0xDFDFDFDFDFDFDFDFULL) == 0;
}

// Trims blanks and NULs; false when nothing is left.
inline bool TrimNumber(const char *&text, int &length)
{
    while (length >= 8 && EightBlank(text)) {
        text += 8;
        length -= 8;
    }
    while (length > 0 && IsBlankByte(text[0])) {
        ++text;
        --length;
    }
    while (length > 0 && IsBlankByte(text[length - 1]))
        --length;
    return length > 0;
}

constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal ("-12.500") whose digits fit a double exactly: the digits as a whole number
// divided by a power of ten that is exact too, which one correctly rounded division turns into
// the same double as a full conversion. False for anything else (exponents, long digit strings).
inline bool ParsePlainDecimal(const char *text, int length, double &value)
{
    int i = 0;
    const bool negative = text[0] == '-';
    if (negative)
        ++i;
    quint64 digits = 0;
    int count = 0;
    int decimals = 0;
    bool point = false;
    for (; i < length; ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9' || count == 18)
            return false;
        digits = digits * 10 + quint64(c - '0');
        ++count;
        if (point)
            ++decimals;
    }
    if (count == 0 || digits > (quint64(1) << 53) || decimals > 22)
        return false;
    value = double(digits) / PowersOfTen[decimals];
    if (negative)
        value = -value;
    return true;
}

bool ValidName(const QString &name, int maxLength)
{
    if (name.isEmpty() || name.size() > maxLength)
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_')
            return false;
    return !name[0].isDigit();
}

// The position after a leading sign.
inline int SkipSign(const char *text, bool &negative)
{
    negative = text[0] == '-';
    return text[0] == '-' || text[0] == '+' ? 1 : 0;
}

void RightAlign(const char *text, int textLength, int length, char *out)
{
    std::memset(out, ' ', size_t(length - textLength));
    std::memcpy(out + (length - textLength), text, size_t(textLength));
}

QString Hex(unsigned value)
{
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
}

// How well the descriptors fit the 32-byte (level 3) or 48-byte (level 7) layout: 0 when they do
// not, 1 when they end inside the header and leave room in a record, 2 when they also add up to
// the record length exactly.
int LayoutFit(const char *p, int headerLength, int recordLength, int level)
{
    const int descStart = level == 7 ? 68 : 32;
    const int descSize = level == 7 ? 48 : 32;
    const int lengthAt = level == 7 ? 33 : 16;
    int total = 1;
    int fields = 0;
    for (int pos = descStart; pos < headerLength; pos += descSize) {
        if (p[pos] == DescriptorEnd)
            return fields == 0 || total > recordLength ? 0 : total == recordLength ? 2 : 1;
        if (pos + descSize > headerLength || p[pos] == '\0' || p[pos + lengthAt] == '\0')
            return 0;
        total += quint8(p[pos + lengthAt]);
        ++fields;
    }
    return 0;
}

} // namespace FormatDetail

using namespace FormatDetail;

bool THeader::HasMemoFields() const
{
    for (const TFieldDesc &field : Fields)
        if (field.Type == 'M' || field.Type == 'B' || field.Type == 'G')
            return true;
    return false;
}

TMemoLayout THeader::MemoLayout() const
{
    if (!HasMemoFields())
        return TMemoLayout::None;
    return Version == 0x83 ? TMemoLayout::DBase3 : TMemoLayout::DBase4;
}

TFieldType LogicalType(char type, int length, int decimals)
{
    switch (type) {
    case 'C': return ftString;
    case 'N':
        if (decimals == 0 && length <= 9)
            return ftInteger;
        if (decimals == 0 && length <= 18)
            return ftLargeint;
        return ftFloat;
    case 'F': return ftFloat;
    case 'L': return ftBoolean;
    case 'D': return ftDate;
    case 'M': return ftMemo;
    case 'B': return ftBlob;
    case 'G': return ftGraphic;
    case 'I': return ftInteger;
    case '+': return ftAutoInc;
    case '@': return ftDateTime;
    case 'O': return ftFloat;
    default: return ftUnknown;
    }
}

int StoredHeaderLength(const QByteArray &first32)
{
    if (first32.size() < 32)
        return 0;
    return GetU16(first32.constData() + 8);
}

THeader ParseHeader(const QByteArray &bytes, qint64 fileSize, const QString &file)
{
    auto damaged = [&file](const QString &what) {
        return EDBEngineError(TDbErrorCode::Damaged, QStringLiteral("The table is damaged: %1.").arg(what), file);
    };
    if (bytes.size() < 32)
        throw damaged(QStringLiteral("the file is too short to hold a dBASE header"));
    const char *p = bytes.constData();
    THeader header;
    header.Version = static_cast<unsigned char>(p[0]);
    const int versionNumber = header.Version & 0x07;
    if ((versionNumber != 3 && versionNumber != 4) || header.Version == 0xFB)
        throw EDBEngineError(TDbErrorCode::Unsupported,
                             QStringLiteral("This is not a dBASE table this program can read (version byte %1).")
                                 .arg(Hex(header.Version)),
                             file);
    if (p[15] != 0)
        throw EDBEngineError(TDbErrorCode::Unsupported, QStringLiteral("The table is encrypted; this program can not read it."),
                             file);
    header.LastUpdate = QDate(1900 + quint8(p[1]), quint8(p[2]), quint8(p[3]));
    header.RecordCount = GetU32(p + 4);
    header.HeaderLength = GetU16(p + 8);
    header.RecordLength = GetU16(p + 10);
    header.MdxFlag = static_cast<unsigned char>(p[28]);
    header.LanguageDriver = static_cast<unsigned char>(p[29]);
    if (header.HeaderLength < 33 || header.HeaderLength > bytes.size() || header.HeaderLength > fileSize)
        throw damaged(QStringLiteral("the header length %1 does not fit the file").arg(header.HeaderLength));

    // The version byte says which layout the descriptors have, but other writers set it loosely
    // (0x84 for a dBASE IV table with memo, in the 32-byte layout): the layout that the header
    // itself fits wins over the version byte.
    header.Level = versionNumber == 4 ? 7 : 3;
    const int otherLevel = header.Level == 7 ? 3 : 7;
    if (LayoutFit(p, header.HeaderLength, header.RecordLength, otherLevel)
        > LayoutFit(p, header.HeaderLength, header.RecordLength, header.Level))
        header.Level = otherLevel;

    const int descStart = header.Level == 7 ? 68 : 32;
    const int descSize = header.Level == 7 ? 48 : 32;
    if (header.HeaderLength < descStart + 1)
        throw damaged(QStringLiteral("the header length %1 does not fit the file").arg(header.HeaderLength));
    if (header.Level == 7) {
        QByteArray name(p + 32, 32);
        header.LanguageDriverName = name.left(name.indexOf('\0') < 0 ? 32 : name.indexOf('\0'));
    }

    int pos = descStart;
    int offset = 1;
    bool terminated = false;
    while (pos < header.HeaderLength) {
        if (p[pos] == DescriptorEnd) {
            terminated = true;
            break;
        }
        if (pos + descSize > header.HeaderLength)
            throw damaged(QStringLiteral("the field descriptors run past the header"));
        const char *d = p + pos;
        TFieldDesc field;
        const int nameLength = header.Level == 7 ? 32 : 11;
        const int typeAt = header.Level == 7 ? 32 : 11;
        int end = 0;
        while (end < nameLength && d[end] != '\0')
            ++end;
        field.Name = QString::fromLatin1(d, end).trimmed();
        field.Type = char(QChar::fromLatin1(d[typeAt]).toUpper().toLatin1());
        field.Length = quint8(d[header.Level == 7 ? 33 : 16]);
        field.Decimals = quint8(d[header.Level == 7 ? 34 : 17]);
        field.MdxFlag = d[header.Level == 7 ? 37 : 31] != 0;
        if (header.Level == 7)
            field.NextAutoInc = GetU32(d + 40);
        field.Offset = offset;
        if (field.Name.isEmpty())
            throw damaged(QStringLiteral("field %1 has no name").arg(header.Fields.size() + 1));
        int expected = -1;
        switch (field.Type) {
        case 'C': break;
        case 'N':
        case 'F':
            if (field.Length > 32 || field.Decimals >= field.Length)
                throw damaged(QStringLiteral("field %1 has the size %2.%3").arg(field.Name).arg(field.Length).arg(field.Decimals));
            break;
        case 'L': expected = 1; break;
        case 'D': expected = 8; break;
        case 'M':
        case 'B':
        case 'G': expected = 10; break;
        case '+':
            // Its counter lives in the 48-byte descriptor, which this layout does not have.
            if (header.Level != 7)
                throw EDBEngineError(TDbErrorCode::Unsupported,
                                     QStringLiteral("Field %1 is an autoincrement field outside a level 7 table; "
                                                    "this program can not keep its counter.")
                                         .arg(field.Name),
                                     file);
            expected = 4;
            break;
        case 'I': expected = 4; break;
        case '@':
        case 'O': expected = 8; break;
        default:
            throw EDBEngineError(TDbErrorCode::Unsupported,
                                 QStringLiteral("Field %1 has the type \"%2\", which this program can not read.")
                                     .arg(field.Name, QString(QChar::fromLatin1(field.Type))),
                                 file);
        }
        if (field.Length == 0 || (expected > 0 && field.Length != expected))
            throw damaged(QStringLiteral("field %1 of type %2 has the length %3")
                              .arg(field.Name, QString(QChar::fromLatin1(field.Type))).arg(field.Length));
        field.DataType = LogicalType(field.Type, field.Length, field.Decimals);
        offset += field.Length;
        header.Fields.append(field);
        pos += descSize;
    }
    if (!terminated)
        throw damaged(QStringLiteral("the field descriptors have no end mark"));
    if (header.Fields.isEmpty())
        throw damaged(QStringLiteral("it has no fields"));
    if (offset > header.RecordLength)
        throw damaged(QStringLiteral("the fields need %1 bytes but a record has %2").arg(offset).arg(header.RecordLength));
    header.Raw = bytes.left(header.HeaderLength);
    return header;
}

TFieldDesc DescriptorFor(const TFieldDef &def, int level)
{
    const QString name = def.Name.trimmed().toUpper();
    const int maxName = level == 7 ? 31 : 10;
    if (!ValidName(name, maxName))
        throw EDBEngineError(TDbErrorCode::InvalidValue,
                             QStringLiteral("\"%1\" is not a valid dBASE field name (letters, digits and \"_\", at most %2).")
                                 .arg(def.Name).arg(maxName));
    auto unsupported = [&]() {
        return EDBEngineError(TDbErrorCode::Unsupported,
                              QStringLiteral("Field %1: the type %2 can not be stored in a dBASE table of level %3.")
                                  .arg(name, FieldTypeName(def.DataType)).arg(level));
    };
    TFieldDesc field;
    field.Name = name;
    auto use = [&field](char type, int length, int decimals = 0) {
        field.Type = type;
        field.Length = length;
        field.Decimals = decimals;
    };
    switch (def.DataType) {
    case ftString:
        if (def.Size < 1 || def.Size > 254)
            throw EDBEngineError(TDbErrorCode::InvalidValue,
                                 QStringLiteral("Field %1: a text field needs a size from 1 to 254.").arg(name));
        use('C', def.Size);
        break;
    case ftSmallint:
    case ftWord:
        use('N', 6);
        break;
    case ftInteger:
        level == 7 ? use('I', 4) : use('N', 11);
        break;
    case ftLargeint:
        use('N', 20);
        break;
    case ftAutoInc:
        if (level != 7)
            throw unsupported();
        use('+', 4);
        field.NextAutoInc = 1;
        break;
    case ftBoolean:
        use('L', 1);
        break;
    case ftFloat:
        if (level == 7)
            use('O', 8);
        else
            use(level == 3 ? 'N' : 'F', def.Precision > 0 ? def.Precision : 20, def.Precision > 0 ? def.Size : 4);
        break;
    case ftCurrency:
        use('N', 20, 4);
        break;
    case ftBCD: {
        const int precision = def.Precision > 0 ? def.Precision : 20;
        if (precision > 20 || def.Size < 0 || (def.Size > 0 && def.Size >= precision))
            throw EDBEngineError(TDbErrorCode::InvalidValue,
                                 QStringLiteral("Field %1: %2 digits with %3 decimals can not be stored.")
                                     .arg(name).arg(precision).arg(def.Size));
        use('N', precision, def.Size);
        break;
    }
    case ftDate:
        use('D', 8);
        break;
    case ftDateTime:
        if (level != 7)
            throw unsupported();
        use('@', 8);
        break;
    case ftMemo:
        use('M', 10);
        break;
    case ftBlob:
    case ftGraphic:
        if (level < 5)
            throw unsupported();
        use('B', 10);
        break;
    default:
        throw unsupported();
    }
    field.DataType = LogicalType(field.Type, field.Length, field.Decimals);
    return field;
}

QDate Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

QByteArray DateAndCount(quint32 count, const QDate &date)
{
    QByteArray bytes(7, '\0');
    bytes[0] = char(qBound(0, date.year() - 1900, 255));
    bytes[1] = char(date.month());
    bytes[2] = char(date.day());
    PutU32(bytes.data() + 3, count);
    return bytes;
}

QByteArray ComposeHeader(QList<TFieldDesc> &fields, int level, unsigned char languageDriver)
{
    bool memo = false;
    for (const TFieldDesc &field : fields)
        memo = memo || field.Type == 'M' || field.Type == 'B' || field.Type == 'G';
    const int descStart = level == 7 ? 68 : 32;
    const int descSize = level == 7 ? 48 : 32;
    const int headerLength = descStart + int(fields.size()) * descSize + 1;
    QByteArray bytes(headerLength, '\0');
    char *p = bytes.data();
    if (level == 7)
        p[0] = char(memo ? 0x8C : 0x04);
    else if (level == 3)
        p[0] = char(memo ? 0x83 : 0x03);
    else
        p[0] = char(memo ? 0x8B : 0x03);
    const QByteArray dateAndCount = DateAndCount(0, Today());
    std::memcpy(p + 1, dateAndCount.constData(), 7);
    int offset = 1;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        TFieldDesc &field = fields[i];
        field.Offset = offset;
        offset += field.Length;
        char *d = p + descStart + i * descSize;
        const QByteArray name = field.Name.toLatin1();
        if (level == 7) {
            std::memcpy(d, name.constData(), size_t(qMin<qsizetype>(name.size(), 31)));
            d[32] = field.Type;
            d[33] = char(field.Length);
            d[34] = char(field.Decimals);
            PutU32(d + 40, field.NextAutoInc);
        } else {
            std::memcpy(d, name.constData(), size_t(qMin<qsizetype>(name.size(), 10)));
            d[11] = field.Type;
            d[16] = char(field.Length);
            d[17] = char(field.Decimals);
        }
    }
    PutU16(p + 8, quint16(headerLength));
    PutU16(p + 10, quint16(offset));
    p[29] = char(languageDriver);
    if (level == 7)
        std::memcpy(p + 32, "DBWINUS0", 8);
    p[headerLength - 1] = DescriptorEnd;
    return bytes;
}

// --- numbers -----------------------------------------------------------------------------------

TNumberState ParseDouble(const char *text, int length, double &value)
{
    if (!TrimNumber(text, length))
        return TNumberState::Null;
    if (text[0] == '+') {
        ++text;
        --length;
    }
    if (length > 0 && ParsePlainDecimal(text, length, value))
        return TNumberState::Valid;
    const auto result = std::from_chars(text, text + length, value);
    if (result.ec != std::errc() || result.ptr != text + length)
        return TNumberState::Invalid;
    return TNumberState::Valid;
}

TNumberState ParseInteger(const char *text, int length, qint64 &value)
{
    if (!TrimNumber(text, length))
        return TNumberState::Null;
    bool negative = false;
    int i = SkipSign(text, negative);
    quint64 magnitude = 0;
    bool digits = false;
    for (; i < length && text[i] != '.'; ++i) {
        if (text[i] < '0' || text[i] > '9' || magnitude > 922337203685477580ULL)
            return TNumberState::Invalid;
        magnitude = magnitude * 10 + quint64(text[i] - '0');
        digits = true;
    }
    if (i < length) // decimals: only zeros make it a whole number
        for (++i; i < length; ++i)
            if (text[i] != '0')
                return TNumberState::Invalid;
    if (!digits)
        return TNumberState::Invalid;
    value = negative ? -qint64(magnitude) : qint64(magnitude);
    return TNumberState::Valid;
}

int TrimmedLength(const char *text, int length)
{
    while (length >= 8 && EightBlank(text + length - 8))
        length -= 8;
    while (length > 0 && IsBlankByte(text[length - 1]))
        --length;
    return length;
}

TNumberState ParseScaled(const char *text, int length, qint64 &scaled)
{
    if (!TrimNumber(text, length))
        return TNumberState::Null;
    bool negative = false;
    int i = SkipSign(text, negative);
    quint64 units = 0;
    int decimals = 0;
    bool point = false;
    bool digits = false;
    bool roundUp = false;
    for (; i < length; ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') {
            // An exponent form: read it as a double and round.
            double value = 0;
            if (ParseDouble(text, length, value) != TNumberState::Valid || std::fabs(value) > 9.0e14)
                return TNumberState::Invalid;
            scaled = qint64(std::llround(value * 10000.0));
            return TNumberState::Valid;
        }
        digits = true;
        if (point && decimals >= 4) {
            // Past four decimals only the fifth decides the rounding.
            if (decimals == 4)
                roundUp = c >= '5';
            ++decimals;
            continue;
        }
        if (units > 92233720368547ULL)
            return TNumberState::Invalid;
        units = units * 10 + quint64(c - '0');
        if (point)
            ++decimals;
    }
    if (!digits)
        return TNumberState::Invalid;
    for (int d = qMin(decimals, 4); d < 4; ++d)
        units *= 10;
    if (roundUp)
        ++units;
    scaled = negative ? -qint64(units) : qint64(units);
    return TNumberState::Valid;
}

bool FormatDouble(double value, int length, int decimals, char *out)
{
    if (!std::isfinite(value))
        return false;
    char buffer[400];
    int n = std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, value);
    if (n <= 0 || n >= int(sizeof(buffer)))
        return false;
    if (buffer[0] == '-') {
        bool zero = true;
        for (int i = 1; i < n; ++i)
            zero = zero && (buffer[i] == '0' || buffer[i] == '.');
        if (zero) {
            std::memmove(buffer, buffer + 1, size_t(n));
            --n;
        }
    }
    if (n > length)
        return false;
    RightAlign(buffer, n, length, out);
    return true;
}

bool FormatInteger(qint64 value, int length, int decimals, char *out)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + 40, value);
    int n = int(result.ptr - buffer);
    if (decimals > 0) {
        buffer[n++] = '.';
        for (int i = 0; i < decimals && n < 63; ++i)
            buffer[n++] = '0';
    }
    if (n > length)
        return false;
    RightAlign(buffer, n, length, out);
    return true;
}

bool FormatScaled(qint64 scaled, int length, int decimals, char *out)
{
    const bool negative = scaled < 0;
    quint64 magnitude = negative ? quint64(-(scaled + 1)) + 1 : quint64(scaled);
    int keep = qMin(decimals, 4);
    quint64 divisor = 1;
    for (int i = keep; i < 4; ++i)
        divisor *= 10;
    if (divisor > 1) // half away from zero
        magnitude = (magnitude + divisor / 2) / divisor;
    quint64 fractionScale = 1;
    for (int i = 0; i < keep; ++i)
        fractionScale *= 10;
    const quint64 whole = magnitude / fractionScale;
    const quint64 fraction = magnitude % fractionScale;
    char buffer[64];
    int n = 0;
    if (negative && magnitude != 0)
        buffer[n++] = '-';
    n = int(std::to_chars(buffer + n, buffer + 40, whole).ptr - buffer);
    if (decimals > 0) {
        buffer[n++] = '.';
        if (keep > 0)
            n += std::snprintf(buffer + n, 8, "%0*llu", keep, static_cast<unsigned long long>(fraction));
        for (int i = keep; i < decimals && n < 63; ++i)
            buffer[n++] = '0';
    }
    if (n > length)
        return false;
    RightAlign(buffer, n, length, out);
    return true;
}

// --- dates -------------------------------------------------------------------------------------

TDateState ParseDate(const char *text, QDate &date)
{
    unsigned stamp = 0;   // YYYYMMDD as a number
    if (FixedDigits::Usable && FixedDigits::NonDigits(FixedDigits::Load(text)) == 0) {
        stamp = unsigned(FixedDigits::EightDigits(FixedDigits::Load(text)));
    } else {
        bool blank = true;
        bool digits = true;
        for (int i = 0; i < 8; ++i) {
            const char c = text[i];
            if (c != ' ' && c != '\0' && c != '0')
                blank = false;
            if (c < '0' || c > '9')
                digits = false;
        }
        if (blank)
            return TDateState::Null;
        if (!digits)
            return TDateState::Invalid;
        for (int i = 0; i < 8; ++i)
            stamp = stamp * 10 + unsigned(text[i] - '0');
    }
    if (stamp == 0)
        return TDateState::Null;
    // Checked and turned into a day number here: QDate's constructor asks its calendar for both.
    // Unsigned: the divisions by constants need no correction for a sign.
    const unsigned year = stamp / 10000, month = stamp / 100 % 100, day = stamp % 100;
    static constexpr unsigned MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > MonthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return TDateState::Invalid;
    const unsigned a = (14 - month) / 12;
    const unsigned y = year + 4800 - a;
    const unsigned m = month + 12 * a - 3;
    date = QDate::fromJulianDay(qint64(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400) - 32045);
    return TDateState::Valid;
}

void FormatDate(const QDate &date, char *out)
{
    if (!date.isValid()) {
        std::memset(out, ' ', 8);
        return;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%04d%02d%02d", date.year() % 10000, date.month(), date.day());
    std::memcpy(out, buffer, 8);
}

// --- level 7 binary forms ----------------------------------------------------------------------

qint32 ReadLong(const char *p)
{
    const quint32 raw = quint32(quint8(p[0])) << 24 | quint32(quint8(p[1])) << 16 | quint32(quint8(p[2])) << 8
        | quint32(quint8(p[3]));
    return qint32(raw ^ 0x80000000u);
}

void WriteLong(qint32 value, char *p)
{
    const quint32 raw = quint32(value) ^ 0x80000000u;
    p[0] = char(raw >> 24);
    p[1] = char(raw >> 16);
    p[2] = char(raw >> 8);
    p[3] = char(raw);
}

namespace FormatDetail {

quint64 ReadBigEndian64(const char *p)
{
    quint64 raw = 0;
    for (int i = 0; i < 8; ++i)
        raw = raw << 8 | quint8(p[i]);
    return raw;
}

void WriteBigEndian64(quint64 raw, char *p)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = char(raw);
        raw >>= 8;
    }
}

constexpr qint64 DayMs = 86400000;
constexpr qint64 JulianDayOfDay0 = 1721425; // day 1 of the timestamp is 1 January 0001

} // namespace FormatDetail

double ReadDouble7(const char *p)
{
    quint64 raw = ReadBigEndian64(p);
    if (raw & (1ULL << 63))
        raw &= ~(1ULL << 63);
    else
        raw = ~raw;
    double value;
    std::memcpy(&value, &raw, 8);
    return value;
}

void WriteDouble7(double value, char *p)
{
    quint64 raw;
    std::memcpy(&raw, &value, 8);
    if (raw & (1ULL << 63))
        raw = ~raw;
    else
        raw |= 1ULL << 63;
    WriteBigEndian64(raw, p);
}

bool ReadTimestampParts(const char *p, qint64 &julianDay, qint64 &msInDay)
{
    const quint64 raw = ReadBigEndian64(p);
    if (raw == 0)
        return false;
    double ms;
    std::memcpy(&ms, &raw, 8);
    if (!std::isfinite(ms) || ms < 0 || ms > 4.0e14)
        return false;
    const qint64 total = qint64(std::llround(ms));
    julianDay = JulianDayOfDay0 + total / DayMs;
    msInDay = total % DayMs;
    return true;
}

bool ReadTimestamp(const char *p, QDateTime &value)
{
    qint64 julianDay = 0, msInDay = 0;
    if (!ReadTimestampParts(p, julianDay, msInDay))
        return false;
    value = QDateTime(QDate::fromJulianDay(julianDay), QTime::fromMSecsSinceStartOfDay(int(msInDay)));
    return true;
}

void WriteTimestamp(const QDateTime &value, char *p)
{
    if (!value.isValid()) {
        std::memset(p, 0, 8);
        return;
    }
    const qint64 days = value.date().toJulianDay() - JulianDayOfDay0;
    const double ms = double(days * DayMs + value.time().msecsSinceStartOfDay());
    quint64 raw;
    std::memcpy(&raw, &ms, 8);
    WriteBigEndian64(raw, p);
}

} // namespace Dbf
