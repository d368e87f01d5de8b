#pragma once
#include "reports/catalogue/SelectReportForm.h"
#include "foundation/Money.h"
#include "foundation/qComputedRows.h"

#include <QDate>
#include <memory>
#include <vector>

class QMenu;
class QRadioButton;
class QTreeView;
class TJournalModule;
class TReportMemTable;

// One collected ticket of the statistics.
struct TTicketinfo {
    int FnType = 0, FnTicketID = 0;
    double FnTicketDate = 0;    // day number with the time as fraction
    int FnPOS = 0, FnUSER = 0, FnBU = 0;
    Money FnTotal;              // sum of the product lines' totals
    qint64 FnTotalItems = 0;    // sum of their quantities
};

// One result row: the period, and for a grouping the till's, user's or business unit's name and
// number; the sums and the average.
struct TTicketCal {
    QString Periode, Name, ID;
    Money FnTotal;
    qint64 FnTotalItems = 0, FnTotalTickets = 0;
    Money fnAVG;
};

// Page 23, ticket statistics: the tickets (or orders) of a range of days per hour, day, week or
// month, for all tickets or per till, user or business unit, with their sales, items and an
// average per ticket or per item; preview, print and a spreadsheet export.
class TTicketReportView : public TSelectReportForm {
public:
    // The columns of the grid and of its footer, the sums below it.
    enum TColumn { PeriodeColumn, NameColumn, IDColumn, TicketsColumn, SalesColumn, ItemsColumn, AVGColumn, ColumnCount };

    explicit TTicketReportView(QWidget *owner = nullptr);
    ~TTicketReportView() override;

    void AfterConstruction() override;
    void Add() override;
    void Preview() override;
    void Print() override;
    void LanguageChanged(int languageIndex) override;

    // Collects the tickets of the days (what Add does after the period dialog) and builds the rows.
    void Collect(const QDate &from, const QDate &to);
    void BuildRows();
    // Fills the print table from the grid and previews or prints; false when nothing went out.
    bool Output(bool toPrinter);
    bool Export(const QString &fileName);
    QString Title() const;

    std::vector<TTicketinfo> &TicketList() { return FTicketList; }
    TqComputedRows &Rows() const { return *FRows; }
    TqComputedRows &Footer() const { return *FFooter; }
    // The text of a cell of the grid; row -1 is the footer.
    QString Text(int row, int column) const;
    QTreeView *ResultsView() const { return FResultsView; }
    QMenu *PopupMenu1() const { return FPopup; }
    std::shared_ptr<TReportMemTable> tblTablePrint;

    QRadioButton *rbTotalTicketReport, *rbAVGTicket, *rbAVGProduct;
    QRadioButton *rbPerTicket, *rbPerUser, *rbPerPOS, *rbPerBU;
    QRadioButton *rbHourly, *rbDaily, *rbWeekly, *rbMonthly;
    QRadioButton *rbTickets, *rbOrder;

private:
    void ReportTypeClick();
    // The period of a ticket as shown, and as its rows are grouped and sorted by: a day shows in
    // the program's short date form and sorts by year, month and day.
    QString PeriodText(double moment) const;
    QString PeriodKey(double moment) const;
    void FillPrintTable();
    void CaptionColumns();

    std::unique_ptr<TJournalModule> Journal;
    std::vector<TTicketinfo> FTicketList;
    std::unique_ptr<TqComputedRows> FRows, FFooter;
    qint64 FSumTickets = 0, FSumItems = 0;
    Money FSumSales;
    QTreeView *FResultsView = nullptr, *FFooterView = nullptr;
    QMenu *FPopup = nullptr;
};
