#pragma once

// Registers the clients and representation cards with the core; app/ calls it once at start.
void RegisterClientsModule();
