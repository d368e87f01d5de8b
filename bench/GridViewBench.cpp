// A report grid of 100,000 rows: grouping it by two columns and opening every group (with the
// first rows painted), and exporting it expanded to .xlsx.
#include "platform/report/GridExport.h"
#include "platform/report/ReportGridView.h"

#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace GridViewBenchDetail {

// Sales rows: 20 regions of 50 shops, an item name, an amount and a quantity.
void Fill(TReportGridView &view, int count)
{
    view.BeginFill();
    view.AddColumn({.Caption = "Region", .Width = 120});
    view.AddColumn({.Caption = "Shop", .Kind = TReportColumnKind::Integer, .Width = 60});
    view.AddColumn({.Caption = "Item", .Width = 220});
    const int amount = view.AddColumn({.Caption = "Amount", .Kind = TReportColumnKind::Float, .DisplayFormat = "0.00;-0.00; "});
    const int qty = view.AddColumn({.Caption = "Qty", .Kind = TReportColumnKind::Integer, .DisplayFormat = "0;-0; "});
    view.SetSummaries(amount, TGridSummaryKind::Sum, TGridSummaryKind::Sum);
    view.SetSummaries(qty, TGridSummaryKind::Sum, TGridSummaryKind::Sum);
    view.SetGroupFooters(TGridFooterMode::WhenExpanded);
    view.SetShowFooter(true);
    for (int i = 0; i < count; ++i)
        view.AppendRecord({QStringLiteral("Region %1").arg(i % 20), (i / 20) % 50 + 1, QStringLiteral("Product number %1").arg(i),
                           (i % 400) * 0.25, i % 9});
    view.EndFill();
}

void Group(TReportGridView &view, bool grouped)
{
    view.BeginUpdate();
    view.SetGroupColumn(0, grouped ? 0 : -1);
    view.SetGroupColumn(1, grouped ? 1 : -1);
    view.EndUpdate();
}

} // namespace GridViewBenchDetail

static void BM_GroupAndExpandAll(benchmark::State &state)
{
    TReportGridView view;
    view.resize(1000, 700);
    view.show();
    GridViewBenchDetail::Fill(view, int(state.range(0)));
    for (auto _ : state) {
        GridViewBenchDetail::Group(view, true);
        view.ExpandAll();
        benchmark::DoNotOptimize(view.grab());
        state.PauseTiming();
        state.counters["rows"] = view.Rows().rowCount();
        GridViewBenchDetail::Group(view, false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroupAndExpandAll)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ExportXlsx(benchmark::State &state)
{
    TReportGridView view;
    GridViewBenchDetail::Fill(view, int(state.range(0)));
    GridViewBenchDetail::Group(view, true);
    QTemporaryDir dir;
    for (auto _ : state)
        GridExport::Write(view, dir.filePath(QStringLiteral("sales.xlsx")), TReportExportFormat::Xlsx, true, QStringLiteral("Sales"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportXlsx)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
