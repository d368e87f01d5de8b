#include "products/ProductsModule.h"

#include "core/ModuleRegistry.h"

void RegisterProductsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Products"));
}
