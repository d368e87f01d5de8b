#pragma once
#include <QString>

// Creates empty KEYIMAGE.DBF and ImageGroup.DBF in a folder with the fields the tills read (a new
// installation's tables; the program itself never creates them). Raises the table layer's error.
void CreateKeyImageTables(const QString &folder);
