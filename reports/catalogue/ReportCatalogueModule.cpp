#include "reports/catalogue/ReportCatalogueModule.h"

#include "core/ModuleRegistry.h"

void RegisterReportCatalogueModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("ReportCatalogue"));
}
