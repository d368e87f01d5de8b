#pragma once
#include <QString>

// The demo's hardware configuration in the eleven configuration tables: the back office, the shop
// and bistro tills and a kitchen printer station, with their ports, devices, functions, print
// groups and the active routing schema "Standard"; then the tills' .srv and .pos files written from
// it (nothing is sent). Throws Exception on failure.
void WriteDemoTillConfig(const QString &configFolder);
