#include "reports/framework/ReportFrameworkModule.h"

#include "core/ModuleRegistry.h"
#include "reports/framework/StdHeaders.h"

void RegisterReportFrameworkModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("ReportFramework"));
    RegisterStandardDimensionClasses();
}
