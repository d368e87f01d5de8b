#pragma once
#include <QString>

// The dishes' extra information with their allergen fields (ProdExtraFields.DBF and
// ProdExtraInfo.DBF in the data folder) and their texts in Dutch and French, languages 1 and 2 of
// the client database (rtProdDiscr.DBF of the retail folder, after WriteDemoProductTexts).
void WriteDemoMenuExtras(const QString &dataFolder, const QString &retailFolder);
