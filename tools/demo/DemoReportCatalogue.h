#pragma once
#include <QString>

// The report catalogue of the demo: groups "Last week" and "This month" with sales reports over
// the demo's journals for the managers, and "Cashier figures" for the cashiers, in RESULTS4.DBF
// and TRUSTEDUSERS.DBF of the data folder. Tables the folder holds already are left alone.
// Throws on failure.
void WriteDemoReportCatalogue(const QString &dataFolder);
