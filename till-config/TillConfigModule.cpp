#include "till-config/TillConfigModule.h"

#include "core/DataModuleHooks.h"
#include "core/DravikData.h"
#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "till-config/AccView.h"
#include "till-config/UserInfo.h"

void RegisterTillConfigModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("TillConfig"));
    TallricForms::RegisterPageClass("TAccViewForm", [](QWidget *owner) { return new TAccViewForm(owner); });
    DataModuleHooks::Register(QStringLiteral("Users"), DataModuleHooks::dmsLoaders, AttachUsersToDataModule,
                              [](TDravikData &data) { data.SetUserDirectory(nullptr); });
}
