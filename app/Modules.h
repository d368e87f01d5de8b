#pragma once

// Registers every feature library with the core (pages, loaders, services), in link order; the
// program calls it once at start.
void RegisterModules();
