#pragma once
#include <QString>

// What the groups page and the group dialog show of the demo's product groups: business units,
// upmarks, group prices, courses and kitchen printers on the groups of GROUPS.DBF (written by
// WriteDemoProducts), a deleted group, a fashion group with its dimensions (Dimensions.DBF and
// GroupDim.dbf in the retail folder), and the courses (TBLSTATE.DBF) and logical printing devices
// (LOGDEVICES.DBF) the dialog offers, where the installation has none yet. Throws on failure.
void WriteDemoGroups(const QString &dataFolder, const QString &retailFolder);
