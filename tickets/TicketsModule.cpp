#include "tickets/TicketsModule.h"

#include "core/ModuleRegistry.h"
#include "platform/os/CmdLine.h"
#include "tickets/TicketTrace.h"

void RegisterTicketsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Tickets"));
    InitTraceSwitches(CmdLine::ProgramArguments());
}
