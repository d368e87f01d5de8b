#pragma once
#include "foundation/qBaseClasses.h"
#include "foundation/qDataSources.h"
#include "purchasing/stock/StockReportSetup.h"
#include "purchasing/stock/StockReportWindow.h"

#include <QDate>
#include <QHash>
#include <memory>

class TProductInfo;

// One order header the report lists.
struct TOrderInfo {
    int ID = 0;
    QString Nr;
    QString Reference;
    QDate OrderDate;
    int PurchaserID = 0;   // the user who last changed the order
    QString PurchaserName;
    int SupplierID = 0;
    QString SupplierName;
    QDate DeliveryDate;
    bool BackOrder = false;
};

// One order line of the report with its order's values.
class TOrderReportLine : public TqObject {
public:
    enum : int {
        orOrderID, orOrderNr, orOrderDate, orSupplier, orPurchaser, orDeliveryDate, orBackOrder, orPLU, orArticle,
        orProduct, orBrand, orDepartment, orCategory, orVareity, orOrdered, orDelivered, orForDelivery, orReference,
        orColumnCount
    };

    const TOrderInfo *Order = nullptr;   // owned by the report
    int PLU = 0;
    TProductInfo *Product = nullptr;     // null: not in the product list
    QString Brand, Department, Category, Vareity;
    int Ordered = 0, Delivered = 0;

    QVariant GetValue(int valueIndex) const override;
};

// "Orders": the lines of the placed orders with their delivery progress in a grid, with export to
// a spreadsheet, printing and the print preview.
class TOrdersReportForm : public TStockReportWindow {
public:
    explicit TOrdersReportForm(TStockReportSetup setup, QWidget *parent = nullptr);
    ~TOrdersReportForm() override;

    // LoadOrderList, then LoadData and the grid; whether there is anything to show. Raises
    // EOrderError as they do.
    bool CreateReport(QDate fromDate, QDate untilDate);
    // The orders in state 1 (placed) when `fromDate` is null, else those of any state above 0
    // dated from `fromDate` until `untilDate`, both included; only the stations the setup shows.
    // Each gets its supplier's name (its ID as text when the supplier is not known) and its
    // purchaser's. Whether any order was taken. A header table that does not open, fit or read
    // raises EOrderError "Can not create the orders report. Reason: <table>: ...".
    bool LoadOrderList(QDate fromDate, QDate untilDate);
    // One line per order line of a listed order, in table order; the same errors for the lines.
    bool LoadData();

    const std::vector<std::unique_ptr<TOrderInfo>> &OrderList() const { return FOrderList; }
    TqObjectList &Lines() { return FLines; }
    const TOrderInfo *SeekOrder(int orderID) const;

protected:
    // A4 with margins of 12.7 mm.
    void AdjustPage(TGridPrintPage &page) const override;

private:

    TStockReportSetup FSetup;
    std::vector<std::unique_ptr<TOrderInfo>> FOrderList;
    QHash<int, const TOrderInfo *> FOrderIndex;
    TqObjectList FLines;
    std::unique_ptr<TqDataSource> FSource;
};

// Shows the orders report modally for the orders of a range, or for all placed orders when both
// dates are null; beeps when there is nothing to show and shows a table that can not be read as
// its message.
void CreateOrderReport(QDate fromDate, QDate untilDate, QWidget *parent = nullptr);
