#pragma once
#include "reports/analysis/AnalysisReport.h"

#include <memory>

class TFinReportData;

// The financial analysis report (report kind 1): the payments of journal tickets and the tills'
// cash counts in a cube of up to three dimensions (groups, rows, columns) per report period, shown
// as a banded grid page of the preview; "TOTAL" shows each row's sums as shares of the grand totals.
class TFinReport : public TAnalysisReport {
public:
    TFinReport(TBaseReport *owner, TSelections *viewList);
    ~TFinReport() override;

    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override;
    void DoDataEnd() override;

    TReportSettings &FinSettings() const { return LayoutSettings(); }
    // The cube; null before the first run.
    const TFinReportData *Data() const { return FData.get(); }

protected:
    std::unique_ptr<TDimensionHeader> MakeKindHeader(int number, int viewLevel, const QList<int> *labels) override;
    void NewCube(TDimensionHeader *const *headers) override;
    bool HasCube() const override { return FData != nullptr; }
    const TPublishedClass &CellClass() const override;
    std::unique_ptr<TAnalysisPage> NewPage() override;

private:
    std::unique_ptr<TFinReportData> FData;
};
