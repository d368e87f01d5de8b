#pragma once
#include <QDate>
#include <QString>

// The price planner of the demo: Newprices.dbf in the retail folder with planned prices over the
// weeks from `today`, the TRNewPrices section and commission percentages in Sales.ini, and a
// sample price file "NewPrices.csv" in the import folder. Throws on failure.
void WriteDemoNewPrices(const QString &iniFolder, const QString &retailFolder, const QString &importFolder, const QDate &today);
