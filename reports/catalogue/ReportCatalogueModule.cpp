#include "reports/catalogue/ReportCatalogueModule.h"

#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "reports/catalogue/CashRegisterReport.h"

void RegisterReportCatalogueModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("ReportCatalogue"));
    TallricForms::RegisterPageClass(QStringLiteral("TCashRegisterReport"), [](QWidget *owner) { return new TCashRegisterReport(owner); });
}
