#include "till-config/TillConfigModule.h"

#include "core/DataModuleHooks.h"
#include "core/DravikData.h"
#include "core/ModuleRegistry.h"
#include "till-config/UserInfo.h"

void RegisterTillConfigModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("TillConfig"));
    DataModuleHooks::Register(QStringLiteral("Users"), DataModuleHooks::dmsLoaders, AttachUsersToDataModule,
                              [](TDravikData &data) { data.SetUserDirectory(nullptr); });
}
