#include "bench/BenchTables.h"
#include "clients/SeekClientDlg.h"
#include "clients/tests/ClientTablesWriter.h"

#include <QDate>
#include <QLineEdit>
#include <benchmark/benchmark.h>

namespace SeekClientBenchDetail {

// `count` clients in a Cliens.DB without indexes (the seek reads the rows one after the other),
// written once per run.
QString SeekClientDatabase(int count)
{
    const QString folder = BenchFolder(QStringLiteral("seek-clients-%1").arg(count));
    if (QFileInfo::exists(folder + QStringLiteral("/Cliens.DB")))
        return folder;
    CreateReferenceTable(folder, QStringLiteral("Countrys.DB"), {{1, "Belgium"}, {2, "Netherlands"}});
    CreateClientGroupTable(folder, {{1, "Regular"}, {2, "Members"}});
    CreateClientsTable(folder, false);
    const QStringList first = {"Anna", "Bart", "Cor", "Els", "Jan", "Lotte", "Pieter", "Sofie"};
    const QStringList last = {"Peeters", "Janssens", "Maes", "Jacobs", "Mertens", "Willems", "Claes", "De Smet"};
    QList<TClientRow> rows;
    rows.reserve(count);
    for (int i = 1; i <= count; ++i) {
        TClientRow row;
        row.ID = i;
        row.FirstName = first[i % first.size()];
        row.Name = last[(i / 7) % last.size()];
        row.Street = QStringLiteral("Kerkstraat %1").arg(i % 200);
        row.PostCode = QString::number(1000 + i % 9000);
        row.City = QStringLiteral("Gent");
        row.Country = 1 + i % 2;
        row.Sex = i % 3;
        row.Birth = QDate(1950 + i % 50, 1 + i % 12, 1 + i % 28);
        row.Phone = QStringLiteral("(09) %1-%2").arg(i % 1000).arg(i % 97);
        row.GSM = QStringLiteral("0470 %1").arg(i);
        row.Group = 1 + i % 2;
        row.Deleted = i % 101 == 0;
        rows << row;
    }
    AppendClients(folder, rows);
    return folder;
}

} // namespace SeekClientBenchDetail

using namespace SeekClientBenchDetail;

// "Find now" over every client to the last row, the window's events served after each row:
// argument 1 seeks a surname fragment typed with a blank (an eighth of the clients match),
// argument 2 a birthday day and a phone with brackets. Goal: 100,000 clients in under a second.
static void BM_SeekClients(benchmark::State &state)
{
    const QString folder = SeekClientDatabase(int(state.range(0)));
    TSeekClientDlg dialog(nullptr, folder);
    if (state.range(1) == 1)
        dialog.SurnameEdit()->setText(QStringLiteral("de s"));
    else {
        dialog.BirthdayEdit()->setText(QStringLiteral("5"));
        dialog.PhoneEdit()->setText(QStringLiteral("(09) 1"));
    }
    int found = 0;
    for (auto _ : state) {
        dialog.FindNow();
        found = dialog.ResultCount();
    }
    if (found == 0)
        state.SkipWithError("no client found");
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SeekClients)->Args({100'000, 1})->Args({100'000, 2})->Unit(benchmark::kMillisecond)->Iterations(3);
