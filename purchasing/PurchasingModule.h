#pragma once

// Registers the purchasing and stock with the core; app/ calls it once at start.
void RegisterPurchasingModule();
