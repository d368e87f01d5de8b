#include "reports/analysis/StockReport.h"

#include "reports/analysis/StockHeader.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/ProductHeader.h"
#include "reports/framework/SelectorHeaders.h"
#include "reports/framework/StockReportData.h"
#include "reports/framework/VendorHeader.h"

#include <array>

namespace StockReportDetail {

struct TStockDimensionEntry {
    const TDimensionClass *(*Class)();
    int Filter;
};

template <class T>
const TDimensionClass *ClassOf()
{
    return &DimensionClassOf<T>();
}

const std::array<TStockDimensionEntry, StockReportDimensionCount> &Entries()
{
    // The stock locations are offered unless the stations' filter is excluded, as the stations are
    // in the financial report.
    static const std::array<TStockDimensionEntry, StockReportDimensionCount> entries{{
        {nullptr, -1},
        {&ClassOf<TProductsHeader>, 2},
        {&ClassOf<TBrandsHeader>, 10},
        {&ClassOf<TDepartmentsHeader>, 11},
        {&ClassOf<TCategoriesHeader>, 12},
        {&ClassOf<TVarietiesHeader>, 13},
        {&ClassOf<TSelector1Header>, 15},
        {&ClassOf<TSelector2Header>, 16},
        {&ClassOf<TSelector3Header>, 17},
        {&ClassOf<TSelector4Header>, 18},
        {&ClassOf<TSupplierHeader>, 20},
        {&ClassOf<TStockHeader>, 0},
    }};
    return entries;
}

TReportDataTypeSet StockDataKinds()
{
    TReportDataTypeSet kinds;
    kinds.set(rdStock);
    return kinds;
}

TCubeSelectionKind StockKind()
{
    TCubeSelectionKind kind;
    kind.Count = StockReportDimensionCount;
    kind.DimensionClass = StockReportDimensionClass;
    kind.DimensionFilter = StockReportDimensionFilter;
    kind.ValueKind = dkStock;
    kind.GroupLevelEditable = false;
    kind.OneAxisPerHeader = true;
    kind.ContentCaption = QStringLiteral("Context");
    kind.ContentFirst = true;
    return kind;
}

} // namespace StockReportDetail

using namespace StockReportDetail;

const TDimensionClass *StockReportDimensionClass(int number)
{
    if (number <= 0 || number >= StockReportDimensionCount)
        return nullptr;
    return Entries()[std::size_t(number)].Class();
}

int StockReportDimensionFilter(int number)
{
    if (number < 0 || number >= StockReportDimensionCount)
        return -1;
    return Entries()[std::size_t(number)].Filter;
}

TStockReport::TStockReport(TBaseReport *owner, TSelections *viewList)
    : TAnalysisReport(owner, viewList, viewList ? viewList->GetUI<TStockReportSelection>() : nullptr, StockDataKinds(),
                      QStringLiteral("Stock report"))
{
}

TStockReport::~TStockReport() = default;

std::unique_ptr<TDimensionHeader> TStockReport::MakeKindHeader(int number, int viewLevel, const QList<int> *labels)
{
    const TDimensionClass *dimensionClass = StockReportDimensionClass(number);
    return dimensionClass ? dimensionClass->Create(viewLevel, labels) : nullptr;
}

void TStockReport::NewCube(TDimensionHeader *const *headers)
{
    FRoot = headers ? std::make_unique<TStockNode>(3, headers) : nullptr;
}

const TPublishedClass &TStockReport::CellClass() const
{
    return TStockCell::Published();
}

std::unique_ptr<TAnalysisPage> TStockReport::NewPage()
{
    auto sources = PageSources<TStockCell, TStockNode>();
    sources.Root = FRoot.get();
    return std::make_unique<TAnalysisPageOf<TStockCell, TStockNode>>(std::move(sources));
}

bool TStockReport::DoProcessData(int refID, int dataType, const TReportRecord &data)
{
    if (!GetDataValid() && FRoot && dataType == rdStock)
        if (const TStockTicket *ticket = data.As<TStockTicket>())
            FRoot->ProcessData(refID, *ticket);
    return true;
}

TStockReportSelection::TStockReportSelection(QWidget *owner) : TCubeSelection(owner, StockKind())
{
    setObjectName(QStringLiteral("StockReportSelection"));
}
