#include "bench/BenchTables.h"
#include "platform/db/DbError.h"
#include "platform/db/DbfFormat.h"
#include "platform/db/DbfTableFile.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>
#include <sys/resource.h>

// The table layer at the scale of a year of ticket lines: a full scan of a million records of
// about 200 bytes decoded into typed values, appends, and key lookups. The scanned table stays in
// dbf/SCAN1M.DBF of the run's folder (BenchFolder) so that tools/bench --peers times other
// readers on the same file.
namespace {

const int ScanRecords = qEnvironmentVariableIsSet("TALLRIC_BENCH_RECORDS") ? qEnvironmentVariableIntValue("TALLRIC_BENCH_RECORDS") : 1000000;

TFieldDefs BenchFields()
{
    TFieldDefs fields;
    fields.Add("ID", ftInteger);                       // N 11
    fields.Add("PLU", ftInteger);                      // N 11
    fields.Add("NAME", ftString, 40);
    fields.Add("C_GROUP", ftString, 6);
    fields.Add(TFieldDef{"PRICE", ftBCD, 4, 14});
    fields.Add(TFieldDef{"QTY", ftBCD, 3, 10});
    fields.Add("D_DATE", ftDate);
    fields.Add("C_TIME", ftString, 8);
    fields.Add("L_PAID", ftBoolean);
    fields.Add("C_DISPLAY", ftString, 50);
    fields.Add(TFieldDef{"TOTAL", ftBCD, 4, 16});
    fields.Add("N_USER", ftInteger);                   // N 11
    fields.Add("N_POS", ftSmallint);                   // N 6
    return fields;                                     // 193 bytes a record
}

void FillRecord(TTableFile &file, char *record, int i)
{
    file.InitRecord(record);
    file.SetValue(record, 0, i + 1);
    file.SetValue(record, 1, 100000 + (qint64(i) * 7919) % 50000);
    file.SetValue(record, 2, QStringLiteral("Product number %1 with a long name").arg(i % 5000));
    file.SetValue(record, 3, QStringLiteral("%1").arg(i % 40, 2, 10, QLatin1Char('0')));
    file.SetCurrencyRaw(record, 4, 12345 + (i % 1000) * 100);
    file.SetCurrencyRaw(record, 5, 10000 + (i % 7) * 500);
    file.SetValue(record, 6, QDate(2024, 1, 1).addDays(i % 366));
    file.SetValue(record, 7, QStringLiteral("12:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')));
    file.SetValue(record, 8, i % 3 != 0);
    file.SetValue(record, 9, QStringLiteral("  %1 x line %2").arg(i % 9).arg(i));
    file.SetCurrencyRaw(record, 10, (i % 100000) * 10000 + 5000);
    file.SetValue(record, 11, i % 25);
    file.SetValue(record, 12, 1 + i % 12);
}

QString ScanTable()
{
    return BenchTable(QStringLiteral("dbf"), QStringLiteral("SCAN1M.DBF"), BenchFields(), ScanRecords, FillRecord);
}

// A table of the same records at another size, for how a cost grows with the table.
QString TableOf(int records)
{
    if (records == ScanRecords)
        return ScanTable();
    return BenchTable(QStringLiteral("dbf"), QStringLiteral("SCAN%1.DBF").arg(records), BenchFields(), records, FillRecord);
}

void OpenReadOnly(TTable &table, const QString &path)
{
    table.SetTableName(path);
    table.SetReadOnly(true);
    table.Open();
}

} // namespace

static void BM_ScanMillionRecordsTyped(benchmark::State &state)
{
    TTable table;
    OpenReadOnly(table, ScanTable());
    TField &id = table.FieldByName("ID");
    TField &plu = table.FieldByName("PLU");
    TField &name = table.FieldByName("NAME");
    TField &group = table.FieldByName("C_GROUP");
    TField &price = table.FieldByName("PRICE");
    TField &qty = table.FieldByName("QTY");
    TField &day = table.FieldByName("D_DATE");
    TField &time = table.FieldByName("C_TIME");
    TField &paid = table.FieldByName("L_PAID");
    TField &display = table.FieldByName("C_DISPLAY");
    TField &total = table.FieldByName("TOTAL");
    TField &user = table.FieldByName("N_USER");
    TField &pos = table.FieldByName("N_POS");
    // Text is decoded into buffers that every record reuses, as a loader keeps its row.
    QString nameText, groupText, timeText, displayText;
    for (auto _ : state) {
        table.Refresh();
        qint64 sum = 0;
        qint64 records = 0;
        for (table.First(); !table.Eof(); table.Next()) {
            sum += id.AsInteger() + plu.AsInteger() + user.AsInteger() + pos.AsInteger();
            sum += price.AsCurrencyRaw() + total.AsCurrencyRaw() + qint64(qty.AsFloat());
            name.ReadString(nameText);
            group.ReadString(groupText);
            time.ReadString(timeText);
            display.ReadString(displayText);
            sum += nameText.size() + groupText.size() + timeText.size() + displayText.size();
            sum += day.AsDate().day() + (paid.AsBoolean() ? 1 : 0);
            ++records;
        }
        benchmark::DoNotOptimize(sum);
        if (records != ScanRecords)
            state.SkipWithError("wrong record count");
    }
    state.SetItemsProcessed(state.iterations() * ScanRecords);
}
BENCHMARK(BM_ScanMillionRecordsTyped)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same table, one money field summed: what a report total reads.
static void BM_SumOneFieldMillionRecords(benchmark::State &state)
{
    TTable table;
    OpenReadOnly(table, ScanTable());
    TField &total = table.FieldByName("TOTAL");
    for (auto _ : state) {
        table.Refresh();
        qint64 sum = 0;
        for (table.First(); !table.Eof(); table.Next())
            sum += total.AsCurrencyRaw();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ScanRecords);
}
BENCHMARK(BM_SumOneFieldMillionRecords)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_Append100kRecords(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        TTable table;
        table.SetDatabaseName(dir.path());
        table.SetTableName("APPEND.DBF");
        table.FieldDefs() = BenchFields();
        table.CreateTable();
        table.Open();
        std::vector<TField *> fields;
        for (int i = 0; i < table.FieldCount(); ++i)
            fields.push_back(&table.Fields(i));
        state.ResumeTiming();
        for (int i = 0; i < 100'000; ++i) {
            table.Append();
            fields[0]->SetAsInteger(i + 1);
            fields[1]->SetAsInteger(100000 + i % 50000);
            fields[2]->SetAsString(QStringLiteral("Appended product"));
            fields[4]->SetAsCurrencyRaw(12345);
            fields[6]->SetAsDate(QDate(2024, 5, 1));
            fields[8]->SetAsBoolean(true);
            table.Post();
        }
        state.PauseTiming();
        if (table.RecordCount() != 100'000)
            state.SkipWithError("wrong record count");
        table.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_Append100kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

// An index on two number fields built from the records; ten times the records must cost about
// ten times as much (n log n).
static void BM_BuildIndex(benchmark::State &state)
{
    const int records = int(state.range(0));
    TTable table;
    OpenReadOnly(table, TableOf(records));
    for (auto _ : state) {
        table.SetIndexFieldNames(QString());
        table.Close();
        table.Open();
        table.SetIndexFieldNames("PLU;ID");
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_BuildIndex)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_FindKey100k(benchmark::State &state)
{
    TTable table;
    OpenReadOnly(table, ScanTable());
    table.SetIndexFieldNames("ID");
    TField &name = table.FieldByName("NAME");
    std::mt19937 random(42);
    std::uniform_int_distribution<int> ids(1, ScanRecords);
    for (auto _ : state) {
        qint64 found = 0;
        for (int i = 0; i < 100'000; ++i)
            if (table.FindKey({ids(random)}))
                found += name.AsString().size() > 0;
        benchmark::DoNotOptimize(found);
        if (found != 100'000)
            state.SkipWithError("a key was not found");
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_FindKey100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// A dBASE III memo value whose end mark is gone, followed by `state.range(0)` MiB of text blocks in
// use (the header's next free block at the file's end): what one read of it costs before it fails.
// The counter is how far the process's peak resident memory rose during the reads.
static void BM_MemoWithoutEndMark(benchmark::State &state)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("NOTE", ftMemo);
    TTable create;
    create.SetTableName(dir.filePath("NOEND.DBF"));
    create.SetTableLevel(3);
    create.FieldDefs() = fields;
    create.CreateTable();
    {
        TTable table;
        table.SetTableName(dir.filePath("NOEND.DBF"));
        table.Open();
        table.Append();
        table.FieldByName("NOTE").SetAsString(QStringLiteral("a short note"));
        table.Post();
    }
    {
        QFile memo(dir.filePath("NOEND.DBT"));
        if (!memo.open(QIODevice::ReadWrite)) {
            state.SkipWithError("no memo file");
            return;
        }
        const qint64 text = qint64(state.range(0)) << 20;
        const QByteArray block(1 << 20, 'x');
        memo.seek(512 + 12);                       // over the value's end marks
        for (qint64 written = 0; written < text; written += block.size())
            memo.write(block);
        memo.write(QByteArray(512 - (memo.pos() % 512), 'x'));
        const qint64 end = memo.pos() / 512;
        char pointer[4];
        Dbf::PutU32(pointer, quint32(end));
        memo.seek(0);
        memo.write(pointer, 4);
    }
    TTable table;
    table.SetTableName(dir.filePath("NOEND.DBF"));
    table.SetReadOnly(true);
    table.Open();
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(table.FieldByName("NOTE").AsString());
            state.SkipWithError("a value without its end mark was read");
        } catch (const EDBEngineError &) {
        }
    }
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    state.counters["PeakRssRiseMB"] = double(after.ru_maxrss - before.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_MemoWithoutEndMark)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
