#pragma once
#include "reports/framework/FilterItem.h"

class TTicket;

// The filter items on the master data of the main database: stations (plain and by concept),
// users, ledger accounts, payment methods, representation cards, staff cards and price levels.
// Each tests the data kinds that carry its value and passes every other datum; each fills its
// tree once, group nodes bold, in the form of the station trees (core/PosTree).

// FilterID 0: the station of tickets (nPOS), cash check records (PosID) and till check records
// (nPos). A list value stands for the station in its low 16 bits. For a regional operations
// manager only the stations he may see (PosStations) pass, even when nothing is chosen.
class TPosFilter : public TFilterItem {
public:
    TPosFilter() : TFilterItem(0) {}

    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;

    // Whether the records of a station pass this item.
    bool StationPasses(int station) const;
    // Whether the station is one of PosStations.
    static bool IsValidPosStations(int station);

protected:
    explicit TPosFilter(int filterID) : TFilterItem(filterID) {}
    qint32 ListKey(qint32 value) const override { return value & 0xFFFF; }
};

// FilterID 22: the same test; the tree groups the stations by concept, then business unit.
class TPosConceptsFilter : public TPosFilter {
public:
    TPosConceptsFilter() : TPosFilter(22) {}
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
};

// FilterID 1: the user of tickets, cash and till check records; users by personnel group.
class TUsersFilter : public TFilterItem {
public:
    TUsersFilter() : TFilterItem(1) {}
    // A table that cannot be read leaves the tree empty (and filled) instead of raising.
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;
};

// FilterID 3: the ledger accounts of a ticket's product lines (sale and VAT account) and payment
// lines, and the account of check records. With only-records set the lines outside the choice
// are taken off the ticket.
class TAccountsFilter : public TFilterItem {
public:
    TAccountsFilter() : TFilterItem(3) {}
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;

private:
    bool FilterSaleData(TTicket &ticket) const;
};

// FilterID 4: the payment method of a ticket's payment lines (a change line of 0 never counts)
// and of check records. With only-records set the lines outside the choice are taken off.
class TPaymentsFilter : public TFilterItem {
public:
    TPaymentsFilter() : TFilterItem(4) {}
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;

private:
    bool FilterSaleData(TTicket &ticket) const;
};

// FilterID 5: the representation card (Whos) of a ticket's payment lines.
class TRepCardsFilter : public TFilterItem {
public:
    TRepCardsFilter() : TFilterItem(5) {}
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;
};

// FilterID 6: the staff card of a ticket's payment lines; lines without a card do not count.
class TStaffCardsFilter : public TFilterItem {
public:
    TStaffCardsFilter() : TFilterItem(6) {}
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;
};

// FilterID 19: the price level of a ticket, 1 to 8.
class TPriceLevelFilter : public TFilterItem {
public:
    TPriceLevelFilter() : TFilterItem(19) {}
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;
};
