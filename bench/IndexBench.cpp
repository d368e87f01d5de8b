#include "platform/db/FieldDefs.h"
#include "platform/db/Table.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <random>

// The index files kept for the tills: appends to a table whose production index has three tags,
// against the same appends without one; and the validity lookup of the back office (Refresh, then
// FindKey on the ID tag) on a 20,000-row table right after another program wrote to it.
namespace {

TFieldDefs ProductFields()
{
    TFieldDefs fields;
    fields.Add("ID", ftInteger);
    fields.Add("PLU", ftInteger);
    fields.Add("NAME", ftString, 40);
    fields.Add("C_GROUP", ftString, 6);
    fields.Add(TFieldDef{"PRICE", ftBCD, 4, 14});
    fields.Add("D_DATE", ftDate);
    fields.Add("L_ACTIVE", ftBoolean);
    fields.Add("C_VALID", ftString, 40);
    return fields;
}

TIndexDefs ThreeTags()
{
    TIndexDefs indexes;
    indexes.Add("ID", "ID");
    indexes.Add(TIndexDef{"NAME", QString(), "UPPER(NAME)", QString(), ixExpression, QString()});
    indexes.Add(TIndexDef{"GROUPPLU", QString(), "C_GROUP+STR(PLU,11)", QString(), ixExpression, QString()});
    return indexes;
}

void CreateProducts(TTable &table, const QString &folder, const TIndexDefs &indexes)
{
    table.SetDatabaseName(folder);
    table.SetTableName("PRODUCT.DBF");
    table.FieldDefs() = ProductFields();
    table.IndexDefs() = indexes;
    table.CreateTable();
}

void AppendProducts(TTable &table, int first, int count)
{
    std::mt19937 random(first + 1);
    for (int i = first; i < first + count; ++i) {
        table.Append();
        table.Fields(0).SetAsInteger(i + 1);
        table.Fields(1).SetAsInteger(100000 + int(random() % 50000));
        table.Fields(2).SetAsString(QStringLiteral("Product %1").arg(int(random() % 1000000)));
        table.Fields(3).SetAsString(QStringLiteral("%1").arg(int(random() % 40), 2, 10, QLatin1Char('0')));
        table.Fields(4).SetAsCurrencyRaw(12345 + i % 1000);
        table.Fields(5).SetAsDate(QDate(2024, 5, 1));
        table.Fields(6).SetAsBoolean(true);
        table.Post();
    }
}

void Appends(benchmark::State &state, const TIndexDefs &indexes)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        TTable table;
        CreateProducts(table, dir.path(), indexes);
        table.Open();
        state.ResumeTiming();
        AppendProducts(table, 0, count);
        state.PauseTiming();
        if (table.RecordCount() != count)
            state.SkipWithError("wrong record count");
        table.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

static void BM_AppendWithoutIndex(benchmark::State &state)
{
    Appends(state, TIndexDefs());
}
BENCHMARK(BM_AppendWithoutIndex)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_AppendWithThreeTags(benchmark::State &state)
{
    Appends(state, ThreeTags());
}
BENCHMARK(BM_AppendWithThreeTags)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Each iteration: another program changes a record's validity text, then one lookup runs as the
// validity classes do it (Refresh, FindKey on the ID tag); only the lookup is timed.
static void BM_ValidityLookupAfterOtherWrites(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QTemporaryDir dir;
    {
        TTable table;
        CreateProducts(table, dir.path(), ThreeTags());
        table.Open();
        AppendProducts(table, 0, rows);
    }
    TTable other;
    other.SetDatabaseName(dir.path());
    other.SetTableName("PRODUCT");
    other.Open();
    TTable lookup;
    lookup.SetDatabaseName(dir.path());
    lookup.SetTableName("PRODUCT");
    lookup.Open();
    lookup.SetIndexName("ID");
    std::mt19937 random(7);
    qint64 found = 0;
    for (auto _ : state) {
        other.SetRecNo(1 + qint64(random() % rows));
        other.Edit();
        other.Fields(7).SetAsString(QStringLiteral("%1").arg(int(random()), 8, 16, QLatin1Char('0')));
        other.Post();
        const int id = 1 + int(random() % rows);
        const auto start = std::chrono::steady_clock::now();
        lookup.Refresh();
        found += lookup.FindKey({id}) && lookup.Fields(0).AsInteger() == id;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (found != state.iterations())
        state.SkipWithError("a key was not found");
}
BENCHMARK(BM_ValidityLookupAfterOtherWrites)->Arg(20'000)->Iterations(10'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
