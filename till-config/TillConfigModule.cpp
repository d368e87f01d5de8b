#include "till-config/TillConfigModule.h"

#include "core/ModuleRegistry.h"

void RegisterTillConfigModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("TillConfig"));
}
