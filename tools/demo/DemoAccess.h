#pragma once
#include <QString>

// The jobs (Jobs.dbf in the data folder) and the access-control side's tables that the personnel
// group editor offers: automation sites with their groups, and the access-control locks with
// theirs. Throws Exception on failure.
void WriteDemoAccess(const QString &dataFolder, const QString &automationFolder, const QString &accessFolder);
