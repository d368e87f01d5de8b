#pragma once
#include <QString>

// The demo's personnel data on top of the users tables: a third group of regional managers with
// rights of its own, personal and salary data of the users, their photos (USERPHOTO.DBF) and their
// access schedules and door locks (AccUserAccess.db in the access folder), and the regional manager
// "Rita" (password "rita"). Throws Exception on failure.
void WriteDemoUserData(const QString &dataFolder, const QString &accessFolder);
