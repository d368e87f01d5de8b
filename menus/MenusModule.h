#pragma once

// Registers the menus and kitchen production with the core; app/ calls it once at start.
void RegisterMenusModule();
