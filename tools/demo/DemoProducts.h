#pragma once
#include <QString>

class Money;
class TTable;

// The demo's product groups (GROUPS.DBF) and products (PRODUCT.DBF): a shop and a bistro tree with
// a few hundred products, including every product the demo journals sell. Throws on failure.
void WriteDemoProducts(const QString &dataFolder);

// Creates the product table of `table` (database and table name set) with every field a product
// record has, and appends one sale product to it (open), all eight levels at `price`.
void CreateDemoProductTable(TTable &table);
// The name of a product the demo journals sell.
QString DemoProductName(int plu);
void AppendDemoProduct(TTable &table, int plu, int group, const QString &name, Money price, int vat);
