// The ticket correction numbers its new tickets after the till's highest ticket in the day's
// journal table, read under the table lock while the tills may be appending.
#include "bench/BenchTables.h"
#include "tickets/JournalColumns.h"
#include "tickets/TicketNumbers.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int LinesPerTicket = 8;
constexpr int Tills = 3;

// A live table of the running day: tickets of eight lines, the three tills taking turns.
void FillJournalRow(TTableFile &file, char *record, int i)
{
    const int ticket = i / LinesPerTicket;
    const int line = i % LinesPerTicket;
    file.InitRecord(record);
    file.SetValue(record, JournalColumn::C_DISPLAY, QStringLiteral("Line %1").arg(line));
    file.SetValue(record, JournalColumn::N_NR, 1);
    file.SetValue(record, JournalColumn::N_PLU, 1000 + (i * 37) % 400);
    file.SetValue(record, JournalColumn::C_NAME, QStringLiteral("Product"));
    file.SetValue(record, JournalColumn::N_TICKET, ticket / Tills + 1);
    file.SetValue(record, JournalColumn::D_DATE, QDate(2026, 3, 2));
    file.SetValue(record, JournalColumn::C_TIME, QStringLiteral("10:15:00"));
    file.SetValue(record, JournalColumn::N_POS, ticket % Tills + 1);
    file.SetValue(record, JournalColumn::N_CODE, line == 0 ? 17 : line == LinesPerTicket - 1 ? 20 : 1);
}

void BM_HighestTicketNumber(benchmark::State &state)
{
    const int rows = int(state.range(0));
    TFieldDefs fields;
    AddJournalFieldDefs(fields);
    const QString path = BenchTable(QStringLiteral("correction"), QStringLiteral("SALE_2.DBF"), fields, rows, FillJournalRow);
    TTable journal;
    journal.SetTableName(path);
    journal.Open();
    int highest = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(highest = HighestTicketNumber(journal, 2));
    int expected = 0;
    for (int ticket = 0; ticket < rows / LinesPerTicket; ++ticket)
        if (ticket % Tills + 1 == 2)
            expected = ticket / Tills + 1;
    if (highest != expected)
        state.SkipWithError("wrong highest ticket number");
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace

BENCHMARK(BM_HighestTicketNumber)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
