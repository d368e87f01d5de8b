#pragma once
#include "reports/analysis/AnalysisDimension.h"
#include "reports/analysis/AnalysisReport.h"
#include "reports/analysis/StockCell.h"
#include "reports/framework/CubeSelection.h"

#include <memory>

struct TDimensionClass;

// The stock report's table of dimensions: the numbers stored in its settings (0 none, 1 to 11).
inline constexpr int StockReportDimensionCount = 12;
// The header class of a dimension number; null for 0 and numbers outside the table.
const TDimensionClass *StockReportDimensionClass(int number);
// The report filter that must not be excluded for the dimension to be offered; -1 for none.
int StockReportDimensionFilter(int number);

using TStockNode = TStockDimension<TStockCell>;

// The stock analysis report (report kind 5): per product, product classification, supplier and
// stock location what was ordered, delivered, invoiced, sold, corrected and moved in each report
// period and the stock at its start and end, from the stock figures of the stock data pump, in
// a cube of up to three dimensions shown as a banded grid page; "TOTAL" shows each row's plain sums.
class TStockReport : public TAnalysisReport {
public:
    TStockReport(TBaseReport *owner, TSelections *viewList);
    ~TStockReport() override;

    // Stock figures go into the cube while it is gathered; every record passes on to sub-reports.
    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override;

    // The cube; null before the first run.
    const TStockNode *Root() const { return FRoot.get(); }

protected:
    std::unique_ptr<TDimensionHeader> MakeKindHeader(int number, int viewLevel, const QList<int> *labels) override;
    void NewCube(TDimensionHeader *const *headers) override;
    bool HasCube() const override { return FRoot != nullptr; }
    const TPublishedClass &CellClass() const override;
    std::unique_ptr<TAnalysisPage> NewPage() override;

private:
    std::unique_ptr<TStockNode> FRoot;
};

// The stock report's layout form: the cube layout form over the stock dimensions and the report
// values of the stock kind.
class TStockReportSelection : public TCubeSelection {
public:
    explicit TStockReportSelection(QWidget *owner);
};
