/*
 * Configures the general cube layout form for the financial report, through a description passed
 * to the base constructor.
 */
#include "reports/analysis/FinancialSelection.h"

#include "reports/analysis/FinReportData.h"

namespace {

TCubeSelectionKind FinancialKind()
{
    TCubeSelectionKind kind;
    kind.Count = FinReportDimensionCount;
    // The report builds its headers from the same table, so a number means the same dimension in
    // both.
    kind.DimensionClass = FinReportDimensionClass;
    kind.DimensionFilter = FinReportDimensionFilter;
    kind.ValueKind = dkFinance;
    kind.GroupLevelEditable = false;
    kind.OneAxisPerHeader = true;
    kind.ContentCaption = QStringLiteral("Context");
    kind.ContentFirst = true;
    return kind;
}

} // namespace

TFinancialSelection::TFinancialSelection(QWidget *owner) : TCubeSelection(owner, FinancialKind())
{
    setObjectName(QStringLiteral("FinancialSelection"));
}
