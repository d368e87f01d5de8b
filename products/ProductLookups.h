#pragma once
#include <QList>
#include <QString>
#include <memory>

class TLoadingForm;
class TProductInfo;
class TProductsList;

// Runs the side-data loaders the grid columns need (supplier conditions, barcodes, stock figures,
// entrance data), each once and only when not loaded yet, with the loading form as progress.
void LoadColumnSideData(TProductsList *products, const QList<int> &columns, std::unique_ptr<TLoadingForm> &loadingForm);

// The product number the barcode table (rtBarcode.DBF of the retail folder) gives `code`; 0 when
// it has none or can not be read (logged).
int BarcodeProductNumber(const QString &code);

// Tells the user that a scanned product is hidden by the grid's filter.
void ShowProductOutOfSelection(const TProductInfo &product);
