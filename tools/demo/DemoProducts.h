#pragma once
#include <QString>

class Money;
class TTable;

// The demo's product groups (GROUPS.DBF) and products (PRODUCT.DBF): a shop and a bistro tree with
// a few hundred products, including every product the demo journals sell, and `extra` products more
// from DemoBigShopFirstPlu up (the shop's ranges again, numbered), written under one table lock.
// Throws on failure.
void WriteDemoProducts(const QString &dataFolder, int extra = 0);

// The first PLU of the products a big shop adds to the demo's; they are stock products.
inline constexpr int DemoBigShopFirstPlu = 100000;

// Creates the product table of `table` (database and table name set) with every field a product
// record has, and appends one sale product to it (open), all eight levels at `price`.
void CreateDemoProductTable(TTable &table);
// The name of a product the demo journals sell.
QString DemoProductName(int plu);
void AppendDemoProduct(TTable &table, int plu, int group, const QString &name, Money price, int vat);
