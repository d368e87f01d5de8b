#include "keyboards/KeyboardsModule.h"

#include "core/ModuleRegistry.h"

void RegisterKeyboardsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Keyboards"));
}
