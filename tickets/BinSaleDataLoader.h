#pragma once
#include "foundation/Money.h"
#include "platform/os/Exception.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class TTicket;

// Results of the binary day journal loader (LastErrorCode, EBinFileLoaderException::ErrorCode).
enum : std::int32_t {
    BIN_ERR_NO_ERROR = 0,
    BIN_ERR_EOF = 1,                // no more tickets
    BIN_ERR_DAMAGED_FILE = 2,
    BIN_ERR_INCOMPATIBLE_FILE = 3,
    BIN_ERR_SYSTEM_ERROR = 4,
    BIN_ERR_UNKNOWN_ERROR = 5,
    BIN_ERR_FILE_OUT_OF_DATE = 6,
    BIN_ERR_CHECKSUM_ERROR = 7,
};

// Layout constants of SALEDATA.BIN.
inline constexpr int BIN_FILE_VERSION = 4;                // newest version read
inline constexpr int BIN_FILE_VERSION_WITH_CHECKSUM = 4;
inline constexpr int BIN_FILE_FLAGS_SIZE_VER1 = 8;
inline constexpr int BIN_FILE_FLAGS_SIZE_VER2 = 8;
inline constexpr int BIN_FILE_FLAGS_SIZE_VER3 = 9;
inline constexpr int PRODUCT_COUNT_BIT_COUNT_VER1 = 11;
inline constexpr int PRODUCT_COUNT_BIT_COUNT_VER2 = 11;
inline constexpr int PRODUCT_COUNT_BIT_COUNT_VER3 = 13;
inline constexpr int PAYMENT_COUNT_BIT_COUNT_VER1 = 5;
inline constexpr int PAYMENT_COUNT_BIT_COUNT_VER2 = 7;
inline constexpr int PAYMENT_COUNT_BIT_COUNT_VER3 = 7;

class EBinFileLoaderException : public Exception {
public:
    EBinFileLoaderException(const QString &message, std::int32_t errorCode)
        : Exception(message), ErrorCode(errorCode) {}
    std::int32_t ErrorCode;
};

// One pair of a size table: a size code and the number of bytes it selects.
struct Bm {
    int Code;
    int Bytes;
};

// Loads a whole binary day journal (SALEDATA.BIN, written by the tills) into memory and hands it out
// ticket by ticket. The file is untrusted: every failure is answered with false and LastErrorCode /
// LastErrorText, never with an exception or a read outside the file.
class TBinSaleDataLoader {
public:
    TBinSaleDataLoader();
    ~TBinSaleDataLoader();
    TBinSaleDataLoader(const TBinSaleDataLoader &) = delete;
    TBinSaleDataLoader &operator=(const TBinSaleDataLoader &) = delete;

    // Reads the whole file behind `fileHandle` from its beginning and positions at the first ticket.
    // With `closeHandle` the loader closes the handle when it gives it up; the owner of the handle may
    // close it as soon as this returns, since the loader keeps its own copy.
    bool OpenFile(int fileHandle, bool closeHandle);
    bool GotoFirstTicket();
    // Decodes the next ticket into `ticket` (reset by the caller), appending its lines. At the end of
    // the data the answer is false with LastErrorCode BIN_ERR_EOF.
    bool ReadTicket(TTicket &ticket);

    int TicketCount() const { return FTicketCount; }
    int BinFileVersion() const { return FBinFileVersion; }
    int CurrFlagSize() const { return FCurrFlagSize; }
    int CurrProductCountBitCount() const { return FCurrProductCountBitCount; }
    int CurrPaymentCountBitCount() const { return FCurrPaymentCountBitCount; }

    std::int32_t LastErrorCode = BIN_ERR_NO_ERROR;
    QString LastErrorText;

    // The value encodings of the file.
    static Money IntToCurr(std::uint32_t value, bool fourDecimals);
    static std::int32_t BinToInt(std::uint32_t value);
    // The checksum of `stream` from `position` to its end.
    static std::uint32_t CalcHash(const QByteArray &stream, qsizetype position);

private:
    void GiveUpHandle();
    void ForgetFile();
    void ReadWholeFile();
    void Prepare();
    void DecodeTicket(TTicket &ticket);
    void SetError(std::int32_t code, const QString &text);
    // Runs one step; a failure becomes LastErrorCode and LastErrorText (5 for an unexpected one).
    template <class Step>
    bool Attempt(Step step);
    QString PositionInfo() const;
    double DosDateTime(std::uint32_t value);

    // Reads `bytes` (0 to 4) little-endian bytes; past the end of the data it throws code 2.
    std::uint32_t ReadNumber(int bytes);

    int FFileHandle = -1;
    bool FCloseHandle = false;
    QByteArray FMemStream;
    qsizetype FStreamPos = 0;
    int FTicketCount = -1;
    int FBinFileVersion = -1;
    qsizetype FFirstTicketPos = 0;
    int FCurrentTicketIndex = -1;
    int FCurrentProductIndex = -1;
    int FCurrentPaymentIndex = -1;
    int FCurrFlagSize = 0;
    int FCurrProductCountBitCount = 0;
    int FCurrPaymentCountBitCount = 0;
    std::uint32_t FFileHash = 0;
    // The date of the previous ticket and its day number: a journal holds one day.
    static constexpr std::uint32_t NoDosDate = 0xFFFFFFFF;
    std::uint32_t FLastDosDate = NoDosDate;
    double FLastDay = 0;
};
