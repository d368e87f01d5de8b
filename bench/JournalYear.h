#pragma once
#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "tickets/tests/BinJournalWriter.h"
#include "tickets/tests/JournalTableWriter.h"
#include "tools/demo/DemoJournal.h"
#include "tools/demo/DemoProducts.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

namespace JournalYearBench {

// A year of a busy shop and bistro (1,920 tickets a day) in two archive trees: one with the journal
// tables alone, one with the binary journals beside them. Seven busy days are written (one of each
// weekday) and every day of the year is a hard link to the one of its weekday, so the year takes
// 100 MB instead of 3.6 GB on the disk; reading a file costs the same from whichever folder.
struct TYearOfDays {
    TYearOfDays()
    {
        TDemoTicketNumbers numbers;
        const QDir root(Folder.path());
        QString tables[7], binaries[7];
        for (int d = 0; d < 7; ++d) {
            const QDate day = First.addDays(d);
            const QString folder = root.filePath(QStringLiteral("week/%1/").arg(d));
            QDir().mkpath(folder);
            TTable table;
            CreateJournalTable(table, folder + "SALEDATA.DBF");
            TBinJournalWriter writer(4);
            for (const auto &ticket : DemoDayTickets(day, 1500, 420, numbers)) {
                AppendJournalTicket(table, *ticket, DemoProductName);
                writer.AddTicket(*ticket);
                ++TicketsPerWeek;
            }
            table.Close();
            writer.WriteFile(folder + "SALEDATA.BIN");
            tables[d] = folder + "SALEDATA.DBF";
            binaries[d] = folder + "SALEDATA.BIN";
        }
        for (int d = 0; d < 365; ++d) {
            const QDate day = First.addDays(d);
            const QString name = day.toString(QStringLiteral("ddMMyy"));
            for (const char *tree : {"tables", "binary"}) {
                const QString folder = root.filePath(QStringLiteral("%1/%2/").arg(QString::fromLatin1(tree), name));
                QDir().mkpath(folder);
                Link(tables[d % 7], folder + "SALEDATA.DBF");
                Link(tables[d % 7].chopped(3) + "MDX", folder + "SALEDATA.MDX");
                if (QString::fromLatin1(tree) == "binary")
                    Link(binaries[d % 7], folder + "SALEDATA.BIN");
            }
        }
        Tickets = TicketsPerWeek * 365 / 7;
    }
    static void Link(const QString &from, const QString &to)
    {
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            qFatal("can not link %s", qPrintable(to));
    }

    const QDate First{2023, 1, 1};
    QTemporaryDir Folder;
    std::int64_t TicketsPerWeek = 0;
    std::int64_t Tickets = 0;
};

inline const TYearOfDays &Year()
{
    static const TYearOfDays year;
    return year;
}

// The settings a report run over the year reads: the business day 07:00 to 03:00, VAT 6 and 21 %,
// and the archive tree `tree` ("tables" or "binary") as the results folder.
inline void UseYearSettings(TDravikData &data, const TYearOfDays &year, const char *tree)
{
    data.DataPath = year.Folder.path() + u'/';
    data.ResultsPath = QDir(year.Folder.path()).filePath(QString::fromLatin1(tree)) + u'/';
    data.OpenTime = QTime(7, 0);
    data.CloseTime = QTime(3, 0);
    data.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
}

} // namespace JournalYearBench
