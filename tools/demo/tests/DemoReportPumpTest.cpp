#include "tools/demo/tests/DemoCopy.h"
#include "tools/demo/DemoJournal.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportStream.h"
#include "tickets/JournalModule.h"
#include "tickets/JournalTicket.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace DemoReportPumpTests {

// Notes every ticket the pump hands over as "<day> <station> <ticket> <subtotal>".
class TTicketTally : public TBaseReport {
public:
    TTicketTally() : TBaseReport(nullptr, nullptr) {}
    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}
    bool DoProcessData(int, int, const TReportRecord &data) override
    {
        if (const TTicket *ticket = data.As<TTicket>(); ticket && !EndData())
            Tickets << Line(*ticket);
        return true;
    }
    static QString Line(const TTicket &ticket)
    {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(ticket.DayStamp)
            .arg(ticket.TicketHeader.nPOS)
            .arg(ticket.TicketHeader.nTicket)
            .arg(ticket.GetSubtotal().ToString());
    }
    QStringList Tickets;
};

} // namespace DemoReportPumpTests

using namespace DemoReportPumpTests;

// The demo's two weeks of closed days (ten from binary journals, four from their tables only) and
// the running day from the tills' live tables: the pump delivers every ticket that a journal
// module reading the days by itself finds.
TEST(DemoReportPump, DeliversEveryTicketOfTheDemosJournals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDate today(2024, 3, 18);
    const QDateTime now(today, QTime(12, 0));
    CopyDemoJournal(dir.path());
    TDravikData data;
    data.DataPath = data.ResultsPath = dir.path() + u'/';
    data.OpenTime = QTime(6, 0);
    data.CloseTime = QTime(4, 0);
    data.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
    SetDravikData(&data);
    const double first = double(DateToDayNumber(today.addDays(-14)));
    const double last = double(DateToDayNumber(today));

    QStringList expected;
    int binaryDays = 0, tableDays = 0, liveDays = 0;
    {
        TJournalModule journal(data.DataPath);
        journal.Clock = [now] { return now; };
        auto ticket = journal.CreateTicket();
        for (double day = first; day <= last; ++day) {
            ASSERT_TRUE(journal.OpenArchiveDay(false, day));
            const bool binary = journal.BinarySource();
            int read = 0;
            for (; journal.GetNextTicket(*ticket); ++read)
                expected << TTicketTally::Line(*ticket);
            EXPECT_TRUE(journal.ReadErrors().isEmpty());
            EXPECT_GT(read, 0);
            (day == last ? liveDays : binary ? binaryDays : tableDays) += 1;
            journal.CloseDay();
        }
    }
    EXPECT_EQ(binaryDays, 10);
    EXPECT_EQ(tableDays, 4);
    EXPECT_EQ(liveDays, 1);

    TTicketTally tally;
    TReportDataPump pump(nullptr, [now](int kind) -> std::unique_ptr<TReportDataModule> {
        auto module = CreateStandardReportDataModule(kind);
        if (auto *sales = dynamic_cast<TSalesDataModule *>(module.get()))
            sales->Journal().Clock = [now] { return now; };
        return module;
    });
    TReportDataTypeSet kinds;
    kinds.set(rdSales);
    ASSERT_TRUE(pump.Execute(0, kinds, nullptr, &tally, first, last));
    EXPECT_FALSE(pump.Incomplete());
    EXPECT_GT(expected.size(), 1000);
    // A journal table without a ticket range is read in its own order, not the ticket index's.
    tally.Tickets.sort();
    expected.sort();
    ASSERT_EQ(tally.Tickets.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(tally.Tickets[i].toStdString(), expected[i].toStdString()) << "ticket " << i;
    SetDravikData(nullptr);
}
