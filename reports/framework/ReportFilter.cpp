/*
 * Holds the choices that narrow a report: an array of periods, a ticket number range and a list of
 * filter items built by a factory, one per item number. Records are tested against one used
 * period, then against the items, and a single refusal drops the record. Periods, ticket range and
 * items each keep a baseline beside their current state, which tells whether something changed and
 * lets changes be undone. Loading accepts several stream forms and tries the bytes on a scratch
 * filter first; saving writes the newest form and makes the saved state the new baseline.
 */
#include "reports/framework/ReportFilter.h"

#include "reports/framework/BaseReport.h"
#include "core/DravikData.h"
#include "core/PosList.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/MasterDataFilters.h"
#include "reports/framework/OrderedDataModule.h"
#include "reports/framework/PlaceFilters.h"
#include "reports/framework/ProductsFilter.h"
#include "reports/framework/ReportStream.h"
#include "reports/framework/SelectorsFilter.h"
#include "reports/framework/TicketRemarkFilter.h"
#include "tickets/JournalTicket.h"

#include <QApplication>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace ReportFilterDetail {

// The markers of the filter stream's forms; the oldest form has none (its first bytes are 0).
constexpr qint32 FormCurrent = -3;
constexpr qint32 FormPeriods = -2;
constexpr qint32 FormOnePeriod = -1;
constexpr qint32 FormOldest = 0;
// Shares its value with FormOnePeriod without conflict: that one is looked for only at the head of
// the stream, this one only where an item number is expected.
constexpr qint32 EndOfItems = -1;
// The items the oldest form holds, without numbers.
constexpr int OldestFormItems = 10;
// The shortest period stream (the older form).
constexpr int MinPeriodBytes = 45;

} // namespace ReportFilterDetail

using namespace ReportFilterDetail;

// The numbers are part of the saved format: SaveToStream writes them before each item and the
// oldest form relies on their order. Renumbering a case would make existing streams load into the
// wrong item.
std::unique_ptr<TFilterItem> CreateStandardFilterItem(int filterID)
{
    // A number outside the family gets a base item, which passes everything.
    switch (filterID) {
    case 0: return std::make_unique<TPosFilter>();
    case 1: return std::make_unique<TUsersFilter>();
    case 2: return std::make_unique<TProductsFilter>();
    case 3: return std::make_unique<TAccountsFilter>();
    case 4: return std::make_unique<TPaymentsFilter>();
    case 5: return std::make_unique<TRepCardsFilter>();
    case 6: return std::make_unique<TStaffCardsFilter>();
    case 7: return std::make_unique<TTablesFilter>();
    case 8: return std::make_unique<TClientsFilter>();
    case 9: return std::make_unique<TRoomsFilter>();
    case 10: return std::make_unique<TBrandFilter>();
    case 11: return std::make_unique<TDepartmentFilter>();
    case 12: return std::make_unique<TCategoryFilter>();
    case 13: return std::make_unique<TVarietyFilter>();
    case 14: return std::make_unique<TDimensionsFilter>();
    case 15: return std::make_unique<TSelector1Filter>();
    case 16: return std::make_unique<TSelector2Filter>();
    case 17: return std::make_unique<TSelector3Filter>();
    case 18: return std::make_unique<TSelector4Filter>();
    case 19: return std::make_unique<TPriceLevelFilter>();
    case 20: return std::make_unique<TSupplierFilter>();
    case 21: return std::make_unique<TStockFilter>();
    // StationUnits looks this item up by number, together with item 0, and uses both through
    // TPosFilter; an item that does not cast to it puts no limit on the stations.
    case 22: return std::make_unique<TPosConceptsFilter>();
    case 23: return std::make_unique<TTicketRemarkFilter>();
    default: return std::make_unique<TFilterItem>(filterID);
    }
}

// The factory is kept after construction because LoadFromStream needs it again to build a scratch
// filter with the same kinds of items.
TReportFilter::TReportFilter(TFilterItemFactory factory) : FFactory(std::move(factory))
{
    if (!FFactory)
        FFactory = CreateStandardFilterItem;
    for (int id = 0; id < FILTER_ITEM_COUNT; ++id) {
        std::unique_ptr<TFilterItem> item = FFactory(id);
        // A factory may answer null for a number. A base item fills the place, so that list
        // positions and item numbers stay equal, as SaveToStream requires.
        FItems.Add(item ? std::move(item) : std::make_unique<TFilterItem>(id));
    }
    ResetPeriodArray(FReportPeriod);
}

TReportFilter::~TReportFilter() = default;

void TReportFilter::Reset()
{
    for (const auto &item : FItems)
        item->Reset();
    ResetPeriodArray(FReportPeriod);
    // Zero means no bound. The baseline numbers are left alone, so clearing a saved range counts
    // as a change in Modified.
    FStartTicket = FEndTicket = 0;
}

// The number of periods in use, which SaveToStream writes ahead of the period records so that the
// reader knows how many follow.
int TReportFilter::GetRefCount() const
{
    return int(std::count_if(FReportPeriod.begin(), FReportPeriod.end(),
                             [](const TReportPeriod &period) { return period.Used(); }));
}

// Periods do not count here: a filter that limits only the dates is not active.
bool TReportFilter::GetActive() const
{
    return FStartTicket != 0 || FEndTicket != 0
           || std::any_of(FItems.begin(), FItems.end(), [](const auto &item) { return item->GetActive(); });
}

bool TReportFilter::Modified() const
{
    return FStartTicket != FOrgStartTicket || FEndTicket != FOrgEndTicket || PeriodArrayChanged(FReportPeriod)
           || std::any_of(FItems.begin(), FItems.end(), [](const auto &item) { return item->Modified(); });
}

void TReportFilter::ResetChanges()
{
    for (auto &period : FReportPeriod)
        period.ResetChanges();
    // Goes back to the numbers of the last load or save; the opposite step, in SaveToStream, moves
    // the baseline to the current numbers.
    FStartTicket = FOrgStartTicket;
    FEndTicket = FOrgEndTicket;
    for (const auto &item : FItems)
        item->ResetChanges();
}

void TReportFilter::LoadView(int id, QTreeWidget &view, TFilterOptionBox *box)
{
    TFilterItem *item = GetFilterItem(id);
    if (!item)
        return;
    // The item is given the first period, whichever other periods are in use.
    item->LoadView(view, FReportPeriod[0]);
    if (!box)
        return;

    // Setting the box below would otherwise emit its signals, as if the user had clicked it.
    const QSignalBlocker blocker(box);
    bool red;
    if (box->HasStateValues()) {
        box->SetStateValue(item->HideNotClient());
        // For a box with state values the partly checked state is the neutral one; either of the
        // other two is shown in red.
        red = box->checkState() != Qt::PartiallyChecked;
    } else {
        box->setChecked(item->OnlySelected());
        red = box->isChecked();
    }
    QPalette palette = box->palette();
    // The normal colour is taken from the application, not from the box, whose own palette may
    // still hold the red of an earlier call.
    palette.setColor(QPalette::WindowText, red ? QColor(Qt::red) : QApplication::palette(box).color(QPalette::WindowText));
    box->setPalette(palette);
}

void TReportFilter::SaveView(int id, QTreeWidget &view, TFilterOptionBox *box)
{
    TFilterItem *item = GetFilterItem(id);
    if (!item)
        return;
    item->SaveView(view);
    if (!box)
        return;
    if (box->HasStateValues()) {
        const int value = box->StateValue();
        item->SetHideNotClient(value);
        // The grayed value stands for no restriction, so any other value also switches the item to
        // selected entries only.
        item->SetOnlySelected(value != box->ValueGrayed());
    } else {
        item->SetOnlySelected(box->isChecked());
    }
}

bool TReportFilter::LoadFromStream(TReportStream &stream)
{
    if (stream.AtEnd())
        return false;
    // Read into a filter of its own first, so that a damaged stream leaves this one as it was.
    TReportStream probe(stream.Bytes());
    probe.Seek(stream.Position());
    // Built with the same factory, so its items read the bytes the way this filter's items will in
    // the second pass.
    TReportFilter scratch(FFactory);
    if (!scratch.ReadStream(probe)) {
        // Moving to the end keeps a caller from reading on in the middle of a filter that could
        // not be understood.
        stream.Seek(stream.Size());
        stream.MarkDamaged();
        return false;
    }
    // The probe had a position of its own, so this stream still stands at the start of the filter
    // and the same bytes are read again, now into this object.
    return ReadStream(stream);
}

bool TReportFilter::ReadStream(TReportStream &stream)
{
    // Kept for the oldest form, which has to be read again from here.
    const qint64 start = stream.Position();
    qint32 marker = 0;
    if (!stream.ReadInt32(marker))
        return false;

    switch (marker) {
    case FormCurrent:
    case FormPeriods: {
        qint32 count = 0;
        if (!stream.ReadInt32(count))
            return false;
        // The count is checked against the bytes left before a period is touched: 3 periods need
        // at least 3 * 45 = 135 bytes, so with 100 left the stream is refused.
        if (count < 0 || count > int(FReportPeriod.size()) || qint64(count) * MinPeriodBytes > stream.BytesLeft()) {
            stream.MarkDamaged();
            return false;
        }
        for (int i = 0; i < int(FReportPeriod.size()); ++i) {
            if (i < count) {
                if (!FReportPeriod[std::size_t(i)].LoadFromStream(stream))
                    return false;
            } else {
                // Slots past the saved count would otherwise keep the periods they held before the
                // load.
                FReportPeriod[std::size_t(i)].Reset();
            }
        }
        // The first period is in use after a load even if the stream says otherwise. Its baseline
        // is updated as well, so that this correction does not look like a change by the user.
        if (!FReportPeriod[0].Used()) {
            FReportPeriod[0].SetUsed(true);
            FReportPeriod[0].UpdateChanges();
        }
        qint32 startTicket = 0, endTicket = 0;
        if (!stream.ReadInt32(startTicket) || !stream.ReadInt32(endTicket))
            return false;
        FStartTicket = FOrgStartTicket = startTicket;
        FEndTicket = FOrgEndTicket = endTicket;
        return ReadItems(stream, marker == FormCurrent);
    }
    case FormOnePeriod:
        return ReadSinglePeriod(stream, true);
    case FormOldest:
        // The four bytes taken for a marker are really the first half of the from date, so the
        // position goes back. A whole number such as 45000 leaves the low 32 bits of a double
        // zero, which is how such a date reads as marker 0.
        stream.Seek(start);
        return ReadSinglePeriod(stream, false);
    default:
        stream.MarkDamaged();
        return false;
    }
}

// Reads pairs of item number and item data. The list may end with a number that has no item or
// simply with the stream, and both count as success.
bool TReportFilter::ReadItems(TReportStream &stream, bool extended)
{
    while (!stream.AtEnd()) {
        qint32 number = 0;
        if (!stream.ReadInt32(number))
            return false;
        TFilterItem *item = GetFilterItem(number);
        if (!item)
            break;   // the end marker, or an item this program does not know
        // Failure is judged by the stream's damage mark below, not by what this call returns.
        item->LoadFromStream(stream, extended);
        if (stream.Damaged())
            return false;
    }
    return !stream.Damaged();
}

// Reads both forms that hold a single period. They share the same head and differ in the items:
// numbered and optionally followed by a time range, or a fixed run without numbers.
bool TReportFilter::ReadSinglePeriod(TReportStream &stream, bool numberedItems)
{
    double from = 0, until = 0;
    qint32 preset = 0, month = 0, startTicket = 0, endTicket = 0;
    if (!stream.ReadDouble(from) || !stream.ReadDouble(until) || !stream.ReadInt32(preset)
        || !stream.ReadInt32(month) || !stream.ReadInt32(startTicket) || !stream.ReadInt32(endTicket))
        return false;
    if (!IsReportDate(from) || !IsReportDate(until)) {
        stream.MarkDamaged();
        return false;
    }

    TReportPeriod &period = FReportPeriod[0];
    period.SetUsed(true);
    // Works on the dates just read, using the saved preset and month, so it has to run before they
    // are stored in the period.
    TReportPeriod::GetRangeFromPeriod(preset, month, from, until);
    period.SetFromDate(from);
    period.SetUntilDate(until);
    period.SetPeriod(preset);
    period.SetMonth(month);
    FStartTicket = startTicket;
    FEndTicket = endTicket;

    if (numberedItems) {
        if (!ReadItems(stream, false))
            return false;
        // The time range is an optional tail after the end marker; when the stream stops there,
        // the period's time settings are left as they are.
        if (!stream.AtEnd()) {
            bool timeRangeUse = false;
            double fromTime = 0, untilTime = 0;
            if (!stream.ReadBool(timeRangeUse) || !stream.ReadDouble(fromTime) || !stream.ReadDouble(untilTime))
                return false;
            // An infinity or NaN would make later comparisons with the times meaningless, so it is
            // treated as damage.
            if (!std::isfinite(fromTime) || !std::isfinite(untilTime)) {
                stream.MarkDamaged();
                return false;
            }
            period.SetTimeRangeUse(timeRangeUse);
            period.SetFromTime(fromTime);
            period.SetUntilTime(untilTime);
        }
    } else {
        // Without numbers only the order tells the items apart: ids 0 to 9, each starting where
        // the one before stopped reading.
        for (int id = 0; id < OldestFormItems; ++id) {
            if (TFilterItem *item = GetFilterItem(id))
                item->LoadFromStream(stream, false);
            if (stream.Damaged())
                return false;
        }
    }
    // The baseline is set last, once all parts have been read, so it covers the time range too.
    period.UpdateChanges();
    FOrgStartTicket = FStartTicket;
    FOrgEndTicket = FEndTicket;
    return true;
}

void TReportFilter::SaveToStream(TReportStream &stream)
{
    // Built whole first, so that the record never holds half a filter.
    TReportStream out;
    out.WriteInt32(FormCurrent);
    out.WriteInt32(GetRefCount());
    for (auto &period : FReportPeriod) {
        // Only used periods are written, matching the count above. Unused ones still take their
        // present state as baseline, or they could go on counting as changed after a save.
        if (period.Used())
            period.SaveToStream(out);
        else
            period.UpdateChanges();
    }
    out.WriteInt32(FStartTicket);
    out.WriteInt32(FEndTicket);
    for (int i = 0; i < FItems.Count(); ++i) {
        // The list position serves as the item number that ReadItems looks up. Inactive items are
        // written too.
        out.WriteInt32(i);
        FItems.GetItems(i)->SaveToStream(out);
    }
    out.WriteInt32(EndOfItems);
    stream.WriteBytes(out.Bytes());
    FOrgStartTicket = FStartTicket;
    FOrgEndTicket = FEndTicket;
}

// `refID` picks the period to test against; an index out of range or a period not in use passes
// nothing.
bool TReportFilter::FilterData(int refID, int dataType, const TReportRecord &data)
{
    if (refID < 0 || refID >= int(FReportPeriod.size()))
        return false;
    const TReportPeriod &period = FReportPeriod[std::size_t(refID)];
    if (!period.Used())
        return false;
    // Each kind is dated here, against the window the period gives that kind; a record that is
    // not of its kind's type passes nothing.
    switch (dataType) {
    case rdSales: {
        const TTicket *ticket = data.As<TTicket>();
        if (!ticket || !period.CheckReportData(ticket->TicketHeader.dDateTime))
            return false;
        const int number = ticket->TicketHeader.nTicket;
        // Both bounds are inclusive and a bound of 0 is open: with start 100 and end 0, ticket 99
        // is refused while 100 and everything above it passes.
        if ((FStartTicket > 0 && number < FStartTicket) || (FEndTicket > 0 && number > FEndTicket))
            return false;
        break;
    }
    case rdCheck: {
        // The items judge the record as the till wrote it; only one they let pass is clipped.
        TCheckRecord *record = data.As<TCheckRecord>();
        // The order of the tests matters: && stops at the first refusal, so CheckCheckRecord,
        // which may alter the record, comes last.
        return record && AllItemsPass(period, dataType, data) && period.CheckCheckRecord(*record);
    }
    case rdEntrance: {
        const TEntranceAction *action = data.As<TEntranceAction>();
        if (!action || !period.CheckReportData(action->ActionDate))
            return false;
        break;
    }
    case rdTables:
    case rdRooms:
    case rdClients: {
        const TPumpOrderList *orders = data.As<TPumpOrderList>();
        if (!orders || !period.InRecordWindow(orders->Date))
            return false;
        break;
    }
    default:
        // Stock figures and till check records are the days' own; the items alone decide.
        break;
    }
    return AllItemsPass(period, dataType, data);
}

// Runs the normal test with FEndData raised for its duration. The local guard lowers the flag on
// every way out, including an exception, so it cannot leak into later calls.
bool TReportFilter::FilterEndData(int refID, int dataType, const TReportRecord &data)
{
    struct TEndDataFlag {
        bool &Flag;
        explicit TEndDataFlag(bool &flag) : Flag(flag) { Flag = true; }
        ~TEndDataFlag() { Flag = false; }
    } flag(FEndData);
    return FilterData(refID, dataType, data);
}

void TReportFilter::FilterOrderData(int dataType, TReportRecord &orderData)
{
    if (dataType != rdTables && dataType != rdRooms && dataType != rdClients)
        return;
    // Open orders carry no station, only their business unit: they are kept by the units that
    // hold a station the station items let pass, and all of them when those pass every station.
    FMyFilterList = StationUnits(FOrderUnits) ? &FOrderUnits : nullptr;
    // Each item gets the same unit list; a null list means that no unit restriction applies.
    for (const auto &item : FItems)
        item->FilterOrderData(dataType, orderData, FMyFilterList);
    FMyFilterList = nullptr;
}

// Collects the business units that hold at least one passing station and answers whether they
// restrict anything. True with an empty list therefore means that no unit passes, while false
// means the list is to be ignored.
bool TReportFilter::StationUnits(QList<qint32> &units) const
{
    units.clear();
    const TDravikData *data = DravikData();
    TPosList *stations = data ? data->PosStations() : nullptr;
    if (!stations)
        return false;
    const auto *pos = dynamic_cast<const TPosFilter *>(GetFilterItem(0));
    const auto *concepts = dynamic_cast<const TPosFilter *>(GetFilterItem(22));
    // A regional manager's stations are a restriction of their own.
    bool restricted = data->IsCurrUserROM();
    for (int i = 0; i < stations->Count(); ++i) {
        TPosInfo &station = *stations->Items(i);
        // A station has to pass both items. If unit 5 has stations 1 and 2 and only station 1
        // passes, unit 5 is still listed, but the answer becomes restricted.
        if ((!pos || pos->StationPasses(station.ID)) && (!concepts || concepts->StationPasses(station.ID))) {
            const qint32 unit = station.GetBusinessUnit()->ID;
            if (!units.contains(unit))
                units << unit;
        } else {
            restricted = true;
        }
    }
    return restricted;
}

bool TReportFilter::UsesProductProperties() const
{
    return std::any_of(FItems.begin(), FItems.end(), [](const auto &item) { return item->UsesProductProperties(); });
}

// The first refusal ends the walk, so an item cannot count on seeing every record.
bool TReportFilter::AllItemsPass(const TReportPeriod &period, int dataType, const TReportRecord &data)
{
    for (const auto &item : FItems) {
        if (!item->FilterData(period, dataType, data))
            return false;
    }
    return true;
}
