#pragma once
#include "reports/analysis/AnalysisReport.h"
#include "reports/analysis/EntranceCell.h"
#include "reports/framework/CubeDimension.h"
#include "reports/framework/CubeSelection.h"

#include <memory>

class TEntranceAction;
struct TDimensionClass;

// The entrance report's table of dimensions: the numbers stored in its settings (0 none, 1 to 5).
inline constexpr int EntranceReportDimensionCount = 6;
// The header class of a dimension number; null for 0 and numbers outside the table.
const TDimensionClass *EntranceReportDimensionClass(int number);
// Whether a dimension is offered for the rows alone ("Details").
bool EntranceReportRowsOnly(int number);

// A node of the entrance cube: entrance actions and sold entrance-ticket lines, with totals and
// shares. A record may reach any number of nodes of one level (a ticket of a product linked to
// many resources).
class TEntranceDimension : public TCubeDimension<TEntranceCell, TEntranceDimension> {
public:
    using TCubeDimension::TCubeDimension;

    void ProcessData(int refID, const TEntranceAction &action);
    void ProcessData(int refID, const TProduct &product, const TTicket &ticket);
};

// The entrance analysis report (report kind 7): the admissions of the access control's entrance
// journal and, when a chosen value needs them, the sold entrance tickets of the tills' journal,
// by product, time, resource, client and record, in a cube of up to three dimensions shown as a
// banded grid page; "TOTAL" shows each row's sums as shares of the grand totals.
class TEntranceReport : public TAnalysisReport {
public:
    TEntranceReport(TBaseReport *owner, TSelections *viewList);
    ~TEntranceReport() override;

    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override;
    void DoDataEnd() override;
    // Entrance actions always; the tills' journal only when a report-period value is a sales figure.
    void UpdateDataTypeSet() override;

    // The cube and its grand totals; null before the first run.
    const TEntranceDimension *Root() const { return FEntrances.get(); }
    const TEntranceDimension *Subtotal() const { return SubtotalEntrances.get(); }

protected:
    std::unique_ptr<TDimensionHeader> MakeKindHeader(int number, int viewLevel, const QList<int> *labels) override;
    void NewCube(TDimensionHeader *const *headers) override;
    bool HasCube() const override { return FEntrances != nullptr; }
    const TPublishedClass &CellClass() const override;
    std::unique_ptr<TAnalysisPage> NewPage() override;

private:
    std::unique_ptr<TEntranceDimension> FEntrances;
    std::unique_ptr<TEntranceDimension> SubtotalEntrances;
};

// The entrance report's layout form: every dimension is offered, "Details" for the rows alone;
// the groups level is set here.
class TEntranceSelection : public TCubeSelection {
public:
    explicit TEntranceSelection(QWidget *owner);
};
