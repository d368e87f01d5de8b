#pragma once

// Registers the products, groups and prices with the core; app/ calls it once at start.
void RegisterProductsModule();
