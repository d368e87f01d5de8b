#pragma once
#include <QString>

// The product selector values of the demo (Brands.DBF, Departs.DBF, Category.DBF, Vareity.DBF and
// the free selectors "Origin" and "Allergens", Selector1.DBF and Selector2.DBF) in the retail
// folder. Throws on failure.
void WriteDemoSelectors(const QString &retailFolder);
