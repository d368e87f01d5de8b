#include "platform/db/Table.h"
#include "purchasing/stock/Transfer.h"
#include "purchasing/stock/TransferArchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int TransferCount = 2'000;
constexpr int LinesPerTransfer = 20;
const QDate ArchiveBenchMonth(2026, 3, 1);

// A stock folder with a month of accepted transfers the tills have booked, kept as a template
// that each run copies.
struct TTransferArchiveData {
    TTransferArchiveData()
    {
        Template = Dir.filePath(QStringLiteral("template"));
        QDir().mkpath(Template);
        CreateTransferTables(Template, false);
        TTable header, lines;
        for (auto [table, name] : {std::pair{&header, "Transfer.db"}, std::pair{&lines, "TransDtl.DB"}}) {
            table->SetDatabaseName(Template);
            table->SetTableName(QString::fromLatin1(name));
            table->Open();
        }
        for (int id = 1; id <= TransferCount; ++id) {
            header.Append();
            header.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
            header.FieldByName(QStringLiteral("FromID")).SetAsInteger(2);
            header.FieldByName(QStringLiteral("FromPath")).SetAsString(QStringLiteral("SHOP\\STORE"));
            header.FieldByName(QStringLiteral("ToID")).SetAsInteger(1);
            header.FieldByName(QStringLiteral("ToPath")).SetAsString(QStringLiteral("SHOP"));
            header.FieldByName(QStringLiteral("State")).SetAsInteger(1);
            header.FieldByName(QStringLiteral("Date")).SetValue(ArchiveBenchMonth.addDays(id % 28));
            header.FieldByName(QStringLiteral("PosID")).SetAsInteger(1);
            header.FieldByName(QStringLiteral("ActionTime")).SetValue(QTime(9, 0).addSecs(id));
            header.FieldByName(QStringLiteral("STOCKHNLD")).SetAsInteger(1);
            header.Post();
            for (int line = 0; line < LinesPerTransfer; ++line) {
                lines.Append();
                lines.FieldByName(QStringLiteral("DocID")).SetAsInteger(id);
                lines.FieldByName(QStringLiteral("StockID")).SetAsInteger(2);
                lines.FieldByName(QStringLiteral("ItemID")).SetAsInteger(1000 + line * 7 + id % 5);
                lines.FieldByName(QStringLiteral("Qty")).SetAsInteger(line + 1);
                lines.Post();
            }
        }
    }

    // A fresh copy of the template and an empty results folder.
    void Prepare()
    {
        Stock = Dir.filePath(QStringLiteral("stock%1").arg(++Run));
        Results = Dir.filePath(QStringLiteral("results%1").arg(Run));
        QDir().mkpath(Stock);
        for (const QString &file : QDir(Template).entryList(QDir::Files))
            QFile::copy(QDir(Template).filePath(file), QDir(Stock).filePath(file));
    }

    QTemporaryDir Dir;
    QString Template, Stock, Results;
    int Run = 0;
};

} // namespace

// A month of 2,000 transfers with 40,000 lines moved into its archive month folder (goal: under 5 s).
static void BM_TransferBackupMonth(benchmark::State &state)
{
    static TTransferArchiveData data;
    int moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        data.Prepare();
        TTransferArchive archive(data.Stock, [&](QDate date) { return data.Results + date.toString(QStringLiteral("/yyyy/MM/")); });
        state.ResumeTiming();
        moved = archive.Backup(ArchiveBenchMonth, ArchiveBenchMonth.addMonths(1).addDays(-1)).Moved;
    }
    state.counters["moved"] = moved;
    state.SetItemsProcessed(state.iterations() * TransferCount);
}
BENCHMARK(BM_TransferBackupMonth)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
