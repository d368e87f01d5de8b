#include "clients/ClientsModule.h"

#include "clients/ClData.h"
#include "clients/ClientConfigForm.h"
#include "clients/ClientsDataEx.h"
#include "core/DataModuleHooks.h"
#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"

void RegisterClientsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Clients"));
    // The clients are loaded by whoever needs them first; they go with the data module.
    DataModuleHooks::Register(QStringLiteral("Clients data"), DataModuleHooks::dmsLoaders, {},
                              [](TDravikData &) { FreeClientsDataEx(); });
    TallricForms::RegisterPageClass(QStringLiteral("TClientConfigForm"), TClientConfigForm::Create);
    DataModuleHooks::Register(QStringLiteral("Client configuration"), DataModuleHooks::dmsLoaders, {},
                              [](TDravikData &) { FreeClData(); });
}
