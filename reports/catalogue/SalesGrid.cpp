// The sales report's grid: the cube on the analysis grid page, the report script of its values,
// and the group columns' texts in exports.
#include "reports/catalogue/Sales.h"

#include "core/MessageBoxes.h"
#include "platform/report/ReportGridView.h"
#include "platform/report/ReportSettings.h"
#include "platform/script/Script.h"
#include "reports/catalogue/SaleDim.h"
#include "reports/catalogue/SalesCell.h"
#include "reports/framework/AnalysisGrid.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportSettings.h"
#include "tickets/TicketTrace.h"

#include <QTime>

bool TSalesReport::PrepareScripts()
{
    // The grid holds a plain pointer to the script replaced below, so it has to go first; Grid()
    // makes a new one when next asked.
    FGrid.reset();
    FScript = std::make_unique<TScript>();
    FScript->SetName(Title.isEmpty() ? QStringLiteral("Sales report") : Title);
    FScript->SetFormatSettings(ReportSettings::Formatting());
    // Registered before compiling, so that the functions can refer to the cell's values by name.
    FScript->RegisterClass(TSalesCell::Published());
    if (FScript->Compile(ReportValuesScript(*FSaleSettings)))
        return true;
    MessageBoxes::ShowError(FScript->Error().Message + QStringLiteral(" at ") + FScript->Error().Position(),
                            MessageBoxes::CancelButton);
    return false;
}

// Made on first use and then kept. It copies the pointers to the root node, the headers and the
// script, so whoever replaces one of these must reset FGrid first.
TSalesReport::TGrid &TSalesReport::Grid()
{
    if (!FGrid) {
        TGrid::TSources sources;
        sources.Settings = FSaleSettings.get();
        sources.Headers = FHeaders;
        sources.Root = FSales.get();
        sources.Filter = ReportOwner() ? ReportOwner()->OwnedFilter() : nullptr;
        sources.Script = FScript.get();
        sources.EmptyColumns = true;
        // "TOTAL" shows each row's sums as shares of the grand totals.
        sources.FinishTotal = [this](TSalesCell &sum, int refID) {
            // Shares are taken from the grand total of the same period; before DoDataEnd has made
            // the totals, the percentages stay as they are.
            if (FSubtotalSales)
                sum.Divide(FSubtotalSales->Value(refID));
        };
        sources.Self = FSelf;
        FGrid = std::make_unique<TGrid>(std::move(sources));
    }
    return *FGrid;
}

void TSalesReport::GetReport(TReportFrame *frame)
{
    if (!frame)
        return;
    TGridWaitCursor wait;
    const bool compiled = PrepareScripts();
    // The tab is added before the result is checked, which is why a failed script still leaves an
    // empty one.
    TReportGridView *view = frame->AddReportView(this);
    if (!compiled || !FSales)
        return;
    view->BeginFill();
    view->ClearRecords();
    view->SetCaption(Title);
    // Columns first, then the rows that fill them, then the groups over those rows.
    Grid().SetupView(*view);
    FillReportData(view);
    Grid().MakeReportGroups(*view);
    // A layout without columns has nothing to sort by, and front() on an empty list would be
    // undefined.
    if (!Grid().ColumnsList().empty())
        view->Rows().sort(Grid().ColumnsList().front(), Qt::AscendingOrder);
    view->EndFill();
    frame->ExpandView(view, ExpandedLevel());
    TRACE(QStringLiteral("END grid filling : ") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
}

void TSalesReport::FillReportData(TReportGridView *view)
{
    if (view && FSales)
        Grid().FillReportData(*view);
}

void TSalesReport::BeforeExportReport(TReportGridView *view)
{
    // Asks FGrid directly, not Grid(), so that an export never builds a grid that was not shown.
    if (view && FGrid)
        FGrid->BeforeExport(*view);
}

void TSalesReport::AfterExportReport(TReportGridView *view)
{
    if (view && FGrid)
        FGrid->AfterExport(*view);
}
