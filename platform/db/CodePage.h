#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>
#include <vector>

// The character set of a table's text. Tables name theirs with a language-driver byte in the
// header; a table without one is Windows-1252. Single-byte code pages convert through tables
// (fast, and every byte survives a read and write unchanged); the few multi-byte ones through iconv.
class TCodePage {
public:
    // The code page of a dBASE language-driver byte (0 or unknown: Windows-1252).
    static const TCodePage &ForLanguageDriver(unsigned char driverId);
    // The code page by its Windows number (1252, 850 ...); throws EDBEngineError when unknown.
    static const TCodePage &ByNumber(int number);
    static const TCodePage &Windows1252();
    // The language-driver byte this program writes for a code page (Windows-1252: 0x57).
    static unsigned char LanguageDriverFor(int number);

    int Number() const { return FNumber; }
    QString Name() const { return QStringLiteral("Windows-%1").arg(FNumber); }
    bool IsSingleByte() const { return FSingleByte; }

    QString Decode(const char *data, qsizetype length) const;
    QString Decode(const QByteArray &bytes) const { return Decode(bytes.constData(), bytes.size()); }
    // Decodes into `into`, reusing its buffer: no allocation when it is not shared and large enough.
    void DecodeInto(const char *data, qsizetype length, QString &into) const;
    // Appends the encoded text to `out`; false (and `out` unspecified) when a character has no
    // code in this code page.
    bool Encode(QStringView text, QByteArray &out) const;
    // The first character of `text` that has no code, or an empty string when all have one.
    QString FirstUnrepresentable(QStringView text) const;

    // Single-byte code pages only: the upper-case form of a code, for index keys.
    unsigned char Upper(unsigned char code) const { return FUpper[code]; }

    TCodePage(int number, bool singleByte);

private:
    friend struct TCodePageBuilder;
    int FNumber;
    bool FSingleByte;
    bool FAsciiSame = false;               // codes below 128 decode to themselves
    std::array<char16_t, 256> FDecode{};
    std::vector<short> FEncode;            // UTF-16 unit -> code, -1 when none
    std::array<unsigned char, 256> FUpper{};
    QByteArray FIconvName;
};
