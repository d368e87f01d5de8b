#include "foundation/EventsLog.h"
#include "foundation/ModuleVersionInfoU.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(EventsLog, EntryBytesOfEachEventType)
{
    QTemporaryDir dir;
    TEventLog log(dir.filePath("tallric.elg"));
    log.FormatSettings.ShortDateFormat = "dd/mm/yyyy";
    log.FormatSettings.DateSeparator = '.';
    log.FormatSettings.LongTimeFormat = "hh:nn:ss";
    const QDateTime at(QDate(2024, 5, 2), QTime(14, 3, 9, 500));

    struct Case { int type; const char *header; };
    const Case cases[] = {
        {0, "02.05.2024 14:03:09 -  Success event"},  {1, "02.05.2024 14:03:09 - Error event"},
        {2, "02.05.2024 14:03:09 - Warning event"},   {4, "02.05.2024 14:03:09 - Information event"},
        {8, "02.05.2024 14:03:09 - Success audit event"}, {16, "02.05.2024 14:03:09 - Failure audit event"},
        {3, "02.05.2024 14:03:09"},                   // no such type: no words
    };
    QByteArray expected;
    for (const auto &c : cases) {
        const QString message = QStringLiteral("Can not open SALEDATA.DBF. Reason: type %1").arg(c.type);
        EXPECT_TRUE(log.WriteLog(message, c.type, at));
        expected += QByteArray(c.header) + "\r\n" + message.toUtf8() + "\r\n\r\n";
    }
    // At midnight the time is left out; the message goes in unchanged.
    EXPECT_TRUE(log.WriteLog("line one\nline two  ", 1, QDateTime(QDate(2024, 12, 31), QTime(0, 0))));
    expected += "31.12.2024 - Error event\r\nline one\nline two  \r\n\r\n";
    // In Windows-1252; what it cannot hold becomes "?".
    EXPECT_TRUE(log.WriteLog(QString::fromUtf8("Caf\u00e9 \u20ac 5 \u0416 \U0001F600"), 4, at));
    expected += "02.05.2024 14:03:09 - Information event\r\nCaf\xe9 \x80 5 ? ?\r\n\r\n";

    QFile file(log.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}

TEST(EventsLog, BesideTheProgramAndFalseWhenUnwritable)
{
    EXPECT_EQ(TEventLog().FileName(), ModuleFileName() + ".elg");
    EXPECT_EQ(&EventLog(), &EventLog());
    QTemporaryDir dir;
    TEventLog nowhere(dir.filePath("missing/tallric.elg"));
    EXPECT_FALSE(nowhere.WriteLog("lost", 1));
}
