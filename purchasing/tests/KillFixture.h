#pragma once
#include "foundation/logging.h"
#include "platform/db/DbLog.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "testing/KillHarness.h"
#include "testing/WholeAtEveryKill.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

// Ending a document writer at every write, on copies of an installation whose folders data/,
// retail/ and stock/ lie under one root.
namespace KillTesting {

// Keeps what the table layer logs while it lives (what recovery finished or took back) out of the
// test's output.
struct TRecoveryLog {
    QStringList Lines;
    TRecoveryLog() { SetDbLogSink([this](const QString &text) { Lines << text; }); }
    ~TRecoveryLog() { SetDbLogSink([](const QString &text) { Logger()->Log(text, ltError); }); }
    QString Text() const { return Lines.join(u'\n'); }
};

// The document tables of the stock folder.
inline const QStringList &DocumentTables()
{
    static const QStringList tables{"STOCK/RTORDERS.DBF", "STOCK/RTORDDETLS.DBF", "STOCK/RTORDSUPDT.DBF", "STOCK/RTDELIVERY.DBF",
                                    "STOCK/RTDELIVDETLS.DBF", "STOCK/RTSUPINV.DBF", "STOCK/RTSUPINVDTL.DBF"};
    return tables;
}

// Takes out of a snapshot what differs from one run to the next: GUIDs, the times and today's date
// of a save.
inline void Normalise(KillHarness::TSnapshot &snapshot)
{
    static const QRegularExpression guid(QStringLiteral(R"(\{[0-9A-Fa-f-]{36}\})"));
    static const QRegularExpression time(QStringLiteral(R"(\b\d\d:\d\d:\d\d\b)"));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (QStringList &rows : snapshot)
        for (QString &row : rows)
            row.replace(guid, QStringLiteral("<guid>")).replace(time, QStringLiteral("<time>")).replace(today, QStringLiteral("<today>"));
}

// Runs `operation` on copies of `fixture` (a root) in `work`, ended before its n-th write for every
// n; opens each copy's stock folder again, which finishes or takes back what a kill left, and
// checks that each holds the documents as they were or as the finished run left them, never a mix
// (WholeAtEveryKill). The runs; the last one finished.
inline std::vector<KillHarness::TRun> EveryKillLeavesOldOrNew(const QString &fixture, const QString &work,
                                                               const std::function<void(const QString &root)> &operation)
{
    WholeAtEveryKill::TCheck check;
    check.Folders = {QStringLiteral("stock")};
    check.Tables = DocumentTables();
    check.Normalise = Normalise;
    TRecoveryLog log;
    const WholeAtEveryKill::TOutcome outcome = WholeAtEveryKill::Expect(fixture, operation, check, work);
    EXPECT_GT(outcome.Runs.size(), 2u);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("is finished"))) << log.Text().toStdString();
    EXPECT_GT(outcome.Old, 0);
    EXPECT_GT(outcome.New, 0);
    return outcome.Runs;
}

// Rows under document number `number` in the stock folder, as a run of an earlier program left
// them that was killed before it took the number for good: a header (ID, "LOST" in `textField`)
// and a line of PLU 999 under the number in `lineKey`.
inline void LeaveRowsUnder(const QString &stock, int number, const char *headerTable, const char *textField, const char *lineTable,
                           const char *lineKey)
{
    TTable header;
    header.SetDatabaseName(stock);
    header.SetTableName(QString::fromLatin1(headerTable));
    header.Open();
    header.Append();
    header.FieldByName(QStringLiteral("ID")).SetAsInteger(number);
    header.FieldByName(QString::fromLatin1(textField)).SetAsString(QStringLiteral("LOST"));
    header.Post();
    TTable lines;
    lines.SetDatabaseName(stock);
    lines.SetTableName(QString::fromLatin1(lineTable));
    lines.Open();
    lines.Append();
    lines.FieldByName(QString::fromLatin1(lineKey)).SetAsInteger(number);
    lines.FieldByName(QStringLiteral("PLU")).SetAsInteger(999);
    lines.Post();
}

// Makes a new document on every run's copy with `next` (its number) and checks that the number is
// its alone: one header row under it in `headerTable` (ID first), no two headers sharing a number,
// and in `lineTable` exactly `lines` (column `valueColumn`) under it (column `keyColumn`).
inline void NextDocumentHoldsItsNumberAlone(const std::vector<KillHarness::TRun> &runs, const std::function<int(const QString &root)> &next,
                                            const char *headerTable, const char *lineTable, int keyColumn, int valueColumn,
                                            const QStringList &lines)
{
    QList<int> numbers;
    for (const auto &run : runs)
        numbers << next(run.Folder);
    const std::vector<KillHarness::TSnapshot> seen = KillHarness::ReadTables(KillHarness::Folders(runs));
    const auto number = [](const QString &value) { return int(value.toDouble()); };
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].KilledBefore);
        QList<int> ids;
        for (const QString &row : seen[i].value(QString::fromLatin1(headerTable)))
            ids << number(row.section(u'|', 0, 0));
        EXPECT_EQ(ids.count(numbers[qsizetype(i)]), 1);
        EXPECT_EQ(QSet<int>(ids.begin(), ids.end()).size(), ids.size());
        QStringList found;
        for (const QString &row : seen[i].value(QString::fromLatin1(lineTable)))
            if (number(row.section(u'|', keyColumn, keyColumn)) == numbers[qsizetype(i)])
                found << row.section(u'|', valueColumn, valueColumn);
        EXPECT_EQ(found, lines);
    }
}

// Column `column` of the rows of `table` whose column `keyColumn` holds `key`.
inline QStringList ColumnWhere(const KillHarness::TSnapshot &snapshot, const char *table, int keyColumn, const QString &key, int column)
{
    QStringList values;
    for (const QString &row : snapshot.value(QString::fromLatin1(table)))
        if (row.section(u'|', keyColumn, keyColumn) == key)
            values << row.section(u'|', column, column);
    return values;
}

// Column `column` of every row of `table`.
inline QStringList Column(const KillHarness::TSnapshot &snapshot, const char *table, int column)
{
    QStringList values;
    for (const QString &row : snapshot.value(QString::fromLatin1(table)))
        values << row.section(u'|', column, column);
    return values;
}

} // namespace KillTesting
