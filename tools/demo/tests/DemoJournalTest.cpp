#include "tools/demo/DemoJournal.h"

#include "tickets/BinSaleDataLoader.h"
#include "tickets/JournalTicket.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>

namespace {

std::vector<std::unique_ptr<TTicket>> LoadDay(const QString &path, std::int32_t *endCode)
{
    TBinSaleDataLoader loader;
    std::vector<std::unique_ptr<TTicket>> tickets;
    *endCode = -1;
    if (!loader.OpenFile(::open(path.toLocal8Bit().constData(), O_RDONLY), true))
        return tickets;
    for (;;) {
        auto ticket = std::make_unique<TTicket>();
        if (!loader.ReadTicket(*ticket))
            break;
        tickets.push_back(std::move(ticket));
    }
    *endCode = loader.LastErrorCode;
    return tickets;
}

} // namespace

// Two weeks up to Sunday 17 March 2024: the shop closes on Sundays, the bistro on Mondays.
TEST(DemoJournal, TwoWeeksOfBothTills)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteDemoJournal(dir.path(), QDate(2024, 3, 18));
    const QStringList folders = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_EQ(folders.size(), 14);

    int lastTicket[3] = {0, 0, 0};
    for (QDate day(2024, 3, 4); day < QDate(2024, 3, 18); day = day.addDays(1)) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        std::int32_t endCode = 0;
        const auto tickets = LoadDay(QDir(dir.path()).filePath(day.toString("ddMMyy") + "/SALEDATA.BIN"), &endCode);
        EXPECT_EQ(endCode, BIN_ERR_EOF);
        ASSERT_GE(tickets.size(), 50u);
        const double dayNumber = double(QDate(1899, 12, 30).daysTo(day));
        double previous = dayNumber;
        int perStation[3] = {0, 0, 0};
        for (const auto &t : tickets) {
            const TJournalTicketHeader &h = t->TicketHeader;
            ASSERT_TRUE(h.nPOS == 1 || h.nPOS == 2);
            ++perStation[h.nPOS];
            if (lastTicket[h.nPOS]) {
                EXPECT_EQ(h.nTicket, lastTicket[h.nPOS] + 1);
            }
            lastTicket[h.nPOS] = h.nTicket;
            EXPECT_GE(h.dDateTime, previous);
            EXPECT_LT(h.dDateTime, dayNumber + 1);
            previous = h.dDateTime;
            EXPECT_FALSE(t->Products().empty());
            ASSERT_EQ(t->Payments().size(), 1u);
            EXPECT_EQ(t->Payments()[0]->nTotalPr, t->GetSubtotal());
            if (h.nSaleType == 1) {
                EXPECT_GE(t->Couverts, 1);
            }
        }
        EXPECT_EQ(perStation[1] == 0, day.dayOfWeek() == Qt::Sunday);
        EXPECT_EQ(perStation[2] == 0, day.dayOfWeek() == Qt::Monday);
    }
}

TEST(DemoJournal, SameDaySameTickets)
{
    QTemporaryDir first, second;
    WriteDemoJournal(first.path(), QDate(2024, 3, 18), 2);
    WriteDemoJournal(second.path(), QDate(2024, 3, 18), 2);
    QFile a(first.path() + "/170324/SALEDATA.BIN"), b(second.path() + "/170324/SALEDATA.BIN");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}
