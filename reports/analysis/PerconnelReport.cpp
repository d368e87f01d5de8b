#include "reports/analysis/PerconnelReport.h"

#include "reports/framework/BaseSelection.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/StdHeaders.h"
#include "reports/framework/TimeHeader.h"

namespace {

TReportDataTypeSet PerconnelDataKinds()
{
    TReportDataTypeSet kinds;
    kinds.set(rdCheck);
    return kinds;
}

TCubeSelectionKind PerconnelKind()
{
    TCubeSelectionKind kind;
    kind.Count = PerconnelReportDimensionCount;
    kind.DimensionClass = PerconnelReportDimensionClass;
    kind.DimensionFilter = [](int) { return -1; };
    kind.ValueKind = dkPerconnel;
    kind.GroupLevelEditable = false;
    kind.OneAxisPerHeader = true;
    kind.ContentCaption = QStringLiteral("Context");
    kind.ShowDetails = true;
    kind.TimeFromDays = true;
    return kind;
}

} // namespace

const TDimensionClass *PerconnelReportDimensionClass(int number)
{
    switch (number) {
    case 1: return &DimensionClassOf<TUsersHeader>();
    case 2: return &DimensionClassOf<TTimeHeader>();
    default: return nullptr;
    }
}

void TPercDimension::ProcessData(int refID, const TCheckRecord &record)
{
    if (TPercCell::ShiftLength(record) < 0)
        return;
    Accumulate(
        refID, [&](TDimensionHeader &header) { return header.GetPerconnelKeyValue(record, refID); },
        [&](TPercCell &cell) { cell.ProcessData(record); });
}

TPerconnelReport::TPerconnelReport(TBaseReport *owner, TSelections *viewList)
    : TShareCubeReport(owner, viewList, viewList ? viewList->GetUI<TPerconnelSelection>() : nullptr,
                       PerconnelDataKinds(), QStringLiteral("Perconnel report"), PerconnelReportDimensionClass)
{
}

TPerconnelReport::~TPerconnelReport() = default;

bool TPerconnelReport::DoProcessData(int refID, int dataType, const TReportRecord &data)
{
    if (GetDataValid() || dataType != rdCheck || !Cube())
        return false;
    if (const TCheckRecord *record = data.As<TCheckRecord>())
        Cube()->ProcessData(refID, *record);
    return true;
}

void TPerconnelReport::AdjustPage(TAnalysisGrid<TPercCell, TPercDimension>::TSources &sources)
{
    if (!LayoutSettings().Landscape)
        return;
    sources.ShiftOf = [](TPercCell *cell, int k) { return cell ? cell->Detail(k) : nullptr; };
    sources.ShiftCount = [](const TPercCell *cell) { return cell ? cell->DetailCount() : 0; };
}

TPerconnelSelection::TPerconnelSelection(QWidget *owner) : TCubeSelection(owner, PerconnelKind())
{
    setObjectName(QStringLiteral("PerconnelSelection"));
}
