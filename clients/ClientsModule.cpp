#include "clients/ClientsModule.h"

#include "core/ModuleRegistry.h"

void RegisterClientsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Clients"));
}
