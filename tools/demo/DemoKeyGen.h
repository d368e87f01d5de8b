#pragma once
#include <QString>

// Writes the counter table Gen_ID.DBF into the data folder, filled with the program's counter
// rows. Throws Exception on failure.
void WriteDemoKeyGen(const QString &dataFolder);
