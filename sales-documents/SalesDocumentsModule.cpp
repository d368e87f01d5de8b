#include "sales-documents/SalesDocumentsModule.h"

#include "core/ModuleRegistry.h"

void RegisterSalesDocumentsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("SalesDocuments"));
}
