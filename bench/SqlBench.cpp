#include "bench/BenchTables.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

// Local SQL at the scale of a year of ticket lines: a GROUP BY over a million-record journal
// through TQuery (SQLite over the .DBF), beside the same statement on a native SQLite table that
// holds the same rows. The files stay in the run's folder (BenchFolder).
namespace {

const int JournalRecords = qEnvironmentVariableIsSet("TALLRIC_BENCH_RECORDS") ? qEnvironmentVariableIntValue("TALLRIC_BENCH_RECORDS") : 1000000;
const char *const GroupStatement = "SELECT N_PLU, SUM(N_TOTAL) AS S, SUM(N_QTY) AS Q FROM JOURNAL GROUP BY N_PLU";

qint64 PluOf(int i) { return 100000 + (qint64(i) * 7919) % 5000; }
qint64 QtyRawOf(int i) { return 10000 + (i % 7) * 5000; }           // 1.000 .. 4.000
qint64 TotalRawOf(int i) { return (i % 10000) * 100 + 500; }         // two decimals

TFieldDefs JournalFields()
{
    TFieldDefs fields;
    fields.Add("N_TICKET", ftInteger);
    fields.Add("N_PLU", ftInteger);
    fields.Add("C_NAME", ftString, 30);
    fields.Add(TFieldDef{"N_QTY", ftBCD, 3, 10});
    fields.Add(TFieldDef{"N_TOTAL", ftBCD, 2, 14});
    fields.Add("D_DATE", ftDate);
    fields.Add("N_POS", ftSmallint);
    return fields;
}

void FillJournal(TTableFile &file, char *record, int i)
{
    file.InitRecord(record);
    file.SetValue(record, 0, i / 5 + 1);
    file.SetValue(record, 1, PluOf(i));
    file.SetValue(record, 2, QStringLiteral("Product %1").arg(PluOf(i)));
    file.SetCurrencyRaw(record, 3, QtyRawOf(i));
    file.SetCurrencyRaw(record, 4, TotalRawOf(i));
    file.SetValue(record, 5, QDate(2024, 1, 1).addDays(i % 366));
    file.SetValue(record, 6, 1 + i % 12);
}

QString JournalTable()
{
    return BenchTable(QStringLiteral("sql"), QStringLiteral("JOURNAL.DBF"), JournalFields(), JournalRecords, FillJournal);
}

// The same rows in a native SQLite table (a database file beside the .DBF).
sqlite3 *NativeJournal()
{
    const QString path = BenchFolder(QStringLiteral("sql")) + "/journal.sqlite";
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *count = nullptr;
    qint64 rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM JOURNAL", -1, &count, nullptr) == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    if (rows == JournalRecords)
        return db;
    sqlite3_exec(db, "DROP TABLE IF EXISTS JOURNAL; CREATE TABLE JOURNAL(N_TICKET INTEGER, N_PLU INTEGER, C_NAME TEXT, "
                     "N_QTY REAL, N_TOTAL REAL, D_DATE TEXT, N_POS INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO JOURNAL VALUES (?,?,?,?,?,?,?)", -1, &insert, nullptr);
    for (int i = 0; i < JournalRecords; ++i) {
        sqlite3_bind_int64(insert, 1, i / 5 + 1);
        sqlite3_bind_int64(insert, 2, PluOf(i));
        const QByteArray name = QStringLiteral("Product %1").arg(PluOf(i)).toUtf8();
        sqlite3_bind_text(insert, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 4, double(QtyRawOf(i)) / 10000.0);
        sqlite3_bind_double(insert, 5, double(TotalRawOf(i)) / 10000.0);
        const QByteArray day = QDate(2024, 1, 1).addDays(i % 366).toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(insert, 6, day.constData(), int(day.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 7, 1 + i % 12);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

} // namespace

static void BM_GroupByThroughTQuery(benchmark::State &state)
{
    const QString path = JournalTable();
    qint64 groups = 0;
    for (auto _ : state) {
        TQuery query;
        query.SetDatabaseName(QFileInfo(path).absolutePath());
        query.SetSQL(QString::fromLatin1(GroupStatement));
        query.Open();
        groups = query.RecordCount();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["groups"] = double(groups);
    state.SetItemsProcessed(state.iterations() * JournalRecords);
}
BENCHMARK(BM_GroupByThroughTQuery)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_GroupByNativeSqlite(benchmark::State &state)
{
    sqlite3 *db = NativeJournal();
    qint64 groups = 0;
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, GroupStatement, -1, &stmt, nullptr);
        groups = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++groups;
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(groups);
    }
    sqlite3_close(db);
    state.counters["groups"] = double(groups);
    state.SetItemsProcessed(state.iterations() * JournalRecords);
}
BENCHMARK(BM_GroupByNativeSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
