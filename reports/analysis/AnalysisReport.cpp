/*
 * Takes a cube report from its settings to a filled grid. OnStartReport builds the headers and an
 * empty cube, the kind's own code gathers records into it, and GetReport then compiles the
 * scripts, lays out the page and fills the view. The page points at the script, and page and cube
 * both point at the headers, so these are dropped in the order page, cube, headers and built up
 * the other way round. The page is made on first use and thrown away whenever the headers or the
 * script are replaced.
 */
#include "reports/analysis/AnalysisReport.h"

#include "core/MessageBoxes.h"
#include "platform/report/ReportSettings.h"
#include "reports/framework/CubeSelection.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportStream.h"

TAnalysisReport::TAnalysisReport(TBaseReport *owner, TSelections *viewList, TCubeSelection *form,
                                 TReportDataTypeSet kinds, QString scriptName)
    : TBaseReport(owner, viewList), FForm(form), FScriptName(std::move(scriptName)),
      FSettings(std::make_unique<TReportSettings>(false)), FScript(std::make_unique<TScript>())
{
    SetSettings(FSettings.get());
    if (form)
        SetUI(form);
    SetDataTypeSet(kinds);
    FSelf = std::make_shared<std::array<TDimensionHeader *, 3> *>(&FHeaders);
}

// FSelf is nulled first: the grid's text hooks share that pointer and may outlive the report, so
// they must find null instead of the headers.
TAnalysisReport::~TAnalysisReport()
{
    *FSelf = nullptr;
    FPage.reset();
    // Another report may have put its own periods in the table since, so an entry is cleared only
    // while it still points here.
    for (std::size_t i = 0; i < FPeriods.size(); ++i)
        if (HeaderReportPeriod[i] == &FPeriods[i])
            HeaderReportPeriod[i] = nullptr;
}

void TAnalysisReport::UseSettings(std::unique_ptr<TReportSettings> settings)
{
    FSettings = std::move(settings);
    // The assignment above freed the old record, so the base must get the new pointer at once.
    SetSettings(FSettings.get());
}

// Also drops the validity of the gathered data after a change, so that the next OnStartReport
// builds a new cube instead of returning early.
bool TAnalysisReport::GetChanged()
{
    const bool changed = FSettings->IsModified();
    if (changed)
        SetDataValid(false);
    return changed;
}

// Asks the same as GetChanged but leaves the gathered data valid.
bool TAnalysisReport::Modified()
{
    return FSettings->IsModified();
}

void TAnalysisReport::ResetChanges()
{
    FSettings->Reset();
    // Opening again hands the reset record to the form and works out the reference setting anew.
    Open();
}

void TAnalysisReport::LoadFromStream(TReportStream &stream)
{
    FSettings->LoadFromStream(stream);
    FSettings->Update();
}

void TAnalysisReport::SaveToStream(TReportStream &stream) const
{
    FSettings->SaveToStream(stream);
    FSettings->Update();
}

void TAnalysisReport::Open()
{
    TBaseReport::Open();
    // A count of 1 turns the reference values off, 2 or more turns them on; without a filter the
    // setting stays as it was.
    if (ReportOwner() && OffersReference)
        if (const TReportFilter *filter = ReportOwner()->OwnedFilter())
            FSettings->SetRefEnabled(filter->GetRefCount() > 1);
    if (FForm)
        FForm->Open(FSettings.get());
}

void TAnalysisReport::OnStartReport()
{
    if (GetDataValid() && HasCube())
        return;
    // The cube's nodes and the page point into the headers.
    FPage.reset();
    NewCube(nullptr);
    FHeaders = {};
    FOwnedHeaders = {};
    if (ReportOwner())
        if (const TReportFilter *filter = ReportOwner()->OwnedFilter())
            for (std::size_t i = 0; i < FPeriods.size(); ++i) {
                FPeriods[i].Assign(filter->GetReportPeriod(int(i)));
                // The table holds addresses of this report's copies, which is why the destructor
                // has to take them out.
                HeaderReportPeriod[i] = &FPeriods[i];
            }
    const auto make = [this](int number, int viewLevel, const QList<int> &labels) {
        std::unique_ptr<TDimensionHeader> header;
        // CreateHeader, when set, replaces the kind's own table. Either may give null, which ends
        // in the plain header below, so no level is left without one.
        if (number != 0)
            header = CreateHeader ? CreateHeader(number, viewLevel, &labels) : MakeKindHeader(number, viewLevel, &labels);
        if (header) {
            header->ViewType = number;
            return header;
        }
        // No dimension, or a number the table does not know (a damaged record): the level takes
        // every record into one node.
        header = std::make_unique<TDimensionHeader>();
        header->Create(viewLevel, nullptr);
        header->ViewType = 0;
        return header;
    };
    const TReportSettings &s = *FSettings;
    FOwnedHeaders[0] = make(s.Grouped, s.GroupView, s.GroupedLabelList);
    FOwnedHeaders[1] = make(s.Detailed, s.DetailedView, s.DetailLabelList);
    FOwnedHeaders[2] = make(s.Crossed, s.CrossedView, s.CrossedLabelList);
    for (std::size_t i = 0; i < FHeaders.size(); ++i)
        FHeaders[i] = FOwnedHeaders[i].get();
    NewCube(FHeaders.data());
}

bool TAnalysisReport::PrepareScripts()
{
    // The page keeps a bare pointer to the script freed on the next line, so it goes first.
    FPage.reset();
    FScript = std::make_unique<TScript>();
    FScript->SetName(Title.isEmpty() ? FScriptName : Title);
    FScript->SetFormatSettings(ReportSettings::Formatting());
    FScript->RegisterClass(CellClass());
    return FScript->Compile(ReportValuesScript(*FSettings));
}

TAnalysisPage &TAnalysisReport::Page()
{
    if (!FPage)
        FPage = NewPage();
    return *FPage;
}

void TAnalysisReport::SetupView(TReportGridView &view)
{
    view.SetCaption(Title);
    Page().SetupView(view);
}

void TAnalysisReport::FillReportData(TReportGridView *view)
{
    if (view && HasCube())
        Page().FillReportData(*view);
}

void TAnalysisReport::GetReport(TReportFrame *frame)
{
    if (!frame)
        return;
    TGridWaitCursor wait;
    // Compiled before the view is added, so a failing script leaves no empty page in the preview.
    if (!PrepareScripts()) {
        MessageBoxes::ShowError(FScript->Error().Message + QStringLiteral(" at ") + FScript->Error().Position(),
                                MessageBoxes::CancelButton);
        return;
    }
    if (!HasCube())
        return;
    TReportGridView *view = frame->AddReportView(this);
    view->BeginFill();
    view->ClearRecords();
    SetupView(*view);
    FillReportData(view);
    Page().MakeReportGroups(*view);
    // Sorts on the first listed column; the test is needed because front() on an empty list is
    // undefined.
    if (!Page().ColumnsList().empty())
        view->Rows().sort(Page().ColumnsList().front(), Qt::AscendingOrder);
    view->EndFill();
    frame->ExpandView(view, ExpandedLevel());
}

void TAnalysisReport::BeforeExportReport(TReportGridView *view)
{
    // Tests FPage instead of calling Page(), so an export never makes a page. AfterExportReport
    // has the same conditions, which keeps the two calls paired.
    if (view && FPage && ExportsGroupCaptions)
        FPage->BeforeExport(*view);
}

void TAnalysisReport::AfterExportReport(TReportGridView *view)
{
    if (view && FPage && ExportsGroupCaptions)
        FPage->AfterExport(*view);
}
