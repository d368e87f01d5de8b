#pragma once
#include <QString>

// The report groups' cover template the program ships, written into "Results" below the forms
// folder, beside any the folder already holds. Throws on failure.
void WriteDemoReportGroupForms(const QString &formsFolder);
