#pragma once
#include "foundation/Money.h"
#include "purchasing/deliveries/DeliveryData.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <array>
#include <memory>
#include <vector>

class QWidget;
class TProductSelections;
class TReport;
class TReportMemTable;
class TTable;

// One printed line of a delivery document. Quantities as stored: a return line's are negative.
class TPrintDeliveryProduct {
public:
    int PLU = 0;
    QString Name;
    QString Article;
    QString SupplierartName;
    int QTY = 0;        // accepted units
    int RealQTY = 0;    // delivered units
    QString PLUSupplier;
    QString Barcode;
    int PackageID = 0;
    QString PackageName;
    int PackageQty = 1;
    int Received = 0;
    int ToReturn = 0;
    int Damaged = 0;
    QString ReturnReason;
    QString DamageReason;
    std::array<Money, 8> SalePrice;
    int ordernr = 0;
    QString OrderDocNR;
    int DeliveryID = 0;
    std::array<QString, 8> Selector;   // brand, department, category, variety, free selectors 1 to 4
};

// What the delivery document "TRDelivery.fr3" prints: the lines of one delivery in the data set
// "frxDBDataset1" and the supplier's and delivery's values as report variables.
class TDataPrintDelivery {
public:
    // `selections` names the products' selector values; null: the selector fields stay empty.
    TDataPrintDelivery(TDeliverySetup setup, const TProductSelections *selections = nullptr);
    ~TDataPrintDelivery();
    TDataPrintDelivery(const TDataPrintDelivery &) = delete;
    TDataPrintDelivery &operator=(const TDataPrintDelivery &) = delete;

    // Sets the total to 0 and opens every table the document reads; true when one failed, with
    // ErrorText "Can not print the delivery. Reason: <table>: ...".
    bool HasErrors();
    const QString &ErrorText() const { return FError; }

    // Reads the delivery and its lines, sorted by the supplier's article number (case ignored). An
    // unknown delivery leaves the lines and the delivery's values empty. A table that can not be
    // read raises EOrderError "Can not print the delivery. Reason: <table>: ...".
    void Execute(int deliveryID);

    const std::vector<std::unique_ptr<TPrintDeliveryProduct>> &Lines() const { return FLines; }
    int TotalPackages() const { return FTotVerpakkingen; }
    // The data set the template prints: one row per line, in the lines' order.
    std::shared_ptr<TReportMemTable> DataSet() const;
    // A report variable by name (case ignored); false for a name that is none of the document's.
    bool Variable(const QString &name, QVariant &value) const;

    // Loads "TRDelivery" from the forms folder and gives it the data; false when the template is
    // missing or damaged (the message is shown).
    bool OpenReport(TReport &report) const;
    // The printer (the print dialog) when `toPrinter`, else the preview.
    void Print(bool toPrinter, QWidget *parent = nullptr) const;

private:
    void ConnectTables();
    void ReadSupplier(int vendorID);
    void FillLine(TPrintDeliveryProduct &line);

    TDeliverySetup FSetup;
    const TProductSelections *FSelections;
    std::unique_ptr<TTable> TableRTDelivery, TableRTdeiveryDetl, TableProduct, TableVendor, TableBarcodes, TablertStockItem,
        TablertItemSupply, TablePackages, TableOrders;
    std::vector<std::unique_ptr<TPrintDeliveryProduct>> FLines;
    QString FError;
    int FSupplierID = 0;
    int FTotVerpakkingen = 0;
    // The supplier's and the delivery's values, by upper-case variable name.
    QHash<QString, QString> FValues;
};

// Prints delivery `deliveryID` on the printer or in the preview; a table or template that can not
// be read is shown as its message and nothing is printed.
void printdelivery(bool ToPrinter, int deliveryID, QWidget *parent = nullptr);
