#include "promotions/PromotionsModule.h"

#include "core/ModuleRegistry.h"

void RegisterPromotionsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Promotions"));
}
