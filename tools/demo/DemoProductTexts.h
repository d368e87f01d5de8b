#pragma once
#include <QString>

// The products' names and descriptions in the shop's languages (rtProdDiscr.DBF) and the shelf
// labels they use (rtProdLabel.DBF with the label texts of LblText.DBF), in the retail folder.
void WriteDemoProductTexts(const QString &retailFolder);
