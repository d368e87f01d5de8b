#include "bench/BenchTables.h"
#include "bench/KeyTicketLines.h"
#include "core/DravikData.h"
#include "reports/framework/DimensionHeader.h"
#include "reports/framework/PosHeader.h"
#include "reports/framework/SelectorHeaders.h"
#include "reports/framework/StdHeaders.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

// A year of a busy shop's ticket lines (1,920 tickets a day, 3 lines each) keyed along a station,
// a department and a payment-method header, as a cube report keys every line on its three axes:
// the line's key, then the cube positions of its member and groups. The tickets are a pool of
// 4,096 varied ones handed round, as the pump hands its one ticket object; the pump's own reading
// is not part of it (see bench_report_pump). A second run fills a header of 50,000 members in 200
// groups, in an order unlike the captions', as a product dimension is filled.
namespace DimensionHeaderBench {

constexpr int TicketsPerYear = 1920 * 365;
constexpr int PoolSize = 4096;

std::vector<std::unique_ptr<TTicket>> TicketPool()
{
    std::vector<std::unique_ptr<TTicket>> pool;
    for (int n = 0; n < PoolSize; ++n) {
        auto ticket = std::make_unique<TTicket>();
        ticket->TicketHeader.nPOS = 1 + n % 8;
        ticket->TicketHeader.nUser = 1 + n % 12;
        for (int line = 0; line < 3; ++line) {
            auto product = std::make_unique<TProduct>();
            product->nCode = N_CODE_PRODUCT;
            product->Department = (n * 7 + line) % 41;   // 0 is "NOT DEFINED"
            ticket->AddProduct(std::move(product));
        }
        auto payment = std::make_unique<TPayment>();
        payment->nCode = N_CODE_PAYMENT;
        payment->nTypeNr = 1 + n % 20;
        ticket->AddPayment(std::move(payment));
        pool.push_back(std::move(ticket));
    }
    return pool;
}

// A table of an integer ID, a text and, with `groupField`, a group number.
void WriteTable(const QString &folder, const QString &name, const QString &textField, const QString &groupField, int rows,
                const std::function<QVariantList(int)> &row)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    table.FieldDefs().Add(textField, ftString, 30);
    if (!groupField.isEmpty())
        table.FieldDefs().Add(groupField, ftInteger);
    table.CreateTable();
    table.Open();
    for (int n = 0; n < rows; ++n) {
        table.Append();
        const QVariantList values = row(n);
        for (int i = 0; i < values.size(); ++i)
            table.Fields(i).SetValue(values[i]);
        table.Post();
    }
    table.Close();
}

void BM_KeyYearOfLines(benchmark::State &state)
{
    const QString folder = BenchFolder(QStringLiteral("dimension-headers"));
    WriteTable(folder, "PAYGROUP.DBF", "C_ABBREV", {}, 4, [](int n) { return QVariantList{n + 1, QStringLiteral("Group %1").arg(n + 1)}; });
    WriteTable(folder, "PAYMENTS.DBF", "C_ABBREV", "N_GROUPID", 20,
               [](int n) { return QVariantList{n + 1, QStringLiteral("Method %1").arg(n + 1), n % 5}; });
    WriteTable(folder, "DEPARTS.DBF", "DESCRIPT", {}, 40, [](int n) { return QVariantList{n + 1, QStringLiteral("Dept %1").arg(n + 1)}; });

    TDravikData data;
    data.DataPath = folder + u'/';
    data.RetailPath = folder + u'/';
    data.BusinessUnitDefs = {{1, QStringLiteral("North")}, {2, QStringLiteral("South")}};
    data.PosIDList = {1, 2, 3, 4, 5, 6, 7, 8};
    data.LoadPosSystems();
    SetDravikData(&data);
    const auto pool = TicketPool();

    for (auto _ : state) {
        TPosHeader stations;
        stations.Create(vlAll, nullptr);
        TDepartmentsHeader departments;
        departments.Create(vlItems, nullptr);
        TPaymentsHeader payments;
        payments.Create(vlAll, nullptr);
        TDimensionHeader *headers[] = {&stations, &departments, &payments};
        const std::int64_t positions = KeyTicketLines(pool, TicketsPerYear, headers);
        benchmark::DoNotOptimize(positions);
        state.counters["positions"] = double(positions);
    }
    state.SetItemsProcessed(state.iterations() * TicketsPerYear * 3);
    SetDravikData(nullptr);
}
BENCHMARK(BM_KeyYearOfLines)->Unit(benchmark::kMillisecond);

class TFilledHeader : public TDimensionHeader {
public:
    void OnCreate() override
    {
        for (int group = 0; group < 200; ++group)
            AddCell(group, QStringLiteral("Group %1").arg(group), QVariant(), 1);
        // Captions in an order unlike the keys', as a table read in key order gives them.
        for (int n = 0; n < 50'000; ++n)
            AddCell(n + 1, QStringLiteral("Product %1").arg((n * 7919) % 50'000, 5, 10, QChar(u'0')), n % 200, 0);
    }
};

void BM_FillHeader(benchmark::State &state)
{
    for (auto _ : state) {
        TFilledHeader header;
        header.Create(int(state.range(0)), nullptr);
        benchmark::DoNotOptimize(header.Count());
    }
}
BENCHMARK(BM_FillHeader)->ArgName("view")->Arg(vlAll)->Arg(vlItems)->Unit(benchmark::kMillisecond);

} // namespace DimensionHeaderBench

BENCHMARK_MAIN();
