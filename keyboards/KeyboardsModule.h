#pragma once

// Registers the touch keyboards and till functions with the core; app/ calls it once at start.
void RegisterKeyboardsModule();
