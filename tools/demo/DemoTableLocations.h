#pragma once
#include <QString>

// The bistro's second location beside the floor plan of the bistro: location 2 "Terrace" (the
// bistro's till, station 2) with its plan and tables 20 to 25, the parasol table 25 split in two;
// and the take-away counter, table 90, which belongs to no location. Run after the bistro's floor
// plan. Throws Exception on failure.
void WriteDemoTableLocations(const QString &dataFolder);
