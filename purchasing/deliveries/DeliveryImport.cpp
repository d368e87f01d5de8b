// The delivery dialog's imports: a code file chosen by the user or read automatically, a data
// collector's batch and single scans all end in ImportData.
#include "purchasing/deliveries/DeliveryDialog.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "products/PriceBarCode.h"
#include "products/ProductsList.h"
#include "products/RetailUtils.h"
#include "purchasing/StockTables.h"
#include "purchasing/deliveries/Delivery.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTreeView>

namespace {

QString ImportText(const char *text) { return Translate(QString::fromUtf8(text)); }

} // namespace

// An empty name means the user cancelled the dialog, and nothing happens then. The supplier is
// passed as -1, the same value the collector and the scanner use.
void TRetailDelivery::ImportActionExecute()
{
    FGrid->TreeView()->setCurrentIndex(FGrid->TreeView()->currentIndex());
    const QString file = QFileDialog::getOpenFileName(this, ImportText("Import"), {}, QStringLiteral("CSV (Comma delimited) (*.csv);;Text (*.txt)"));
    if (!file.isEmpty())
        LoadCSVFileEx(file, -1);
}

// Runs the configured file through the same path as a manual import. DeliveryAutoImport is raised
// only for the length of that call; LoadCSVFileEx and ImportData read it to choose between goods
// in and goods back, to fill the delivered values and to skip the question about new products.
void TRetailDelivery::LoadAutoImportCSV(int supplierID)
{
    if (!FSettings.AutoImport)
        return;
    DeliveryAutoImport = true;
    try {
        LoadCSVFileEx(FSettings.AutoImportFile, supplierID);
    } catch (...) {
        // The flag has to drop on a failure too, or the next scan would add products without
        // asking and overwrite the delivered values.
        DeliveryAutoImport = false;
        throw;
    }
    DeliveryAutoImport = false;
}

void TRetailDelivery::LoadCSVFileEx(const QString &fileName, int supplierID)
{
    QList<TCSVLine> lines;
    QStringList log;
    if (!LoadCSVFile(fileName, lines, &log, false)) {
        MessageBoxes::ShowError(ImportText("Can not read file ") + fileName, MessageBoxes::CancelButton);
        return;
    }
    // The review keeps the file's lines in place (a bad line stays an empty entry), so that each
    // entry still knows its line number.
    QList<int> numbers;
    // Good lines and their file line numbers are kept in two parallel lists. If the second of
    // three lines is bad, good holds two entries and numbers holds 1 and 3.
    QList<TCSVLine> good;
    for (int i = 0; i < lines.size(); ++i)
        if (!lines[i].Barcode.isEmpty()) {
            good.append(lines[i]);
            numbers.append(i + 1);
        }
    // The review edits a copy, so good stays as the reference for finding line numbers. Refusing
    // the review imports nothing, but messages from reading the file are still shown below.
    QList<TCSVLine> reviewed = good;
    if (!good.isEmpty() && EditLines && !EditLines(fileName, reviewed))
        reviewed.clear();
    // The reviewed lines come back in file order; an entry the user left out is skipped.
    int from = 0;
    for (const TCSVLine &line : reviewed) {
        int at = from;
        while (at < good.size() && good[at].Barcode != line.Barcode)
            ++at;
        const int lineNr = at < good.size() ? numbers[at] : 0;
        if (at < good.size())
            from = at + 1;
        // A user's file brings goods back; the supplier's own file read by the automatic import
        // brings goods in.
        ImportData(line.Barcode, line.Qty, &log, lineNr, !DeliveryAutoImport, supplierID);
    }
    UpdateGrid();
    if (!log.isEmpty()) {
        // Prepending runs backwards: the blank line goes in first so that it ends up between the
        // title and the messages.
        log.prepend(QString());
        log.prepend(ImportText("Import") + u' ' + fileName);
        if (ShowLog)
            ShowLog(log);
    }
}

// There is no log here, so each problem appears as a message box while the batch runs. Refusing
// the review leaves before anything is imported.
void TRetailDelivery::OnDataCollector(const QList<TCSVLine> &codes)
{
    FGrid->TreeView()->setCurrentIndex(FGrid->TreeView()->currentIndex());
    QList<TCSVLine> reviewed = codes;
    if (EditLines && !EditLines(QString(), reviewed))
        return;
    for (const TCSVLine &line : reviewed)
        if (!line.Barcode.isEmpty())
            ImportData(line.Barcode, line.Qty, nullptr, 0, false, -1);
    UpdateGrid();
}

// A scan counts only once a supplier is chosen and the delivery can be edited; otherwise it is
// dropped without a message.
void TRetailDelivery::OnScanner(const QString &code, int qty)
{
    if (GetVendorID() == 0 || FReadOnly)
        return;
    ImportData(code, qty, nullptr, 0, false, -1);
    UpdateGrid();
}

void TRetailDelivery::Report(const QString &text, QStringList *log, int lineNr)
{
    if (log)
        log->append(lineNr > 0 ? QStringLiteral("%1 %2:%3").arg(ImportText("LINE")).arg(lineNr).arg(text) : text);
    else
        MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::CancelButton,
                          [this, &text] { return int(QMessageBox::warning(this, windowTitle(), text, QMessageBox::Cancel)); });
}

// Resolves the code to a PLU and then to a product, and adds the units to the line that has this
// PLU or to a new one. Each failure is reported and returns before ItemsList is touched, so one
// bad code does not stop the rest of a batch.
void TRetailDelivery::ImportData(const QString &code, int qty, QStringList *log, int lineNr, bool isReturn, int supplierID)
{
    QString barcode = code.trimmed();
    PriceBarDecoder().Decode(barcode);
    TTable *barcodes = Barcodes();
    int plu = 0, perScan = 0;
    bool found = false;
    try {
        if (barcodes) {
            // The key search below looks in C_BARCODE, so the index has to be set first.
            barcodes->SetIndexFieldNames(QStringLiteral("C_BARCODE"));
            found = barcodes->FindKey({barcode});
            if (found) {
                plu = barcodes->FieldByName(QStringLiteral("N_PLU")).AsInteger();
                TField *perScanField = barcodes->FindField(QStringLiteral("QTY"));
                perScan = perScanField && !perScanField->IsNull() ? perScanField->AsInteger() : 0;
            }
        }
    } catch (const std::exception &error) {
        Report(StockTables::Failure(QStringLiteral("read the barcodes"), QStringLiteral("rtBarcode.DBF"), QString::fromUtf8(error.what())), log, lineNr);
        return;
    }
    if (!found) {
        Report(ImportText("Unknown barcode : ") + barcode, log, lineNr);
        return;
    }
    TProductInfo *product = Product(plu);
    if (!product) {
        Report(ImportText("Can not find product with PLU = ") + QString::number(plu), log, lineNr);
        return;
    }
    // Delivered values of the automatic import: what the supplier's file says arrived.
    const auto fillDelivered = [this](TDeliveryItem &item) {
        if (!DeliveryAutoImport)
            return;
        item.ReseivedItems = item.Accepted;
        item.Received = GetPackagesNr(item.Accepted, item.PackageInfo());
    };
    // Units are counted in 64 bits; a quantity below 0, or one that takes a line beyond what it
    // holds, is refused with its line and changes nothing.
    QString reason;
    for (const auto &item : ItemsList)
        if (item->PLU == plu) {
            // The sum is made on a local copy, so a refused quantity leaves the item as it was.
            int accepted = item->Accepted;
            if (!AddImportUnits(accepted, qty, perScan, &reason)) {
                Report(reason, log, lineNr);
                return;
            }
            item->Accepted = accepted;
            // The mark is only ever set here: a later scan onto a return line does not clear it.
            if (isReturn)
                item->IsReturn = true;
            fillDelivered(*item);
            return;
        }
    // The quantity is checked before the question, so the user is not asked to add a product whose
    // quantity is then refused.
    int quantity = 0;
    if (!AddImportUnits(quantity, qty, perScan, &reason)) {
        Report(reason, log, lineNr);
        return;
    }
    if (!DeliveryAutoImport) {
        const QString question = product->LongName + u'\n' + ImportText("Product is not in delivery list.") + u'\n' + ImportText("Do you want to add it?");
        if (!MessageBoxes::Confirm(question))
            return;
    }
    std::unique_ptr<TDeliveryItem> item = CreateDeliveryItem(product, isReturn, supplierID);
    if (!item) {
        Report(ImportText("Item with PLU %d doesn't have a delivery condition.").replace(QStringLiteral("%d"), QString::number(plu)), log, lineNr);
        return;
    }
    item->Accepted = quantity;
    fillDelivered(*item);
    ItemsList.push_back(std::move(item));
}
