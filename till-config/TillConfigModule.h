#pragma once

// Registers the till configuration, users and staff with the core; app/ calls it once at start.
void RegisterTillConfigModule();
