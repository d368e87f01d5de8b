// A product list of 10,000 rows through a report template: to a PDF, and to the preview's first
// page (which lays all pages out but draws only the one in sight).
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace ReportBenchDetail {

const char *const ListTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.9">
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxReportTitle Name="Title" Top="0" Height="30">
      <TfrxMemoView Name="TitleText" Left="0" Top="0" Width="700" Height="26" Font.Height="-19" Font.Name="Arial" Font.Style="1" Text="Products of [SHOP]"/>
    </TfrxReportTitle>
    <TfrxPageHeader Name="Head" Top="40" Height="20">
      <TfrxMemoView Name="H1" Left="0" Top="0" Width="80" Height="18" Font.Height="-12" Font.Style="1" Frame.Typ="8" Text="PLU"/>
      <TfrxMemoView Name="H2" Left="80" Top="0" Width="360" Height="18" Font.Height="-12" Font.Style="1" Frame.Typ="8" Text="Name"/>
      <TfrxMemoView Name="H3" Left="440" Top="0" Width="160" Height="18" Font.Height="-12" Font.Style="1" Frame.Typ="8" Text="Group"/>
      <TfrxMemoView Name="H4" Left="600" Top="0" Width="118" Height="18" Font.Height="-12" Font.Style="1" Frame.Typ="8" HAlign="haRight" Text="Price"/>
    </TfrxPageHeader>
    <TfrxMasterData Name="Rows" Top="80" Height="18" DataSetName="Products">
      <TfrxMemoView Name="C1" Left="0" Top="0" Width="80" Height="18" Font.Height="-12" Text="[Products.&#34;N_PLU&#34;]"/>
      <TfrxMemoView Name="C2" Left="80" Top="0" Width="360" Height="18" Font.Height="-12" Text="[Products.&#34;C_NAME&#34;]"/>
      <TfrxMemoView Name="C3" Left="440" Top="0" Width="160" Height="18" Font.Height="-12" Text="[Products.&#34;C_GROUP&#34;]"/>
      <TfrxMemoView Name="C4" Left="600" Top="0" Width="118" Height="18" Font.Height="-12" HAlign="haRight" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="#,##0.00" Text="[Products.&#34;N_PRICE&#34;]"/>
    </TfrxMasterData>
    <TfrxReportSummary Name="Summary" Top="120" Height="20">
      <TfrxMemoView Name="Total" Left="0" Top="0" Width="718" Height="18" Font.Height="-12" Font.Style="1" Text="[COUNT(Rows)] products, [FormatFloat('#,##0.00', SUM(&#60;Products.&#34;N_PRICE&#34;&#62;, Rows))] in all"/>
    </TfrxReportSummary>
    <TfrxPageFooter Name="Foot" Top="160" Height="18">
      <TfrxMemoView Name="PageNo" Left="0" Top="0" Width="718" Height="18" Font.Height="-11" HAlign="haRight" Text="Page [Page#] of [TotalPages#]"/>
    </TfrxPageFooter>
  </TfrxReportPage>
</TfrxReport>
)";

std::shared_ptr<TReportMemTable> ProductRows(int count)
{
    auto rows = std::make_shared<TReportMemTable>(QStringList{"N_PLU", "C_NAME", "C_GROUP", "N_PRICE"});
    const char *groups[] = {"Beverages", "Bakery", "Dairy", "Fruit and vegetables", "Household"};
    for (int i = 0; i < count; ++i)
        rows->AppendRow({100000 + i, QStringLiteral("Product number %1 of the shop").arg(i + 1), groups[i % 5], 0.5 + (i % 400) * 0.25});
    return rows;
}

void LoadList(TReport &report, const std::shared_ptr<TReportMemTable> &rows)
{
    report.LoadFromData(ListTemplate, QStringLiteral("ProductList.fr3"));
    report.SetVariable(QStringLiteral("SHOP"), QStringLiteral("Corner Shop"));
    report.SetDataSet(QStringLiteral("Products"), rows);
}

} // namespace ReportBenchDetail

static void BM_ListToPdf(benchmark::State &state)
{
    const auto rows = ReportBenchDetail::ProductRows(int(state.range(0)));
    QTemporaryDir dir;
    for (auto _ : state) {
        TReport report;
        ReportBenchDetail::LoadList(report, rows);
        report.Prepare();
        report.ExportPdf(dir.filePath(QStringLiteral("list.pdf")));
        state.counters["pages"] = report.PageCount();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListToPdf)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From loading the template to the first page drawn in the preview window.
static void BM_PreviewFirstPage(benchmark::State &state)
{
    const auto rows = ReportBenchDetail::ProductRows(int(state.range(0)));
    for (auto _ : state) {
        TReport report;
        ReportBenchDetail::LoadList(report, rows);
        report.Prepare();
        TReportPreview preview(report);
        preview.resize(1000, 800);
        benchmark::DoNotOptimize(preview.grab());
        if (preview.View().PagesDrawn() < 1)
            state.SkipWithError("no page drawn");
    }
}
BENCHMARK(BM_PreviewFirstPage)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();
