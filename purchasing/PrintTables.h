#pragma once
#include "core/MessageBoxes.h"
#include "platform/os/Exception.h"
#include "purchasing/StockTables.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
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

// The message of the failure `step` raised; empty when it succeeded.
QString FailureOf(const std::function<void()> &step);

// Runs a print module on document `id`: its tables (a failure shown as its message), then the
// document read and printed or previewed; a failure on the way is shown as its message.
template <class Module>
void RunPrintModule(Module &data, int id, bool toPrinter, QWidget *parent)
{
    try {
        if (data.HasErrors()) {
            MessageBoxes::ShowError(data.ErrorText(), MessageBoxes::OkButton);
            return;
        }
        data.Execute(id);
        data.Print(toPrinter, parent);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(QString::fromUtf8(error.what()), MessageBoxes::OkButton);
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
// own, else the last one without package, else `none`. `barcodes` is open on index N_PLU.
QString LineBarcode(TTable &barcodes, int plu, int packageID, const QString &none = QStringLiteral("0"));

} // namespace PrintTables
