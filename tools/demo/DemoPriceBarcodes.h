#pragma once
#include <QString>

// The counter's in-store codes: the goods sold by weight carry labels whose barcode is the prefix
// 21, the product code and the price. Adds each code to rtBarcode.DBF of the retail folder.
void WriteDemoPriceBarcodes(const QString &retailFolder);
