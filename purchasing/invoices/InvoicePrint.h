#pragma once
#include "foundation/Money.h"
#include "platform/report/ReportObjects.h"
#include "platform/script/PublishedValues.h"
#include "purchasing/invoices/InvoiceDoc.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TReport;
class TReportMemTable;
class TSupplierInfo;
class TTable;

// One printed line of a supplier invoice.
class TPrintSupplierInvoiceProduct {
public:
    int PLU = 0;
    QString Name;                 // the product's own name
    QString Article;
    QString SupplierArticleName;
    int QTY = 0;                  // packages
    int RealQTY = 0;              // items
    Money Price;                  // the line's net total with VAT
    QString SupplierPLU;
    QString Barcode;
    int PackageID = 0;
    QString PackageName;
    Money Discount, NetNetPrice;
    Money VAT;                    // as stored: a fraction
    int PackageQTY = 0;           // items per package
};

// What the invoice document "TRSupplierinvoice.fr3" prints: the lines of one stored invoice in the
// data set "frxDBDataset1" and the supplier's and invoice's values as report variables.
class TDataPrintInvoice {
public:
    // `formsPath`: where the template is (the data module's forms folder when empty).
    explicit TDataPrintInvoice(TInvoiceSetup setup, QString formsPath = {});
    ~TDataPrintInvoice();
    TDataPrintInvoice(const TDataPrintInvoice &) = delete;
    TDataPrintInvoice &operator=(const TDataPrintInvoice &) = delete;

    // Sets the total to 0 and opens every table the document reads; true when one failed, with
    // ErrorText "Can not print the invoice. Reason: <table>: ...".
    bool HasErrors();
    const QString &ErrorText() const { return FError; }

    // Reads the invoice and its lines, sorted by the products' own names (case ignored). An unknown
    // invoice leaves the lines and the header's values empty. A table that can not be read raises
    // EInvoiceError "Can not print the invoice. Reason: <table>: ...".
    void Execute(int invoiceID);

    const std::vector<std::unique_ptr<TPrintSupplierInvoiceProduct>> &Lines() const { return FLines; }
    int TotalPackages() const { return FTotalPackages; }
    // The data set the template prints: one row per line, in the lines' order.
    std::shared_ptr<TReportMemTable> DataSet() const;
    // A report variable by name (case ignored); false for a name that is none of the document's.
    bool frordersGetValue(const QString &name, QVariant &value) const;

    // Loads "TRSupplierinvoice.fr3" from the forms folder and gives it the data; false when the
    // template is missing or damaged (the message is shown).
    bool OpenReport(TReport &report) const;
    // The printer (the print dialog) when `toPrinter`, else the preview.
    void Print(bool toPrinter, QWidget *parent = nullptr) const;

private:
    void ConnectTables();
    void ReadSupplier(int vendorID);
    void FillLine(TPrintSupplierInvoiceProduct &line, int storedPackage);

    TInvoiceSetup FSetup;
    QString FFormsPath;
    std::unique_ptr<TTable> FInvoice, FInvoiceLines, FProduct, FVendor, FBarcode, FItemSupply, FPackages;
    std::vector<std::unique_ptr<TPrintSupplierInvoiceProduct>> FLines;
    QString FError;
    int FSupplierID = 0;
    int FTotalPackages = 0;
    QHash<QString, QString> FValues;   // by upper-case variable name
};

// Prints stored invoice `invoiceID` on the printer or in the preview; a table or template that can
// not be read is shown as its message and nothing is printed.
void printinvoice(bool toPrinter, int invoiceID, QWidget *parent = nullptr);

// A supplier invoice in memory as the document report engine prints it: the document at level 0
// with its lines at level 1. The document publishes frSupplierID, frSupplierName, frSupplier (the
// supplier: ID, Name, Contact, VatNumber, Address, Place, Country, PostCode, Phone, Gsm, EMail, Fax),
// frInvDate, frReference, frDocNr, frProductAmount, frDiscount, frVatAmount, frTotal,
// frDiscountInfo (frAchDiscount, frAchAmount, frInvDiscount, frInvAmount, frPayDiscount,
// frPayAmount, frDiscount) and frVatList (VatAmount, VatCount, frBTWCode, frExBTW, frBTW,
// frIncBTW: a text line per rate); the lines frPLU ... frEANCode and frSelector1 to frSelector8.
class TInvoiceDocPrint : public IPublishedObject, public IReportObjectList {
public:
    // `supplier` names the invoice's supplier (null: none); `selector` gives a line's classification
    // text of value index 127 to 134 (empty when not set).
    TInvoiceDocPrint(TInvoiceDoc &doc, const TSupplierInfo *supplier,
                     std::function<QString(const TInvoiceItem &, int)> selector = {});
    ~TInvoiceDocPrint() override;

    const TPublishedClass &PublishedClass() const override;
    int Count() const override;
    const IPublishedObject *Item(int index) const override;

    TInvoiceDoc &Doc() const { return FDoc; }
    const TSupplierInfo *Supplier() const { return FSupplier; }
    // The view behind "frSupplier", "frDiscountInfo" or "frVatList"; null for another name or no supplier.
    const IPublishedObject *ObjectValue(QLatin1String name) const;
    class TView;

private:
    TInvoiceDoc &FDoc;
    const TSupplierInfo *FSupplier;
    std::function<QString(const TInvoiceItem &, int)> FSelector;
    std::vector<std::unique_ptr<TView>> FLines;
    std::unique_ptr<TView> FSupplierView, FDiscountView, FVatView;
};
