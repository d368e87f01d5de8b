#pragma once
#include <QString>

// The demo's linked products: the choice groups (CHOIPROD.DBF, written by DemoChoices) linked to
// the bistro's dishes (LinkProd.dbf of the retail folder, which in the demo is the data folder):
// a drink and a dessert with the steak, a soup with the club sandwich. Throws Exception on failure.
void WriteDemoLinkedProducts(const QString &dataFolder, const QString &retailFolder);
