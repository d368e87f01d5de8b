#include "core/SysDbChangeLoggerU.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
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

// Appends `Writes` product-like records to a new table `name` of the data folder.
void AppendRecords(const QString &data, const QString &name)
{
    TTable table;
    table.SetDatabaseName(data);
    table.SetTableName(name);
    TFieldDefs &fields = table.FieldDefs();
    fields.Add(QStringLiteral("N_PLU"), ftInteger);
    fields.Add(QStringLiteral("C_NAME"), ftString, 30);
    fields.Add(QStringLiteral("C_GROUP"), ftString, 6);
    fields.Add(TFieldDef{QStringLiteral("N_PRICE"), ftBCD, 4, 14});
    fields.Add(QStringLiteral("N_VAT"), ftInteger);
    fields.Add(QStringLiteral("D_CHANGED"), ftDate);
    fields.Add(QStringLiteral("L_DELETED"), ftBoolean);
    table.CreateTable();
    table.Open();
    TField &plu = table.FieldByName(QStringLiteral("N_PLU"));
    TField &productName = table.FieldByName(QStringLiteral("C_NAME"));
    TField &price = table.FieldByName(QStringLiteral("N_PRICE"));
    TField &vat = table.FieldByName(QStringLiteral("N_VAT"));
    TField &changed = table.FieldByName(QStringLiteral("D_CHANGED"));
    for (int i = 0; i < Writes; ++i) {
        table.Append();
        plu.SetAsInteger(i + 1);
        productName.SetAsString(QStringLiteral("Product %1").arg(i % 5000));
        price.SetAsCurrencyRaw(12345 + i % 1000);
        vat.SetAsInteger(1 + i % 3);
        changed.SetAsDate(QDate(2024, 5, 1));
        table.Post();
    }
}

void RunWrites(benchmark::State &state, bool logOn, const QString &tableName)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString root = dir.path() + u'/';
        WriteInstallation(root);
        std::unique_ptr<TSysDbChangeLogger> logger;
        if (logOn)
            logger = TSysDbChangeLogger::CreateAndOpen(root);
        state.ResumeTiming();
        AppendRecords(root + QStringLiteral("DATA"), tableName);
        state.PauseTiming();
        logger.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Writes);
}

} // namespace

static void BM_WritesNotFollowed(benchmark::State &state)
{
    RunWrites(state, state.range(0) != 0, QStringLiteral("OTHER.DBF"));
}
BENCHMARK(BM_WritesNotFollowed)->ArgName("log")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

static void BM_WritesFollowed(benchmark::State &state)
{
    RunWrites(state, true, QStringLiteral("PRODUCT.DBF"));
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
