#pragma once
#include "foundation/qBaseClasses.h"
#include "foundation/qDataSources.h"
#include "purchasing/stock/StockReportSetup.h"
#include "purchasing/stock/StockReportWindow.h"

#include <QDate>
#include <QDateTime>
#include <memory>

class TProductInfo;

// One line of the transfer report; its ID is its running number in the report (1, 2, 3 ...).
class TTransReportItem : public TqObject {
public:
    // Grid columns: the value index of each.
    enum : int {
        trDocID, trDate, trSource, trDestination, trUser, trStation, trPLU, trArticle, trProduct, trBrand,
        trDepartment, trCategory, trVareity, trQty, trDifference, trFilled, trColumnCount
    };

    int DocID = 0;
    QDateTime DocDate;
    int SrcID = 0;
    QString SrcName;
    int DstID = 0;
    QString DstName;
    int UserID = 0;
    bool PosUser = false;
    int PosID = 0;
    QString UserName, Posname;
    TProductInfo *Product = nullptr;   // null: the product is not known (any more)
    QString Brand, Department, Category, Vareity;
    int Qty = 0;
    bool Filled = false;
    int Difference = 0;

    // The product's own values (columns PLU to Vareity) are empty while it is unknown.
    QVariant GetValue(int valueIndex) const override;
};

// The lines of the report, in the order of the transfers and their lines.
class TTransReportList : public TqObjectList {
public:
    TTransReportItem *Items(int index) const { return static_cast<TTransReportItem *>(TqObjectList::Items(index)); }

    // Reads every line of the closed transfers (State above 0) dated from `fromDate` until
    // `untilDate`, both included, or of all of them when `fromDate` is null; only the stations
    // the setup shows. The list is emptied first. A table that does not open, does not fit or does
    // not read raises ETransferError "Can not create the transfer report. Reason: <table>: ...".
    void LoadTransfers(const TStockReportSetup &setup, QDate fromDate, QDate untilDate);
};

// The report's grid: it sorts on the values shown, and the date column answers the day alone, so
// grouping on it groups by day.
class TTransReportSource : public TqDataSource {
public:
    explicit TTransReportSource(TTransReportList *list, QObject *parent = nullptr);
    QVariant GetValue(int recordHandle, int itemHandle) const override;
};

// "Transfers": the lines of the closed transfers of a date range in a grid, with export to a
// spreadsheet, printing and the print preview.
class TTransReportForm : public TStockReportWindow {
public:
    explicit TTransReportForm(TStockReportSetup setup, QWidget *parent = nullptr);
    ~TTransReportForm() override;

    // Reads the report; whether it has lines. A null `fromDate` takes every closed transfer.
    // Raises ETransferError as TTransReportList::LoadTransfers.
    bool CreateReport(QDate untilDate, QDate fromDate);

    TTransReportList &ReportList() { return FReportList; }
    TTransReportSource *ReportSource() const { return FReportSource.get(); }

private:
    TStockReportSetup FSetup;
    TTransReportList FReportList;
    std::unique_ptr<TTransReportSource> FReportSource;
};

// Shows the transfer report of the closed transfers from `fromDate` until `untilDate` (all of them
// with a null `fromDate`) modally, only when it has lines; a failure to read is shown as its message.
void CreateTransferReport(QDate untilDate, QDate fromDate, QWidget *parent = nullptr);
