#include "platform/db/CodePage.h"

#include "platform/db/DbError.h"

#include <QHash>
#include <QMutex>
#include <iconv.h>
#include <cstring>
#include <map>

namespace CodePageDetail {

struct DriverEntry {
    unsigned char Id;
    int CodePage;
};

// Language-driver bytes of dBASE headers and the code pages they stand for.
constexpr DriverEntry Drivers[] = {
    {0x57, 1252}, {0x58, 1252}, {0x59, 1252}, {0x03, 1252},
    {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257},
    {0x7D, 1255}, {0x7E, 1256}, {0x7C, 874}, {0x50, 874},
    {0x01, 437}, {0x09, 437}, {0x0B, 437}, {0x0D, 437}, {0x0F, 437}, {0x11, 437}, {0x15, 437},
    {0x18, 437}, {0x19, 437}, {0x1B, 437},
    {0x02, 850}, {0x0A, 850}, {0x0E, 850}, {0x10, 850}, {0x12, 850}, {0x14, 850}, {0x16, 850},
    {0x1A, 850}, {0x1D, 850}, {0x25, 850}, {0x37, 850},
    {0x64, 852}, {0x1F, 852}, {0x22, 852}, {0x23, 852}, {0x40, 852},
    {0x65, 866}, {0x26, 866}, {0x66, 865}, {0x08, 865}, {0x17, 865},
    {0x67, 861}, {0x1C, 863}, {0x24, 860}, {0x6A, 737}, {0x6B, 857},
    {0x04, 10000},
    {0x7B, 932}, {0x13, 932}, {0x7A, 936}, {0x4D, 936}, {0x79, 949}, {0x4E, 949}, {0x78, 950}, {0x4F, 950},
};

bool IsMultiByte(int number)
{
    return number == 932 || number == 936 || number == 949 || number == 950;
}

QByteArray IconvName(int number)
{
    if (number == 10000)
        return "MACINTOSH";
    return "CP" + QByteArray::number(number);
}

// The upper half of Windows-1252; codes the code page leaves undefined keep their own value, so
// any byte read is written back unchanged.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes one byte through iconv; 0 when the code page has no character for it.
char16_t IconvDecodeByte(iconv_t cd, unsigned char byte)
{
    char in[1] = {char(byte)};
    char16_t out[4] = {};
    char *inPtr = in;
    size_t inLeft = 1;
    char *outPtr = reinterpret_cast<char *>(out);
    size_t outLeft = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
        return 0;
    if (sizeof(out) - outLeft != 2)
        return 0;
    return out[0];
}

QMutex &RegistryLock()
{
    static QMutex lock;
    return lock;
}

std::map<int, std::unique_ptr<TCodePage>> &Registry()
{
    static std::map<int, std::unique_ptr<TCodePage>> registry;
    return registry;
}

} // namespace CodePageDetail

struct TCodePageBuilder {
    static void FinishTables(TCodePage &page)
    {
        page.FAsciiSame = true;
        for (int code = 0; code < 128; ++code)
            page.FAsciiSame = page.FAsciiSame && page.FDecode[code] == char16_t(code);
        page.FEncode.assign(65536, -1);
        for (int code = 255; code >= 0; --code)
            page.FEncode[page.FDecode[code]] = short(code);
        for (int code = 0; code < 256; ++code) {
            const char16_t upper = QChar(page.FDecode[code]).toUpper().unicode();
            const short back = page.FEncode[upper];
            page.FUpper[code] = back >= 0 ? static_cast<unsigned char>(back) : static_cast<unsigned char>(code);
        }
    }

    static std::unique_ptr<TCodePage> Build(int number)
    {
        using namespace CodePageDetail;
        auto page = std::make_unique<TCodePage>(number, !IsMultiByte(number));
        page->FIconvName = IconvName(number);
        if (!page->FSingleByte) {
            iconv_t probe = iconv_open("UTF-16LE", page->FIconvName.constData());
            if (probe == iconv_t(-1))
                throw EDBEngineError(TDbErrorCode::Unsupported,
                                     QStringLiteral("Code page %1 is not supported on this system.").arg(number));
            iconv_close(probe);
            for (int code = 0; code < 128; ++code)
                page->FDecode[code] = char16_t(code);
            return page;
        }
        if (number == 1252) {
            for (int code = 0; code < 256; ++code)
                page->FDecode[code] = char16_t(code);
            for (int code = 0; code < 32; ++code)
                page->FDecode[0x80 + code] = Cp1252High[code];
        } else {
            iconv_t cd = iconv_open("UTF-16LE", page->FIconvName.constData());
            if (cd == iconv_t(-1))
                throw EDBEngineError(TDbErrorCode::Unsupported,
                                     QStringLiteral("Code page %1 is not supported on this system.").arg(number));
            QHash<char16_t, int> used;
            for (int code = 0; code < 256; ++code) {
                const char16_t c = code < 128 && number != 10000 ? char16_t(code) : IconvDecodeByte(cd, code);
                page->FDecode[code] = c;
                if (c != 0 || code == 0)
                    used.insert(c, code);
            }
            iconv_close(cd);
            // Bytes without a character keep their own value where it is free, so they survive.
            for (int code = 1; code < 256; ++code)
                if (page->FDecode[code] == 0)
                    page->FDecode[code] = used.contains(char16_t(code)) ? char16_t(0xFFFD) : char16_t(code);
        }
        FinishTables(*page);
        return page;
    }
};

TCodePage::TCodePage(int number, bool singleByte) : FNumber(number), FSingleByte(singleByte)
{
}

const TCodePage &TCodePage::ByNumber(int number)
{
    using namespace CodePageDetail;
    QMutexLocker locker(&RegistryLock());
    auto &registry = Registry();
    auto it = registry.find(number);
    if (it == registry.end())
        it = registry.emplace(number, TCodePageBuilder::Build(number)).first;
    return *it->second;
}

const TCodePage &TCodePage::Windows1252()
{
    static const TCodePage &page = ByNumber(1252);
    return page;
}

const TCodePage &TCodePage::ForLanguageDriver(unsigned char driverId)
{
    for (const auto &entry : CodePageDetail::Drivers)
        if (entry.Id == driverId)
            return ByNumber(entry.CodePage);
    return Windows1252();
}

unsigned char TCodePage::LanguageDriverFor(int number)
{
    for (const auto &entry : CodePageDetail::Drivers)
        if (entry.CodePage == number)
            return entry.Id;
    return 0x57;
}

void TCodePage::DecodeInto(const char *data, qsizetype length, QString &into) const
{
    if (!FSingleByte) {
        into = Decode(data, length);
        return;
    }
    // A buffer of the right size that is not shared is written as it is, without a call to resize.
    if (into.size() != length || !into.isDetached())
        into.resize(length);
    char16_t *out = reinterpret_cast<char16_t *>(into.data());
    qsizetype i = 0;
    if (FAsciiSame) {
        // Most text is plain ASCII: eight bytes without a high bit widen without the table.
        for (; i + 8 <= length; i += 8) {
            quint64 word;
            std::memcpy(&word, data + i, 8);
            if (word & 0x8080808080808080ULL) {
                for (qsizetype k = i; k < i + 8; ++k)
                    out[k] = FDecode[static_cast<unsigned char>(data[k])];
            } else {
                for (qsizetype k = i; k < i + 8; ++k)
                    out[k] = char16_t(static_cast<unsigned char>(data[k]));
            }
        }
    }
    for (; i < length; ++i)
        out[i] = FDecode[static_cast<unsigned char>(data[i])];
}

QString TCodePage::Decode(const char *data, qsizetype length) const
{
    if (FSingleByte) {
        QString result(length, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(result.data());
        for (qsizetype i = 0; i < length; ++i)
            out[i] = FDecode[static_cast<unsigned char>(data[i])];
        return result;
    }
    iconv_t cd = iconv_open("UTF-16LE", FIconvName.constData());
    QString result;
    if (cd == iconv_t(-1))
        return result;
    std::vector<char16_t> buffer(size_t(length) * 2 + 4);
    char *inPtr = const_cast<char *>(data);
    size_t inLeft = size_t(length);
    while (inLeft > 0) {
        char *outPtr = reinterpret_cast<char *>(buffer.data());
        size_t outLeft = buffer.size() * 2;
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        result.append(reinterpret_cast<const QChar *>(buffer.data()),
                      qsizetype((buffer.size() * 2 - outLeft) / 2));
        if (rc == size_t(-1)) {
            // An invalid sequence: show it as a replacement character and go on.
            result.append(QChar(0xFFFD));
            ++inPtr;
            --inLeft;
        }
    }
    iconv_close(cd);
    return result;
}

bool TCodePage::Encode(QStringView text, QByteArray &out) const
{
    if (FSingleByte) {
        const qsizetype start = out.size();
        out.resize(start + text.size());
        char *dst = out.data() + start;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const short code = FEncode[text[i].unicode()];
            if (code < 0)
                return false;
            dst[i] = char(code);
        }
        return true;
    }
    iconv_t cd = iconv_open(FIconvName.constData(), "UTF-16LE");
    if (cd == iconv_t(-1))
        return false;
    char *inPtr = reinterpret_cast<char *>(const_cast<QChar *>(text.data()));
    size_t inLeft = size_t(text.size()) * 2;
    std::vector<char> buffer(size_t(text.size()) * 4 + 8);
    char *outPtr = buffer.data();
    size_t outLeft = buffer.size();
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1) || inLeft != 0)
        return false;
    out.append(buffer.data(), qsizetype(buffer.size() - outLeft));
    return true;
}

QString TCodePage::FirstUnrepresentable(QStringView text) const
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QByteArray probe;
        if (!Encode(text.mid(i, 1), probe))
            return text.mid(i, 1).toString();
    }
    return QString();
}
