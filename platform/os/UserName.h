#pragma once
#include <QString>

// The login name of the user who owns this process, read from the user database by the real
// user id, so it cannot be changed through the environment.
QString OsLoginName();
