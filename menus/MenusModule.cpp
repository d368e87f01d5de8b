#include "menus/MenusModule.h"

#include "core/ModuleRegistry.h"

void RegisterMenusModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Menus"));
}
