#include "reports/analysis/ReportAnalysisModule.h"

#include "core/ModuleRegistry.h"
#include "reports/analysis/DelProductsReport.h"
#include "reports/analysis/EntranceReport.h"
#include "reports/analysis/FinReport.h"
#include "reports/analysis/PerconnelReport.h"
#include "reports/analysis/RepCardsReport.h"
#include "reports/analysis/StockReport.h"
#include "reports/catalogue/ReportClasses.h"

void RegisterReportAnalysisModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("ReportAnalysis"));
    TallricReportClasses::Register(1, [](TBaseReport *owner, TSelections *viewList) {
        return std::make_unique<TFinReport>(owner, viewList);
    });
    TallricReportClasses::Register(2, [](TBaseReport *owner, TSelections *viewList) {
        return std::make_unique<TPerconnelReport>(owner, viewList);
    });
    TallricReportClasses::Register(6, [](TBaseReport *owner, TSelections *viewList) {
        return std::make_unique<TRepCardsReport>(owner, viewList);
    });
    TallricReportClasses::Register(7, [](TBaseReport *owner, TSelections *viewList) {
        return std::make_unique<TEntranceReport>(owner, viewList);
    });
    TallricReportClasses::Register(5, [](TBaseReport *owner, TSelections *viewList) {
        return std::make_unique<TStockReport>(owner, viewList);
    });
    TallricReportClasses::Register(8, [](TBaseReport *owner, TSelections *viewList) {
        return std::make_unique<TDelProductsReport>(owner, viewList);
    });
    TallricReportClasses::Register(9, [](TBaseReport *owner, TSelections *viewList) {
        return std::make_unique<TAnulProductsReport>(owner, viewList);
    });
    TallricReportClasses::Register(10, [](TBaseReport *owner, TSelections *viewList) {
        return std::make_unique<TReturnProductsReport>(owner, viewList);
    });
}
