#pragma once
#include <QString>

// The report catalogue of the demo: groups "Last week" and "This month" with sales reports over
// the demo's journals for the managers, and "Cashier figures" for the cashiers, in RESULTS4.DBF
// and TRUSTEDUSERS.DBF of the data folder. Tables the folder holds already are left alone.
// Throws on failure.
void WriteDemoReportCatalogue(const QString &dataFolder);

// A big shop's groups for runs from the command line (-PRINTREPORT): "Sales of the year" (sales per
// product group from the start of the year), "Tickets of last month" (the detail report) and
// "Analysis of the year" (the takings and the exploitation reports), copies of the "This month"
// reports. After the exploitation reports. Throws on failure.
void WriteDemoBigShopReportGroups(const QString &dataFolder);
