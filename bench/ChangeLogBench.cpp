#include "core/SysDbChangeLoggerU.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

// What the table change log costs the program's writes: 100,000 appends to a table that is not
// followed, with the log off and on, and to a followed table (each write then adds a log row and
// takes its key from Gen_ID.DBF).
namespace {

constexpr int Writes = 100'000;

// An installation whose SysTables.dbf follows PRODUCT.DBF only.
void WriteInstallation(const QString &root)
{
    QDir(root).mkpath(QStringLiteral("DATA"));
    QFile ini(root + QStringLiteral("Sales.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[PATH]\r\nSalesDir=DATA\r\n");
    ini.close();
    const QString data = root + QStringLiteral("DATA");
    CreateKeyGenTable(data);
    TKeyGen(data).Close();
    CreateChangeLogTables(data);
    TTable sysTables;
    sysTables.SetDatabaseName(data);
    sysTables.SetTableName(QStringLiteral("SysTables.dbf"));
    sysTables.Open();
    sysTables.Append();
    sysTables.FieldByName(QStringLiteral("ID")).SetAsInteger(5);
    sysTables.FieldByName(QStringLiteral("TABLENAME")).SetAsString(QStringLiteral("PRODUCT.DBF"));
    sysTables.FieldByName(QStringLiteral("DBNAME")).SetAsString(QStringLiteral("SalesDir"));
    sysTables.FieldByName(QStringLiteral("IDFIELD")).SetAsString(QStringLiteral("N_PLU"));
    sysTables.FieldByName(QStringLiteral("LOGCHANGES")).SetAsBoolean(true);
    sysTables.Post();
}

// A product-like table `name` of the data folder, made when missing, open for appends.
std::unique_ptr<TTable> OpenRecordTable(const QString &data, const QString &name)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(data);
    table->SetTableName(name);
    if (!table->Exists()) {
        TFieldDefs &fields = table->FieldDefs();
        fields.Add(QStringLiteral("N_PLU"), ftInteger);
        fields.Add(QStringLiteral("C_NAME"), ftString, 30);
        fields.Add(QStringLiteral("C_GROUP"), ftString, 6);
        fields.Add(TFieldDef{QStringLiteral("N_PRICE"), ftBCD, 4, 14});
        fields.Add(QStringLiteral("N_VAT"), ftInteger);
        fields.Add(QStringLiteral("D_CHANGED"), ftDate);
        fields.Add(QStringLiteral("L_DELETED"), ftBoolean);
        table->CreateTable();
    }
    table->Open();
    return table;
}

void AppendRecords(TTable &table, int first, int count)
{
    TField &plu = table.FieldByName(QStringLiteral("N_PLU"));
    TField &productName = table.FieldByName(QStringLiteral("C_NAME"));
    TField &price = table.FieldByName(QStringLiteral("N_PRICE"));
    TField &vat = table.FieldByName(QStringLiteral("N_VAT"));
    TField &changed = table.FieldByName(QStringLiteral("D_CHANGED"));
    for (int i = first; i < first + count; ++i) {
        table.Append();
        plu.SetAsInteger(i + 1);
        productName.SetAsString(QStringLiteral("Product %1").arg(i % 5000));
        price.SetAsCurrencyRaw(12345 + i % 1000);
        vat.SetAsInteger(1 + i % 3);
        changed.SetAsDate(QDate(2024, 5, 1));
        table.Post();
    }
}

} // namespace

// The two cases run in turns of 10,000 writes (off-on, then on-off) on one busy machine, so that
// both see the same load; the counters give each one's time per write and the difference.
static void BM_WritesNotFollowed(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int Turn = 10'000;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString root = dir.path() + u'/';
        WriteInstallation(root);
        const QString data = root + QStringLiteral("DATA");
        auto withoutLog = OpenRecordTable(data, QStringLiteral("OTHER1.DBF"));
        auto withLog = OpenRecordTable(data, QStringLiteral("OTHER2.DBF"));
        Clock::duration off{}, on{};
        for (int first = 0; first < Writes; first += Turn) {
            for (const bool logOn : {first % (2 * Turn) != 0, first % (2 * Turn) == 0}) {
                std::unique_ptr<TSysDbChangeLogger> logger;
                if (logOn)
                    logger = TSysDbChangeLogger::CreateAndOpen(root);
                const auto start = Clock::now();
                AppendRecords(logOn ? *withLog : *withoutLog, first, Turn);
                (logOn ? on : off) += Clock::now() - start;
            }
        }
        const double offUs = std::chrono::duration<double, std::micro>(off).count() / Writes;
        const double onUs = std::chrono::duration<double, std::micro>(on).count() / Writes;
        state.counters["off_us"] = offUs;
        state.counters["on_us"] = onUs;
        state.counters["slower_pct"] = 100.0 * (onUs - offUs) / offUs;
    }
    state.SetItemsProcessed(state.iterations() * Writes * 2);
}
BENCHMARK(BM_WritesNotFollowed)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

static void BM_WritesFollowed(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString root = dir.path() + u'/';
        WriteInstallation(root);
        auto logger = TSysDbChangeLogger::CreateAndOpen(root);
        auto products = OpenRecordTable(root + QStringLiteral("DATA"), QStringLiteral("PRODUCT.DBF"));
        state.ResumeTiming();
        AppendRecords(*products, 0, Writes);
    }
    state.SetItemsProcessed(state.iterations() * Writes);
}
BENCHMARK(BM_WritesFollowed)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The logger's own share of a write to a table that is not followed: finding the path among the
// tables seen before.
static void BM_ObserveNotFollowed(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    WriteInstallation(root);
    auto logger = TSysDbChangeLogger::CreateAndOpen(root);
    TWriteEvent event;
    event.Kind = TWriteKind::Insert;
    event.TableFile = root + QStringLiteral("DATA/OTHER.DBF");
    event.FieldNames = QStringList{QStringLiteral("N_PLU"), QStringLiteral("C_NAME")};
    event.NewValues = QVariantList{1, QStringLiteral("Product")};
    for (auto _ : state) {
        ++event.RecNo;
        logger->RecordWritten(event);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObserveNotFollowed);

BENCHMARK_MAIN();
