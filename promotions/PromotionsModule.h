#pragma once

// Registers the promotions and vouchers with the core; app/ calls it once at start.
void RegisterPromotionsModule();
