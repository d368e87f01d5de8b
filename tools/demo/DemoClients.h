#pragma once
#include <QDate>
#include <QString>

// The demo's client database (Paradox tables of the clients folder): a few hundred persons and
// companies with their groups, countries, languages, nationalities, mailing lists and relations;
// and in the log folder their visit figures and the visitor logs of the last few days. Throws
// Exception on failure.
// The demo's companies are its clients 1261 to 1300; the sales documents go to them.
constexpr int DemoFirstCompanyClient = 1261;

// `extra` persons more from DemoBigShopFirstClient up make a big shop's client database.
constexpr int DemoBigShopFirstClient = 10001;

void WriteDemoClients(const QString &clientsFolder, const QString &logFolder, const QDate &today, int extra = 0);
