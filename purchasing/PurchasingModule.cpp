#include "purchasing/PurchasingModule.h"

#include "core/ModuleRegistry.h"

void RegisterPurchasingModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Purchasing"));
}
