#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "platform/db/Table.h"
#include "tickets/JournalModule.h"
#include "tickets/tests/BinJournalWriter.h"
#include "tickets/tests/JournalTableWriter.h"
#include "tools/demo/DemoJournal.h"
#include "tools/demo/DemoProducts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

// A year of a busy shop and bistro (1,920 tickets a day) in two archive trees: one with the journal
// tables alone, one with the binary journals beside them. Seven busy days are written (one of each
// weekday) and every day of the year is a hard link to the one of its weekday, so the year takes
// 100 MB instead of 3.6 GB on the disk; reading a file costs the same from whichever folder.
struct TYearOfDays {
    TYearOfDays()
    {
        TDemoTicketNumbers numbers;
        const QDir root(Folder.path());
        QString tables[7], binaries[7];
        for (int d = 0; d < 7; ++d) {
            const QDate day = First.addDays(d);
            const QString folder = root.filePath(QStringLiteral("week/%1/").arg(d));
            QDir().mkpath(folder);
            TTable table;
            CreateJournalTable(table, folder + "SALEDATA.DBF");
            TBinJournalWriter writer(4);
            for (const auto &ticket : DemoDayTickets(day, 1500, 420, numbers)) {
                AppendJournalTicket(table, *ticket, DemoProductName);
                writer.AddTicket(*ticket);
                ++TicketsPerWeek;
            }
            table.Close();
            writer.WriteFile(folder + "SALEDATA.BIN");
            tables[d] = folder + "SALEDATA.DBF";
            binaries[d] = folder + "SALEDATA.BIN";
        }
        for (int d = 0; d < 365; ++d) {
            const QDate day = First.addDays(d);
            const QString name = day.toString(QStringLiteral("ddMMyy"));
            for (const char *tree : {"tables", "binary"}) {
                const QString folder = root.filePath(QStringLiteral("%1/%2/").arg(QString::fromLatin1(tree), name));
                QDir().mkpath(folder);
                Link(tables[d % 7], folder + "SALEDATA.DBF");
                Link(tables[d % 7].chopped(3) + "MDX", folder + "SALEDATA.MDX");
                if (QString::fromLatin1(tree) == "binary")
                    Link(binaries[d % 7], folder + "SALEDATA.BIN");
            }
        }
        Tickets = TicketsPerWeek * 365 / 7;
    }
    static void Link(const QString &from, const QString &to)
    {
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            qFatal("can not link %s", qPrintable(to));
    }

    const QDate First{2023, 1, 1};
    QTemporaryDir Folder;
    std::int64_t TicketsPerWeek = 0;
    std::int64_t Tickets = 0;
};

const TYearOfDays &Year()
{
    static const TYearOfDays year;
    return year;
}

// Every day of the year opened and read ticket by ticket through the journal module, as a
// report over the year does.
void ReadYear(benchmark::State &state, const char *tree, bool binary)
{
    const TYearOfDays &year = Year();
    TDravikData data;
    data.DataPath = year.Folder.path() + u'/';
    data.ResultsPath = QDir(year.Folder.path()).filePath(QString::fromLatin1(tree)) + u'/';
    SetDravikData(&data);
    TJournalModule module(data.DataPath);
    module.Clock = [] { return QDateTime(QDate(2024, 6, 1), QTime(12, 0)); };
    auto ticket = module.CreateTicket();
    for (auto _ : state) {
        Money turnover;
        std::int64_t tickets = 0;
        for (int d = 0; d < 365; ++d) {
            if (!module.OpenArchiveDay(false, double(DateToDayNumber(year.First.addDays(d))))
                || module.BinarySource() != binary) {
                state.SkipWithError("a day did not open as expected");
                SetDravikData(nullptr);
                return;
            }
            while (module.GetNextTicket(*ticket)) {
                turnover += ticket->GetSubtotal();
                ++tickets;
            }
            module.CloseDay();
        }
        if (tickets != year.Tickets)
            state.SkipWithError("tickets are missing");
        benchmark::DoNotOptimize(turnover);
    }
    SetDravikData(nullptr);
    state.SetItemsProcessed(state.iterations() * year.Tickets);
    state.counters["tickets"] = double(year.Tickets);
}

} // namespace

static void BM_ReadYearFromJournalTables(benchmark::State &state)
{
    ReadYear(state, "tables", false);
}
BENCHMARK(BM_ReadYearFromJournalTables)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_ReadYearFromBinaryJournals(benchmark::State &state)
{
    ReadYear(state, "binary", true);
}
BENCHMARK(BM_ReadYearFromBinaryJournals)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
