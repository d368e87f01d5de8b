#pragma once
#include "foundation/qBaseClasses.h"
#include "purchasing/invoices/InvoiceDoc.h"
#include "purchasing/stock/StockReportSetup.h"
#include "purchasing/stock/StockReportWindow.h"

#include <QDate>
#include <memory>
#include <vector>

class TqDataSource;

// One supplier invoice the report lists.
struct TInvInfo {
    int ID = 0;
    QString Nr;
    QString Reference;
    QDate InvDate;
    int SupplierID = 0;
    QString SupplierName;
};

// One row of the report: an invoice line with its invoice, product and delivery.
class TInvoiceReportLine : public TqObject {
public:
    enum : int {
        irInvoiceID, irInvoiceNr, irInvoiceDate, irSupplier, irPLU, irArticle, irProduct, irBrand, irDepartment,
        irCategory, irVareity, irItems, irAmount, irDiscount, irVat, irReference, irDeliveryNr, irDeliveryDate,
        irDeliveryReference, irColumnCount
    };
    QVariant GetValue(int valueIndex) const override { return Values.value(valueIndex); }
    QVariantList Values;   // by column; Null for an empty cell
};

// "Invoices": the lines of the supplier invoices of a range with their invoice, product,
// classification, amount, discount, VAT and delivery.
class TInvoiceReportForm : public TStockReportWindow {
public:
    explicit TInvoiceReportForm(TStockReportSetup setup, QWidget *parent = nullptr);
    ~TInvoiceReportForm() override;

    // LoadInvoiceList, then LoadData and the grid; whether there is anything to show. A table
    // that does not open, fit or read raises EInvoiceError "Can not create the invoices report.
    // Reason: <table>: ...".
    bool CreateReport(QDate fromDate, QDate toDate);
    // With `fromDate` null the closed invoices of any date, else the accepted and closed ones
    // dated from `fromDate` until `toDate`, both included. Each gets its supplier's name, or its
    // ID when the supplier is not known.
    bool LoadInvoiceList(QDate fromDate, QDate toDate);
    bool LoadData();
    const TInvInfo *SeekInvoice(int invoiceID) const;

    const std::vector<std::unique_ptr<TInvInfo>> &InvList() const { return FInvList; }
    TqObjectList &Lines() { return FLines; }

private:
    TStockReportSetup FSetup;
    std::vector<std::unique_ptr<TInvInfo>> FInvList;
    TqObjectList FLines;
    std::unique_ptr<TqDataSource> FSource;
};

// Shows the report modally for the invoices of a range, or for the closed ones when both dates
// are null; beeps when there is nothing to show and shows a table that can not be read as its
// message.
void CreateInvoiceReport(QDate fromDate, QDate toDate, QWidget *parent = nullptr);
