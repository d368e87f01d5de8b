/*
 * Times the opening of a report catalogue: the table is opened, a manager is built for user 15 and
 * its tree is loaded. CatalogueFolder first writes both DBF tables to a bench folder, outside the
 * timed loop. The records and the trust rows share one id numbering, so a change in how ids are
 * handed out must be made in both places. The size of the last tree is checked once the loop is
 * over.
 */
#include "bench/BenchTables.h"
#include "platform/db/Table.h"
#include "reports/catalogue/ReportRecordTables.h"
#include "reports/catalogue/ReportManager.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>

namespace ReportCatalogueBenchDetail {

constexpr int Groups = 300, ReportsPerGroup = 10, Users = 30;

// RESULTS4.DBF with 300 groups of 10 reports, each user holding copies of every tenth record,
// and every user trusted to every group.
QString CatalogueFolder()
{
    const QString folder = BenchFolder(QStringLiteral("report-catalogue"));
    CreateReportRecordsTable(folder);
    TTable results;
    results.SetDatabaseName(folder);
    results.SetTableName(QStringLiteral("RESULTS4.DBF"));
    results.Open();
    const auto add = [&](int id, int parent, int user) {
        results.Append();
        results.FieldByName(QStringLiteral("N_ID")).SetAsInteger(id);
        results.FieldByName(QStringLiteral("N_PARENT")).SetAsInteger(parent);
        results.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(user);
        results.FieldByName(QStringLiteral("C_NAME")).SetAsString(QStringLiteral("Report %1 of user %2").arg(id).arg(user));
        results.FieldByName(QStringLiteral("C_TRUSTS")).SetAsString(QStringLiteral("3"));
        results.Post();
    };
    // Ids run on through groups and reports, so group g gets id g * 11 + 1 and its reports the ten
    // after it: group 0 is 1 with reports 2 to 11, group 1 is 12.
    int id = 0;
    for (int g = 0; g < Groups; ++g) {
        const int group = ++id;
        add(group, 0, 0);
        for (int r = 0; r < ReportsPerGroup; ++r)
            add(++id, group, 0);
    }
    // User 15 starts at record 15 % 10 + 1 = 6 and takes 6, 16, 26 and so on. A copy keeps its
    // original's id and parent: record 16 gets 16 - 15 % 11 = 12, while record 12 is itself a
    // group (12 % 11 = 1) and gets 0.
    for (int user = 1; user <= Users; ++user)
        for (int record = user % 10 + 1; record <= id; record += 10)
            add(record, record % (ReportsPerGroup + 1) == 1 ? 0 : record - (record - 1) % (ReportsPerGroup + 1), user);
    results.Close();

    CreateReportTrustTable(folder);
    TTable trust;
    trust.SetDatabaseName(folder);
    trust.SetTableName(QStringLiteral("TRUSTEDUSERS.DBF"));
    trust.Open();
    for (int g = 0; g < Groups; ++g)
        for (int user = 1; user <= Users; ++user) {
            trust.Append();
            // Has to give the same group ids as the counter above: g = 2 gives 23.
            trust.FieldByName(QStringLiteral("REPORT_ID")).SetAsInteger(g * (ReportsPerGroup + 1) + 1);
            trust.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(user);
            trust.Post();
        }
    return folder;
}

// The catalogue page's opening: the manager with its trust list, then the tree of user 15.
void BM_LoadCatalogueTree(benchmark::State &state)
{
    const QString folder = CatalogueFolder();
    size_t groups = 0;
    for (auto _ : state) {
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(QStringLiteral("RESULTS4.DBF"));
        table.Open();
        TReportManager manager(&table, {15, QStringLiteral("bench")});
        const TReportTree tree = manager.LoadReportsIntoTree();
        groups = tree.size();
        benchmark::DoNotOptimize(groups);
    }
    if (groups != Groups)
        state.SkipWithError("not every group in the tree");
}
BENCHMARK(BM_LoadCatalogueTree)->Unit(benchmark::kMillisecond);

} // namespace ReportCatalogueBenchDetail

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
