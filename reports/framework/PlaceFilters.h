#pragma once
#include "reports/framework/FilterItem.h"

class Money;

// The filter items on the place a ticket was sold to: a restaurant table, a hotel room or a client
// account, by the sale type and number of the ticket's header. The three also prune the day's
// lists of open orders of their kind by the business units the report filter hands over.

// The table, room or client number of a ticket header's nTypeNr (the number times 10000), rounded.
qint32 SaleTypeNumber(const Money &typeNr);

// Prunes open orders by business unit: common to the three items.
class TPlaceFilter : public TFilterItem {
public:
    // `filterList` holds the business units whose orders stay (the low 16 bits of each entry);
    // null keeps every order. Only the item's own kind of order list is pruned.
    void FilterOrderData(int dataType, TReportRecord &orderData, const QList<qint32> *filterList) override;

protected:
    TPlaceFilter(int filterID, int orderDataType) : TFilterItem(filterID), FOrderDataType(orderDataType) {}

private:
    int FOrderDataType;
};

// Tables (FilterID 7) and rooms (FilterID 9): a ticket of that sale type by its number; with a
// value list every other ticket fails. The tree holds the whole numbers of TABLES.DBF (ROOMS.DBF)
// by location, locations in alphabetical order, their tables in numeric order.
class TTablesFilter : public TPlaceFilter {
public:
    TTablesFilter() : TPlaceFilter(7, 2) {}
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;
    // Sorts each node's children numerically on the second column, then the top level on the text.
    static void doSpecialSort(QTreeWidget &view);

protected:
    TTablesFilter(int filterID, int orderDataType) : TPlaceFilter(filterID, orderDataType) {}
    virtual int SaleType() const;
    virtual QString LocationTable() const { return QStringLiteral("TBLOCATE.DBF"); }
    virtual QString PlaceTable() const { return QStringLiteral("TABLES.DBF"); }
    virtual QString PlaceText() const { return QStringLiteral("TABLE"); }
};

class TRoomsFilter : public TTablesFilter {
public:
    TRoomsFilter() : TTablesFilter(9, 5) {}

protected:
    int SaleType() const override;
    QString LocationTable() const override { return QStringLiteral("RMLOCATE.DBF"); }
    QString PlaceTable() const override { return QStringLiteral("ROOMS.DBF"); }
    QString PlaceText() const override { return QStringLiteral("ROOM"); }
};

// Client accounts (FilterID 8). The hide-not-client word gates the sale types first: 0 lets only
// tickets of a table, client or room through, 2 only client-account tickets, 1 (the default, the
// grey box) every ticket. In its default state (everything chosen, grey box) the item is ignored.
class TClientsFilter : public TPlaceFilter {
public:
    TClientsFilter() : TPlaceFilter(8, 7) {}
    void SetupView(QTreeWidget &view, const TReportPeriod &period) override;
    bool FilterData(const TReportPeriod &period, int dataType, const TReportRecord &data) override;
    bool Ignore() const override;
};
