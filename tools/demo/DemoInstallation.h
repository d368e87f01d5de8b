#pragma once
#include <QString>

// How big the installation is: the demo's small shop and restaurant as it is, or the same shop
// grown to a big shop's numbers (bigger tables of the same kind, written in bulk).
struct TDemoScale {
    int Products = 0;        // products beyond the demo's own, numbered from DemoBigShopFirstPlu
    int Clients = 0;         // clients beyond the demo's own, numbered from DemoBigShopFirstClient
    int JournalDays = 14;    // closed business days of journals before today
    int TicketsPerDay = 0;   // tickets of the two tills a day; 0: as the demo's tills sell
    int RestLocations = 0;   // stock locations holding every added product in the live stock rest
    int Promotions = 0;      // promotions beyond the demo's own
    int Orders = 0;          // supplier orders beyond the demo's own
    bool YearReports = false;   // report groups over the year and last month (WriteDemoBigShopReportGroups)
};

// The big shop: 50,000 products, 100,000 clients, a year of journals (700,800 tickets), 1,000
// promotions, 1,000,000 stock rest rows and 5,000 orders.
TDemoScale BigShopScale();

// Writes a complete demo installation of a small shop and restaurant into `folder`: Sales.ini,
// the data folders and the tables and journals of every subsystem, grown by `scale`. Throws
// Exception on failure.
void WriteDemoInstallation(const QString &folder, const TDemoScale &scale = {});

// Writes the shipped report templates into `formsFolder`, keeping every template the installation
// has of its own.
void WriteDemoForms(const QString &formsFolder);
