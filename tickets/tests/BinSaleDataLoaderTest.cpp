#include "tickets/tests/TicketTestLines.h"
#include "tickets/BinSaleDataLoader.h"
#include "tickets/JournalTicket.h"
#include "tickets/tests/BinJournalWriter.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace {

// Day numbers (days since 30 December 1899) of the dates used below.
constexpr double Day20231231 = 45291;
constexpr double Day20240229 = 45351;
constexpr double Day20240305 = 45356;

double At(double day, int hour, int minute, int second)
{
    return day + double(hour * 3600 + minute * 60 + second) / 86400.0;
}

using TicketTestLines::M;

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', "").replace('|', ""));
}

// Loads `bytes` from a file in a temporary folder, as the journal module does.
class LoadedJournal {
public:
    explicit LoadedJournal(const QByteArray &bytes)
    {
        const QString path = QDir(FDir.path()).filePath(QStringLiteral("SALEDATA.BIN"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw Exception(QStringLiteral("fixture not written"));
        file.close();
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
        Opened = Loader.OpenFile(fd, true);
    }
    // Reads every ticket; the loader's code after the last read tells how reading ended.
    std::vector<std::unique_ptr<TTicket>> ReadAll()
    {
        std::vector<std::unique_ptr<TTicket>> tickets;
        for (;;) {
            auto ticket = std::make_unique<TTicket>();
            if (!Loader.ReadTicket(*ticket))
                break;
            tickets.push_back(std::move(ticket));
        }
        return tickets;
    }

    QTemporaryDir FDir;
    TBinSaleDataLoader Loader;
    bool Opened = false;
};

void ExpectSameTicket(const TTicket &actual, const TTicket &expected)
{
    EXPECT_EQ(actual.TicketHeader, expected.TicketHeader);
    EXPECT_EQ(actual.Couverts, expected.Couverts);
    EXPECT_EQ(actual.Remark, expected.Remark);
    ASSERT_EQ(actual.Products().size(), expected.Products().size());
    for (std::size_t i = 0; i < actual.Products().size(); ++i)
        EXPECT_EQ(*actual.Products()[i], *expected.Products()[i]) << "product " << i;
    ASSERT_EQ(actual.Payments().size(), expected.Payments().size());
    for (std::size_t i = 0; i < actual.Payments().size(); ++i)
        EXPECT_EQ(*actual.Payments()[i], *expected.Payments()[i]) << "payment " << i;
}

TProduct &Line(TTicket &ticket, int qty, int plu, const char *total)
{
    TProduct &p = ticket.AddProduct(std::make_unique<TProduct>());
    p.nNr = qty;
    p.nPlu = Money::FromInt(plu);
    p.nTotalPr = M(total);
    return p;
}

TPayment &Pay(TTicket &ticket, const char *amount, int method)
{
    TPayment &p = ticket.AddPayment(std::make_unique<TPayment>());
    p.nTotalPr = M(amount);
    p.nRate = Money::FromInt(1);
    p.nTypeNr = method;
    return p;
}

// Each ticket below is assembled byte by byte from the layout: the flag bits are listed in file
// order, lowest bit first, and the values after them in the byte counts their size codes select.

// Version 1, a shop ticket: two lines (one returned), cash.
//   flags (62 bits): products 2 (bits 0-10), payments 1 (11-15), till/ticket/user size 0 (16-18),
//   sale type 0 (19-21), sale-type number size 0 (22-24), price level-1 0 (25-27), staff size 0 (28),
//   business unit size 1 (29), couverts size 0 (30), qty 1 (31-32), plu 2 (33-34), disc 0,
//   total 1 (37-38), weight/cost/sales acc/VAT acc 0, VAT 1 (47-48), product/ticket discount 0,
//   payment amount 1 (53-54), rate flag 0 (55), whos 0, ledger 0, method 1 (60-61)
//   -> bits 1, 11, 29, 31, 34, 37, 47, 53, 60 -> 02 08 00 A0 24 80 20 10
const char *const Version1Ticket =
    "01 | 010000 | 02 08 00 A0 24 80 20 10"
    "| 01 | 2C01 | 02 | EF516558 | 01"        // till 1, ticket 300, user 2, 05.03.2024 10:15:30, unit 1
    "| 04 E903 5A05 06"                        // qty 2, plu 1001, 5.90, VAT 6
    "| 03 2A00 B202 15"                        // qty -1, plu 42, -2.50, VAT 21
    "| 2803 01";                               // 3.40, method 1

std::unique_ptr<TTicket> Version1Expected()
{
    auto t = std::make_unique<TTicket>();
    t->TicketHeader = {1, 300, 2, 0, 0, Money(), At(Day20240305, 10, 15, 30), 1, 1, 0, 0};
    Line(*t, 2, 1001, "5.90").nVatPercent = Money::FromInt(6);
    Line(*t, -1, 42, "-2.50").nVatPercent = Money::FromInt(21);
    Pay(*t, "3.40", 1);
    return t;
}

// Version 2, a table ticket with every product and payment field, four-byte amounts, an exchange
// rate and a staff code.
//   flags (64 bits): products 1 (bit 0), payments 1 (bits 11-17), till size 0 (18), ticket size 1 (19),
//   user size 1 (20), sale type 1 (21-23), sale-type number size 1 (24-26), price level-1 2 (27-29),
//   staff 1 (30), unit 1 (31), couverts 1 (32), qty 1 (33-34), plu 3 (35-36), disc 1 (37-38),
//   total 3 (39-40), weight 2 (41-42), cost 1 (43-44), sales acc 2 (45-46), VAT acc 2 (47-48),
//   VAT 2 (49-50), product disc 1 (51-52), ticket disc 1 (53-54), amount 3 (55-56), rate 1 (57),
//   whos 1 (58-59), ledger 2 (60-61), method 1 (62-63) -> 01 08 38 D1 BB 4D AD 67
const char *const Version2Ticket =
    "02 | 010000 | 01 08 38 D1 BB 4D AD 67"
    "| 02 | 701101 | 2C01 | 7DBF9F57"          // till 2, ticket 70000, user 300, 31.12.2023 23:59:58
    "| 0C | 40E201 | 02 | 08"                   // table 12, staff 123456, unit 2, couverts 4
    "| 02 | 701101 | 0001 | 4E40E201"         // qty 1, plu 70000, disc 1.00, total 123456.78
    "| B80B | 050A | 581B | C301"               // weight 1500, cost 10.05, accounts 7000 and 451
    "| 3205 | 3200 | 9900"                      // VAT 5.50 %, product disc 0.50, ticket disc -0.25
    "| 4E3FE201 | D2840000 | 07 | 4416 | 03";   // 123455.78 at rate 1.1234, whos 7, ledger 5700, method 3

std::unique_ptr<TTicket> Version2Expected()
{
    auto t = std::make_unique<TTicket>();
    t->TicketHeader = {2, 70000, 300, 0, 1, Money::FromInt(12), At(Day20231231, 23, 59, 58), 2, 3, 0, 0};
    t->Couverts = 4;
    TProduct &p = Line(*t, 1, 70000, "123456.78");
    p.nDisc = M("1.00");
    p.nWeight = 1500;
    p.nCost = M("10.05");
    p.nSaleAcc = 7000;
    p.nVatAcc = 451;
    p.nVatPercent = M("5.50");
    p.nProdDiscount = M("0.50");
    p.nTicketDiscount = M("-0.25");
    TPayment &pay = Pay(*t, "123455.78", 3);
    pay.nRate = M("1.1234");
    pay.Whos = 7;
    pay.nFinAccount = 5700;
    pay.StaffCode = 123456;
    return t;
}

// Version 3, a money action with a remark and no products.
//   flags (67 bits): products 0 (0-12), payments 1 (13-19), sizes 0 (20-22), sale type 7 (23-25),
//   sale-type number size 0 (26-28), price level-1 7 (29-31), staff/unit/couverts 0 (32-34),
//   remark 1 (35), product sizes 0 (36-57), amount 1 (58-59), rate 0 (60), whos 0, ledger 0 (61-64),
//   method 1 (65-66) -> 00 20 80 E3 08 00 00 04 02
const char *const Version3Ticket =
    "03 | 010000 | 00 20 80 E3 08 00 00 04 02"
    "| 01 | 0500 | 01 | 00005D58"              // till 1, ticket 5, user 1, 29.02.2024 00:00:00
    "| 436166E9 00"                            // "Café" in the Windows code page
    "| 8014 | 01";                              // -20.00, method 1

std::unique_ptr<TTicket> Version3Expected()
{
    auto t = std::make_unique<TTicket>();
    t->TicketHeader = {1, 5, 1, 0, 7, Money(), At(Day20240229, 0, 0, 0), 0, 8, 0, 0};
    t->Remark = QStringLiteral("Caf\u00e9");
    Pay(*t, "-20.00", 1);
    return t;
}

// Version 4: the version 3 layout behind a checksum.
//   flags: products 1 (bit 0), payments 2 (bits 13-19), sale type 2 (23-25), sale-type number size 2
//   (26-28), price level-1 1 (29-31), couverts size 1 (34), remark 0 (35), qty 1 (36-37), total 1
//   (42-43), weight 2 (44-45), amount 1 (58-59), ledger 1 (63-64), method 1 (65-66)
//   -> 01 40 00 29 14 24 00 84 02
const char *const Version4Ticket =
    "04 | 6BCE046A | 010000 | 01 40 00 29 14 24 00 84 02"
    "| 01 | FFFF | FF | 42906558 | D204 | 03"   // till 1, ticket 65535, user 255, 05.03.2024 18:02:04,
                                                // client 1234, couverts -1
    "| 06 | 6300 | F501"                         // qty 3, plu 0, 0.99, weight -250
    "| 3200 | FA | 01 | 3100 | 00 | 02";        // 0.50 ledger 250 method 1, 0.49 ledger 0 method 2

std::unique_ptr<TTicket> Version4Expected()
{
    auto t = std::make_unique<TTicket>();
    t->TicketHeader = {1, 65535, 255, 0, 2, Money::FromInt(1234), At(Day20240305, 18, 2, 4), 0, 2, 0, 0};
    t->Couverts = -1;
    Line(*t, 3, 0, "0.99").nWeight = -250;
    Pay(*t, "0.50", 1).nFinAccount = 250;
    Pay(*t, "0.49", 2);
    return t;
}

struct AssembledCase {
    int version;
    const char *bytes;
    std::unique_ptr<TTicket> (*expected)();
};

const AssembledCase AssembledCases[] = {
    {1, Version1Ticket, Version1Expected},
    {2, Version2Ticket, Version2Expected},
    {3, Version3Ticket, Version3Expected},
    {4, Version4Ticket, Version4Expected},
};

} // namespace

TEST(BinSaleDataLoader, DecodesAssembledTicketsOfEveryVersion)
{
    for (const AssembledCase &c : AssembledCases) {
        SCOPED_TRACE(c.version);
        LoadedJournal journal(Hex(c.bytes));
        ASSERT_TRUE(journal.Opened) << journal.Loader.LastErrorText.toStdString();
        EXPECT_EQ(journal.Loader.BinFileVersion(), c.version);
        EXPECT_EQ(journal.Loader.TicketCount(), 1);
        EXPECT_EQ(journal.Loader.CurrFlagSize(), c.version < 3 ? 8 : 9);
        EXPECT_EQ(journal.Loader.CurrProductCountBitCount(), c.version < 3 ? 11 : 13);
        EXPECT_EQ(journal.Loader.CurrPaymentCountBitCount(), c.version == 1 ? 5 : 7);
        const auto tickets = journal.ReadAll();
        EXPECT_EQ(journal.Loader.LastErrorCode, BIN_ERR_EOF);
        ASSERT_EQ(tickets.size(), 1u);
        ExpectSameTicket(*tickets[0], *c.expected());
    }
}

// The writer used by the tests, the benchmarks and the demo must give the same bytes as the layout.
TEST(BinJournalWriter, WritesTheAssembledBytes)
{
    for (const AssembledCase &c : AssembledCases) {
        TBinJournalWriter writer(c.version);
        writer.AddTicket(*c.expected());
        EXPECT_EQ(writer.Bytes().toHex(' '), Hex(c.bytes).toHex(' ')) << "version " << c.version;
    }
}

TEST(BinJournalWriter, RefusesWhatTheFormatCanNotHold)
{
    const auto refused = [](int version, void (*change)(TTicket &)) {
        auto ticket = Version1Expected();
        change(*ticket);
        TBinJournalWriter writer(version);
        EXPECT_THROW(writer.AddTicket(*ticket), Exception);
    };
    refused(4, [](TTicket &t) { t.TicketHeader.nSaleType = 101; });
    refused(4, [](TTicket &t) { t.TicketHeader.nPriceLevel = 9; });
    refused(4, [](TTicket &t) { t.Products()[0]->nTotalPr = M("1.005"); });
    refused(4, [](TTicket &t) { t.TicketHeader.nTypeNr = M("2.5"); });
    refused(4, [](TTicket &t) { t.TicketHeader.dDateTime = At(Day20240305, 10, 15, 31); });
    refused(2, [](TTicket &t) { t.Remark = QStringLiteral("no remarks before version 3"); });
    refused(4, [](TTicket &t) { t.Payments()[0]->StaffCode = 5; Pay(t, "1", 1); });
}

TEST(BinSaleDataLoader, MoneyEncodings)
{
    struct Case { std::uint32_t n; bool four; const char *expected; };
    const Case cases[] = {
        {0x0C85, false, "-12.05"}, {0x0C05, false, "12.05"}, {0x0000, false, "0"},
        {0x0163, false, "1.99"}, {0xFFFFFFFF, false, "-16777216.27"},   // hundredths above 99 carry on
        {0xC4D2, true, "-1.1234"}, {0x84D2, true, "1.1234"}, {0x8000, true, "1"},
        {0x7FFF, true, "-1.6383"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TBinSaleDataLoader::IntToCurr(c.n, c.four), M(c.expected)) << std::hex << c.n;

    struct SignCase { std::uint32_t n; std::int32_t expected; };
    const SignCase signs[] = {{0, 0}, {1, 0}, {2, 1}, {3, -1}, {0xFFFFFF, -8388607}, {0xFFFFFFFF, -2147483647}};
    for (const SignCase &c : signs)
        EXPECT_EQ(TBinSaleDataLoader::BinToInt(c.n), c.expected) << c.n;
}

TEST(BinSaleDataLoader, ChecksumRotatesAndXors)
{
    // 0 -> 1, rotl 2 -> 4, rotl 2 -> 16 over the bytes 01 00 00
    EXPECT_EQ(TBinSaleDataLoader::CalcHash(Hex("FFFFFFFFFF010000"), 5), 0x10u);
    EXPECT_EQ(TBinSaleDataLoader::CalcHash(Hex("C0000000"), 0), 0x3000u);
    EXPECT_EQ(TBinSaleDataLoader::CalcHash(Hex("C0 00000000 00000000 00000000 00"), 0), 3u);   // bits 6, 7 rotated 26 left

    // The same as rotating and XORing byte by byte, for every length and start.
    std::mt19937 random(7);
    QByteArray bytes;
    for (int i = 0; i < 80; ++i)
        bytes.append(char(random()));
    for (qsizetype length = 0; length <= bytes.size(); ++length) {
        const QByteArray stream = bytes.left(length);
        for (qsizetype position = 0; position <= length; position += 3) {
            std::uint32_t expected = 0;
            for (qsizetype i = position; i < length; ++i)
                expected = ((expected << 2) | (expected >> 30)) ^ std::uint8_t(stream[i]);
            ASSERT_EQ(TBinSaleDataLoader::CalcHash(stream, position), expected) << length << " from " << position;
        }
    }

    LoadedJournal empty(Hex("04 10000000 010000"));   // one ticket announced, none there
    ASSERT_TRUE(empty.Opened) << empty.Loader.LastErrorText.toStdString();
    EXPECT_TRUE(empty.ReadAll().empty());
    EXPECT_EQ(empty.Loader.LastErrorCode, BIN_ERR_EOF);
}

TEST(BinSaleDataLoader, OpenErrors)
{
    struct Case { const char *name; QByteArray bytes; std::int32_t code; const char *text; };
    QByteArray flipped = Hex(Version4Ticket);
    flipped[20] = char(flipped[20] ^ 0x10);
    const Case cases[] = {
        {"empty", QByteArray(), BIN_ERR_DAMAGED_FILE, "Binary file is incomplete or damaged."},
        {"version 5", Hex("05 010000"), BIN_ERR_INCOMPATIBLE_FILE, "Binary file is incompatible with loader."},
        {"version 255", Hex("FF"), BIN_ERR_INCOMPATIBLE_FILE, "Binary file is incompatible with loader."},
        {"no count", Hex("01 0100"), BIN_ERR_DAMAGED_FILE, "Binary file is incomplete or damaged."},
        {"no checksum", Hex("04 10"), BIN_ERR_DAMAGED_FILE, "Binary file is incomplete or damaged."},
        {"flipped bit", flipped, BIN_ERR_CHECKSUM_ERROR, "Binary file is corrupt. Checksum error."},
    };
    for (const Case &c : cases) {
        LoadedJournal journal(c.bytes);
        EXPECT_FALSE(journal.Opened) << c.name;
        EXPECT_EQ(journal.Loader.LastErrorCode, c.code) << c.name;
        EXPECT_EQ(journal.Loader.LastErrorText, QString::fromLatin1(c.text)) << c.name;
        EXPECT_EQ(journal.Loader.BinFileVersion(), -1) << c.name;
        EXPECT_EQ(journal.Loader.TicketCount(), -1) << c.name;
        EXPECT_FALSE(journal.Loader.GotoFirstTicket()) << c.name;
        TTicket ticket;
        EXPECT_FALSE(journal.Loader.ReadTicket(ticket)) << c.name;
    }
}

TEST(BinSaleDataLoader, ChecksumCatchesEveryChangedByte)
{
    const QByteArray good = Hex(Version4Ticket);
    for (qsizetype i = 1; i < good.size(); ++i) {
        QByteArray bad = good;
        bad[i] = char(bad[i] ^ (1 << (i % 8)));
        LoadedJournal journal(bad);
        EXPECT_FALSE(journal.Opened) << i;
        EXPECT_EQ(journal.Loader.LastErrorCode, BIN_ERR_CHECKSUM_ERROR) << i;
    }
}

TEST(BinSaleDataLoader, TruncatedFileAtEveryLength)
{
    const QByteArray whole = Hex(Version1Ticket);
    for (qsizetype length = 0; length < whole.size(); ++length) {
        LoadedJournal journal(whole.left(length));
        if (length < 4) {   // version and ticket count
            EXPECT_FALSE(journal.Opened) << length;
            EXPECT_EQ(journal.Loader.LastErrorCode, BIN_ERR_DAMAGED_FILE) << length;
            continue;
        }
        ASSERT_TRUE(journal.Opened) << length;
        EXPECT_TRUE(journal.ReadAll().empty()) << length;
        // Fewer than two bytes after the header is the end of the data; more is a cut record.
        EXPECT_EQ(journal.Loader.LastErrorCode, length < 6 ? BIN_ERR_EOF : BIN_ERR_DAMAGED_FILE) << length;
        EXPECT_EQ(journal.Loader.LastErrorText.isEmpty(), length < 6) << length;
    }
}

TEST(BinSaleDataLoader, EndOfDataAfterTheLastTicket)
{
    for (const QByteArray &tail : {QByteArray(), QByteArray(1, '\x7F')}) {
        QByteArray bytes = Hex(Version1Ticket) + Hex(Version1Ticket).mid(4) + tail;
        bytes[1] = 7;   // the announced count does not stop reading
        LoadedJournal journal(bytes);
        ASSERT_TRUE(journal.Opened);
        EXPECT_EQ(journal.Loader.TicketCount(), 7);
        EXPECT_EQ(journal.ReadAll().size(), 2u) << tail.size();
        EXPECT_EQ(journal.Loader.LastErrorCode, BIN_ERR_EOF) << tail.size();
        EXPECT_TRUE(journal.Loader.LastErrorText.isEmpty());
    }
}

TEST(BinSaleDataLoader, RecordErrors)
{
    struct Case { const char *name; const char *bytes; std::int32_t code; const char *text; };
    const Case cases[] = {
        {"empty remark", "03 010000 | 00 20 80 E3 08 00 00 04 02 | 01 0500 01 00005D58 | 00 | 8014 01",
         BIN_ERR_DAMAGED_FILE, "Remark string can not be empty."},
        {"remark without its end", "03 010000 | 00 20 80 E3 08 00 00 04 02 | 01 0500 01 00005D58 | 436166",
         BIN_ERR_DAMAGED_FILE, "Binary file is incomplete or damaged."},
        {"month 13", "01 010000 | 00 00 00 00 00 00 00 00 | 01 0100 01 0000A559", BIN_ERR_UNKNOWN_ERROR, nullptr},
        {"30 February", "01 010000 | 00 00 00 00 00 00 00 00 | 01 0100 01 00005E58", BIN_ERR_UNKNOWN_ERROR, nullptr},
        {"hour 24", "01 010000 | 00 00 00 00 00 00 00 00 | 01 0100 01 00C06558", BIN_ERR_UNKNOWN_ERROR, nullptr},
        {"62 seconds", "01 010000 | 00 00 00 00 00 00 00 00 | 01 0100 01 1F006558", BIN_ERR_UNKNOWN_ERROR, nullptr},
    };
    for (const Case &c : cases) {
        LoadedJournal journal(Hex(c.bytes));
        ASSERT_TRUE(journal.Opened) << c.name;
        EXPECT_TRUE(journal.ReadAll().empty()) << c.name;
        EXPECT_EQ(journal.Loader.LastErrorCode, c.code) << c.name;
        if (c.text)
            EXPECT_EQ(journal.Loader.LastErrorText, QString::fromLatin1(c.text)) << c.name;
        else
            EXPECT_FALSE(journal.Loader.LastErrorText.isEmpty()) << c.name;
    }
}

TEST(BinSaleDataLoader, SizeCodeWithoutPairTakesTheLastPair)
{
    // The version 3 ticket with sale-type number size 5 (bits 26 and 28): table C has no pair for 5,
    // so its last pair's three bytes follow the date.
    LoadedJournal journal(Hex("03 010000 | 00 20 80 F7 08 00 00 04 02 | 01 0500 01 00005D58 | 010203"
                              "| 436166E900 | 8014 01"));
    ASSERT_TRUE(journal.Opened);
    const auto tickets = journal.ReadAll();
    ASSERT_EQ(tickets.size(), 1u) << journal.Loader.LastErrorText.toStdString();
    EXPECT_EQ(tickets[0]->TicketHeader.nTypeNr, Money::FromInt(0x030201));
    EXPECT_EQ(tickets[0]->Remark, QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(tickets[0]->Payments().at(0)->nTotalPr, M("-20"));
}

TEST(BinSaleDataLoader, Version2ReadsAFullPaymentCount)
{
    // Payment count bits 11-17 all set, every size 0: 127 payments of no bytes each.
    LoadedJournal journal(Hex("02 010000 | 00 F8 03 00 00 00 00 00 | 01 0100 01 00006558"));
    ASSERT_TRUE(journal.Opened);
    const auto tickets = journal.ReadAll();
    ASSERT_EQ(tickets.size(), 1u) << journal.Loader.LastErrorText.toStdString();
    ASSERT_EQ(tickets[0]->Payments().size(), 127u);
    EXPECT_EQ(tickets[0]->Payments()[126]->nRate, Money::FromInt(1));
    EXPECT_EQ(tickets[0]->Payments()[126]->nTotalPr, Money());
}

TEST(BinSaleDataLoader, VersionZeroHasTheNewBlockWithoutTheRemarkBit)
{
    // Bit 35 set: in version 3 the remark flag, in version 0 the low bit of the quantity size.
    const char *record = "010000 | 00 00 00 00 08 00 00 00 00 | 01 0100 01 00006558";
    LoadedJournal zero(Hex("00") + Hex(record));
    ASSERT_TRUE(zero.Opened);
    EXPECT_EQ(zero.Loader.CurrFlagSize(), 9);
    const auto tickets = zero.ReadAll();
    ASSERT_EQ(tickets.size(), 1u) << zero.Loader.LastErrorText.toStdString();
    EXPECT_TRUE(tickets[0]->Remark.isEmpty());
    EXPECT_EQ(tickets[0]->TicketHeader.dDateTime, Day20240305);

    LoadedJournal three(Hex("03") + Hex(record));
    EXPECT_TRUE(three.ReadAll().empty());
    EXPECT_EQ(three.Loader.LastErrorCode, BIN_ERR_DAMAGED_FILE);
}

TEST(BinSaleDataLoader, RewindAndReplaceTheFile)
{
    TBinJournalWriter writer(4);
    auto first = Version1Expected();
    auto second = Version4Expected();
    writer.AddTicket(*first);
    writer.AddTicket(*second);
    LoadedJournal journal(writer.Bytes());
    ASSERT_TRUE(journal.Opened);
    ASSERT_EQ(journal.ReadAll().size(), 2u);
    ASSERT_TRUE(journal.Loader.GotoFirstTicket());
    TTicket again;
    ASSERT_TRUE(journal.Loader.ReadTicket(again));
    ExpectSameTicket(again, *first);

    // A second file replaces the first; the handle of the first, owned by the loader, is closed.
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("SALEDATA.BIN"));
    TBinJournalWriter other(2);
    other.AddTicket(*Version2Expected());
    other.WriteFile(path);
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    ASSERT_TRUE(journal.Loader.OpenFile(fd, false));
    ::close(fd);    // the loader keeps its copy
    TTicket fromOther;
    ASSERT_TRUE(journal.Loader.ReadTicket(fromOther));
    ExpectSameTicket(fromOther, *Version2Expected());

    // A handle the loader owns is closed when it is given up, also after a failed open.
    const int owned = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    const int empty = ::open("/dev/null", O_RDONLY);
    ASSERT_TRUE(journal.Loader.OpenFile(owned, true));
    EXPECT_FALSE(journal.Loader.OpenFile(empty, true));
    EXPECT_EQ(::fcntl(owned, F_GETFD), -1);
    EXPECT_EQ(::fcntl(empty, F_GETFD), -1);
}

// Written tickets of every version read back as they were described.
TEST(BinSaleDataLoader, RoundTripOfRandomTickets)
{
    std::mt19937 random(18);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto cents = [&](int maxUnits) { return Money::FromRaw(std::int64_t(pick(-maxUnits, maxUnits)) * 100 * (pick(0, 3) ? 1 : 100)); };
    for (int version = 0; version <= 4; ++version) {
        std::vector<std::unique_ptr<TTicket>> written;
        TBinJournalWriter writer(version);
        for (int n = 0; n < 200; ++n) {
            auto t = std::make_unique<TTicket>();
            t->TicketHeader = {pick(1, 300), pick(1, 16'000'000), pick(0, 2000), 0, pick(0, 7),
                               Money::FromInt(pick(0, 99999)), At(Day20240229 + pick(-9000, 9000), pick(0, 23), pick(0, 59), 2 * pick(0, 29)),
                               pick(0, 255), pick(1, 8), 0, 0};
            t->Couverts = pick(-127, 127);
            if (version >= 3 && pick(0, 3) == 0)
                t->Remark = QStringLiteral("Table by the window \u20ac%1").arg(n);
            for (int i = pick(0, 12); i > 0; --i) {
                TProduct &p = Line(*t, pick(-1000, 1000), pick(0, 16'000'000), "0");
                p.nTotalPr = cents(100000);
                p.nDisc = cents(100);
                p.nWeight = pick(-50000, 50000);
                p.nCost = cents(1000);
                p.nSaleAcc = pick(0, 999999);
                p.nVatAcc = pick(0, 9999);
                p.nVatPercent = pick(0, 1) ? Money::FromInt(pick(0, 25)) : Money::FromRaw(pick(0, 2500) * 100);
                p.nProdDiscount = cents(50);
                p.nTicketDiscount = cents(50);
            }
            const int staff = pick(0, 1) ? 0 : pick(1, 16'000'000);
            const bool foreign = pick(0, 4) == 0;
            for (int i = pick(0, version == 1 ? 31 : 4); i > 0; --i) {
                TPayment &pay = Pay(*t, "0", pick(0, 300));
                pay.nTotalPr = cents(200000);
                pay.Whos = pick(0, 100);
                pay.nFinAccount = pick(0, 99999);
                pay.StaffCode = staff;
                if (foreign)
                    pay.nRate = Money::FromRaw(pick(0, 50000000));
            }
            writer.AddTicket(*t);
            written.push_back(std::move(t));
        }
        LoadedJournal journal(writer.Bytes());
        ASSERT_TRUE(journal.Opened) << version;
        const auto read = journal.ReadAll();
        EXPECT_EQ(journal.Loader.LastErrorCode, BIN_ERR_EOF) << journal.Loader.LastErrorText.toStdString();
        ASSERT_EQ(read.size(), written.size()) << version;
        for (std::size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "version " << version << " ticket " << i);
            ExpectSameTicket(*read[i], *written[i]);
        }
    }
}

TALLRIC_TEST_HELPER(ReadBinJournal)
{
    const int fd = ::open(args.value(0).toLocal8Bit().constData(), O_RDONLY);
    TBinSaleDataLoader loader;
    TTicket ticket;
    if (loader.OpenFile(fd, true)) {
        while (loader.ReadTicket(ticket))
            ticket.Reset();
    }
    std::fputs(loader.LastErrorText.toUtf8().constData(), stdout);
    return loader.LastErrorCode;
}

// Started with the switch "debug", a reading error tells where in the file it happened.
TEST(BinSaleDataLoader, DebugSwitchAddsThePosition)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("SALEDATA.BIN"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Hex(Version1Ticket).left(30));   // cut in the second product's total price
    file.close();
    for (const QString &sw : {QStringLiteral("-DEBUG"), QStringLiteral("/debug"), QStringLiteral("-nodebug")}) {
        QProcess helper;
        helper.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("ReadBinJournal"), path, sw});
        ASSERT_TRUE(helper.waitForFinished(30000));
        EXPECT_EQ(helper.exitCode(), BIN_ERR_DAMAGED_FILE);
        const QByteArray text = helper.readAllStandardOutput();
        if (sw == QStringLiteral("-nodebug"))
            EXPECT_EQ(text, "Binary file is incomplete or damaged.");
        else
            EXPECT_EQ(text, "Binary file is incomplete or damaged.\r\n TicketCount = 1\r\n CurrentTicket = 0"
                            "\r\n CurrentProduct = 2\r\n CurrentPayment = 0\r\n CurrentStreamPos = 30") << sw.toStdString();
    }
}
