#pragma once
#include <QDate>
#include <QString>

// The demo's representation groups (REP_GRP.DBF) and cards (Rep_card.DBF): sales representatives
// and management, budgets limited and not, printed and not, one card expired and one deleted,
// booked on the internal-consumption account. Throws Exception on failure.
void WriteDemoRepCards(const QString &dataFolder, const QDate &today);
