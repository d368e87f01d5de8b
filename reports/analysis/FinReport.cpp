#include "reports/analysis/FinReport.h"

#include "reports/analysis/FinReportData.h"
#include "reports/analysis/FinancialSelection.h"
#include "reports/framework/BaseSelection.h"

namespace {

TReportDataTypeSet FinDataKinds()
{
    TReportDataTypeSet kinds;
    kinds.set(rdSales);
    kinds.set(rdCheck);
    return kinds;
}

} // namespace

TFinReport::TFinReport(TBaseReport *owner, TSelections *viewList)
    : TAnalysisReport(owner, viewList, viewList ? viewList->GetUI<TFinancialSelection>() : nullptr, FinDataKinds(),
                      QStringLiteral("Financial report"))
{
}

TFinReport::~TFinReport() = default;

std::unique_ptr<TDimensionHeader> TFinReport::MakeKindHeader(int number, int viewLevel, const QList<int> *labels)
{
    return MakeFinReportHeader(number, viewLevel, labels);
}

void TFinReport::NewCube(TDimensionHeader *const *headers)
{
    FData = headers ? std::make_unique<TFinReportData>(headers) : nullptr;
}

const TPublishedClass &TFinReport::CellClass() const
{
    return TFinCell::Published();
}

std::unique_ptr<TAnalysisPage> TFinReport::NewPage()
{
    auto sources = PageSources<TFinCell, TFinDimension>();
    sources.Root = FData ? &FData->Root() : nullptr;
    sources.FinishTotal = [this](TFinCell &sum, int refID) {
        if (FData)
            sum.Divide(FData->Subtotal().Value(refID));
    };
    return std::make_unique<TAnalysisPageOf<TFinCell, TFinDimension>>(std::move(sources));
}

bool TFinReport::DoProcessData(int refID, int dataType, const TReportRecord &data)
{
    if (GetDataValid() || !FData)
        return true;
    return FData->ProcessData(refID, dataType, data);
}

void TFinReport::DoDataEnd()
{
    if (FData && !GetDataValid())
        FData->DataEnd();
}
