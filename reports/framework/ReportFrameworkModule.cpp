#include "reports/framework/ReportFrameworkModule.h"

#include "core/ModuleRegistry.h"

void RegisterReportFrameworkModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("ReportFramework"));
}
