#pragma once
#include "reports/analysis/AnalysisDimension.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/ReportPeriod.h"

#include <array>
#include <functional>
#include <memory>

class TFinReportData;
class TReportSettings;
class TScript;
template <class TCell, class TNode>
class TAnalysisGrid;

// The financial analysis report (report kind 1): the payments of journal tickets and the tills'
// cash counts in a cube of up to three dimensions (groups, rows, columns) per report period, shown
// as a banded grid page of the preview. Its settings record is the plain report settings stream.
// The cube is kept while the settings stay unchanged, so a new run only shows it again.
class TFinReport : public TBaseReport {
public:
    TFinReport(TBaseReport *owner, TSelections *viewList);
    ~TFinReport() override;

    bool GetChanged() override;
    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override;
    void OnStartReport() override;
    void DoDataEnd() override;
    void FillReportData(TReportGridView *view) override;
    void LoadFromStream(TReportStream &stream) override;
    void SaveToStream(TReportStream &stream) const override;
    void Open() override;
    // The grid in a new page of the preview; no page when the report's script does not compile
    // (the error box says why, and the gathered data stays valid). Nothing without a preview.
    void GetReport(TReportFrame *frame) override;
    bool Modified() override;
    void ResetChanges() override;
    // The group columns write captions to the spreadsheet, not the keys they group by.
    void BeforeExportReport(TReportGridView *view) override;
    void AfterExportReport(TReportGridView *view) override;

    // Compiles the functions of the chosen values that are no published cell value, each once;
    // false when they do not compile (Script().Error() says where).
    bool PrepareScripts();
    // Lays out the bands and columns of a page; PrepareScripts first.
    void SetupView(TReportGridView &view);
    const TScript &Script() const { return *FScript; }

    TReportSettings &FinSettings() const { return *FSettings; }
    // The cube; null before the first run.
    const TFinReportData *Data() const { return FData.get(); }
    // 0 groups, 1 rows, 2 columns; null before the first run.
    TDimensionHeader *Header(int index) const { return FHeaders.at(std::size_t(index)); }

    // Makes the header of a dimension number; the financial table's class by default.
    std::function<std::unique_ptr<TDimensionHeader>(int dimension, int viewLevel, const QList<int> *labels)>
        CreateHeader;

private:
    using TGrid = TAnalysisGrid<TFinCell, TFinDimension>;
    TGrid &Grid();

    std::unique_ptr<TReportSettings> FSettings;
    std::array<std::unique_ptr<TDimensionHeader>, 3> FOwnedHeaders;
    std::array<TDimensionHeader *, 3> FHeaders{};
    std::unique_ptr<TFinReportData> FData;
    std::array<TReportPeriod, 7> FPeriods;   // the owner filter's, for the time headers
    std::unique_ptr<TScript> FScript;
    std::unique_ptr<TGrid> FGrid;
    // The grid's text hooks outlive neither the report nor its headers: they ask through this.
    std::shared_ptr<std::array<TDimensionHeader *, 3> *> FSelf;
};
