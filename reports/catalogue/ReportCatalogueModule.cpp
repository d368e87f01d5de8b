#include "reports/catalogue/ReportCatalogueModule.h"

#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "reports/catalogue/CashRegisterReport.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/Sales.h"

void RegisterReportCatalogueModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("ReportCatalogue"));
    TallricForms::RegisterPageClass(QStringLiteral("TCashRegisterReport"), [](QWidget *owner) { return new TCashRegisterReport(owner); });
    RegisterTallricReportClass(0, [](TBaseReport *owner, TSelections *viewList) { return std::make_unique<TSalesReport>(owner, viewList); });
}
