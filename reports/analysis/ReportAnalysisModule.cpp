#include "reports/analysis/ReportAnalysisModule.h"

#include "core/ModuleRegistry.h"

void RegisterReportAnalysisModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("ReportAnalysis"));
}
