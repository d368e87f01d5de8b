#pragma once
#include <QString>

// The packages of the stock products (rtProdPack.DBF of the retail folder: the single item, the
// box the supplier delivers, and a crate of four boxes for the boxes of six), the preferred supply
// rows pointed at their box, a few product pictures in the retail picture folder, and the counters
// of products, supply rows and packages moved past the numbers in use. Runs after the product
// side tables and the record-ID counters. Throws on failure.
void WriteDemoPackages(const QString &retailFolder, const QString &dataFolder);
