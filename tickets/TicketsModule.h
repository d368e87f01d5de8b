#pragma once

// Registers the tickets and sale model with the core; app/ calls it once at start.
void RegisterTicketsModule();
