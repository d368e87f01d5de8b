#include "bench/BenchTables.h"
#include "core/DataFilters.h"
#include "core/PosList.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/qBaseClasses.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

// A list page's station filter: every record of the list is looked up in its validity table and
// compared with the stations the user ticked. The table (ID and the set as hexadecimal text, with
// the index "ID" the tills keep) stays in the run's folder (BenchFolder).
namespace StationFilterBench {

constexpr int Stations = 40;

// Record n is valid on station (n mod 40) + 1 and on station 1.
QString ValidityText(int record)
{
    TQBits bits(Stations);
    bits.Reset(0);
    bits.SetBit(0, true);
    bits.SetBit(record % Stations, true);
    return bits.GetAsHexString();
}

QString ValidityFolder(int rows)
{
    const QString folder = BenchFolder(QStringLiteral("validity-%1").arg(rows));
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("PRODVALID.DBF"));
    if (table.Exists()) {
        table.Open();
        if (table.RecordCount() == rows)
            return folder;
        table.Close();
    }
    table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("VALIDITY"), ftString, 10);
    table.IndexDefs().Add(QStringLiteral("ID"), QStringLiteral("ID"));
    table.CreateTable();
    table.Open();
    TField &id = table.FieldByName(QStringLiteral("ID"));
    TField &validity = table.FieldByName(QStringLiteral("VALIDITY"));
    for (int record = 1; record <= rows; ++record) {
        table.Append();
        id.SetAsInteger(record);
        validity.SetAsString(ValidityText(record));
        table.Post();
    }
    return folder;
}

class TProductListFilter : public TCustomDataFilter {
public:
    TProductListFilter(const TPosList &stations, TValidities &kinds) : TCustomDataFilter(&stations), FKinds(kinds) {}
    TCustomValidity &GetValidity() override { return FKinds.ProductValidity(); }

private:
    TValidities &FKinds;
};

} // namespace StationFilterBench

static void BM_StationFilter(benchmark::State &state)
{
    using namespace StationFilterBench;
    const int records = int(state.range(0));
    TValidities kinds;
    kinds.DefaultBitsSize = Stations;
    kinds.ProductValidity().Setup(3, ValidityFolder(records));
    TPosList stations;
    QList<int> ids;
    for (int id = 1; id <= Stations; ++id)
        ids << id;
    stations.CreatePos(ids);
    TProductListFilter filter(stations, kinds);
    // Stations 2 to 5 ticked: a tenth of the records shows.
    filter.SetPosFilterActive(true);
    filter.PosFilterItem().NoPosSelected = false;
    filter.PosFilterItem().PosMask().Reset(0);
    filter.PosFilterItem().PosMask().SetBits({1, 2, 3, 4}, true);
    std::vector<std::unique_ptr<TqObject>> list;
    for (int id = 1; id <= records; ++id) {
        list.push_back(std::make_unique<TqObject>());
        list.back()->SetID(id);
    }
    int shown = 0;
    for (auto _ : state) {
        shown = 0;
        for (const auto &object : list)
            shown += filter.Accept(object.get()) ? 1 : 0;
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = shown;
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_StationFilter)->Arg(2'000)->Arg(20'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One lookup per record of the table, as a list page makes them: the record's set, read through the
// kind, tested for one station.
static void BM_ValidityLookup(benchmark::State &state)
{
    using namespace StationFilterBench;
    const int records = int(state.range(0));
    TValidities kinds;
    kinds.DefaultBitsSize = Stations;
    TProductValidity &kind = kinds.ProductValidity();
    kind.Setup(3, ValidityFolder(records));
    int valid = 0;
    for (auto _ : state) {
        valid = 0;
        for (int id = 1; id <= records; ++id)
            valid += kind.GetRecordValid(id, 2) ? 1 : 0;
        benchmark::DoNotOptimize(valid);
    }
    state.counters["valid"] = valid;
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_ValidityLookup)->Arg(20'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
