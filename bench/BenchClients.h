#pragma once
#include "bench/BenchTables.h"
#include "clients/tests/ClientTablesWriter.h"
#include "platform/os/Exception.h"

#include <QDate>
#include <QFileInfo>

#include <algorithm>
#include <benchmark/benchmark.h>

namespace BenchClients {

// A client database of `count` clients with their lookups and some payment restrictions, written
// once per run. Cliens.DB is keyed and written row by row as a shop's is; a few clients (every
// 3,571st) come after the others, as cards handed out before their rows were typed in, so that
// blocks split off to the end of the file and the chain jumps as a shop's does. More clients than
// Cliens.DB holds with its blocks raise an Exception naming the limit, and no table is kept.
inline QString ClientDatabase(int count)
{
    const QString folder = BenchFolder(QStringLiteral("clients-%1").arg(count));
    if (QFileInfo::exists(folder + QStringLiteral("/Cliens.DB")))
        return folder;
    CreateReferenceTable(folder, QStringLiteral("Countrys.DB"), {{1, "Belgium"}, {2, "Netherlands"}, {3, "France"}});
    CreateReferenceTable(folder, QStringLiteral("Language.DB"), {{1, "Dutch"}, {2, "French"}});
    CreateReferenceTable(folder, QStringLiteral("National.DB"), {{1, "Belgian"}, {2, "Dutch"}});
    CreateReferenceTable(folder, QStringLiteral("Mltype.DB"), {{1, "Post"}, {2, "E-mail"}});
    CreateClientGroupTable(folder, {{1, "Regular"}, {2, "Members"}, {3, "Staff"}});
    CreateClientsTable(folder);
    const QStringList first = {"Anna", "Bart", "Cor", "Els", "Jan", "Lotte", "Pieter", "Sofie"};
    const QStringList last = {"Peeters", "Janssens", "Maes", "Jacobs", "Mertens", "Willems", "Claes", "De Smet"};
    QList<TClientRow> rows;
    rows.reserve(count);
    QList<QPair<int, int>> payments;
    for (int i = 1; i <= count; ++i) {
        TClientRow row;
        row.ID = i;
        row.FirstName = first[i % first.size()];
        row.Name = last[(i / 7) % last.size()];
        row.Street = QStringLiteral("Kerkstraat %1").arg(i % 200);
        row.PostCode = QString::number(1000 + i % 9000);
        row.City = QStringLiteral("Gent");
        row.Country = 1 + i % 3;
        row.Sex = i % 3;
        row.Nationality = 1 + i % 2;
        row.Language = 1 + i % 2;
        row.Birth = QDate(1950 + i % 50, 1 + i % 12, 1 + i % 28);
        row.GSM = QStringLiteral("0470 %1").arg(i);
        row.EMail = QStringLiteral("client%1@example.org").arg(i);
        row.CardID = QStringLiteral("CL%1").arg(i, 8, 10, QLatin1Char('0'));
        row.Group = i % 4;
        row.Mailing = 1 + i % 2;
        row.Flags = i % 50 == 0 ? 1 : 0;
        rows << row;
        if (i % 10 == 0)
            payments << std::pair{i, 0} << std::pair{i, 3};
    }
    std::stable_partition(rows.begin(), rows.end(), [](const TClientRow &row) { return row.ID % 3571 != 0; });
    try {
        AppendClients(folder, rows);
    } catch (const Exception &) {
        QFile::remove(folder + QStringLiteral("/Cliens.DB"));
        throw;
    }
    CreateClientPaymentTable(folder, payments);
    return folder;
}

// The same for a benchmark: a count the table can not hold skips the benchmark with the limit's
// text, and the folder is empty.
inline QString ClientDatabase(int count, benchmark::State &state)
{
    try {
        return ClientDatabase(count);
    } catch (const Exception &error) {
        state.SkipWithError(error.what());
        return QString();
    }
}

} // namespace BenchClients
