#pragma once
#include <QString>

// The products page's print menu: the product list templates the program ships, written into
// "Products" below the forms folder, beside any the folder already holds. Throws on failure.
void WriteDemoProductLists(const QString &formsFolder);
