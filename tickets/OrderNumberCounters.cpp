/*
 * Keeps order-number counters for print groups and turns a ticket's lines into the text of its
 * order numbers. InitFromFolder opens the print-group table and InitCounters makes a counter from
 * each row through the virtual GetCounterClass, so the subclass decides the counter type. For a
 * ticket, CollectOrderLines gathers the distinct numbers, the list sorts them and
 * GetOrderNumbersForTicket keeps the highest per counter. The first TpvOrderNumberCounterList made
 * registers itself as the program's list.
 */
#include "tickets/OrderNumberCounters.h"

#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "tickets/ClientTables.h"
#include "tickets/TicketModel.h"

#include <algorithm>

namespace OrderNumberCountersImpl {

TOrderNumberCounterList *ProgramList = nullptr;

// Visits a line before its sub-lines and keeps the first line of every pair of counter and number;
// a number of 0 or less means none. The same number from two print groups is kept twice, so both
// parts are compared.
void CollectOrderLines(const TCustomTicketItem &line, std::vector<const TCustomTicketItem *> &lines)
{
    if (line.IsProduct() && line.FOrderNumber > 0) {
        const bool known = std::any_of(lines.begin(), lines.end(), [&](const TCustomTicketItem *other) {
            return other->FOrderNumberCounterId == line.FOrderNumberCounterId && other->FOrderNumber == line.FOrderNumber;
        });
        if (!known)
            lines.push_back(&line);
    }
    for (int i = 0; i < line.GetCount(); ++i)
        CollectOrderLines(*line.GetItems(i), lines);
}

} // namespace OrderNumberCountersImpl

void TOrderNumberCounter::LoadFromTable(TTable &Table)
{
    FName = LookupText(Table, QStringLiteral("NAME"));
}

void TOrderNumberCounter::Init(TTable &) {}

void TtrOrderNumberCounter::LoadFromTable(TTable &Table)
{
    TOrderNumberCounter::LoadFromTable(Table);
    PrintGroupId = LookupInt(Table, QStringLiteral("ID"));
}

void TtrOrderNumberCounter::Init(TTable &Table)
{
    LoadFromTable(Table);
}

TOrderNumberCounter *TOrderNumberCounterList::FindByPrintGroupId(int APrintGroupId) const
{
    for (const auto &counter : FItems)
        if (counter->PrintGroupId == APrintGroupId)
            return counter.get();
    return nullptr;
}

// The returned pointer stays good while the list grows, since the vector moves the unique_ptr and
// not the counter.
TOrderNumberCounter *TOrderNumberCounterList::CreateItem()
{
    FItems.push_back(GetCounterClass());
    return FItems.back().get();
}

void TOrderNumberCounterList::InitCounters(TTable &Table)
{
    for (const auto &counter : FItems)
        counter->Init(Table);
}

std::unique_ptr<TOrderNumberCounter> TOrderNumberCounterList::GetCounterClass() const
{
    return std::make_unique<TOrderNumberCounter>();
}

std::vector<const TCustomTicketItem *> TOrderNumberCounterList::GetItemListWithDifferentOrderNumbers(const TCustomTicketContext &AContext) const
{
    std::vector<const TCustomTicketItem *> lines;
    for (int i = 0; i < AContext.GetCount(); ++i)
        OrderNumberCountersImpl::CollectOrderLines(*AContext.GetItems(i), lines);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TCustomTicketItem *a, const TCustomTicketItem *b) { return a->FOrderNumber > b->FOrderNumber; });
    return lines;
}

// The lines arrive highest number first, so a counter's pair is made at its highest number and the
// pairs need no sort of their own. With known groups, 5 and 9 of group 1 and 7 of group 2 arrive
// as 9, 7, 5 and give "9, 7".
QString TOrderNumberCounterList::GetOrderNumbersForTicket(const TCustomTicketContext &AContext, bool AWithNames) const
{
    std::vector<TCounterValuePair> pairs;
    for (const TCustomTicketItem *line : GetItemListWithDifferentOrderNumbers(AContext)) {
        const TOrderNumberCounter *counter = FindByPrintGroupId(line->FOrderNumberCounterId);
        auto pair = std::find_if(pairs.begin(), pairs.end(), [&](const TCounterValuePair &p) { return p.Counter == counter; });
        if (pair == pairs.end())
            pair = pairs.insert(pairs.end(), TCounterValuePair{counter, 0});
        pair->Value = std::max(pair->Value, line->FOrderNumber);
    }
    QString text;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            text += AWithNames ? QStringLiteral("\n") : QStringLiteral(", ");
        if (AWithNames && pairs[i].Counter)
            text += pairs[i].Counter->Name() + QStringLiteral(": ");
        text += QString::number(pairs[i].Value);
    }
    return text;
}

TpvOrderNumberCounterList::TpvOrderNumberCounterList()
{
    if (!OrderNumberCountersImpl::ProgramList)
        OrderNumberCountersImpl::ProgramList = this;
}

// Only the registered list clears the pointer. Another list still alive does not take its place;
// the next one constructed does.
TpvOrderNumberCounterList::~TpvOrderNumberCounterList()
{
    if (OrderNumberCountersImpl::ProgramList == this)
        OrderNumberCountersImpl::ProgramList = nullptr;
}

std::unique_ptr<TOrderNumberCounter> TpvOrderNumberCounterList::GetCounterClass() const
{
    return std::make_unique<TtrOrderNumberCounter>();
}

void TpvOrderNumberCounterList::InitCounters(TTable &APrintGroupsTable)
{
    TOrderNumberCounterList::InitCounters(APrintGroupsTable);
    // Init reads the row the table stands on, so each counter must be filled before the table
    // moves on.
    for (APrintGroupsTable.First(); !APrintGroupsTable.Eof(); APrintGroupsTable.Next())
        CreateItem()->Init(APrintGroupsTable);
}

bool TpvOrderNumberCounterList::InitFromFolder(const QString &Folder)
{
    try {
        TTable table;
        table.SetDatabaseName(Folder);
        table.SetTableName(QStringLiteral("PrintGroups.DBF"));
        table.SetReadOnly(true);
        // A failing Open throws before InitCounters runs, so the list is then unchanged.
        table.Open();
        InitCounters(table);
        return true;
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("read PrintGroups.DBF"), error.Message()));
        return false;
    }
}

TOrderNumberCounterList *OrderNumberCounterList()
{
    return OrderNumberCountersImpl::ProgramList;
}
