// Report script values: one three-line function called on a cell, and the script columns of a
// sales grid (50,000 rows, ten script columns), as the report fills them.
#include "foundation/Money.h"
#include "platform/script/PublishedValues.h"
#include "platform/script/Script.h"

#include <benchmark/benchmark.h>

namespace ScriptBenchDetail {

class TBenchCell : public IPublishedObject {
public:
    Money Amount() const { return FAmount; }
    Money Cost() const { return FCost; }
    int TicketCount() const { return FTickets; }
    int Qty() const { return FQty; }

    static const TPublishedClass &Published()
    {
        static const TPublishedClass table = [] {
            TPublishedClass t(QStringLiteral("TSalesCell"));
            t.Add(QStringLiteral("Amount"), TPublishedKind::Money, &TBenchCell::Amount);
            t.Add(QStringLiteral("Cost"), TPublishedKind::Money, &TBenchCell::Cost);
            t.Add(QStringLiteral("TicketCount"), TPublishedKind::Integer, &TBenchCell::TicketCount);
            t.Add(QStringLiteral("Qty"), TPublishedKind::Integer, &TBenchCell::Qty);
            return t;
        }();
        return table;
    }
    const TPublishedClass &PublishedClass() const override { return Published(); }

    Money FAmount = Money::Parse(u"1234.56");
    Money FCost = Money::Parse(u"800.10");
    int FTickets = 17;
    int FQty = 42;
};

const char *const Functions =
    "function AvgTicket(Cell: TSalesCell): Currency;\n"
    "begin\n"
    "  if (Cell = nil) or (Cell.TicketCount = 0) then Result := 0 else Result := Cell.Amount / Cell.TicketCount;\n"
    "end;\n"
    "function Margin(Cell: TSalesCell): Double;\n"
    "begin\n"
    "  if (Cell = nil) or (Cell.Amount = 0) then Result := 0 else Result := (Cell.Amount - Cell.Cost) / Cell.Amount * 100;\n"
    "end;\n"
    "function Profit(Cell: TSalesCell): Currency; begin if Cell <> nil then Result := Cell.Amount - Cell.Cost; end;\n"
    "function PreparationTime(Cell: TSalesCell): Double; begin if Cell <> nil then Result := Cell.Qty * 6 / 1440; end;\n"
    "function ItemsPerTicket(Cell: TSalesCell): Double;\n"
    "begin\n"
    "  if (Cell <> nil) and (Cell.TicketCount > 0) then Result := Cell.Qty / Cell.TicketCount;\n"
    "end;\n"
    "function AvgPrice(Cell: TSalesCell): Currency; begin if (Cell <> nil) and (Cell.Qty <> 0) then Result := Cell.Amount / Cell.Qty; end;\n"
    "function Band(Cell: TSalesCell): String;\n"
    "begin\n"
    "  case Cell.TicketCount of 0: Result := 'none'; 1..9: Result := 'few'; else Result := 'many'; end;\n"
    "end;\n"
    "function CostShare(Cell: TSalesCell): Double; begin if Cell.Amount <> 0 then Result := Cell.Cost / Cell.Amount; end;\n"
    "function Doubled(Cell: TSalesCell): Currency; begin Result := Cell.Amount * 2; end;\n"
    "function Flagged(Cell: TSalesCell): Boolean; begin Result := (Cell.Qty > 40) or (Cell.Amount > 10000); end;\n"
    "begin\nend.";

const char *const Columns[] = {"AvgTicket", "Margin", "Profit", "PreparationTime", "ItemsPerTicket",
                               "AvgPrice", "Band", "CostShare", "Doubled", "Flagged"};

std::unique_ptr<TScript> CompiledScript()
{
    RegisterMoneyMetaType();
    auto script = std::make_unique<TScript>();
    script->RegisterClass(TBenchCell::Published());
    if (!script->Compile(QString::fromLatin1(Functions)))
        qFatal("%s", qPrintable(script->Error().Text()));
    return script;
}

} // namespace ScriptBenchDetail

static void BM_ScriptCall(benchmark::State &state)
{
    using namespace ScriptBenchDetail;
    const auto script = CompiledScript();
    const int function = script->FindFunction(u"AvgTicket");
    TBenchCell cell;
    const TScriptValue args[] = {TScriptValue::FromObject(&cell)};
    for (auto _ : state)
        benchmark::DoNotOptimize(script->Call(function, args, 1));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptCall)->Iterations(1'000'000);

// The values of the script columns of a grid, each as the variant the grid keeps.
static void BM_ScriptGrid(benchmark::State &state)
{
    using namespace ScriptBenchDetail;
    const auto script = CompiledScript();
    std::vector<int> functions;
    for (const char *name : Columns)
        functions.push_back(script->FindFunction(QString::fromLatin1(name)));
    std::vector<TBenchCell> cells(size_t(state.range(0)));
    for (size_t i = 0; i < cells.size(); ++i) {
        cells[i].FAmount = Money::FromRaw(qint64(i) * 3'7771);
        cells[i].FTickets = int(i % 23);
        cells[i].FQty = int(i % 97);
    }
    for (auto _ : state) {
        script->StartRun();
        for (TBenchCell &cell : cells) {
            const TScriptValue args[] = {TScriptValue::FromObject(&cell)};
            for (int function : functions)
                benchmark::DoNotOptimize(script->Call(function, args, 1).ToVariant());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * qint64(functions.size()));
}
BENCHMARK(BM_ScriptGrid)->Arg(50'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
