#pragma once
#include "foundation/qBaseClasses.h"
#include "purchasing/stock/StockReportSetup.h"
#include "purchasing/stock/StockReportWindow.h"

#include <QDate>
#include <QHash>
#include <memory>
#include <vector>

class TqDataSource;

// One delivery the report lists.
struct TDeliveryInfo {
    int ID = 0;
    QString Nr;
    QString Reference;
    QDate DeliveryDate;
    int SupplierID = 0;
    QString SupplierName;
};

// One row of the delivery report: a delivery line, or an undelivered line of a closed order.
class TDeliveryReportLine : public TqObject {
public:
    enum : int {
        drDeliveryID, drDocNumber, drDeliveryDate, drSupplier, drPLU, drArticle, drProduct, drBrand, drDepartment,
        drCategory, drVareity, drPackage, drDeliveredPackages, drDeliveredItems, drAccepted, drDamaged, drReturned,
        drReference, drOrderDate, drOrderNumber, drOrderReference, drOrderOwner, drOrderedPackages, drOrderedQty,
        drReturnReason, drDamagedReason, drColumnCount
    };
    QVariant GetValue(int valueIndex) const override { return Values.value(valueIndex); }
    QVariantList Values;   // by column; Null for an empty cell
};

// "Delivery report" and "Missing report": the lines of the deliveries of a range with what was
// accepted, damaged and returned; the missing-goods report only the lines with a difference, and
// the undelivered lines of the closed orders concerned.
class TDeliveryReportForm : public TStockReportWindow {
public:
    TDeliveryReportForm(bool missing, TStockReportSetup setup, QString retailPath, QWidget *parent = nullptr);
    ~TDeliveryReportForm() override;

    // LoadDeliveryList, then LoadData and the grid; whether there is anything to show. A table
    // that does not open, fit or read raises EOrderError "Can not create the delivery report.
    // Reason: <table>: ...".
    bool CreateReport(QDate fromDate, QDate toDate);
    // The deliveries in state 1 (accepted) when `fromDate` is null, else those above state 0 dated
    // from `fromDate` until `toDate`, both included; only the stations the setup shows. Each gets
    // its supplier's name, or its ID when the supplier is not known.
    bool LoadDeliveryList(QDate fromDate, QDate toDate);
    bool LoadData();

    const std::vector<std::unique_ptr<TDeliveryInfo>> &DelivList() const { return FDelivList; }
    TqObjectList &Lines() { return FLines; }
    bool Missing() const { return FMissing; }

private:
    struct TOrderFacts {
        QDate Date;
        QString Nr, Reference, Owner;
    };

    bool FMissing;
    TStockReportSetup FSetup;
    QString FRetailPath;
    std::vector<std::unique_ptr<TDeliveryInfo>> FDelivList;
    QHash<int, const TDeliveryInfo *> FDelivIndex;
    TqObjectList FLines;
    std::unique_ptr<TqDataSource> FSource;
};

// Shows the delivery report, or with `missing` the missing-goods report, modally for the
// deliveries of a range, or for the accepted ones when both dates are null; beeps when there is
// nothing to show and shows a table that can not be read as its message.
void CreateDeliveryReport(bool missing, QDate fromDate, QDate toDate, QWidget *parent = nullptr);
