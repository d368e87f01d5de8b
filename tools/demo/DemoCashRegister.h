#pragma once
#include "reports/framework/tests/DayTablesWriter.h"

#include <QDate>
#include <QList>

// The rows of a shift's check table that the cash-register report lists besides the money: the
// drawer opened without a sale and products taken off tickets (one line deleted, sometimes a
// whole line erased), at moments between `from` and `until` (minutes after midnight of `day`).
QList<TCheckRow> DemoCashRegisterRows(const QDate &day, int user, int station, int from, int until);
