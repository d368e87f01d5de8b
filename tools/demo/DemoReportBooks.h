#pragma once
#include <QString>

// REPORTBOOKS.DBF with the book "Weekly figures" over the report groups "Last week" and "This
// month", for last week compared with yesterday, and TRUSTEDRBUSERS.DBF trusting it to the
// managers. Throws on failure.
void WriteDemoReportBooks(const QString &dataFolder);
