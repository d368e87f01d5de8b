#include "tools/demo/tests/DemoCopy.h"

#include "platform/db/tests/DbTestUtil.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <set>

namespace {

// The values of `rows` (as DbfreadRows gives them) whose first value is `key`, without it.
QStringList HistoryOrderRowsOf(const QStringList &rows, const QString &key)
{
    QStringList found;
    for (const QString &row : rows)
        if (row.section(u'|', 0, 0) == key)
            found << row.section(u'|', 1);
    return found;
}

} // namespace

// The program started as a timer or a service starts it: "MakeHistoryOrder", no display and no
// platform named. It saves one order of the demo's stock products and its standing order file,
// writes the import log beside that file and ends with status 0. The tables are read back by
// dbfread, the advice text by jq.
TEST(DemoHistoryOrder, ProgramRunWithoutDisplay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QDir root(dir.path());
    QTemporaryDir runtime;

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // The user's own settings (a language chosen on this machine) stay out of the run.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.filePath(QStringLiteral("config")));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TALLRIC_PROGRAM), {QStringLiteral("MakeHistoryOrder"), "-PATH=" + dir.path(), QStringLiteral("-ID=1")});
    ASSERT_TRUE(program.waitForFinished(180000));
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    // The newest header is the run's.
    const QStringList headers = DbTest::DbfreadRows(root.filePath("STOCK/rtOrders.DBF"), "ID,ORDERNR,STATE,SUPPLIERID,CATEGORYID,POSID,QTY,DELIV_DATE");
    ASSERT_FALSE(headers.isEmpty());
    QStringList newest = headers.first().split(u'|');
    for (const QString &row : headers)
        if (row.section(u'|', 0, 0).toInt() > newest[0].toInt())
            newest = row.split(u'|');
    const QString id = newest[0];
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    EXPECT_EQ(newest.mid(1, 5), (QStringList{"ORD" + id, "0", "0", "0", "1"}));
    EXPECT_GT(newest[6].toInt(), 0);
    EXPECT_EQ(newest[7], tomorrow);

    // Every line of the run: the imported ones carry their items as the manual part.
    const QStringList lines = HistoryOrderRowsOf(DbTest::DbfreadRows(root.filePath("STOCK/rtOrdDetls.DBF"), "ORDERID,PLU,QTY,ITEMSQTY,SRCHISTORY,SRCMANUAL"), id);
    EXPECT_GT(lines.size(), 3);
    int items = 0;
    QStringList imported;
    for (const QString &line : lines) {
        const QStringList v = line.split(u'|');
        items += v[2].toInt();
        if (v[4].toInt() > 0)
            imported << v[0] + ":" + v[1] + ":" + QString::number(v[2] == v[4]);
    }
    EXPECT_EQ(items, newest[6].toInt());
    std::sort(imported.begin(), imported.end());
    EXPECT_EQ(imported, (QStringList{"1011:2:1", "1020:1:1", "1040:3:1"}));

    // One supplier row per supplier of the lines, under no category, due tomorrow.
    std::set<QString> suppliers;
    for (const QString &row : HistoryOrderRowsOf(DbTest::DbfreadRows(root.filePath("STOCK/rtOrdSupDt.DBF"), "ORDERID,VENDORID,CATEGORYID,DELIV_DATE,DOORDER"), id)) {
        const QStringList v = row.split(u'|');
        EXPECT_EQ(v.mid(1), (QStringList{"-1", tomorrow, "1"})) << row.toStdString();
        suppliers.insert(v[0]);
    }
    EXPECT_GT(suppliers.size(), 1u);

    // The advice text, as jq reads it.
    const QStringList advice = HistoryOrderRowsOf(DbTest::DbfreadRows(root.filePath("STOCK/rtOrders.DBF"), "ID,ADVISE"), id);
    ASSERT_EQ(advice.size(), 1);
    QProcess jq;
    jq.start(QStringLiteral("/usr/bin/jq"), {QStringLiteral("-e"), QStringLiteral(".UseHistory == true and .NumWeeks == 4")});
    ASSERT_TRUE(jq.waitForStarted());
    jq.write(advice[0].toUtf8());
    jq.closeWriteChannel();
    ASSERT_TRUE(jq.waitForFinished(30000));
    EXPECT_EQ(jq.exitCode(), 0) << advice[0].toStdString() << jq.readAllStandardError().toStdString();

    // The import log beside the import file; the program log names the order.
    QFile log(root.filePath("OrderImport.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()),
              "Import " + root.filePath("OrderImport.csv") + "\r\n\r\nLINE 4: Unknown PLU or Barcode: 1999\r\n");
    QFile programLog(root.filePath("LOG/tallric.log"));
    ASSERT_TRUE(programLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(programLog.readAll().contains(QStringLiteral("The order from history ORD%1 is saved").arg(id).toUtf8()));
}
