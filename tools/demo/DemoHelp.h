#pragma once
#include <QString>

// The help menu of the demo: a "Manuals" folder beside Sales.ini with a quick-start guide, named in
// section TallricHelp of Sales.ini. Throws on failure.
void WriteDemoHelp(const QString &iniFolder);
