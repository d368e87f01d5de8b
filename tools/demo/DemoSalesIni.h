#pragma once
#include <QString>

// SalesIni.db of the data folder: help texts for the Sales.ini keys the program reads, the ticket
// header and footer lines and the company names marked for users. Throws Exception on failure.
void WriteDemoSalesIni(const QString &dataFolder);
