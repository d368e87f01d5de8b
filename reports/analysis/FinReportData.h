#pragma once
#include "reports/analysis/AnalysisDimension.h"

#include <QList>
#include <QString>
#include <array>
#include <memory>

class TReportRecord;
struct TDimensionClass;

// The financial report's table of dimensions: the numbers stored in its settings (0 none, 1 to 7).
inline constexpr int FinReportDimensionCount = 8;
// The header class of a dimension number; null for 0 and numbers outside the table.
const TDimensionClass *FinReportDimensionClass(int number);
// The untranslated name shown for a dimension number ("NONE" for 0); empty outside the table.
QString FinReportDimensionName(int number);
// The report filter that must not be excluded for the dimension to be offered; -1 for none.
int FinReportDimensionFilter(int number);
// Makes and fills the header of a dimension number, numbered with it (ViewType); null for "NONE"
// and numbers outside the table. Errors of the header's tables pass on.
std::unique_ptr<TDimensionHeader> MakeFinReportHeader(int number, int viewLevel, const QList<int> *labels);

// What the financial report gathers: its cube over the three headers of groups, rows and columns
// (borrowed, side by side; a null header or one of ViewType 0 is no axis), and the grand totals
// worked out at the end of the data.
class TFinReportData {
public:
    explicit TFinReportData(TDimensionHeader *const *headers);

    // One record of the pump. A journal ticket adds its payments of a non-zero own-currency amount;
    // an order (ticket type 1) adds nothing and answers false, so the report passes it on to no
    // sub-report. A check record is added; other kinds are let through untouched.
    bool ProcessData(int refID, int dataType, const TReportRecord &data);
    // The grand totals (the subtotal node) and every row's and cross cell's shares of them.
    void DataEnd();
    // Drops every cell; the cube keeps its shape for the next gathering.
    void ResetData();

    TFinDimension &Root() { return FRoot; }
    const TFinDimension &Root() const { return FRoot; }
    const TFinDimension &Subtotal() const { return FSubtotal; }

private:
    TFinDimension FRoot;
    TFinDimension FSubtotal;
};
