/*
 * Makes one axis cell for each price level in the settings and assigns sales by the level in the
 * ticket header.
 */
#include "reports/framework/PrLvlHeader.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "tickets/JournalTicket.h"

QString TPriceLevelHeader::Name()
{
    return Translate(QStringLiteral("PRICE LEVEL"));
}

const TDimensionClass &TPriceLevelHeader::Class() const
{
    return DimensionClassOf<TPriceLevelHeader>();
}

void TPriceLevelHeader::OnCreate()
{
    const auto &levels = DravikSettings().PriceLevel;
    // Keys count from 1, the array from 0: level 3 takes its name from levels[2].
    for (int level = 1; level <= int(levels.size()); ++level)
        AddCell(level, levels[std::size_t(level - 1)], QVariant(), 0);
}

QVariant TPriceLevelHeader::GetSaleKeyValue(const TProduct &, const TTicket &ticket, int)
{
    return ticket.TicketHeader.nPriceLevel;
}
