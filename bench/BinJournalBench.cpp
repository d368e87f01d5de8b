#include "tickets/BinSaleDataLoader.h"
#include "tickets/JournalTicket.h"
#include "tickets/tests/BinJournalWriter.h"
#include "tools/demo/DemoJournal.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>

namespace {

// A year of a busy shop and bistro: 365 binary day journals of about 1,920 tickets each, written
// once into a temporary folder.
struct TYearOfJournals {
    TYearOfJournals()
    {
        TDemoTicketNumbers numbers;
        const QDate first(2023, 1, 1);
        for (int d = 0; d < 365; ++d) {
            const QDate day = first.addDays(d);
            TBinJournalWriter writer(4);
            for (const auto &ticket : DemoDayTickets(day, 1500, 420, numbers))
                writer.AddTicket(*ticket);
            Tickets += writer.TicketCount();
            const QString path = QDir(Folder.path()).filePath(day.toString("ddMMyy") + ".BIN");
            writer.WriteFile(path);
            Paths.push_back(path.toLocal8Bit());
        }
    }
    QTemporaryDir Folder;
    std::vector<QByteArray> Paths;
    std::int64_t Tickets = 0;
};

const TYearOfJournals &Year()
{
    static const TYearOfJournals year;
    return year;
}

} // namespace

// Opens every day of the year and decodes it ticket by ticket, as a report over the year does.
static void BM_DecodeYearOfBinaryJournals(benchmark::State &state)
{
    const TYearOfJournals &year = Year();
    TBinSaleDataLoader loader;
    TTicket ticket;
    for (auto _ : state) {
        Money turnover;
        std::int64_t lines = 0;
        for (const QByteArray &path : year.Paths) {
            if (!loader.OpenFile(::open(path.constData(), O_RDONLY), true)) {
                state.SkipWithError("a day journal did not open");
                return;
            }
            while (loader.ReadTicket(ticket)) {
                turnover += ticket.GetSubtotal();
                lines += std::int64_t(ticket.Products().size());
                ticket.Reset();
            }
        }
        benchmark::DoNotOptimize(turnover);
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * year.Tickets);
    state.counters["tickets"] = double(year.Tickets);
}
BENCHMARK(BM_DecodeYearOfBinaryJournals)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
