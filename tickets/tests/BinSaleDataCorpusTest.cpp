// Damaged binary journals kept beside the tests (tickets/tests/corpus/bin-sale-data): each file is
// named "<code>-<what>.bin", the loader's result code once the file is opened and read to its end.
// The fuzz target starts from the same folder; its merged corpus is kept there as "<code>-fuzz-*.bin".
#include "tickets/BinSaleDataLoader.h"
#include "tickets/JournalTicket.h"
#include "tickets/tests/BinJournalWriter.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QString CorpusFolder()
{
    return TestSupport::SourceDir() + QStringLiteral("/tickets/tests/corpus/bin-sale-data");
}

// Opens and reads the whole file; the code it ends with.
std::int32_t ReplayCode(const QString &path, int *tickets)
{
    TBinSaleDataLoader loader;
    *tickets = 0;
    if (!loader.OpenFile(::open(path.toLocal8Bit().constData(), O_RDONLY), true))
        return loader.LastErrorCode;
    TTicket ticket;
    while (loader.ReadTicket(ticket)) {
        ++*tickets;
        ticket.Reset();
    }
    return loader.LastErrorCode;
}

// A small day of the shop and the bistro, the undamaged source of the corpus.
TBinJournalWriter SampleDay(int version)
{
    TBinJournalWriter writer(version);
    for (int n = 0; n < 6; ++n) {
        TTicket t;
        t.TicketHeader.nPOS = 1 + n % 2;
        t.TicketHeader.nTicket = 1000 + n;
        t.TicketHeader.nUser = 1 + n % 3;
        t.TicketHeader.nSaleType = n % 2;
        t.TicketHeader.nTypeNr = Money::FromInt(n % 2 ? 4 + n : 0);
        t.TicketHeader.nPriceLevel = 1;
        t.TicketHeader.nBusUnit = 1 + n % 2;
        t.TicketHeader.dDateTime = 45356 + double(36000 + n * 600) / 86400.0;
        t.Couverts = n % 2 ? 2 : 0;
        if (version >= 3 && n == 3)
            t.Remark = QStringLiteral("Birthday, bring the cake at 9");
        Money total;
        for (int i = 0; i <= n; ++i) {
            TProduct &p = t.AddProduct(std::make_unique<TProduct>());
            p.nNr = 1 + i % 2;
            p.nPlu = Money::FromInt(1001 + i * 7);
            p.nTotalPr = Money::FromRaw(p.nNr * (18500 + i * 1200));
            p.nVatPercent = Money::FromInt(i % 2 ? 6 : 21);
            p.nSaleAcc = 7000;
            total += p.nTotalPr;
        }
        TPayment &pay = t.AddPayment(std::make_unique<TPayment>());
        pay.nTotalPr = total;
        pay.nRate = Money::FromInt(1);
        pay.nTypeNr = 1 + n % 2;
        writer.AddTicket(t);
    }
    return writer;
}

void Save(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Can not write %1").arg(file.fileName()));
}

} // namespace

TEST(BinSaleDataCorpus, EveryDamagedFileEndsWithItsCode)
{
    const QDir folder(CorpusFolder());
    const QStringList files = folder.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 15) << CorpusFolder().toStdString();
    for (const QString &name : files) {
        bool ok = false;
        const int expected = name.section(u'-', 0, 0).toInt(&ok);
        ASSERT_TRUE(ok) << name.toStdString();
        int tickets = 0;
        EXPECT_EQ(ReplayCode(folder.filePath(name), &tickets), expected) << name.toStdString();
    }
}

// Writes the corpus: `tickets_tests --helper WriteBinSaleDataCorpus <folder>`.
TALLRIC_TEST_HELPER(WriteBinSaleDataCorpus)
{
    const QString folder = args.value(0);
    const QByteArray v4 = SampleDay(4).Bytes();
    const QByteArray v3 = SampleDay(3).Bytes();
    const QByteArray v2 = SampleDay(2).Bytes();
    const QByteArray v1 = SampleDay(1).Bytes();
    const auto changed = [](QByteArray bytes, qsizetype at, char value) {
        bytes[at] = value;
        return bytes;
    };

    Save(folder, QStringLiteral("1-undamaged-v4.bin"), v4);
    Save(folder, QStringLiteral("1-undamaged-v1.bin"), v1);
    Save(folder, QStringLiteral("1-no-tickets.bin"), QByteArray::fromHex("01000000"));
    Save(folder, QStringLiteral("1-stray-byte.bin"), v2 + QByteArray(1, '\0'));
    Save(folder, QStringLiteral("1-count-beyond-data.bin"), changed(v3, 3, '\x7F'));
    Save(folder, QStringLiteral("2-empty.bin"), QByteArray());
    Save(folder, QStringLiteral("2-cut-in-count.bin"), v2.left(2));
    Save(folder, QStringLiteral("2-cut-in-checksum.bin"), v4.left(3));
    Save(folder, QStringLiteral("2-cut-in-flags.bin"), v2.left(8));
    Save(folder, QStringLiteral("2-cut-in-header.bin"), v1.left(14));
    Save(folder, QStringLiteral("2-cut-in-product.bin"), v3.left(v3.size() / 2));
    Save(folder, QStringLiteral("2-cut-in-payment.bin"), v1.left(v1.size() - 1));
    const qsizetype remark = v3.indexOf("Birthday");
    Save(folder, QStringLiteral("2-cut-in-remark.bin"), v3.left(remark + 4));
    Save(folder, QStringLiteral("2-empty-remark.bin"), v3.left(remark) + QByteArray(1, '\0'));
    // Every count and size bit set: the date is impossible ...
    Save(folder, QStringLiteral("5-all-bits-set.bin"), QByteArray::fromHex("03010000") + QByteArray(40, '\xFF'));
    // ... and with a good date, 8191 products of 37 bytes that the file does not hold.
    Save(folder, QStringLiteral("2-products-beyond-data.bin"),
         QByteArray::fromHex("03010000") + QByteArray(9 + 7, '\xFF') + QByteArray::fromHex("00006558")
             + QByteArray(8, '\xFF') + QByteArray("x", 2) + QByteArray(100, '\xFF'));
    Save(folder, QStringLiteral("3-version-5.bin"), changed(v3, 0, 5));
    Save(folder, QStringLiteral("3-version-255.bin"), changed(v1, 0, '\xFF'));
    Save(folder, QStringLiteral("5-month-zero.bin"),
         QByteArray::fromHex("01010000" "0000000000000000" "01010001" "00000058"));
    Save(folder, QStringLiteral("5-hour-31.bin"),
         QByteArray::fromHex("01010000" "0000000000000000" "01010001" "00F86558"));
    Save(folder, QStringLiteral("7-changed-byte.bin"), changed(v4, v4.size() - 3, char(v4[v4.size() - 3] ^ 0x40)));
    Save(folder, QStringLiteral("7-changed-checksum.bin"), changed(v4, 1, char(v4[1] + 1)));
    Save(folder, QStringLiteral("7-cut-v4.bin"), v4.left(v4.size() - 5));
    return 0;
}
