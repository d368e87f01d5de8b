#pragma once

// Gives the core's service registry the report trust operations that the users page calls when
// it adds, moves or erases a user.
void ProvideUserReportTrust();
