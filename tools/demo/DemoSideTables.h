#pragma once
#include "foundation/Money.h"

#include <QString>
#include <vector>

// A product that gets side-table rows: its number, sale price and whether it is kept in stock.
struct TDemoSideProduct {
    int Plu = 0;
    Money Price;
    bool Stock = true;
};

// The suppliers (Vendors.DB) of the stock folder, IDs 1 to 4 named by the demo's supply rows, and
// one mapping row (VendorMapping.db).
void WriteDemoSuppliers(const QString &stockFolder);
// Supplier conditions, barcodes and stock figures of the stock products into the retail folder,
// and entrance definitions with their resources for the first `entranceCount` products into the
// entrance folder (none when 0). The tables are made anew. Throws on failure.
void WriteDemoSideTables(const QString &retailFolder, const QString &entranceFolder,
                         const std::vector<TDemoSideProduct> &products, int entranceCount = 0);
// The side tables of the demo installation's products (PRODUCT.DBF of the data folder).
void WriteDemoProductSideTables(const QString &dataFolder, const QString &stockFolder);
// `count` sale products "Product <n>" in 40 groups in PRODUCT.DBF of `folder`, each with supplier
// conditions, a barcode and stock figures, the suppliers, and `entranceCount` admission products;
// the benchmarks' products at scale. Throws on failure.
void WriteDemoProductsAtScale(const QString &folder, int count, int entranceCount);
