#pragma once
#include "foundation/Money.h"

#include <QString>
#include <QStringList>

// In-store price barcodes: goods labelled at the counter carry an in-store prefix, the product
// code and the item's price. Every scanned or imported barcode passes through the shared decoder,
// which cuts such a code down to the product code the barcode table holds and gives the price.
//
// Layout (positions from 1): characters 1 to CodeLength are the product code, beginning with one
// of the prefixes; SeparatorLength characters follow that are skipped; then PriceLength digits of
// the price in the smallest currency unit. Further characters (a check digit) are not read.
class TPriceBarCodeDecoder {
public:
    int CodeLength = 0;
    int PriceLength = 0;
    int SeparatorLength = 0;

    // The prefixes in the order they were added, each once.
    const QStringList &Prefixes() const { return FPrefixes; }
    // Adds the prefixes of `text` (separated by "," or ";", trimmed, empty ones skipped); prefixes
    // are only ever added.
    void SetPrefix(const QString &text);

    // True when `barcode` begins with a prefix. Then `barcode` becomes its first CodeLength
    // characters (the whole code when it is shorter: in-store codes registered without a price
    // part are found as they are) and `price` the encoded price, 0 when the price part is cut
    // short or holds a character other than 0-9; the quantity is always 1.
    // False: no prefix, `barcode` unchanged, price 0.
    bool Decode(QString &barcode, Money *price = nullptr, double *quantity = nullptr) const;

private:
    QStringList FPrefixes;
};

// The shared decoder: created empty (no prefix, all lengths 0) on first use; the products module
// sets it from Sales.ini when the data module opens.
TPriceBarCodeDecoder &PriceBarDecoder();
