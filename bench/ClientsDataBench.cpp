#include "bench/BenchClients.h"
#include "clients/ClientSelection.h"
#include "clients/ClientTables.h"
#include "clients/ClientsDataEx.h"
#include "clients/ExClientsView.h"
#include "clients/ExSelectedClientsView.h"
#include "tickets/ClientTables.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSet>
#include "platform/db/PosixFile.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using BenchClients::ClientDatabase;

// Every client into the clients data module, lookup names filled (with the sales terms when the
// second argument is 1). Goal: 100,000 clients in under two seconds.
static void BM_LoadClientsDataEx(benchmark::State &state)
{
    TClientsDataOptions options;
    options.ClientsDatabase = ClientDatabase(int(state.range(0)), state);
    if (options.ClientsDatabase.isEmpty())
        return;
    options.LogDatabase = options.ClientsDatabase;
    options.RetailData = state.range(1) != 0;
    options.ShowProgress = false;
    for (auto _ : state) {
        TClientsDataEx data(options);
        if (data.ClientList().Count() != state.range(0))
            state.SkipWithError("not every client loaded");
        benchmark::DoNotOptimize(data.ClientList().Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadClientsDataEx)->Args({100'000, 0})->Args({100'000, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

// Cliens.DB of 100,000 clients read through once, every record's ID summed: held whole by a
// read-only open (argument 0) or handed to a visitor and held nowhere (1). The peak of the process
// (peak MB) tells the two apart when each runs alone (--benchmark_filter=BM_ReadClientsTable/0/ or
// /1/) with TALLRIC_BENCH_DIR naming a folder that holds the table already: writing it peaks higher.
static void BM_ReadClientsTable(benchmark::State &state)
{
    const QString folder = ClientDatabase(100'000);
    const bool visit = state.range(0) != 0;
    for (auto _ : state) {
        qint64 sum = 0, records = 0;
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(QStringLiteral("Cliens.DB"));
        table.SetReadOnly(true);
        if (visit)
            table.SetVisitRecords([&](TTableFile &file, qint64 number, const char *record) {
                if (number == 1)
                    sum = records = 0;
                bool isNull = false;
                sum += file.AsInteger(record, 0, &isNull);
                ++records;
            });
        table.Open();
        for (table.First(); !visit && !table.Eof(); table.Next(), ++records)
            sum += table.Fields(0).AsInteger();
        if (records != 100'000)
            state.SkipWithError("not every client read");
        benchmark::DoNotOptimize(sum);
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak MB"] = double(usage.ru_maxrss) / 1024;
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ReadClientsTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Five criteria (kind, birth month, client group, post code, mailing list) over every client.
// Goal: 100,000 clients in under 1 s.
static void BM_CreateSelection(benchmark::State &state)
{
    TClientsDataOptions options;
    options.ClientsDatabase = ClientDatabase(int(state.range(0)), state);
    if (options.ClientsDatabase.isEmpty())
        return;
    options.LogDatabase = options.ClientsDatabase;
    options.ShowProgress = false;
    TClientsDataEx data(options);
    TExClientSelection selection;
    selection.Male = ebTrue;
    selection.Birthdate.Expression1 = peMore;
    selection.Birthdate.DataFrom = QStringLiteral("/6/");
    selection.ClientType.Add(3, ebFalse);
    selection.PostCode.Expression1 = peLess;
    selection.PostCode.DataFrom = QStringLiteral("5");
    selection.MailingList.Add(7, ebFalse);
    for (auto _ : state) {
        data.CreateSelection(data.ClientList(), selection);
        benchmark::DoNotOptimize(data.SelectionsList().Count());
    }
    if (selection.TaskCount() != 5 || data.SelectionsList().Count() == 0)
        state.SkipWithError("the selection does not test five criteria");
    state.counters["selected"] = data.SelectionsList().Count();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CreateSelection)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The visitors of a month from its 31 daily logs of 2,000 entrances each (a client every two
// entrances comes back another day). Goal: under 2 s.
static void BM_VisitorsOfAMonth(benchmark::State &state)
{
    const int clients = 100'000, perDay = 2'000;
    TClientsDataOptions options;
    options.ClientsDatabase = ClientDatabase(clients);
    options.LogDatabase = BenchFolder(QStringLiteral("visitor-logs"));
    options.ShowProgress = false;
    const QDate today(2026, 3, 31), first(2026, 3, 1);
    if (!QFileInfo::exists(options.LogDatabase + QStringLiteral("/Log.DB"))) {
        for (QDate day = first; day <= today; day = day.addDays(1)) {
            QList<TLogRow> rows;
            rows.reserve(perDay);
            for (int i = 0; i < perDay; ++i)
                rows.append({1 + (i * 37 + day.day() * (i % 2) * 101) % clients, QDateTime(day, QTime(8, 0).addSecs(i * 20)),
                             i % 10 == 9 ? 2 : 1});
            CreateVisitorLog(options.LogDatabase,
                             day == today ? QStringLiteral("Log.DB") : day.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".db"),
                             rows);
        }
    }
    TClientsDataEx data(options);
    data.Today = today;
    TClientList visitors;
    for (auto _ : state) {
        data.LoadVisitorsList(visitors, today, first);
        benchmark::DoNotOptimize(visitors.Count());
    }
    state.counters["visitors"] = visitors.Count();
    state.SetItemsProcessed(state.iterations() * 31 * perDay);
}
BENCHMARK(BM_VisitorsOfAMonth)->Unit(benchmark::kMillisecond);

// Lookups of a client by ID (a photo, a mail label, the sales terms) through a read-only table that
// holds the record of one key, on 100,000 clients whose Cliens.PX is older than Cliens.DB (a program
// that does not keep the index wrote the table): the first lookup reads the whole table. The folder
// names the shared table's files and holds an old copy of the index of its own. With 1, the same
// lookups through the shared table's own index, as it was written with the table.
// A folder of `name` holding links to the files of the client database in `shared` and a copy of
// its Cliens.PX made older than its Cliens.DB; empty when the copy can not be made older.
static QString StaleIndexFolder(const QDir &shared, const QString &name)
{
    const QDir folder(BenchFolder(name));
    const QString indexPath = folder.filePath(QStringLiteral("Cliens.PX"));
    if (!QFileInfo::exists(indexPath)) {
        for (const QString &file : shared.entryList(QDir::Files))
            if (!file.endsWith(QStringLiteral(".PX"), Qt::CaseInsensitive))
                QFile::link(shared.filePath(file), folder.filePath(file));
        QFile::copy(shared.filePath(QStringLiteral("Cliens.PX")), indexPath);
        QFile index(indexPath);
        if (!index.open(QIODevice::ReadWrite)
            || !index.setFileTime(QFileInfo(shared.filePath(QStringLiteral("Cliens.DB"))).lastModified().addSecs(-60),
                                  QFileDevice::FileModificationTime))
            return QString();
    }
    return folder.path();
}

static void BM_ClientLookupStaleIndex(benchmark::State &state)
{
    const QDir shared(ClientDatabase(100'000));
    const QString stale = state.range(0) ? shared.path() : StaleIndexFolder(shared, QStringLiteral("clients-100000-stale-index"));
    if (stale.isEmpty()) {
        state.SkipWithError("the index can not be made older than the table");
        return;
    }
    const QDir folder(stale);
    TTable table;
    table.SetDatabaseName(folder.path());
    table.SetTableName(QStringLiteral("Cliens"));
    table.SetReadOnly(true);
    table.SetKeepKey({1});
    QElapsedTimer first;
    first.start();
    table.Open();
    state.counters["first_ms"] = double(first.nsecsElapsed()) / 1e6;
    int id = 1;
    for (auto _ : state) {
        id = 1 + (id * 7919 + 13) % 100'000;
        table.SetKeepKey({id});
        if (!table.Locate(QStringLiteral("ClientID"), {id}))
            state.SkipWithError("a client was not found");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClientLookupStaleIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(50);

// The clients a month of the detail report names (33), looked up together as the report does
// (TClientTables::FindClients), among the 100,000 clients above or in the client database that
// TALLRIC_BENCH_CLIENTS names (the big shop's CLIENTS folder): through Cliens.PX as written with the
// table (1), or with Cliens.PX older than Cliens.DB (0), which takes one pass over the table keeping
// those rows; that pass notes where every key lies, so the lookups after it in the same process
// read blocks again. With 2, through the current index, but one of the 33 is a client the table
// does not hold: the index can not tell that it is nowhere (a table another program wrote out of
// key order), so that lookup, too, takes one pass. The clients are numbers 10,001 to 100,000, which
// both the benchmark's clients and the big shop's hold. `first_ms` and `first_read_kb` are the first lookup's time and the bytes it
// read of the files, `read_kb` what each lookup read on average, `found` the clients found.
static void BM_ClientsLookedUpTogether(benchmark::State &state)
{
    const QString named = qEnvironmentVariable("TALLRIC_BENCH_CLIENTS");
    const QDir shared(named.isEmpty() ? ClientDatabase(100'000) : named);
    const QString folder = state.range(0) != 0 ? shared.path()
                                          : StaleIndexFolder(shared, named.isEmpty() ? QStringLiteral("clients-100000-stale-index")
                                                                                     : QStringLiteral("named-clients-stale-index"));
    if (folder.isEmpty()) {
        state.SkipWithError("the index can not be made older than the table");
        return;
    }
    QSet<int> ids;
    for (int i = 0; ids.size() < 33; ++i)
        ids.insert(10'001 + (i * 7919 + 13) % 90'000);
    if (state.range(0) == 2) {
        ids.erase(ids.begin());
        ids.insert(0);
    }
    qint64 read = 0;
    int found = 0;
    bool first = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const qint64 before = FileReads::Counted();
        found = int(TClientTables(folder).FindClients(ids).size());
        read += FileReads::Counted() - before;
        if (first) {
            state.counters["first_ms"] = double(timer.nsecsElapsed()) / 1e6;
            state.counters["first_read_kb"] = double(FileReads::Counted() - before) / 1024;
            first = false;
        }
    }
    state.counters["read_kb"] = double(read) / 1024 / double(state.iterations());
    state.counters["found"] = found;
    state.counters["table_kb"] = double(QFileInfo(QDir(folder).filePath(QStringLiteral("Cliens.DB"))).size()) / 1024;
}
BENCHMARK(BM_ClientsLookedUpTogether)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace ClientsPageBenchDetail {

// The program's clients data module over 100,000 clients, reached by the database name the
// clients page uses.
class TClientsPageBenchData {
public:
    TClientsPageBenchData()
    {
        const QString folder = ClientDatabase(100'000);
        for (auto [database, name] : {std::pair{&FClients, "KMData"}, std::pair{&FLog, "LOGDATA"}}) {
            database->SetDatabaseName(QString::fromLatin1(name));
            database->SetParam(QStringLiteral("PATH"), folder);
            database->Open();
        }
        ClientsDataEx();
    }
    ~TClientsPageBenchData() { FreeClientsDataEx(); }

private:
    TDatabase FClients, FLog;
};

void ClientsPageBenchData()
{
    static TClientsPageBenchData data;
}

std::unique_ptr<TExClientsView> OpenedClientsPage()
{
    auto page = std::make_unique<TExClientsView>();
    page->SetFormName(QStringLiteral("TExClientsView"));
    page->resize(1280, 760);
    page->AfterConstruction();
    page->OpenView();
    benchmark::DoNotOptimize(page->grab());
    return page;
}

} // namespace ClientsPageBenchDetail

// Opening the clients page on the loaded clients: panels, mailing lists, both views over every
// client with the filter applied, the first screen painted. Goal: under 1 s.
static void BM_ClientsPageOpen(benchmark::State &state)
{
    ClientsPageBenchDetail::ClientsPageBenchData();
    for (auto _ : state)
        benchmark::DoNotOptimize(ClientsPageBenchDetail::OpenedClientsPage().get());
    state.SetItemsProcessed(state.iterations() * ClientsDataEx()->ClientList().Count());
}
BENCHMARK(BM_ClientsPageOpen)->Unit(benchmark::kMillisecond);

// Typing a name fragment into the open page's "Name:" filter (about 1,600 of the clients), the
// grid painted; and back. Goal: under 100 ms.
static void BM_ClientsPageRefilter(benchmark::State &state)
{
    ClientsPageBenchDetail::ClientsPageBenchData();
    const auto page = ClientsPageBenchDetail::OpenedClientsPage();
    int rows = 0;
    for (auto _ : state) {
        page->NameEdit()->setText(QStringLiteral("sofie claes"));
        benchmark::DoNotOptimize(page->grab());
        state.PauseTiming();
        rows = page->ListSource().rowCount();
        page->NameEdit()->clear();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ClientsPageRefilter)->Unit(benchmark::kMillisecond);

// Every client selected into the selected clients page (no criterion: all but the blocked), then the list exported to
// .xlsx. Goal: 100,000 clients in under 3 s.
static void BM_SelectedClientsToXlsx(benchmark::State &state)
{
    ClientsPageBenchDetail::ClientsPageBenchData();
    TExSelectedClientsView page;
    page.resize(1280, 760);
    page.AfterConstruction();
    page.OpenView();
    const QString file = QDir(BenchFolder(QStringLiteral("selected-clients"))).filePath(QStringLiteral("selection.xlsx"));
    double selectMs = 0, exportMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        page.ClientSelection().Reset();
        page.BuildSelection(0, {}, {}, QStringLiteral("All"));
        selectMs += double(timer.restart());
        page.ExportTo(TExSelectedClientsView::ekExcel, file);
        exportMs += double(timer.elapsed());
    }
    state.counters["select_ms"] = selectMs / double(state.iterations());
    state.counters["export_ms"] = exportMs / double(state.iterations());
    if (page.ClientList().Count() < ClientsDataEx()->ClientList().Count() * 9 / 10)
        state.SkipWithError("the selection left out more than the blocked clients");
    state.counters["selected"] = page.ClientList().Count();
    state.counters["bytes"] = double(QFileInfo(file).size());
    state.SetItemsProcessed(state.iterations() * page.ClientList().Count());
}
BENCHMARK(BM_SelectedClientsToXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
