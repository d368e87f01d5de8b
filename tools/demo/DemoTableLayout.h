#pragma once
#include <QString>

// The bistro's floor plan: location 1 "Bistro" (valid on the bistro's till, station 2) with a
// background and its tables 1 to 12, the numbers its journal tickets use, and a "Banquet" layout
// of the same tables; the library of table pictures; Tables.DBF with the twelve tables. Throws
// Exception on failure.
void WriteDemoTableLayout(const QString &dataFolder);
