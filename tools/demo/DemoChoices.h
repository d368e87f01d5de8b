#pragma once
#include <QString>

// The demo's choice keys: CHOIPROD.DBF (the bistro's choices of drinks, desserts, soup, side
// dishes and sauces, one old choice deleted) and CHOIFUNC.DBF (two choices of till functions),
// with keys on the bistro keyboard that open them. Needs PRODUCT.DBF, the function tables and
// the keyboards written. Throws Exception on failure.
void WriteDemoChoices(const QString &dataFolder);
