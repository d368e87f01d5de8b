#pragma once
#include <QString>
#include <vector>

// The table pairs of the sales documents, as an installation holds them in its invoices folder.
struct TSalesDocTablePair {
    const char *Header;
    const char *Detail;
};
const std::vector<TSalesDocTablePair> &SalesDocTablePairs();

// Creates every sales-document table pair in `folder` (replacing tables of those names): the
// header fields every kind shares with the priced ones, each kind's own header and line fields,
// and the detail tables' index "DocID". Throws on failure.
void CreateSalesDocTables(const QString &folder);
