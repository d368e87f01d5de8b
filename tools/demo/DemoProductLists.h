#pragma once
#include <QString>

// The products page's print menu: the product list templates the program ships, written into
// "Products" below the forms folder, beside any the folder already holds. Throws on failure.
void WriteDemoProductLists(const QString &formsFolder);

// The templates of a resource folder of the demo (":/forms/Products") written into `folder`, beside
// any it already holds, which are never replaced. Throws on failure.
void WriteShippedForms(const QString &resourceFolder, const QString &folder);
