#pragma once
#include "reports/framework/DimensionHeader.h"

#include <QStringList>

namespace TestSupport {

// A header's list as "caption" per member and "*caption" per group cell.
inline QString DimensionCellsText(const TDimensionHeader &header)
{
    QStringList cells;
    for (int i = 0; i < header.Count(); ++i) {
        const TDimensionCell &cell = *header.Items(i);
        cells << (cell.GroupLevel > 0 ? QStringLiteral("*") : QString()) + cell.Caption();
    }
    return cells.join(u',');
}

} // namespace TestSupport
