#pragma once
#include "reports/framework/AnalysisGrid.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/ReportPeriod.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TCubeSelection;
class TPublishedClass;
class TReportSettings;
class TScript;

// The grid page of one analysis kind, whatever its cell: what the report asks of its
// TAnalysisGrid.
class TAnalysisPage {
public:
    virtual ~TAnalysisPage() = default;
    virtual void SetupView(TReportGridView &view) = 0;
    virtual void FillReportData(TReportGridView &view) = 0;
    virtual void MakeReportGroups(TReportGridView &view) const = 0;
    virtual void BeforeExport(TReportGridView &view) const = 0;
    virtual void AfterExport(TReportGridView &view) const = 0;
    virtual const std::vector<int> &ColumnsList() const = 0;
};

template <class TCell, class TNode>
class TAnalysisPageOf : public TAnalysisPage {
public:
    explicit TAnalysisPageOf(typename TAnalysisGrid<TCell, TNode>::TSources sources) : FGrid(std::move(sources)) {}
    void SetupView(TReportGridView &view) override { FGrid.SetupView(view); }
    void FillReportData(TReportGridView &view) override { FGrid.FillReportData(view); }
    void MakeReportGroups(TReportGridView &view) const override { FGrid.MakeReportGroups(view); }
    void BeforeExport(TReportGridView &view) const override { FGrid.BeforeExport(view); }
    void AfterExport(TReportGridView &view) const override { FGrid.AfterExport(view); }
    const std::vector<int> &ColumnsList() const override { return FGrid.ColumnsList(); }

private:
    TAnalysisGrid<TCell, TNode> FGrid;
};

// What every analysis kind shares: its settings record is the plain report settings stream, edited
// by the kind's layout form; a run makes the three headers (groups, rows, columns) and a new cube
// unless the settings stayed unchanged since the cube was gathered; the page is the banded grid of
// the cube with the chosen values, whose script functions are compiled first. A kind gives its
// header table, its cube and the published values of its cell.
class TAnalysisReport : public TBaseReport {
public:
    ~TAnalysisReport() override;

    bool GetChanged() override;
    void OnStartReport() override;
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

    TReportSettings &LayoutSettings() const { return *FSettings; }
    // 0 groups, 1 rows, 2 columns; null before the first run.
    TDimensionHeader *Header(int index) const { return FHeaders.at(std::size_t(index)); }

    // Makes the header of a dimension number; the kind's table's class by default.
    std::function<std::unique_ptr<TDimensionHeader>(int dimension, int viewLevel, const QList<int> *labels)>
        CreateHeader;

protected:
    TAnalysisReport(TBaseReport *owner, TSelections *viewList, TCubeSelection *form, TReportDataTypeSet kinds,
                    QString scriptName);

    // Puts the kind's own settings record in place of the plain one; before the first Open.
    void UseSettings(std::unique_ptr<TReportSettings> settings);
    // Whether the layout form offers the reference values when the filter has several periods.
    bool OffersReference = true;
    // Whether an export writes the group columns' captions through their export text (the columns
    // keep their display text otherwise).
    bool ExportsGroupCaptions = true;

    // The header of a number of the kind's table; null for none.
    virtual std::unique_ptr<TDimensionHeader> MakeKindHeader(int number, int viewLevel, const QList<int> *labels) = 0;
    // A new empty cube over the three headers (side by side), or freeing it (null headers).
    virtual void NewCube(TDimensionHeader *const *headers) = 0;
    virtual bool HasCube() const = 0;
    virtual const TPublishedClass &CellClass() const = 0;
    // The page over the kind's cube (PageSources gives what every kind fills alike).
    virtual std::unique_ptr<TAnalysisPage> NewPage() = 0;

    template <class TCell, class TNode>
    typename TAnalysisGrid<TCell, TNode>::TSources PageSources() const
    {
        typename TAnalysisGrid<TCell, TNode>::TSources sources;
        sources.Settings = FSettings.get();
        sources.Headers = FHeaders;
        sources.Filter = ReportOwner() ? ReportOwner()->OwnedFilter() : nullptr;
        sources.Script = FScript.get();
        sources.Self = FSelf;
        return sources;
    }

private:
    TAnalysisPage &Page();

    TCubeSelection *FForm;
    QString FScriptName;
    std::unique_ptr<TReportSettings> FSettings;
    std::array<std::unique_ptr<TDimensionHeader>, 3> FOwnedHeaders;
    std::array<TDimensionHeader *, 3> FHeaders{};
    std::array<TReportPeriod, 7> FPeriods;   // the owner filter's, for the time headers
    std::unique_ptr<TScript> FScript;
    std::unique_ptr<TAnalysisPage> FPage;
    // The grid's text hooks outlive neither the report nor its headers: they ask through this.
    std::shared_ptr<std::array<TDimensionHeader *, 3> *> FSelf;
};
