#pragma once

// Registers the analysis reports with the core; app/ calls it once at start.
void RegisterReportAnalysisModule();
