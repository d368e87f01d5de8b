#pragma once
#include "reports/framework/FilterItem.h"
#include "reports/framework/ReportPeriod.h"

#include <functional>

class QTreeWidget;
class TFilterOptionBox;

// Makes the filter item of one FilterID (0 to FILTER_ITEM_COUNT - 1).
using TFilterItemFactory = std::function<std::unique_ptr<TFilterItem>(int filterID)>;

// The item of each FilterID as the program's filters hold it.
std::unique_ptr<TFilterItem> CreateStandardFilterItem(int filterID);

// Which gathered records take part in a report: the seven periods (period 0 the report period,
// 1 to 6 the reference periods), an optional range of ticket numbers and one filter item of each
// kind. The group report owns one, keeps its stream in the report record and asks it about every
// record the data pump delivers. See docs/report-framework.md for the stream.
class TReportFilter {
public:
    // The items come from `factory`, FilterID 0 to FILTER_ITEM_COUNT - 1 in order; by default the
    // standard kinds.
    explicit TReportFilter(TFilterItemFactory factory = CreateStandardFilterItem);
    ~TReportFilter();
    TReportFilter(const TReportFilter &) = delete;
    TReportFilter &operator=(const TReportFilter &) = delete;

    // Every item and period reset, period 0 used, no ticket range.
    void Reset();

    // Periods 0 to REFERENCE_COUNT; another index throws std::out_of_range.
    TReportPeriod &GetReportPeriod(int index) { return FReportPeriod.at(std::size_t(index)); }
    const TReportPeriod &GetReportPeriod(int index) const { return FReportPeriod.at(std::size_t(index)); }
    TReportPeriodArray &ReportPeriods() { return FReportPeriod; }
    // The number of used periods.
    int GetRefCount() const;
    // The item with that FilterID, or null.
    TFilterItem *GetFilterItem(int id) const { return FItems.FindItem(id); }
    const TFilterList &Items() const { return FItems; }

    // Lowest and highest ticket number; 0 is no bound.
    int StartTicket() const { return FStartTicket; }
    void SetStartTicket(int value) { FStartTicket = value; }
    int EndTicket() const { return FEndTicket; }
    void SetEndTicket(int value) { FEndTicket = value; }

    // A ticket bound is set or some item is active.
    bool GetActive() const;
    // Whether some item's test reads the properties the product lines take from the product list.
    bool UsesProductProperties() const;
    // A ticket bound, a period or an item differs from its stored state.
    bool Modified() const;
    void ResetChanges();

    // Shows item `id` in its tree (filled by the item for period 0) and in its option box (may be
    // null): a three-state box shows the hide-not-client word, a plain one the only-records switch.
    void LoadView(int id, QTreeWidget &view, TFilterOptionBox *box);
    // Reads item `id`'s choice back from its tree and option box.
    void SaveView(int id, QTreeWidget &view, TFilterOptionBox *box);

    // Reads a filter stream of any form (-3, -2, -1 or the oldest without a marker). A stream that
    // is damaged (an unknown marker, cut short, a count larger than its bytes, impossible dates)
    // leaves the filter as it was, is marked damaged and answers false; so does a stream too short
    // for its marker. An empty stream answers false and is not damaged.
    bool LoadFromStream(TReportStream &stream);
    // Writes the current form (-3): the used periods, compacted, the ticket range and every item.
    void SaveToStream(TReportStream &stream);

    // Whether a record of period `refID` passes: the period must be used and the record must lie
    // in the period's window for its kind, then every item must pass it. Tickets fall on the week
    // days and in the time window and within the ticket range; entrance actions on the week days
    // and in the time window; check records and each day's open orders from the first day to the
    // close of the last business day. A work time overlapping that window is clipped to it
    // (checked against the items first, as the till wrote it).
    bool FilterData(int refID, int dataType, const TReportRecord &data);
    // The same for the closing records after the last day (EndData() is set meanwhile).
    bool FilterEndData(int refID, int dataType, const TReportRecord &data);
    // Lets the items prune a day's list of open orders (rdTables, rdRooms, rdClients) in place: when
    // the station items restrict the stations, only the orders of business units holding a station
    // they let pass stay; otherwise every order stays.
    void FilterOrderData(int dataType, TReportRecord &orderData);
    // The business units of the stations (PosStations) that the station and concept items let
    // pass; false (and every order kept) when they let every station pass and the user is no
    // regional manager.
    bool StationUnits(QList<qint32> &units) const;
    bool EndData() const { return FEndData; }

private:
    // Reads the stream into this filter; false when it is damaged.
    bool ReadStream(TReportStream &stream);
    bool ReadItems(TReportStream &stream, bool extended);
    bool ReadSinglePeriod(TReportStream &stream, bool numberedItems);
    bool AllItemsPass(const TReportPeriod &period, int dataType, const TReportRecord &data);

    TFilterItemFactory FFactory;
    int FOrgStartTicket = 0;
    int FOrgEndTicket = 0;
    int FStartTicket = 0;
    int FEndTicket = 0;
    const QList<qint32> *FMyFilterList = nullptr;   // not owned: the business units handed to the items
    QList<qint32> FOrderUnits;
    TReportPeriodArray FReportPeriod;
    TFilterList FItems;
    bool FEndData = false;
};
