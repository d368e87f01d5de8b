#pragma once
#include "reports/analysis/PercCell.h"
#include "reports/analysis/ShareCubeReport.h"
#include "reports/framework/CubeDimension.h"
#include "reports/framework/CubeSelection.h"

class TCheckRecord;

// The personnel report's table of dimensions: 0 none, 1 users, 2 time.
inline constexpr int PerconnelReportDimensionCount = 3;
// The header class of a dimension number; null for 0 and numbers outside the table.
const TDimensionClass *PerconnelReportDimensionClass(int number);

// A node of the personnel cube. Only closed shifts of at most one day reach any node: a longer one
// makes no node, cell or row.
class TPercDimension : public TCubeDimension<TPercCell, TPercDimension> {
public:
    using TCubeDimension::TCubeDimension;

    void ProcessData(int refID, const TCheckRecord &record);
};

// The personnel analysis report (report kind 2): the shifts the tills' users worked in the report
// periods, with worked time, salary cost, first start and last end, by user and by business day
// or longer steps, shown as a banded grid page. "Show details" gives each row one line per shift.
class TPerconnelReport : public TShareCubeReport<TPercCell, TPercDimension> {
public:
    TPerconnelReport(TBaseReport *owner, TSelections *viewList);
    ~TPerconnelReport() override;

    // Closed shifts go into the cube while it is gathered; then every check record answers true.
    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override;

protected:
    void AdjustPage(TAnalysisGrid<TPercCell, TPercDimension>::TSources &sources) override;
};

// The personnel report's layout form: users and time, the personnel values, and "Show details".
class TPerconnelSelection : public TCubeSelection {
public:
    explicit TPerconnelSelection(QWidget *owner);
};
