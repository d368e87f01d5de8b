#include "clients/ClientsModule.h"

#include "clients/ClientsDataEx.h"
#include "core/DataModuleHooks.h"
#include "core/ModuleRegistry.h"

void RegisterClientsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Clients"));
    // The clients are loaded by whoever needs them first; they go with the data module.
    DataModuleHooks::Register(QStringLiteral("Clients data"), DataModuleHooks::dmsLoaders, {},
                              [](TDravikData &) { FreeClientsDataEx(); });
}
