#pragma once
#include <QtGlobal>
#include <bit>
#include <cstring>

// Numbers and dates as a dBASE table stores them, read eight characters at a time: a field that
// holds the form its own writer gives (right-aligned, blanks, an optional minus, digits and the
// field's decimals after a point) is decoded with a few word operations instead of a walk over
// its characters. Anything else is left to the general parsers, which give the value or the error.
// Words are read in little-endian order (the first character in the lowest byte); on other
// machines the readers are not used (`Usable`).
namespace Dbf::FixedDigits {

constexpr bool Usable = std::endian::native == std::endian::little;
constexpr quint64 Blanks = 0x2020202020202020ULL;
constexpr quint64 Zeros = 0x3030303030303030ULL;

inline quint64 Load(const char *p)
{
    quint64 word;
    std::memcpy(&word, p, 8);
    return word;
}

// The first `n` characters of a word (0 to 8).
inline quint64 LowBytes(int n)
{
    return n >= 8 ? ~0ULL : (quint64(1) << (8 * n)) - 1;
}

// The high bit of each character that is not a digit.
inline quint64 NonDigits(quint64 word)
{
    const quint64 a = word ^ Zeros;
    return (((a & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | a) & 0x8080808080808080ULL;
}

// Eight digits as their number.
inline quint64 EightDigits(quint64 word)
{
    word -= Zeros;
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFULL;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFULL;
    return (word * 10000 + (word >> 32)) & 0xFFFFFFFFULL;
}

// Whether a field of `length` characters at `offset` in a record can be read as a window of
// sixteen: at most sixteen characters, and eight bytes of the record before its end.
inline bool Fits(int offset, int length)
{
    return Usable && length >= 1 && length <= 16 && offset + length >= 8;
}

// The sixteen characters that end where the field ends, blanks in place of what lies before it.
inline void LoadWindow(const char *field, int length, quint64 &low, quint64 &high)
{
    high = Load(field + length - 8);
    if (length < 8) {
        const quint64 outside = LowBytes(8 - length);
        high = (high & ~outside) | (Blanks & outside);
        low = Blanks;
    } else if (length == 8) {
        low = Blanks;
    } else {
        const int outside = 16 - length;
        low = (Load(field) << (8 * outside)) | (Blanks & LowBytes(outside));
    }
}

// Takes the point out of a window whose last `decimals` characters (1 to 7) are digits after
// it; false when the point or a digit is not there.
inline bool DropPoint(quint64 &low, quint64 &high, int decimals)
{
    const quint64 after = ~LowBytes(8 - decimals);
    if (((high >> (8 * (7 - decimals))) & 0xFF) != '.' || (NonDigits(high) & after) != 0)
        return false;
    high = (high & after) | ((high << 8) & ~after) | (low >> 56);
    low = (low << 8) | ' ';
    return true;
}

// Whether the first `n` characters of a word are blanks, the last of them possibly a minus.
inline bool SignAndBlanks(quint64 word, int n, bool &negative)
{
    negative = false;
    if (n == 0)
        return true;
    const quint64 mask = LowBytes(n);
    const quint64 blanks = Blanks & mask;
    const quint64 head = word & mask;
    if (head == blanks)
        return true;
    negative = head == blanks + (quint64('-' - ' ') << (8 * (n - 1)));
    return negative;
}

// The first `n` characters of a word made zeros.
inline quint64 ZeroFilled(quint64 word, int n)
{
    const quint64 mask = LowBytes(n);
    return (word & ~mask) | (Zeros & mask);
}

// A window of blanks, an optional minus and at least one digit up to its end: the digits as a
// number and the sign. False for any other form.
inline bool WholeNumber(quint64 low, quint64 high, quint64 &digits, bool &negative)
{
    if (const quint64 nonDigits = NonDigits(high)) {
        const int count = std::countl_zero(nonDigits) / 8;
        if (count == 0 || low != Blanks || !SignAndBlanks(high, 8 - count, negative))
            return false;
        digits = EightDigits(ZeroFilled(high, 8 - count));
        return true;
    }
    const int count = std::countl_zero(NonDigits(low)) / 8;
    if (!SignAndBlanks(low, 8 - count, negative))
        return false;
    digits = EightDigits(ZeroFilled(low, 8 - count)) * 100000000ULL + EightDigits(high);
    return true;
}

// The window of 0 in the writer's form with `decimals` (0 to 7) after the point ("0", "0.00"...):
// its first word (`high` false) or its last.
constexpr quint64 ZeroWindowWord(int decimals, bool high)
{
    char window[16] = {};
    for (char &c : window)
        c = ' ';
    window[15] = '0';
    if (decimals > 0) {
        for (int i = 0; i < decimals; ++i)
            window[15 - i] = '0';
        window[15 - decimals] = '.';
        window[14 - decimals] = '0';
    }
    quint64 word = 0;
    for (int i = 7; i >= 0; --i)
        word = (word << 8) | quint64(quint8(window[(high ? 8 : 0) + i]));
    return word;
}
constexpr quint64 ZeroLow[8] = {ZeroWindowWord(0, false), ZeroWindowWord(1, false), ZeroWindowWord(2, false),
                                ZeroWindowWord(3, false), ZeroWindowWord(4, false), ZeroWindowWord(5, false),
                                ZeroWindowWord(6, false), ZeroWindowWord(7, false)};
constexpr quint64 ZeroHigh[8] = {ZeroWindowWord(0, true), ZeroWindowWord(1, true), ZeroWindowWord(2, true),
                                 ZeroWindowWord(3, true), ZeroWindowWord(4, true), ZeroWindowWord(5, true),
                                 ZeroWindowWord(6, true), ZeroWindowWord(7, true)};

// A field in its writer's form with `decimals` (0 to 7) after the point: its digits without the
// point, and the sign. The field must pass `Fits`.
inline bool Fixed(const char *field, int length, int decimals, quint64 &digits, bool &negative)
{
    quint64 low, high;
    LoadWindow(field, length, low, high);
    // Most cells of a journal row are 0 in their field's form: one comparison instead of the walk.
    if (high == ZeroHigh[decimals] && low == ZeroLow[decimals]) {
        digits = 0;
        negative = false;
        return true;
    }
    if (decimals > 0 && !DropPoint(low, high, decimals))
        return false;
    return WholeNumber(low, high, digits, negative);
}

} // namespace Dbf::FixedDigits
