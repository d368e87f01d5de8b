#include "reports/analysis/ReportAnalysisModule.h"

#include "core/ModuleRegistry.h"
#include "reports/analysis/FinReport.h"
#include "reports/catalogue/ReportClasses.h"

void RegisterReportAnalysisModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("ReportAnalysis"));
    TallricReportClasses::Register(1, [](TBaseReport *owner, TSelections *viewList) {
        return std::make_unique<TFinReport>(owner, viewList);
    });
}
