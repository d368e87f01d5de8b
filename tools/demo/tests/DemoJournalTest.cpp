/*
 * Generates a journal into a temporary folder with WriteDemoJournal and checks what comes back.
 * Two of the tests read it through TDemoReader, which sets up the shared settings and a journal
 * module with a fixed clock, then hands out one day's tickets at a time. BinarySource tells where
 * the day opened last came from, so it is asked right after each read. The remaining test compares
 * the journal files of two runs directly.
 */
#include "tools/demo/DemoJournal.h"

#include "core/DravikData.h"
#include "tickets/JournalModule.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A back office on the demo's folder at noon of `today`: the shop's and bistro's business day runs
// from 06:00 to 04:00.
struct TDemoReader {
    TDemoReader(const QString &folder, const QDate &today)
    {
        Data.DataPath = Data.ResultsPath = folder + u'/';
        Data.OpenTime = QTime(6, 0);
        Data.CloseTime = QTime(4, 0);
        Data.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
        // The global settings point at this object's own member, so the reader has to stay alive
        // and in place while the module is used.
        SetDravikData(&Data);
        Module = std::make_unique<TJournalModule>(Data.DataPath);
        // A fixed clock makes the running day the given date, whatever day the test is run on.
        Module->Clock = [today] { return QDateTime(today, QTime(12, 0)); };
    }
    // Clears the pointer for whoever set it, so two readers should not be alive at once.
    ~TDemoReader() { SetDravikData(nullptr); }
    // Returns the day's tickets in reading order, or an empty list if the day cannot be opened; in
    // that case the read errors are not checked either.
    std::vector<std::unique_ptr<TTicket>> Day(const QDate &day)
    {
        std::vector<std::unique_ptr<TTicket>> tickets;
        // Days are numbered from 30 December 1899, so 18 March 2024 is passed as 45369.
        if (!Module->OpenArchiveDay(false, double(QDate(1899, 12, 30).daysTo(day))))
            return tickets;
        // Each read needs a fresh ticket because the one before was moved into the list; the last
        // one, which found nothing to read, is dropped.
        for (auto ticket = Module->CreateTicket(); Module->GetNextTicket(*ticket); ticket = Module->CreateTicket())
            tickets.push_back(std::move(ticket));
        EXPECT_TRUE(Module->ReadErrors().isEmpty());
        return tickets;
    }
    // Declared before Module, so it is destroyed after it.
    TDravikData Data;
    std::unique_ptr<TJournalModule> Module;
};

} // namespace

// Two weeks up to Sunday 17 March 2024 and the running Monday: the shop closes on Sundays, the
// bistro on Mondays; the last ten days are read from their binary journals, the four before from
// their tables, the running day from the tills' live tables.
TEST(DemoJournal, TwoWeeksOfBothTillsAndTheRunningDay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDate today(2024, 3, 18);
    WriteDemoJournal(dir.path(), today);
    // One folder for each closed day, 4 to 17 March; the running day has its tables in the main
    // folder instead.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 14);
    EXPECT_EQ(QDir(dir.path()).entryList({"SALE_*.DBF"}, QDir::Files), QStringList({"SALE_1.DBF", "SALE_2.DBF"}));

    TDemoReader reader(dir.path(), today);
    // Indexed by till number, so slot 0 stays unused. It lives outside the day loop because
    // numbering must run on from one day to the next, also across a closing day.
    int lastTicket[3] = {0, 0, 0};
    int dollarTickets = 0;
    int returnedOrders = 0;
    for (QDate day(2024, 3, 4); day <= today; day = day.addDays(1)) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        const auto tickets = reader.Day(day);
        // 8 March is ten days back and still binary, 7 March is eleven back and comes from its
        // table, and the running day is zero back.
        EXPECT_EQ(reader.Module->BinarySource(), day.daysTo(today) >= 1 && day.daysTo(today) <= 10);
        ASSERT_GE(tickets.size(), day == today ? 20u : 50u);
        const double dayNumber = double(QDate(1899, 12, 30).daysTo(day));
        int perStation[3] = {0, 0, 0};
        int clientTickets = 0;
        for (const auto &t : tickets) {
            const TJournalTicketHeader &h = t->TicketHeader;
            // Kitchen orders leave the loop early, so they count neither for the ticket numbering
            // nor for the tills' daily totals.
            if (h.nType == 1) {
                // A bistro table's kitchen order, on days read from their tables only, with a
                // dish sent back.
                EXPECT_EQ(h.nPOS, 2);
                EXPECT_FALSE(reader.Module->BinarySource());
                EXPECT_TRUE(t->Payments().empty());
                // An order counts as returned when its last product line has a negative number.
                returnedOrders += t->Products().back()->nNr < 0;
                continue;
            }
            // Stops the test here, as the till number is used as an index just below.
            ASSERT_TRUE(h.nPOS == 1 || h.nPOS == 2);
            ++perStation[h.nPOS];
            if (lastTicket[h.nPOS]) {
                EXPECT_EQ(h.nTicket, lastTicket[h.nPOS] + 1);
            }
            lastTicket[h.nPOS] = h.nTicket;
            EXPECT_GE(h.dDateTime, dayNumber);
            // Times are fractions of a day, so an hour of 12 would add 0.5. Closed days must end
            // before midnight although business hours run on to 04:00.
            EXPECT_LT(h.dDateTime, day == today ? dayNumber + DemoRunningDayUntilHour / 24.0 : dayNumber + 1);
            EXPECT_FALSE(t->Products().empty());
            for (const auto &p : t->Products())
                EXPECT_TRUE(p->nVat == 1 || p->nVat == 2);
            const TPayment &payment = *t->Payments()[0];
            EXPECT_EQ(payment.nCode, N_CODE_PAYMENT);
            if (payment.nTypeNr == DemoPayDollar) {
                // A client's dollar notes and the change in euro pay the ticket.
                EXPECT_EQ(h.nSaleType, 2);
                ASSERT_LE(t->Payments().size(), 2u);
                // The change has to count as negative for this to hold: notes worth 50 and change
                // of -8 pay a ticket of 42.
                Money paid;
                for (const auto &part : t->Payments())
                    paid += part->nAmount;
                EXPECT_EQ(paid, t->GetSubtotal());
                ++dollarTickets;
            } else {
                ASSERT_EQ(t->Payments().size(), 1u);
                EXPECT_EQ(payment.nTotalPr, t->GetSubtotal());
                EXPECT_EQ(payment.nAmount, t->GetSubtotal());
            }
            clientTickets += h.nSaleType == 2;
            EXPECT_EQ(t->Payments()[0]->nCode, N_CODE_PAYMENT);
            if (h.nSaleType == 1) {
                EXPECT_GE(t->Couverts, 1);
            }
        }
        // The comparison works both ways: no shop tickets on Sunday, and at least one on every
        // other day.
        EXPECT_EQ(perStation[1] == 0, day.dayOfWeek() == Qt::Sunday);
        EXPECT_EQ(clientTickets > 0, perStation[1] > 20);
        EXPECT_EQ(perStation[2] == 0, day.dayOfWeek() == Qt::Monday);
    }
    // Without these two, the branches above could go unvisited and the test would still pass.
    EXPECT_GT(dollarTickets, 0);
    EXPECT_GT(returnedOrders, 0);
}

// A closed day reads the same from its table as from its binary journal.
TEST(DemoJournal, TableAndBinaryJournalAgree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDate today(2024, 3, 18);
    WriteDemoJournal(dir.path(), today, 1);
    TDemoReader reader(dir.path(), today);
    // The binary journal has to be read first, since it is deleted below to make the module turn
    // to the table.
    const auto binary = reader.Day(today.addDays(-1));
    ASSERT_TRUE(reader.Module->BinarySource());
    QFile::remove(dir.path() + "/170324/SALEDATA.BIN");
    const auto table = reader.Day(today.addDays(-1));
    ASSERT_FALSE(reader.Module->BinarySource());
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(table.size(), binary.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i]->TicketHeader.nTicket, binary[i]->TicketHeader.nTicket);
        EXPECT_EQ(table[i]->GetSubtotal(), binary[i]->GetSubtotal());
        EXPECT_EQ(table[i]->Couverts, binary[i]->Couverts);
        EXPECT_EQ(table[i]->Remark, binary[i]->Remark);
        EXPECT_DOUBLE_EQ(table[i]->TicketHeader.dDateTime, binary[i]->TicketHeader.dDateTime);
    }
}

// Two separate runs for the same date must give byte-identical journals, so nothing in them may
// depend on the folder, the moment of writing or unseeded chance.
TEST(DemoJournal, SameDaySameTickets)
{
    QTemporaryDir first, second;
    WriteDemoJournal(first.path(), QDate(2024, 3, 18), 2);
    WriteDemoJournal(second.path(), QDate(2024, 3, 18), 2);
    QFile a(first.path() + "/170324/SALEDATA.BIN"), b(second.path() + "/170324/SALEDATA.BIN");
    // Both files must open, or two empty reads would compare as equal.
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}
