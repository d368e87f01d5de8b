#pragma once
#include <QString>

// The selection templates of the demo's client database (Selects.db) and a saved selection of the
// staff ("Selections/Staff.slk") that one of them leaves out. Needs the demo's clients first.
void WriteDemoClientSelections(const QString &clientsFolder);
