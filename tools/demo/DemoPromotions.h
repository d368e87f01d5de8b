#pragma once
#include <QDate>
#include <QString>

// The four promotion tables of the retail folder with current and past promotions of every
// detail kind, tied to the demo's rule sets 1, 2, 3 and 5, and their stations in PROMOVALID.DBF
// of the data folder; written through the program's promotion list (detail and set line IDs
// from the counters of the data folder). After the rule sets and the validity tables. Throws
// on failure.
// `extra` weekly offers more, a big shop's year of them, each a price of one product.
void WriteDemoPromotions(const QString &retailFolder, const QString &dataFolder, const QDate &today, int extra = 0);
