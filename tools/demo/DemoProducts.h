#pragma once
#include <QString>

// The demo's product groups (GROUPS.DBF) and products (PRODUCT.DBF): a shop and a bistro tree with
// a few hundred products, including every product the demo journals sell. Throws on failure.
void WriteDemoProducts(const QString &dataFolder);
