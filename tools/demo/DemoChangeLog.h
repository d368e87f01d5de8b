#pragma once
#include <QString>

// Writes SysTables.dbf, listing the installation's tables, and an empty ChangeLog.DBF into the
// data folder. The log stays off until Sales.ini switches it on. Throws Exception on failure.
void WriteDemoChangeLog(const QString &dataFolder);
