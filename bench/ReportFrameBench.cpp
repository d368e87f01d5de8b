// The report preview window on a run of three reports of 50,000 rows each: filling the three tabs
// and showing the first one painted, and exporting every tab to .xlsx.
#include "bench/BenchTables.h"
#include "platform/report/ReportGridView.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/ReportFrame.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace ReportFrameBenchDetail {

// A report of sales rows (20 regions of 50 shops, an item, an amount and a quantity), grouped by
// region and shop with sums, opened at the regions like a stored level 1.
class TSalesRowsReport : public TBaseReport {
public:
    TSalesRowsReport(TBaseReport *owner, const QString &title, int rows) : TBaseReport(owner, nullptr), FRows(rows)
    {
        Title = title;
        // The root has no owner and gets level 0, its reports level 1, which GetReport hands to
        // ExpandView.
        SetExpandedLevel(owner ? 1 : 0);
    }
    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}
    // Nothing is gathered here: GetReport makes the rows while it fills the view, so building
    // their strings is part of the time in BM_OpenReportFrame.
    bool GetReportData() override { return true; }

    void GetReport(TReportFrame *frame) override
    {
        // The root adds no view of its own, so four report objects give three tabs.
        if (!ReportOwner())
            return;
        TReportGridView *view = frame->AddReportView(this);
        view->AddColumn({.Caption = "Region", .Width = 120});
        view->AddColumn({.Caption = "Shop", .Kind = TReportColumnKind::Integer, .Width = 60});
        view->AddColumn({.Caption = "Item", .Width = 220});
        const int amount = view->AddColumn({.Caption = "Amount", .Kind = TReportColumnKind::Float, .DisplayFormat = ReportCurrencyFormat});
        const int qty = view->AddColumn({.Caption = "Qty", .Kind = TReportColumnKind::Integer, .DisplayFormat = ReportIntegerFormat});
        view->SetSummaries(amount, TGridSummaryKind::Sum, TGridSummaryKind::Sum);
        view->SetSummaries(qty, TGridSummaryKind::Sum, TGridSummaryKind::Sum);
        view->SetGroupFooters(TGridFooterMode::WhenExpanded);
        view->SetShowFooter(true);
        view->BeginFill();
        // Row 1025 is Region 5, shop 51 % 50 + 1 = 2, amount 225 * 0.25 = 56.25 and quantity 8.
        // Dividing by 20 before taking the shop lets every region meet all 50 shops; i % 50 would
        // give only 100 of the 1,000 pairs.
        for (int i = 0; i < FRows; ++i)
            view->AppendRecord({QStringLiteral("Region %1").arg(i % 20), (i / 20) % 50 + 1, QStringLiteral("Product number %1").arg(i),
                                (i % 400) * 0.25, i % 9});
        view->SetGroupColumn(0, 0);
        view->SetGroupColumn(1, 1);
        view->EndFill();
        frame->ExpandView(view, ExpandedLevel());
    }

private:
    int FRows;
};

// The root and its three reports.
struct TRun {
    explicit TRun(int rows)
    {
        for (const char *title : {"Sales", "Stock", "Hours"})
            Reports.push_back(std::make_unique<TSalesRowsReport>(&Root, QLatin1String(title), rows));
    }
    // Declared before Reports because the reports are built with its address: it is constructed
    // first and destroyed last.
    TSalesRowsReport Root{nullptr, QStringLiteral("Week"), 0};
    std::vector<std::unique_ptr<TSalesRowsReport>> Reports;
};

} // namespace ReportFrameBenchDetail

static void BM_OpenReportFrame(benchmark::State &state)
{
    // Built once, so a pass does not pay for creating the reports.
    ReportFrameBenchDetail::TRun run(int(state.range(0)));
    for (auto _ : state) {
        TReportFrame frame;
        frame.SetTitle(QStringLiteral("Week"));
        run.Root.CreateReport(&frame);
        frame.resize(1200, 800);
        frame.show();
        benchmark::DoNotOptimize(frame.grab());   // the first tab painted
        // Hiding the window and handling the events this leaves are not timed. The frame is
        // destroyed at the end of the pass, after timing has resumed, so that does count.
        state.PauseTiming();
        frame.hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // Items are rows over all three reports: 150,000 a pass for 50,000 rows each.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}
BENCHMARK(BM_OpenReportFrame)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ExportAllTabs(benchmark::State &state)
{
    ReportFrameBenchDetail::TRun run(int(state.range(0)));
    // The frame is filled once before the loop, so only the export is timed. Each pass exports to
    // the same file name.
    TReportFrame frame;
    frame.SetArguments({QStringLiteral("tallric"), QStringLiteral("-NoShowInExcel")});
    run.Root.CreateReport(&frame);
    const QString name = BenchFolder(QStringLiteral("report-frame")) + QStringLiteral("/Week.xlsx");
    for (auto _ : state)
        if (!frame.ExportToExcel(true, true, name))
            state.SkipWithError("the export failed");
    state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}
BENCHMARK(BM_ExportAllTabs)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();
