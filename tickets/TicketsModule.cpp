#include "tickets/TicketsModule.h"

#include "core/ModuleRegistry.h"

void RegisterTicketsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Tickets"));
}
