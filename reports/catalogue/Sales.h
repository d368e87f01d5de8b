#pragma once
#include "reports/framework/BaseReport.h"
#include "reports/framework/ReportPeriod.h"
#include "platform/ui/GroupedGridModel.h"

#include <QList>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TDimensionCell;
class TDimensionHeader;
class TProductsList;
class TReportValue;
class TSaleDimension;
class TSaleReportSettings;
class TSalesCell;
class TScript;
class TTicket;
template <class TCell, class TNode>
class TAnalysisGrid;

// The sales report (report kind 0): every sale line of the journal that passes the group's filter
// is added into a cube of up to three dimensions (groups, rows, columns) per report period, laid
// out on the sales layout panel. The cube is kept while the settings stay unchanged, so a new run
// only shows it again.
class TSalesReport : public TBaseReport {
public:
    TSalesReport(TBaseReport *owner, TSelections *viewList);
    ~TSalesReport() override;

    bool GetChanged() override;
    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override;
    void OnStartReport() override;
    void DoDataEnd() override;
    void LoadFromStream(TReportStream &stream) override;
    void SaveToStream(TReportStream &stream) const override;
    void Open() override;
    void Close() override;
    void BeforeProcessData(int refID, int dataType, const TReportRecord &data, bool endData) override;
    bool Modified() override;
    void ResetChanges() override;

    // The grid of the cube in a new tab of the preview; an empty tab when the report's script does
    // not compile (the error box says why). Nothing without a preview.
    void GetReport(TReportFrame *view) override;
    // The rows of the grid that SetupView laid out.
    void FillReportData(TReportGridView *view) override;
    // The group columns show captions in exports too, not the keys they group by.
    void BeforeExportReport(TReportGridView *view) override;
    void AfterExportReport(TReportGridView *view) override;
    // Compiles the functions of the chosen values that are no published cell value; false, with
    // the error box shown, when they do not compile.
    bool PrepareScripts();
    const TScript &Script() const { return *FScript; }

    TSaleReportSettings &SaleSettings() const { return *FSaleSettings; }
    // The cube's root (level 3) and its grand totals; null before the first run.
    TSaleDimension *Sales() const { return FSales.get(); }
    TSaleDimension *SubtotalSales() const { return FSubtotalSales.get(); }
    // 0 groups, 1 rows, 2 columns; null before the first run.
    TDimensionHeader *Header(int index) const { return FHeaders.at(std::size_t(index)); }

    // Makes the header of a dimension number; the class of the layout panel's table by default.
    std::function<std::unique_ptr<TDimensionHeader>(int dimension, int viewLevel, const QList<int> *labels)>
        CreateHeader;
    // The products whose unsold ones are listed; the program's list when null.
    TProductsList *Products = nullptr;

private:
    using TGrid = TAnalysisGrid<TSalesCell, TSaleDimension>;
    TGrid &Grid();

    std::unique_ptr<TDimensionHeader> MakeHeader(int dimension, int viewLevel, const QList<int> &labels);
    void PrepareNotSoldList();
    void AddNotSoldLines(TTicket &ticket);

    std::unique_ptr<TSaleReportSettings> FSaleSettings;
    std::array<std::unique_ptr<TDimensionHeader>, 3> FOwnedHeaders;
    std::array<TDimensionHeader *, 3> FHeaders{};
    std::unique_ptr<TSaleDimension> FSales;
    std::unique_ptr<TSaleDimension> FSubtotalSales;
    std::array<TReportPeriod, 7> FPeriods;        // the owner filter's, for the time headers
    // The products not sold yet in the run, in the list's order; a sold one is marked.
    std::vector<qint32> FNotSoldPluList;
    std::vector<bool> FSold;
    std::unordered_map<qint32, std::size_t> FNotSoldIndex;

    std::unique_ptr<TScript> FScript;
    std::unique_ptr<TGrid> FGrid;
    // The grid's text hooks outlive neither the report nor its headers: they ask through this.
    std::shared_ptr<std::array<TDimensionHeader *, 3> *> FSelf;
};
