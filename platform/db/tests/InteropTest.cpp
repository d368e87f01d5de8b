#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Tables written here are read back by independent readers (dbfread, GDAL), and a table written by
// an independent writer (python-dbf) is read here.
namespace {

const QString MemoText = QString(600, u'm') + QStringLiteral("\r\nEnd of the note: 5 € and crème.");

struct TInteropRow {
    QString Name;
    int Qty;
    QString Price;      // as text, to compare exactly
    bool Ok;
    QDate Day;
};

const TInteropRow InteropRows[] = {
    {QStringLiteral("Crème brûlée"), 3, QStringLiteral("12.3456"), true, QDate(2024, 2, 29)},
    {QStringLiteral("Bread"), -7, QStringLiteral("-0.5000"), false, QDate(1999, 12, 31)},
};

// Writes the rows, one record of Nulls and one deleted record.
void WriteInteropTable(const QString &folder, const QString &name, int level)
{
    TFieldDefs fields;
    fields.Add("NAME", ftString, 20);
    fields.Add("QTY", ftInteger);
    fields.Add(TFieldDef{"PRICE", ftBCD, 4, 12});
    fields.Add("OK", ftBoolean);
    fields.Add("DAY", ftDate);
    fields.Add("NOTE", ftMemo);
    DbTest::CreateTable(folder, name, fields, level);
    auto table = DbTest::OpenTable(folder, name);
    for (const TInteropRow &row : InteropRows) {
        table->Append();
        table->FieldByName("NAME").SetAsString(row.Name);
        table->FieldByName("QTY").SetAsInteger(row.Qty);
        table->FieldByName("PRICE").SetAsString(row.Price);
        table->FieldByName("OK").SetAsBoolean(row.Ok);
        table->FieldByName("DAY").SetAsDate(row.Day);
        table->FieldByName("NOTE").SetAsString(MemoText);
        table->Post();
    }
    table->Append();
    table->Post();
    table->Append();
    table->FieldByName("NAME").SetAsString("gone");
    table->Post();
    table->Delete();
}

const char *DbfreadScript = R"(
import datetime, json, sys
import dbfread
table = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
rows = []
for record in table:
    row = {}
    for key, value in record.items():
        if isinstance(value, datetime.date):
            value = value.isoformat()
        row[key] = value
    rows.append(row)
print(json.dumps({'encoding': table.encoding, 'rows': rows}))
)";

} // namespace

TEST(Interop, DbfreadReadsOurTables)
{
    QTemporaryDir dir;
    for (int level : {3, 5}) {
        const QString name = QStringLiteral("INTER%1.DBF").arg(level);
        WriteInteropTable(dir.path(), name, level);
        QString error;
        const QByteArray output = DbTest::RunPython(QString::fromLatin1(DbfreadScript), {dir.filePath(name)}, &error);
        ASSERT_FALSE(output.isEmpty()) << qPrintable(error);
        const QJsonObject result = QJsonDocument::fromJson(output).object();
        EXPECT_EQ(result["encoding"].toString(), QStringLiteral("cp1252"));
        const QJsonArray rows = result["rows"].toArray();
        ASSERT_EQ(rows.size(), 3) << output.constData();   // the deleted record is not shown
        for (int i = 0; i < 2; ++i) {
            const QJsonObject row = rows[i].toObject();
            const TInteropRow &expected = InteropRows[i];
            EXPECT_EQ(row["NAME"].toString(), expected.Name) << level;
            EXPECT_EQ(row["QTY"].toInt(), expected.Qty) << level;
            EXPECT_DOUBLE_EQ(row["PRICE"].toDouble(), expected.Price.toDouble()) << level;
            EXPECT_EQ(row["OK"].toBool(), expected.Ok) << level;
            EXPECT_EQ(row["DAY"].toString(), expected.Day.toString(Qt::ISODate)) << level;
            // dbfread takes the length in a dBASE IV memo block for the text alone, where it counts
            // the block's 8 header bytes too, and so reads 8 bytes of padding after the text.
            QString note = row["NOTE"].toString();
            if (level > 3)
                while (note.endsWith(QChar(0)))
                    note.chop(1);
            EXPECT_EQ(note, MemoText) << level;
        }
        const QJsonObject nulls = rows[2].toObject();
        for (const char *field : {"QTY", "PRICE", "OK", "DAY"})
            EXPECT_TRUE(nulls[field].isNull()) << level << field;
    }
}

TEST(Interop, GdalReadsOurTables)
{
    QTemporaryDir dir;
    WriteInteropTable(dir.path(), "OGR.DBF", 3);
    QProcess ogrinfo;
    ogrinfo.start(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-q"),
                                              dir.filePath("OGR.DBF")});
    ASSERT_TRUE(ogrinfo.waitForFinished(60000));
    ASSERT_EQ(ogrinfo.exitCode(), 0) << ogrinfo.readAllStandardError().constData();
    const QString output = QString::fromUtf8(ogrinfo.readAllStandardOutput());
    // "  NAME (String) = Crème brûlée", one block per feature.
    QList<QMap<QString, QString>> features;
    for (const QString &line : output.split(u'\n')) {
        if (line.startsWith(QLatin1String("OGRFeature"))) {
            features.append(QMap<QString, QString>());
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1String(" = "));
        if (features.isEmpty() || !line.startsWith(QLatin1String("  ")) || equals < 0)
            continue;
        const QString field = line.trimmed().section(u' ', 0, 0);
        features.last().insert(field, line.mid(equals + 3));
    }
    ASSERT_EQ(features.size(), 3) << qPrintable(output);
    for (int i = 0; i < 2; ++i) {
        const TInteropRow &expected = InteropRows[i];
        EXPECT_EQ(features[i]["NAME"], expected.Name) << qPrintable(output);
        EXPECT_EQ(features[i]["QTY"].toInt(), expected.Qty);
        EXPECT_DOUBLE_EQ(features[i]["PRICE"].toDouble(), expected.Price.toDouble());
        EXPECT_EQ(features[i]["DAY"], expected.Day.toString(QStringLiteral("yyyy/MM/dd")));
        EXPECT_TRUE(features[i]["OK"].startsWith(expected.Ok ? u'T' : u'F') || features[i]["OK"] == (expected.Ok ? "1" : "0"))
            << qPrintable(features[i]["OK"]);
    }
}

TEST(Interop, ReadsADbaseIIITableWrittenByPythonDbf)
{
    QTemporaryDir dir;
    const char *script = R"(
import sys, datetime
import dbf
table = dbf.Table(sys.argv[1], 'NAME C(20); AMOUNT N(10,2); DAY D; OK L; NOTE M', dbf_type='db3', codepage='cp1252')
table.open(dbf.READ_WRITE)
table.append(('Crème brûlée', 12.5, datetime.date(2021, 6, 30), True, 'A memo of some length ' * 40))
table.append(('Second', -3.25, datetime.date(2000, 1, 1), False, 'short'))
table.append(('Third', 0, None, None, ''))
table.close()
)";
    QString error;
    DbTest::RunPython(QString::fromUtf8(script), {dir.filePath("PYDBF.dbf")}, &error);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    const QByteArray bytes = DbTest::ReadFile(dir.filePath("PYDBF.dbf"));
    ASSERT_EQ(quint8(bytes[0]), 0x83);   // dBASE III with memo

    auto table = DbTest::OpenTable(dir.path(), "pydbf");
    ASSERT_EQ(table->RecordCount(), 3);
    EXPECT_EQ(table->FieldByName("NAME").AsString(), QStringLiteral("Crème brûlée"));
    EXPECT_EQ(table->FieldByName("AMOUNT").AsCurrencyRaw(), 125000);
    EXPECT_EQ(table->FieldByName("DAY").AsDate(), QDate(2021, 6, 30));
    EXPECT_TRUE(table->FieldByName("OK").AsBoolean());
    EXPECT_EQ(table->FieldByName("NOTE").AsString(), QString("A memo of some length ").repeated(40));
    table->Next();
    EXPECT_EQ(table->FieldByName("AMOUNT").AsCurrencyRaw(), -32500);
    EXPECT_FALSE(table->FieldByName("OK").AsBoolean());
    EXPECT_EQ(table->FieldByName("NOTE").AsString(), QStringLiteral("short"));
    table->Next();
    EXPECT_TRUE(table->FieldByName("DAY").IsNull());
    EXPECT_TRUE(table->FieldByName("OK").IsNull());

    // And our writes to it read back in python-dbf.
    table->Edit();
    table->FieldByName("NOTE").SetAsString("written here");
    table->Post();
    table->Close();
    const char *reader = R"(
import sys
import dbf
table = dbf.Table(sys.argv[1])
table.open(dbf.READ_ONLY)
print(table[2].note.strip())
table.close()
)";
    EXPECT_EQ(DbTest::RunPython(QString::fromLatin1(reader), {dir.filePath("PYDBF.dbf")}, &error).trimmed(),
              QByteArray("written here"))
        << qPrintable(error);
}
