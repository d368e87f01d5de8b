#pragma once

// Registers the report framework with the core; app/ calls it once at start.
void RegisterReportFrameworkModule();
