#pragma once
#include <QString>

// The dishes' extra information with their allergen fields (ProdExtraFields.DBF and
// ProdExtraInfo.DBF in the data folder), their texts in the second and third language
// (rtProdDiscr.DBF of the retail folder, after WriteDemoProductTexts) and the client database's
// languages (language.db).
void WriteDemoMenuExtras(const QString &dataFolder, const QString &retailFolder, const QString &clientsFolder);
