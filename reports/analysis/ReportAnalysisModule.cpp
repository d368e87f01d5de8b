#include "reports/analysis/ReportAnalysisModule.h"

#include "core/ModuleRegistry.h"
#include "reports/analysis/EntranceReport.h"
#include "reports/analysis/FinReport.h"
#include "reports/analysis/StockReport.h"
#include "reports/catalogue/ReportClasses.h"

void RegisterReportAnalysisModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("ReportAnalysis"));
    TallricReportClasses::Register(1, [](TBaseReport *owner, TSelections *viewList) {
        return std::make_unique<TFinReport>(owner, viewList);
    });
    TallricReportClasses::Register(7, [](TBaseReport *owner, TSelections *viewList) {
        return std::make_unique<TEntranceReport>(owner, viewList);
    });
    TallricReportClasses::Register(5, [](TBaseReport *owner, TSelections *viewList) {
        return std::make_unique<TStockReport>(owner, viewList);
    });
}
