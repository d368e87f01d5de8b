#pragma once

// Registers the report catalogue and sales reports with the core; app/ calls it once at start.
void RegisterReportCatalogueModule();
