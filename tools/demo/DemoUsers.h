#pragma once
#include <QString>

// The demo's user tables: groups "Managers" and "Cashiers" (a smaller bar, products not to be
// added or erased, groups only to be looked at; user "Kim", password "kim") and users "Owner" whose system name is the login
// name of whoever writes the demo (so the program logs on without the dialog) and "Demo" with the
// password "demo" for the log-on dialog. Throws Exception on failure.
void WriteDemoUsers(const QString &dataFolder);
