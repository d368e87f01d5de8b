#pragma once
#include <QDate>
#include <QString>

// Writes the tills' cash checks and open orders of the demo's days into `dataFolder`, which is also
// the results folder: for each of the `days` closed business days before `today` its CHECK.DBF
// (each user's shift with start money, money put in and taken out of a money-action type, end money
// and the end of work; the bistro's night closes every shift) and CHECKED.DBF (the counted end
// amounts), the tables and rooms left open at the end of the last closed day, and the running
// day's live CHECK.DBF (shifts still open), TABLES.DBF and ROOMS.DBF. The shop (station 1, users
// 1 and 2) closes on Sundays, the bistro (station 2, users 3 and 4) on Mondays, as in the journals.
// Throws Exception on failure.
void WriteDemoDayData(const QString &dataFolder, const QDate &today, int days = 14);
