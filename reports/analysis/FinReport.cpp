/*
 * Carries the financial report from its settings to a filled grid page. OnStartReport builds the
 * headers and the cube over them, DoProcessData feeds the cube, DoDataEnd works out totals and
 * shares, and GetReport compiles the value script, then builds and fills the grid. A cube marked
 * valid is reused by skipping the gathering steps, until GetChanged finds modified settings. The
 * grid holds plain pointers to the cube, the settings and the script, and the cube to the headers,
 * so whatever is replaced must first lose its users.
 */
#include "reports/analysis/FinReport.h"

#include "core/MessageBoxes.h"
#include "platform/report/ReportSettings.h"
#include "reports/framework/AnalysisGrid.h"
#include "reports/analysis/FinReportData.h"
#include "reports/analysis/FinancialSelection.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportStream.h"


namespace {

using THeaderMaker = std::function<std::unique_ptr<TDimensionHeader>(int, int, const QList<int> *)>;

// Always returns a header, so the axes need no null checks. A CreateHeader set by the caller
// replaces the financial table altogether; number 9, for instance, lies outside that table and
// ends as the catch-all header with ViewType 0.
std::unique_ptr<TDimensionHeader> MakeHeader(const THeaderMaker &maker, int number, int viewLevel, const QList<int> &labels)
{
    std::unique_ptr<TDimensionHeader> header;
    if (number != 0)
        header = maker ? maker(number, viewLevel, &labels) : MakeFinReportHeader(number, viewLevel, &labels);
    // Set here too, because a custom maker need not number its header.
    if (header)
        header->ViewType = number;
    if (!header) {
        // No dimension, or a number the table does not know (a damaged record): the level takes
        // every record into one node.
        header = std::make_unique<TDimensionHeader>();
        header->Create(viewLevel, nullptr);
        header->ViewType = 0;
    }
    return header;
}

} // namespace

TFinReport::TFinReport(TBaseReport *owner, TSelections *viewList)
    : TBaseReport(owner, viewList), FSettings(std::make_unique<TReportSettings>(false)),
      FScript(std::make_unique<TScript>())
{
    SetSettings(FSettings.get());
    if (viewList)
        SetUI(viewList->GetUI<TFinancialSelection>());
    // These are the two kinds of record that TFinReportData::ProcessData adds up; a new kind has
    // to be enabled in both places.
    TReportDataTypeSet kinds;
    kinds.set(rdSales);
    kinds.set(rdCheck);
    SetDataTypeSet(kinds);
    // The shared slot holds the address of FHeaders, not the headers, so a holder sees the new
    // headers after a rebuild and null once the destructor has cleared it.
    FSelf = std::make_shared<std::array<TDimensionHeader *, 3> *>(&FHeaders);
}

TFinReport::~TFinReport()
{
    *FSelf = nullptr;
    // The cube's nodes point into the headers.
    FGrid.reset();
    FData.reset();
    // Clears just the slots that still point into this report; one that has been pointed elsewhere
    // since is left as it is.
    for (std::size_t i = 0; i < FPeriods.size(); ++i)
        if (HeaderReportPeriod[i] == &FPeriods[i])
            HeaderReportPeriod[i] = nullptr;
}

// Not a plain query: modified settings also invalidate the gathered cube, which makes the next run
// rebuild it. Modified makes the same test without that effect.
bool TFinReport::GetChanged()
{
    const bool changed = FSettings->IsModified();
    if (changed)
        SetDataValid(false);
    return changed;
}

bool TFinReport::Modified()
{
    return FSettings->IsModified();
}

void TFinReport::ResetChanges()
{
    FSettings->Reset();
    // Reopening loads the form again, so it shows the settings as they are after the reset.
    Open();
}

void TFinReport::LoadFromStream(TReportStream &stream)
{
    FSettings->LoadFromStream(stream);
    FSettings->Update();
}

void TFinReport::SaveToStream(TReportStream &stream) const
{
    FSettings->SaveToStream(stream);
    FSettings->Update();
}

void TFinReport::Open()
{
    TBaseReport::Open();
    // Set before the form opens, so that the form finds the flag up to date: one reference in the
    // filter gives false, two give true.
    if (ReportOwner())
        if (const TReportFilter *filter = ReportOwner()->OwnedFilter())
            FSettings->SetRefEnabled(filter->GetRefCount() > 1);
    if (auto *form = dynamic_cast<TFinancialSelection *>(UI()))
        form->Open(FSettings.get());
}

void TFinReport::OnStartReport()
{
    // Valid data means the cube still fits the settings, so headers, cube and grid all stay.
    if (GetDataValid() && FData)
        return;
    // Users go before what they use: the grid, the cube, the plain header pointers, and last the
    // headers themselves.
    FGrid.reset();
    FData.reset();
    FHeaders = {};
    FOwnedHeaders = {};
    if (ReportOwner())
        if (const TReportFilter *filter = ReportOwner()->OwnedFilter())
            for (std::size_t i = 0; i < FPeriods.size(); ++i) {
                FPeriods[i].Assign(filter->GetReportPeriod(int(i)));
                // The slots receive addresses of members, which is why the destructor has to take
                // them back.
                HeaderReportPeriod[i] = &FPeriods[i];
            }
    const TReportSettings &s = *FSettings;
    FOwnedHeaders[0] = MakeHeader(CreateHeader, s.Grouped, s.GroupView, s.GroupedLabelList);
    FOwnedHeaders[1] = MakeHeader(CreateHeader, s.Detailed, s.DetailedView, s.DetailLabelList);
    FOwnedHeaders[2] = MakeHeader(CreateHeader, s.Crossed, s.CrossedView, s.CrossedLabelList);
    for (std::size_t i = 0; i < FHeaders.size(); ++i)
        FHeaders[i] = FOwnedHeaders[i].get();
    // The cube borrows the FHeaders array, so the array is filled first and must outlive the cube.
    FData = std::make_unique<TFinReportData>(FHeaders.data());
}

bool TFinReport::DoProcessData(int refID, int dataType, const TReportRecord &data)
{
    // Without this test a run over a kept cube would add every record a second time. True lets the
    // record pass on.
    if (GetDataValid() || !FData)
        return true;
    return FData->ProcessData(refID, dataType, data);
}

void TFinReport::DoDataEnd()
{
    if (FData && !GetDataValid())
        FData->DataEnd();
}

bool TFinReport::PrepareScripts()
{
    // The grid points to the script that is replaced next, so it is dropped first; Grid() builds a
    // new one on demand.
    FGrid.reset();
    FScript = std::make_unique<TScript>();
    FScript->SetName(Title.isEmpty() ? QStringLiteral("Financial report") : Title);
    FScript->SetFormatSettings(ReportSettings::Formatting());
    // The cell class is registered before compiling, so that the value functions can refer to its
    // published names.
    FScript->RegisterClass(TFinCell::Published());
    return FScript->Compile(ReportValuesScript(*FSettings));
}

// Builds the grid on first use from the headers, cube and script of that moment, so OnStartReport
// and PrepareScripts must have run before. Both drop the old grid.
TFinReport::TGrid &TFinReport::Grid()
{
    if (!FGrid) {
        TGrid::TSources sources;
        sources.Settings = FSettings.get();
        sources.Headers = FHeaders;
        sources.Root = FData ? &FData->Root() : nullptr;
        sources.Filter = ReportOwner() ? ReportOwner()->OwnedFilter() : nullptr;
        sources.Script = FScript.get();
        // "TOTAL" shows each row's sums as shares of the grand totals.
        sources.FinishTotal = [this](TFinCell &sum, int refID) {
            // FData is looked up when the total is finished, not when the grid is made.
            if (FData)
                sum.Divide(FData->Subtotal().Value(refID));
        };
        sources.Self = FSelf;
        FGrid = std::make_unique<TGrid>(std::move(sources));
    }
    return *FGrid;
}

void TFinReport::SetupView(TReportGridView &view)
{
    view.SetCaption(Title);
    Grid().SetupView(view);
}

void TFinReport::FillReportData(TReportGridView *view)
{
    if (view && FData)
        Grid().FillReportData(*view);
}

void TFinReport::GetReport(TReportFrame *frame)
{
    if (!frame)
        return;
    TGridWaitCursor wait;
    if (!PrepareScripts()) {
        MessageBoxes::ShowError(FScript->Error().Message + QStringLiteral(" at ") + FScript->Error().Position(),
                                MessageBoxes::CancelButton);
        return;
    }
    if (!FData)
        return;
    // The page is added only after the script has compiled and a cube is known to exist, so
    // neither early return leaves an empty page behind.
    TReportGridView *view = frame->AddReportView(this);
    // Each BeginFill needs its EndFill, so no return may be placed between them.
    view->BeginFill();
    view->ClearRecords();
    SetupView(*view);
    FillReportData(view);
    Grid().MakeReportGroups(*view);
    // The test also protects front(), which is undefined on an empty list.
    if (!Grid().ColumnsList().empty())
        view->Rows().sort(Grid().ColumnsList().front(), Qt::AscendingOrder);
    view->EndFill();
    frame->ExpandView(view, ExpandedLevel());
}

void TFinReport::BeforeExportReport(TReportGridView *view)
{
    // Uses FGrid directly, since Grid() would build a new grid just for the export.
    if (view && FGrid)
        FGrid->BeforeExport(*view);
}

void TFinReport::AfterExportReport(TReportGridView *view)
{
    if (view && FGrid)
        FGrid->AfterExport(*view);
}
