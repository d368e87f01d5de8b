#include "tickets/BinSaleDataLoader.h"

#include "tickets/JournalTicket.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace BinSaleData {

const char *const DamagedText = "Binary file is incomplete or damaged.";
const char *const EmptyRemarkText = "Remark string can not be empty.";
const char *const IncompatibleText = "Binary file is incompatible with loader.";
const char *const ChecksumText = "Binary file is corrupt. Checksum error.";

// A journal holds one business day; anything near this size is not one.
constexpr qsizetype MaxFileSize = qsizetype(1) << 30;

// The size tables: which byte count a size code selects.
constexpr Bm TableA[] = {{0, 1}, {1, 2}};
constexpr Bm TableB[] = {{0, 2}, {1, 3}};
constexpr Bm TableC[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
constexpr Bm TableD[] = {{0, 0}, {1, 3}};
constexpr Bm TableE[] = {{0, 0}, {1, 1}};
constexpr Bm TableF[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}};
constexpr Bm TableG[] = {{0, 0}, {1, 1}, {2, 2}};
constexpr Bm TableH[] = {{1, 4}};

// Size codes are capped at 8; a code without a pair takes the byte count of the table's last pair.
constexpr int MaxSizeCode = 8;
using SizeLookup = std::array<std::uint8_t, MaxSizeCode + 1>;

template <std::size_t N>
constexpr SizeLookup MakeLookup(const Bm (&pairs)[N])
{
    SizeLookup bytes{};
    for (int code = 0; code <= MaxSizeCode; ++code) {
        int found = pairs[N - 1].Bytes;
        for (std::size_t i = 0; i < N; ++i) {
            if (pairs[i].Code == code) {
                found = pairs[i].Bytes;
                break;
            }
        }
        bytes[code] = std::uint8_t(found);
    }
    return bytes;
}

constexpr SizeLookup SizeA = MakeLookup(TableA);
constexpr SizeLookup SizeB = MakeLookup(TableB);
constexpr SizeLookup SizeC = MakeLookup(TableC);
constexpr SizeLookup SizeD = MakeLookup(TableD);
constexpr SizeLookup SizeE = MakeLookup(TableE);
constexpr SizeLookup SizeF = MakeLookup(TableF);
constexpr SizeLookup SizeG = MakeLookup(TableG);
constexpr SizeLookup SizeH = MakeLookup(TableH);

// The decoded flag block of one ticket.
struct TBitFlags {
    unsigned ProductCount, PaymentCount;
    unsigned nPosSize, nTicketNoSize, nUserIdSize, nSaleType, nHeadTypeNrSize, nPriceLevel;
    unsigned StaffCodeSize, nBusUnitSize, CouvertsSize, RemarkExists;
    unsigned nQtySize, nPluSize, nDiscSize, nProdTotalPrSize, nWeightSize, nCostSize, nSaleAccSize,
        nVatAccSize, nVatPercentSize, nProdDiscountSize, nTicketDiscountSize;
    unsigned nPaymentTotalPrSize, nRateFlag, WhosSize, nFinAccountSize, nPaymTypeNrSize;
};

// Fields of the flag block follow each other lowest bit first; the block is at most 9 bytes, so it
// fits one 128-bit word.
class TBitCursor {
public:
    explicit TBitCursor(unsigned __int128 bits) : FBits(bits) {}
    unsigned Take(int width)
    {
        const unsigned value = unsigned(FBits >> FPos) & ((1u << width) - 1u);
        FPos += width;
        return value;
    }
    unsigned SizeCode(int width) { return std::min<unsigned>(Take(width), MaxSizeCode); }

private:
    unsigned __int128 FBits;
    int FPos = 0;
};

[[noreturn]] void ThrowDamaged()
{
    throw EBinFileLoaderException(QString::fromLatin1(DamagedText), BIN_ERR_DAMAGED_FILE);
}

// The program was started with the switch "debug" ("-" or "/", any letter case).
bool DebugSwitchOn()
{
    if (!QCoreApplication::instance())
        return false;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if ((arg.startsWith(u'-') || arg.startsWith(u'/'))
            && QStringView(arg).mid(1).compare(u"debug", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString RemarkText(const char *data, qsizetype length)
{
    bool ascii = true;
    for (qsizetype i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(data[i]) < 0x80;
    if (ascii)
        return QString::fromLatin1(data, length);
    // The tills write their texts in the Windows code page.
    QStringDecoder decoder("windows-1252");
    if (!decoder.isValid())
        return QString::fromLatin1(data, length);
    return decoder(QByteArrayView(data, length));
}

} // namespace BinSaleData

using namespace BinSaleData;

TBinSaleDataLoader::TBinSaleDataLoader() = default;

TBinSaleDataLoader::~TBinSaleDataLoader()
{
    GiveUpHandle();
}

Money TBinSaleDataLoader::IntToCurr(std::uint32_t value, bool fourDecimals)
{
    std::int64_t raw;
    bool negative;
    if (fourDecimals) {
        raw = std::int64_t(value >> 15) * Money::Scale + (value & 0x3FFF);
        negative = value & 0x4000;
    } else {
        raw = std::int64_t(value >> 8) * Money::Scale + (value & 0x7F) * 100;
        negative = value & 0x80;
    }
    return Money::FromRaw(negative ? -raw : raw);
}

std::int32_t TBinSaleDataLoader::BinToInt(std::uint32_t value)
{
    const auto magnitude = std::int32_t(value >> 1);
    return (value & 1) ? -magnitude : magnitude;
}

std::uint32_t TBinSaleDataLoader::CalcHash(const QByteArray &stream, qsizetype position)
{
    // Rotating left by 2 for each byte that follows leaves every byte rotated by twice the number of
    // bytes after it. Sixteen rotations by 2 are a full turn, so bytes 16 apart end up rotated alike
    // and can be XORed together first: 16 lanes, aligned on the end of the stream.
    const auto *begin = reinterpret_cast<const unsigned char *>(stream.constData()) + std::clamp<qsizetype>(position, 0, stream.size());
    const auto *p = reinterpret_cast<const unsigned char *>(stream.constData()) + stream.size();
    std::uint8_t lanes[16] = {};
    while (p - begin >= 16) {
        p -= 16;
        for (int i = 0; i < 16; ++i)
            lanes[i] ^= p[i];
    }
    const auto rest = int(p - begin);
    for (int i = 0; i < rest; ++i)
        lanes[16 - rest + i] ^= begin[i];
    std::uint32_t hash = 0;
    for (int i = 0; i < 16; ++i)
        hash ^= std::rotl(std::uint32_t(lanes[i]), 2 * (15 - i));
    return hash;
}

void TBinSaleDataLoader::GiveUpHandle()
{
    if (FFileHandle != -1 && FCloseHandle)
        ::close(FFileHandle);
    FFileHandle = -1;
    FCloseHandle = false;
}

void TBinSaleDataLoader::ForgetFile()
{
    FMemStream.clear();
    FStreamPos = 0;
    FTicketCount = -1;
    FBinFileVersion = -1;
    FFirstTicketPos = 0;
    FCurrentTicketIndex = FCurrentProductIndex = FCurrentPaymentIndex = -1;
    FCurrFlagSize = FCurrProductCountBitCount = FCurrPaymentCountBitCount = 0;
    FFileHash = 0;
    FLastDosDate = NoDosDate;
}

void TBinSaleDataLoader::SetError(std::int32_t code, const QString &text)
{
    LastErrorCode = code;
    LastErrorText = text;
}

template <class Step>
bool TBinSaleDataLoader::Attempt(Step step)
{
    try {
        step();
        return true;
    } catch (const EBinFileLoaderException &error) {
        SetError(error.ErrorCode, error.Message());
    } catch (const Exception &error) {
        SetError(BIN_ERR_UNKNOWN_ERROR, error.Message());
    } catch (const std::exception &error) {
        SetError(BIN_ERR_UNKNOWN_ERROR, QString::fromLocal8Bit(error.what()));
    }
    return false;
}

bool TBinSaleDataLoader::OpenFile(int fileHandle, bool closeHandle)
{
    LastErrorCode = BIN_ERR_NO_ERROR;
    LastErrorText.clear();
    if (fileHandle != FFileHandle)
        GiveUpHandle();
    FFileHandle = fileHandle;
    FCloseHandle = closeHandle;
    ForgetFile();
    if (Attempt([this] {
            ReadWholeFile();
            Prepare();
        }))
        return true;
    GiveUpHandle();
    ForgetFile();
    return false;
}

void TBinSaleDataLoader::ReadWholeFile()
{
    qsizetype chunk = 1 << 16;
    struct stat info {};
    if (::fstat(FFileHandle, &info) == 0 && S_ISREG(info.st_mode)) {
        if (info.st_size > MaxFileSize)
            ThrowDamaged();
        chunk = qsizetype(info.st_size) + 1;    // one byte more, to see the end in one read
    }
    for (;;) {
        const qsizetype used = FMemStream.size();
        if (used > MaxFileSize)
            ThrowDamaged();
        FMemStream.resize(used + chunk);
        const ssize_t got = ::pread(FFileHandle, FMemStream.data() + used, std::size_t(chunk), off_t(used));
        if (got < 0) {
            const int error = errno;
            FMemStream.resize(used);
            if (error == EINTR)
                continue;
            throw Exception(QString::fromLocal8Bit(std::strerror(error)));
        }
        FMemStream.resize(used + got);
        if (got == 0)
            break;
        chunk = 1 << 16;
    }
}

void TBinSaleDataLoader::Prepare()
{
    FStreamPos = 0;
    const std::uint32_t version = ReadNumber(1);
    if (version > std::uint32_t(BIN_FILE_VERSION))
        throw EBinFileLoaderException(QString::fromLatin1(IncompatibleText), BIN_ERR_INCOMPATIBLE_FILE);
    if (version == std::uint32_t(BIN_FILE_VERSION_WITH_CHECKSUM)) {
        const std::uint32_t stored = ReadNumber(4);
        FFileHash = CalcHash(FMemStream, FStreamPos);
        if (stored != FFileHash)
            throw EBinFileLoaderException(QString::fromLatin1(ChecksumText), BIN_ERR_CHECKSUM_ERROR);
    }
    const auto count = int(ReadNumber(3));
    FFirstTicketPos = FStreamPos;
    switch (version) {
    case 1:
        FCurrFlagSize = BIN_FILE_FLAGS_SIZE_VER1;
        FCurrProductCountBitCount = PRODUCT_COUNT_BIT_COUNT_VER1;
        FCurrPaymentCountBitCount = PAYMENT_COUNT_BIT_COUNT_VER1;
        break;
    case 2:
        FCurrFlagSize = BIN_FILE_FLAGS_SIZE_VER2;
        FCurrProductCountBitCount = PRODUCT_COUNT_BIT_COUNT_VER2;
        FCurrPaymentCountBitCount = PAYMENT_COUNT_BIT_COUNT_VER2;
        break;
    default:    // 3, 4, and a version byte 0, which the tills' own readers accept too
        FCurrFlagSize = BIN_FILE_FLAGS_SIZE_VER3;
        FCurrProductCountBitCount = PRODUCT_COUNT_BIT_COUNT_VER3;
        FCurrPaymentCountBitCount = PAYMENT_COUNT_BIT_COUNT_VER3;
        break;
    }
    FTicketCount = count;
    FBinFileVersion = int(version);
    GotoFirstTicket();
}

bool TBinSaleDataLoader::GotoFirstTicket()
{
    FCurrentTicketIndex = FCurrentProductIndex = FCurrentPaymentIndex = -1;
    if (FBinFileVersion < 0 || FFirstTicketPos > FMemStream.size())
        return false;
    FStreamPos = FFirstTicketPos;
    return true;
}

inline std::uint32_t TBinSaleDataLoader::ReadNumber(int bytes)
{
    static constexpr std::uint32_t Masks[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};
    const qsizetype left = FMemStream.size() - FStreamPos;
    if (bytes > left)
        ThrowDamaged();
    const auto *p = reinterpret_cast<const unsigned char *>(FMemStream.constData()) + FStreamPos;
    FStreamPos += bytes;
    if (left >= 4)
        return qFromLittleEndian<std::uint32_t>(p) & Masks[bytes];
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint32_t(p[i]) << (8 * i);
    return value;
}

QString TBinSaleDataLoader::PositionInfo() const
{
    return QStringLiteral("\r\n TicketCount = %1\r\n CurrentTicket = %2\r\n CurrentProduct = %3"
                          "\r\n CurrentPayment = %4\r\n CurrentStreamPos = %5")
        .arg(FTicketCount)
        .arg(FCurrentTicketIndex)
        .arg(FCurrentProductIndex)
        .arg(FCurrentPaymentIndex)
        .arg(FStreamPos);
}

bool TBinSaleDataLoader::ReadTicket(TTicket &ticket)
{
    if (FMemStream.size() - FStreamPos < 2) {
        SetError(BIN_ERR_EOF, QString());
        return false;
    }
    if (Attempt([this, &ticket] { DecodeTicket(ticket); }))
        return true;
    if (DebugSwitchOn())
        LastErrorText += PositionInfo();
    return false;
}

double TBinSaleDataLoader::DosDateTime(std::uint32_t value)
{
    const std::uint32_t date = value >> 16;
    if (date != FLastDosDate) {
        const int year = 1980 + int(date >> 9);
        const int month = int((date >> 5) & 0x0F);
        const int day = int(date & 0x1F);
        if (!QDate::isValid(year, month, day))
            throw Exception(QStringLiteral("Invalid date in a ticket header: %1-%2-%3").arg(year).arg(month).arg(day));
        FLastDay = double(QDate(year, month, day).toJulianDay() - QDate(1899, 12, 30).toJulianDay());
        FLastDosDate = date;
    }
    const int hour = int((value >> 11) & 0x1F);
    const int minute = int((value >> 5) & 0x3F);
    const int second = int(value & 0x1F) * 2;
    if (hour > 23 || minute > 59 || second > 59)
        throw Exception(QStringLiteral("Invalid time in a ticket header: %1:%2:%3").arg(hour).arg(minute).arg(second));
    return FLastDay + double(hour * 3600 + minute * 60 + second) / 86400.0;
}

void TBinSaleDataLoader::DecodeTicket(TTicket &ticket)
{
    ++FCurrentTicketIndex;
    FCurrentProductIndex = 0;
    FCurrentPaymentIndex = 0;

    if (FCurrFlagSize > FMemStream.size() - FStreamPos)
        ThrowDamaged();
    // Zero bytes beyond the block, as if it were followed by a 32-bit word of zeros.
    unsigned __int128 bits = 0;
    const auto *block = reinterpret_cast<const unsigned char *>(FMemStream.constData()) + FStreamPos;
    for (int i = 0; i < FCurrFlagSize; ++i)
        bits |= static_cast<unsigned __int128>(block[i]) << (8 * i);
    FStreamPos += FCurrFlagSize;

    TBitCursor cursor(bits);
    TBitFlags f {};
    f.ProductCount = cursor.Take(FCurrProductCountBitCount);
    f.PaymentCount = cursor.Take(FCurrPaymentCountBitCount);
    f.nPosSize = cursor.SizeCode(1);
    f.nTicketNoSize = cursor.SizeCode(1);
    f.nUserIdSize = cursor.SizeCode(1);
    f.nSaleType = cursor.Take(3);
    f.nHeadTypeNrSize = cursor.SizeCode(3);
    f.nPriceLevel = cursor.Take(3);
    f.StaffCodeSize = cursor.SizeCode(1);
    f.nBusUnitSize = cursor.SizeCode(1);
    f.CouvertsSize = cursor.SizeCode(1);
    f.RemarkExists = FBinFileVersion >= 3 ? cursor.Take(1) : 0;
    f.nQtySize = cursor.SizeCode(2);
    f.nPluSize = cursor.SizeCode(2);
    f.nDiscSize = cursor.SizeCode(2);
    f.nProdTotalPrSize = cursor.SizeCode(2);
    f.nWeightSize = cursor.SizeCode(2);
    f.nCostSize = cursor.SizeCode(2);
    f.nSaleAccSize = cursor.SizeCode(2);
    f.nVatAccSize = cursor.SizeCode(2);
    f.nVatPercentSize = cursor.SizeCode(2);
    f.nProdDiscountSize = cursor.SizeCode(2);
    f.nTicketDiscountSize = cursor.SizeCode(2);
    f.nPaymentTotalPrSize = cursor.SizeCode(2);
    f.nRateFlag = cursor.Take(1);
    f.WhosSize = cursor.SizeCode(2);
    f.nFinAccountSize = cursor.SizeCode(2);
    f.nPaymTypeNrSize = cursor.SizeCode(2);

    TJournalTicketHeader &header = ticket.TicketHeader;
    header.nSaleType = std::int32_t(f.nSaleType);
    header.nPriceLevel = std::int32_t(f.nPriceLevel) + 1;
    header.nPOS = std::int32_t(ReadNumber(SizeA[f.nPosSize]));
    header.nTicket = std::int32_t(ReadNumber(SizeB[f.nTicketNoSize]));
    header.nUser = std::int32_t(ReadNumber(SizeA[f.nUserIdSize]));
    header.dDateTime = DosDateTime(ReadNumber(4));
    header.nTypeNr = Money::FromInt(ReadNumber(SizeC[f.nHeadTypeNrSize]));
    const auto staffCode = std::int32_t(ReadNumber(SizeD[f.StaffCodeSize]));
    header.nBusUnit = std::int32_t(ReadNumber(SizeE[f.nBusUnitSize]));
    ticket.Couverts = BinToInt(ReadNumber(SizeE[f.CouvertsSize]));
    if (f.RemarkExists) {
        const char *start = FMemStream.constData() + FStreamPos;
        const auto *end = static_cast<const char *>(std::memchr(start, 0, std::size_t(FMemStream.size() - FStreamPos)));
        if (!end)
            ThrowDamaged();
        if (end == start)
            throw EBinFileLoaderException(QString::fromLatin1(EmptyRemarkText), BIN_ERR_DAMAGED_FILE);
        ticket.Remark = RemarkText(start, end - start);
        FStreamPos += (end - start) + 1;
    }

    for (unsigned i = 0; i < f.ProductCount; ++i) {
        ++FCurrentProductIndex;
        auto product = std::make_unique<TProduct>();
        product->nNr = BinToInt(ReadNumber(SizeC[f.nQtySize]));
        product->nPlu = Money::FromInt(ReadNumber(SizeC[f.nPluSize]));
        product->nDisc = IntToCurr(ReadNumber(SizeF[f.nDiscSize]), false);
        product->nTotalPr = IntToCurr(ReadNumber(SizeF[f.nProdTotalPrSize]), false);
        product->nWeight = BinToInt(ReadNumber(SizeC[f.nWeightSize]));
        product->nCost = IntToCurr(ReadNumber(SizeF[f.nCostSize]), false);
        product->nSaleAcc = std::int32_t(ReadNumber(SizeC[f.nSaleAccSize]));
        product->nVatAcc = std::int32_t(ReadNumber(SizeC[f.nVatAccSize]));
        const std::uint32_t vat = ReadNumber(SizeG[f.nVatPercentSize]);
        product->nVatPercent = f.nVatPercentSize >= 2 ? IntToCurr(vat, false) : Money::FromInt(vat);
        product->nProdDiscount = IntToCurr(ReadNumber(SizeF[f.nProdDiscountSize]), false);
        product->nTicketDiscount = IntToCurr(ReadNumber(SizeF[f.nTicketDiscountSize]), false);
        ticket.AddProduct(std::move(product));
    }

    for (unsigned i = 0; i < f.PaymentCount; ++i) {
        ++FCurrentPaymentIndex;
        auto payment = std::make_unique<TPayment>();
        payment->nTotalPr = IntToCurr(ReadNumber(SizeF[f.nPaymentTotalPrSize]), false);
        payment->nRate = f.nRateFlag ? IntToCurr(ReadNumber(SizeH[1]), true) : Money::FromInt(1);
        payment->Whos = std::int32_t(ReadNumber(SizeC[f.WhosSize]));
        payment->nFinAccount = std::int32_t(ReadNumber(SizeC[f.nFinAccountSize]));
        payment->nTypeNr = std::int32_t(ReadNumber(SizeC[f.nPaymTypeNrSize]));
        payment->StaffCode = staffCode;
        ticket.AddPayment(std::move(payment));
    }
}
