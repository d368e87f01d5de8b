#pragma once
#include "purchasing/StockTables.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class TTable;

// What the purchasing documents' print modules (deliveries, supplier invoices) share: their tables
// opened for reading with the fields they read checked, the supplier's report variables and the
// barcode a printed line shows.
namespace PrintTables {

// One table a print module reads.
struct TPrintTable {
    std::unique_ptr<TTable> &Table;
    const QString &Folder;
    const char *Name;
    const char *Index;   // empty: none
    const std::vector<StockTables::TStockFieldDef> &Fields;
};

// Opens each read-only on its index; the first that fails raises `Error` with
// "Can not <operation>. Reason: <table>: ...".
template <class Error>
void OpenPrintTables(std::initializer_list<TPrintTable> tables, const QString &operation)
{
    for (const TPrintTable &entry : tables) {
        entry.Table = std::make_unique<TTable>();
        StockTables::OpenTable<Error>(*entry.Table, entry.Folder, QString::fromLatin1(entry.Name),
                                      QString::fromLatin1(entry.Index), true, operation, &entry.Fields);
    }
}

// A field's whole number (0 when empty) and a field's trimmed text (empty when the table has no
// such field).
int PrintedInt(TTable &table, const char *name);
QString PrintedText(TTable &table, const char *name);

// The fields of Vendors.DB every purchasing document reads.
const std::vector<StockTables::TStockFieldDef> &VendorFields();
// Puts the supplier's name, address and contacts into `values` under their variable names
// ("SUPPLIERNAME", "SUPPLIERADDRESS" ... "SUPPLIEREMAIL"); nothing for a supplier not in the table.
void ReadSupplierValues(TTable &vendors, int vendorID, QHash<QString, QString> &values);
// Whether `upperName` is one of those variables.
bool IsSupplierVariable(const QString &upperName);

// The barcode a line of product `plu` in package `packageID` prints: the first of the package's
// own, else the last one without package, else "0". `barcodes` is open on index N_PLU.
QString LineBarcode(TTable &barcodes, int plu, int packageID);

} // namespace PrintTables
