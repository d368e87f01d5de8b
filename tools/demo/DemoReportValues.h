#pragma once
#include <QString>

// The report values of the demo's sales report (RESULTS5.DBF in the data folder): amounts,
// quantities, counts, shares in percent, and two script functions, the average ticket and a
// preparation time shown in hours. Throws on failure.
void WriteDemoReportValues(const QString &dataFolder);
