#pragma once

// Registers the sales documents with the core; app/ calls it once at start.
void RegisterSalesDocumentsModule();
