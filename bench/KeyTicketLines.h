#pragma once
#include "reports/framework/DimensionHeader.h"
#include "tickets/JournalTicket.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Keys every line of `ticketCount` tickets, handed round from `pool` as the pump hands its one
// ticket object, along each header as a cube report does: the line's key, then the cube positions
// of its cell and groups. Answers the number of positions.
inline std::int64_t KeyTicketLines(const std::vector<std::unique_ptr<TTicket>> &pool, int ticketCount,
                                   std::span<TDimensionHeader *const> headers)
{
    std::vector<int> indexes;
    std::int64_t positions = 0;
    for (int n = 0; n < ticketCount; ++n) {
        const TTicket &ticket = *pool[std::size_t(n) % pool.size()];
        for (const auto &line : ticket.Products())
            for (TDimensionHeader *header : headers)
                positions += header->GetValueIndexes(header->GetSaleKeyValue(*line, ticket, 0), indexes);
    }
    return positions;
}
