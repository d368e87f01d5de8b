#include "platform/db/DbError.h"
#include "platform/db/ParadoxFormat.h"
#include "platform/db/ParadoxTableFile.h"
#include "platform/db/PosixFile.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/tests/DbTestUtil.h"
#include "testing/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <random>
#include <stdexcept>

// Paradox tables: written here and read back here and by pxlib (non-blob fields only), a table
// written by pxlib read here, key order, autoincrement, blobs, damaged files.
namespace {

constexpr qint64 DayZero = 1721425;    // Julian day before the first day Paradox counts

using DbTest::PxDump;
using DbTest::TPxDump;

// Runs `action`, which must fail with that error code.
void ExpectDbError(TDbErrorCode code, const std::function<void()> &action)
{
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch (const EDBEngineError &error) {
        EXPECT_EQ(error.ErrorCode(), code) << error.Message().toStdString();
    }
}

TFieldDefs AllTypes()
{
    TFieldDefs fields;
    fields.Add("CODE", ftString, 12);
    fields.Add("QTY", ftSmallint);
    fields.Add("COUNT", ftInteger);
    fields.Add("PRICE", ftCurrency);
    fields.Add("RATE", ftFloat);
    fields.Add("OK", ftBoolean);
    fields.Add("DAY", ftDate);
    fields.Add("AT", ftTime);
    fields.Add("STAMP", ftDateTime);
    fields.Add("ID", ftAutoInc);
    fields.Add(TFieldDef{"AMOUNT", ftBCD, 2, 20});
    fields.Add("NOTE", ftMemo, 20);
    fields.Add("DATA", ftBlob, 10);
    fields.Add("PICTURE", ftGraphic);
    return fields;
}

struct TPxRow {
    QString Code;
    int Qty;
    int Count;
    qint64 PriceRaw;
    double Rate;
    bool Ok;
    QDate Day;
    QTime At;
    QDateTime Stamp;
    QString Amount;
    QString Note;
    QByteArray Data;
};

QByteArray Binary(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 37 + 11) & 0xFF);
    return bytes;
}

const TPxRow PxRows[] = {
    {QStringLiteral("Crème"), 300, 2000000000, 123456, 3.25, true, QDate(2024, 2, 29), QTime(23, 59, 58, 500),
     QDateTime(QDate(2023, 12, 31), QTime(12, 30, 15)), QStringLiteral("99.99"), QStringLiteral("short note"), Binary(6)},
    {QStringLiteral("A"), -32767, -5, -99, -1e-3, false, QDate(1, 1, 1), QTime(0, 0), QDateTime(QDate(1999, 1, 1), QTime(0, 0, 1)),
     QStringLiteral("-12.5"), QString(5000, u'n') + QStringLiteral(" € end"), Binary(70000)},
    {QStringLiteral("ZZZ"), 0, 0, 0, 0, false, QDate(9999, 12, 31), QTime(12, 0), QDateTime(QDate(2000, 2, 29), QTime(6, 0)),
     QStringLiteral("0"), QString(20, u'x'), Binary(11)},
};

void AppendRow(TTable &table, const TPxRow &row)
{
    table.Append();
    table.FieldByName("CODE").SetAsString(row.Code);
    table.FieldByName("QTY").SetAsInteger(row.Qty);
    table.FieldByName("COUNT").SetAsInteger(row.Count);
    table.FieldByName("PRICE").SetAsCurrencyRaw(row.PriceRaw);
    table.FieldByName("RATE").SetAsFloat(row.Rate);
    table.FieldByName("OK").SetAsBoolean(row.Ok);
    table.FieldByName("DAY").SetAsDate(row.Day);
    table.FieldByName("AT").SetValue(row.At);
    table.FieldByName("STAMP").SetAsQDateTime(row.Stamp);
    table.FieldByName("AMOUNT").SetAsString(row.Amount);
    table.FieldByName("NOTE").SetAsString(row.Note);
    table.FieldByName("DATA").SetAsBytes(row.Data);
    table.FieldByName("PICTURE").SetAsBytes(row.Data + "pic");
    table.Post();
}

void WriteAllTypes(const QString &folder, const QString &name, bool keyed)
{
    TIndexDefs indexes;
    if (keyed)
        indexes.Add("", "CODE", ixPrimary);
    DbTest::CreateTable(folder, name, AllTypes(), 7, indexes);
    auto table = DbTest::OpenTable(folder, name);
    for (const TPxRow &row : PxRows)
        AppendRow(*table, row);
    table->Append();                    // all blank
    table->Post();
}

TEST(Paradox, OurTablesReadBackHereAndByPxlib)
{
    for (const bool keyed : {false, true}) {
        QTemporaryDir dir;
        WriteAllTypes(dir.path(), "TYPES.DB", keyed);
        // Keyed: the blank key first, then in key order ("A", "Crème", "ZZZ"); unkeyed: as appended.
        const QList<int> order = keyed ? QList<int>{-1, 1, 0, 2} : QList<int>{0, 1, 2, -1};

        auto table = DbTest::OpenTable(dir.path(), "TYPES");
        ASSERT_EQ(table->RecordCount(), 4);
        table->First();
        for (int expected : order) {
            ASSERT_FALSE(table->Eof());
            if (expected < 0) {
                for (int i = 0; i < table->FieldCount(); ++i) {
                    if (table->Fields(i).FieldName() != "ID") {
                        EXPECT_TRUE(table->Fields(i).IsNull()) << table->Fields(i).FieldName().toStdString();
                    }
                }
                EXPECT_EQ(table->FieldByName("DAY").AsDateTime(), 0.0);
                EXPECT_EQ(table->FieldByName("STAMP").AsDateTime(), 0.0);
                table->Next();
                continue;
            }
            const TPxRow &row = PxRows[expected];
            EXPECT_EQ(table->FieldByName("CODE").AsString(), row.Code);
            EXPECT_EQ(table->FieldByName("QTY").AsInteger(), row.Qty);
            EXPECT_EQ(table->FieldByName("COUNT").AsInteger(), row.Count);
            EXPECT_EQ(table->FieldByName("PRICE").AsCurrencyRaw(), row.PriceRaw);
            EXPECT_DOUBLE_EQ(table->FieldByName("RATE").AsFloat(), row.Rate);
            EXPECT_EQ(table->FieldByName("OK").AsBoolean(), row.Ok);
            EXPECT_EQ(table->FieldByName("DAY").AsDate(), row.Day);
            EXPECT_EQ(table->FieldByName("AT").Value().toTime(), row.At);
            EXPECT_EQ(table->FieldByName("STAMP").AsQDateTime(), row.Stamp);
            EXPECT_DOUBLE_EQ(table->FieldByName("DAY").AsDateTime(), double(row.Day.toJulianDay() - 2415019));
            EXPECT_DOUBLE_EQ(table->FieldByName("STAMP").AsDateTime(),
                             double(row.Stamp.date().toJulianDay() - 2415019) + row.Stamp.time().msecsSinceStartOfDay() / 86400000.0);
            EXPECT_EQ(table->FieldByName("ID").AsInteger(), expected + 1);
            EXPECT_EQ(table->FieldByName("AMOUNT").AsCurrencyRaw(), qint64(std::llround(row.Amount.toDouble() * 10000)));
            EXPECT_EQ(table->FieldByName("NOTE").AsString(), row.Note);
            EXPECT_EQ(table->FieldByName("DATA").AsBytes(), row.Data);
            EXPECT_EQ(table->FieldByName("PICTURE").AsBytes(), row.Data + "pic");
            table->Next();
        }
        table->Close();

        const TPxDump dump = PxDump(dir.filePath("TYPES.DB"));
        ASSERT_EQ(dump.Head.value(0), "70");
        EXPECT_EQ(dump.Head.value(1), keyed ? "1" : "0");
        EXPECT_EQ(dump.Head.value(2), "4");
        ASSERT_EQ(dump.Rows.size(), 4);
        EXPECT_EQ(dump.Fields.value(0), "CODE:1:12");
        for (int r = 0; r < 4; ++r) {
            if (order[r] < 0)
                continue;
            const TPxRow &row = PxRows[order[r]];
            const QStringList &v = dump.Rows[r];
            ASSERT_EQ(v.size(), 14);
            EXPECT_EQ(v[0], row.Code);
            EXPECT_EQ(v[1].toInt(), row.Qty);
            EXPECT_EQ(v[2].toInt(), row.Count);
            EXPECT_EQ(v[3], QString::number(double(row.PriceRaw) / 10000, 'f', 4));
            EXPECT_EQ(v[4], QString::number(row.Rate, 'f', 4));
            EXPECT_EQ(v[5].toInt(), row.Ok ? 1 : 0);
            EXPECT_EQ(v[6].toLongLong(), row.Day.toJulianDay() - DayZero);
            EXPECT_EQ(v[7].toInt(), row.At.msecsSinceStartOfDay());
            EXPECT_EQ(qint64(v[8].toDouble()), (row.Stamp.date().toJulianDay() - DayZero) * 86400000LL
                                                   + row.Stamp.time().msecsSinceStartOfDay());
            EXPECT_EQ(v[9].toInt(), order[r] + 1);
        }
    }
}

TEST(Paradox, ReadsATableWrittenByPxlib)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("PXLIB.DB");
    ASSERT_EQ(QProcess::execute(QStringLiteral(PXDUMP_PATH), {QStringLiteral("--create"), path}), 0);
    auto table = DbTest::OpenTable(dir.path(), "PXLIB.DB");
    ASSERT_EQ(table->RecordCount(), 3);
    table->First();
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "Milk");
    EXPECT_EQ(table->FieldByName("QTY").AsInteger(), 42);
    EXPECT_DOUBLE_EQ(table->FieldByName("PRICE").AsFloat(), 1234.5);
    EXPECT_EQ(table->FieldByName("DAY").AsDate(), QDate(2024, 2, 29));
    EXPECT_TRUE(table->FieldByName("OK").AsBoolean());
    EXPECT_EQ(table->FieldByName("N").AsInteger(), 300);
    EXPECT_EQ(table->FieldByName("AMOUNT").AsCurrencyRaw(), 999900);
    table->Next();
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "Bread");
    EXPECT_EQ(table->FieldByName("QTY").AsInteger(), -7);
    EXPECT_DOUBLE_EQ(table->FieldByName("PRICE").AsFloat(), -0.25);
    EXPECT_EQ(table->FieldByName("DAY").AsDate(), QDate(2024, 2, 28));
    EXPECT_EQ(table->FieldByName("N").AsInteger(), -3);
    EXPECT_EQ(table->FieldByName("AMOUNT").AsCurrencyRaw(), -125000);
    table->Next();
    for (const char *name : {"NAME", "QTY", "PRICE", "DAY", "N", "AMOUNT"})
        EXPECT_TRUE(table->FieldByName(name).IsNull()) << name;
    // Written back in its own version; values stored again come out as pxlib stored them.
    auto blocks = [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll().mid(0x800);
    };
    const QByteArray before = blocks();
    table->First();
    table->Edit();
    table->FieldByName("AMOUNT").SetAsString("99.99");
    table->FieldByName("DAY").SetAsDate(QDate(2024, 2, 29));
    table->Post();
    table->Next();
    table->Edit();
    table->FieldByName("AMOUNT").SetAsString("-12.50");
    table->FieldByName("PRICE").SetAsFloat(-0.25);
    table->Post();
    EXPECT_EQ(blocks(), before);
    table->Last();
    table->Edit();
    table->FieldByName("NAME").SetAsString("Tea");
    table->Post();
    table->Close();
    const TPxDump dump = PxDump(path);
    ASSERT_EQ(dump.Rows.size(), 3);
    EXPECT_EQ(dump.Rows[2].value(0), "Tea");
    EXPECT_EQ(dump.Rows[0].value(1), "42");
}

TFieldDefs KeyedFields()
{
    TFieldDefs fields;
    fields.Add("ID", ftInteger);
    fields.Add("NAME", ftString, 10);
    return fields;
}

// A table of KeyedFields keyed on ID, at level 7.
void CreateKeyedTable(const QString &folder, const QString &fileName)
{
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    DbTest::CreateTable(folder, fileName, KeyedFields(), 7, indexes);
}

QList<int> KeyIdsOf(TTable &table)
{
    QList<int> ids;
    for (table.First(); !table.Eof(); table.Next())
        ids << table.FieldByName("ID").AsInteger();
    return ids;
}

TEST(Paradox, KeyedTablesStayInKeyOrder)
{
    QTemporaryDir dir;
    CreateKeyedTable(dir.path(), "KEYED.DB");
    auto table = DbTest::OpenTable(dir.path(), "KEYED");
    for (int id : {5, 1, 3, -2, 400}) {
        table->Append();
        table->FieldByName("ID").SetAsInteger(id);
        table->FieldByName("NAME").SetAsString(QString::number(id));
        table->Post();
        EXPECT_EQ(table->FieldByName("ID").AsInteger(), id);
    }
    EXPECT_EQ(KeyIdsOf(*table), (QList<int>{-2, 1, 3, 5, 400}));
    table->First();
    table->Next();
    EXPECT_EQ(table->RecNo(), 2);

    // A duplicate key is refused and nothing changes.
    table->Append();
    table->FieldByName("ID").SetAsInteger(3);
    ExpectDbError(TDbErrorCode::KeyViolation, [&] { table->Post(); });
    table->Cancel();

    // A changed key moves the record; the cursor stays on it.
    table->SetRecNo(1);
    table->Edit();
    table->FieldByName("ID").SetAsInteger(4);
    table->Post();
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "-2");
    EXPECT_EQ(table->RecNo(), 3);
    EXPECT_EQ(KeyIdsOf(*table), (QList<int>{1, 3, 4, 5, 400}));

    // A deleted record leaves the cursor on the one after it.
    table->SetRecNo(2);
    table->Delete();
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 4);
    EXPECT_EQ(table->RecNo(), 2);
    EXPECT_EQ(KeyIdsOf(*table), (QList<int>{1, 4, 5, 400}));

    // Another index over the table follows the shifted numbers; a secondary index file names one.
    table->Close();
    QFile(dir.filePath("KEYED.X02")).open(QIODevice::WriteOnly);
    table = DbTest::OpenTable(dir.path(), "KEYED");
    table->SetIndexName("NAME");
    table->Append();
    table->FieldByName("ID").SetAsInteger(2);
    table->FieldByName("NAME").SetAsString("2");
    table->Post();
    QStringList names;
    for (table->First(); !table->Eof(); table->Next())
        names << table->FieldByName("NAME").AsString();
    EXPECT_EQ(names, (QStringList{"-2", "1", "2", "400", "5"}));
    table->Close();

    // Many keys through several blocks, checked by pxlib.
    table = DbTest::OpenTable(dir.path(), "KEYED");
    for (int i = 0; i < 1000; ++i) {
        table->Append();
        table->FieldByName("ID").SetAsInteger((i * 7919) % 1000 + 1000);
        table->Post();
    }
    table->Close();
    const TPxDump dump = PxDump(dir.filePath("KEYED.DB"));
    ASSERT_EQ(dump.Rows.size(), 1005);
    for (int i = 1; i < dump.Rows.size(); ++i)
        EXPECT_LT(dump.Rows[i - 1][0].toInt(), dump.Rows[i][0].toInt()) << i;
}

// pxlib stores a keyed table's records in the order it is given them, as other programs do: the
// table reads in key order, refuses a key it holds, and is stored in key order from its first write.
TEST(Paradox, AKeyedTableStoredOutOfOrderReadsInKeyOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ORDER.DB");
    QStringList keys;
    QList<int> expected;
    for (int i = 0; i < 400; ++i) {
        keys << QString::number(i * 7919 % 400);        // several blocks, scattered
        expected << i;
    }
    keys << "17";
    expected.insert(18, 17);
    ASSERT_EQ(QProcess::execute(QStringLiteral(PXDUMP_PATH), QStringList{"--keyed", path} + keys), 0);
    const QByteArray stored = DbTest::ReadFile(path);

    DbTest::TDbLogCapture log;
    auto table = DbTest::OpenTable(dir.path(), "ORDER");
    EXPECT_EQ(KeyIdsOf(*table), expected);
    for (table->First(); !table->Eof(); table->Next())
        ASSERT_EQ(table->FieldByName("NAME").AsString(), QStringLiteral("n%1").arg(table->FieldByName("ID").AsInteger()));
    EXPECT_TRUE(log.Text().contains("not stored in key order")) << qPrintable(log.Text());
    EXPECT_TRUE(log.Text().contains("1 of its records repeat the key of another")) << qPrintable(log.Text());
    EXPECT_EQ(DbTest::ReadFile(path), stored);           // reading writes nothing

    table->Append();
    table->FieldByName("ID").SetAsInteger(250);
    ExpectDbError(TDbErrorCode::KeyViolation, [&] { table->Post(); });
    table->Cancel();
    EXPECT_EQ(DbTest::ReadFile(path), stored);
    table->Append();
    table->FieldByName("ID").SetAsInteger(-5);
    table->FieldByName("NAME").SetAsString("first");
    table->Post();
    EXPECT_EQ(table->RecNo(), 1);
    EXPECT_EQ(table->CheckIndexFiles(), QStringList());
    table->Close();

    expected.prepend(-5);
    const TPxDump dump = PxDump(path, dir.filePath("ORDER.PX"));
    ASSERT_EQ(dump.Rows.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        ASSERT_EQ(dump.Rows[i].value(0).toInt(), expected[i]) << i;
    table = DbTest::OpenTable(dir.path(), "ORDER");
    EXPECT_EQ(KeyIdsOf(*table), expected);
}

// A table keyed on ID with a NAME of 250 characters, 15 records a block; with a secondary index on
// NAME when asked.
void CreateWideKeyedTable(const QString &folder, const QString &fileName, bool nameIndex)
{
    TFieldDefs fields;
    fields.Add("ID", ftInteger);
    fields.Add("NAME", ftString, 250);
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    if (nameIndex)
        indexes.Add("NAME", "NAME");
    DbTest::CreateTable(folder, fileName, fields, 7, indexes);
}

// Adds the record of `id` named "n<id>".
void AddNamed(TTable &table, int id)
{
    table.Append();
    table.FieldByName("ID").SetAsInteger(id);
    table.FieldByName("NAME").SetAsString(QStringLiteral("n%1").arg(id));
    table.Post();
}

// Adds the IDs 0 to count - 1 in a scattered order, then deletes 100 to below - 1.
void AddScatteredAndDelete(TTable &table, int count, int below)
{
    for (int i = 0; i < count; ++i)
        AddNamed(table, (i * 7919) % count);
    for (table.SetRecNo(101); table.FieldByName("ID").AsInteger() < below;)
        table.Delete();
}

// A keyed table that clients were added to in another order than their keys, then many deleted:
// blocks split off to the end of the file and into freed ones, and freed blocks keep their stale
// records. Its bytes and its chain as walked from them.
struct TJumpingTable {
    QByteArray File;
    int HeaderSize = 0;
    qint64 FileBlocks = 0;
    Px::TChain Chain;
    int Backwards = 0;              // the places where the chain goes back in the file
};
TJumpingTable CreateJumpingTable(const QString &folder, const QString &name)
{
    CreateWideKeyedTable(folder, name + ".DB", false);
    {
        auto writer = DbTest::OpenTable(folder, name);
        AddScatteredAndDelete(*writer, 600, 250);
        for (int id = 1000; id < 1100; ++id)
            AddNamed(*writer, id % 2 == 0 ? id : id - 900);
    }
    TJumpingTable table;
    table.File = DbTest::ReadFile(folder + "/" + name + ".DB");
    table.HeaderSize = Px::U16(table.File.constData() + Px::HHeaderSize);
    const QByteArray blocks = table.File.mid(table.HeaderSize);
    table.FileBlocks = blocks.size() / 4096;
    table.Chain = Px::WalkChain(blocks, 4096, int(table.FileBlocks), Px::U16(table.File.constData() + Px::HFirstBlock), 254,
                                [](const QString &detail) { throw std::runtime_error(detail.toStdString()); });
    for (size_t i = 1; i < table.Chain.Blocks.size(); ++i)
        table.Backwards += table.Chain.Blocks[i].Number < table.Chain.Blocks[i - 1].Number;
    return table;
}

// Inserts, deletes, edits and key changes at random over records of which a block holds 15: the
// blocks split, empty, leave the chain and are used again, the first block stays block 1, and the
// table, its .PX and its secondary index always hold what was written.
TEST(Paradox, BlocksFollowEveryKindOfChange)
{
    QTemporaryDir dir;
    CreateWideKeyedTable(dir.path(), "CHURN.DB", true);
    const QString path = dir.filePath("CHURN.DB");
    QMap<int, QString> model;
    auto table = DbTest::OpenTable(dir.path(), "CHURN");
    QRandomGenerator random(77);
    qint64 fileBlocks = 0;
    auto check = [&](int step) {
        QMap<int, QString> found;
        for (table->First(); !table->Eof(); table->Next())
            found.insert(table->FieldByName("ID").AsInteger(), table->FieldByName("NAME").AsString());
        ASSERT_EQ(found, model) << step;
        EXPECT_EQ(KeyIdsOf(*table), model.keys()) << step;
        EXPECT_EQ(table->CheckIndexFiles(), QStringList()) << step;
        const QByteArray file = DbTest::ReadFile(path);
        if (!model.isEmpty()) {
            EXPECT_EQ(Px::U16(file.constData() + Px::HFirstBlock), 1) << step;
        }
        // The file grows only when the chain needs more blocks than it has free.
        const qint64 blocks = (file.size() - Px::U16(file.constData() + Px::HHeaderSize)) / 4096;
        const qint64 used = qint64(Px::ReadPrimaryIndex(dir.filePath("CHURN.PX"), 4).size());
        EXPECT_LE(blocks, qMax(fileBlocks, used + 4)) << step;
        fileBlocks = blocks;
    };
    for (int step = 0; step < 1500; ++step) {
        // Grows to about 400 records, empties down to none, grows again.
        const int phase = step / 500;
        const int what = int(random.bounded(10));
        const bool grow = phase != 1 ? what < 6 : what < 2;
        if (grow || model.isEmpty()) {
            const int id = int(random.bounded(1000));
            if (model.contains(id))
                continue;
            table->Append();
            table->FieldByName("ID").SetAsInteger(id);
            table->FieldByName("NAME").SetAsString(QStringLiteral("n%1").arg(random.bounded(100)));
            table->Post();
            model.insert(id, table->FieldByName("NAME").AsString());
        } else {
            table->SetRecNo(1 + random.bounded(int(table->RecordCount())));
            const int id = table->FieldByName("ID").AsInteger();
            if (what % 2 == 0) {
                table->Delete();
                model.remove(id);
            } else {
                const int newId = what == 9 ? int(random.bounded(1000)) : id;
                if (newId != id && model.contains(newId))
                    continue;
                table->Edit();
                table->FieldByName("ID").SetAsInteger(newId);
                table->FieldByName("NAME").SetAsString(QStringLiteral("e%1").arg(step));
                table->Post();
                model.remove(id);
                model.insert(newId, QStringLiteral("e%1").arg(step));
            }
        }
        if (step % 250 == 0 || step == 499 || step == 999)
            check(step);
    }
    check(-1);
    table->Close();
    const TPxDump dump = PxDump(path, dir.filePath("CHURN.PX"));
    ASSERT_EQ(dump.Rows.size(), model.size());
    int row = 0;
    for (auto it = model.cbegin(); it != model.cend(); ++it, ++row)
        EXPECT_EQ(dump.Rows[row].value(1), it.value()) << row;
}

// A reader that wants a few records of a large table holds only those: the chained blocks' records
// in key order, never the stale ones of blocks a delete set free; a Refresh keeps them as the table
// became.
TEST(Paradox, AReaderKeepsOnlyTheRecordsItWants)
{
    QTemporaryDir dir;
    CreateWideKeyedTable(dir.path(), "FEW.DB", false);
    auto writer = DbTest::OpenTable(dir.path(), "FEW");
    const auto add = [&](int id) { AddNamed(*writer, id); };
    // Blocks emptied in the middle leave their records behind, outside the chain.
    AddScatteredAndDelete(*writer, 400, 300);

    TTable reader;
    reader.SetDatabaseName(dir.path());
    reader.SetTableName("FEW");
    reader.SetReadOnly(true);
    int asked = 0;
    reader.SetKeepRecords([&](TTableFile &file, const char *record) {
        ++asked;
        bool isNull = false;
        return file.AsInteger(record, 0, &isNull) % 3 == 0;
    });
    const auto expected = [](QList<int> ids) {
        QList<int> wanted;
        for (int id : ids)
            if (id % 3 == 0)
                wanted << id;
        return wanted;
    };
    QList<int> ids;
    for (int id = 0; id < 400; ++id)
        if (id < 100 || id >= 300)
            ids << id;
    reader.Open();
    EXPECT_GE(asked, 200);
    EXPECT_EQ(KeyIdsOf(reader), expected(ids));
    EXPECT_EQ(reader.RecordCount(), expected(ids).size());
    ASSERT_TRUE(reader.Locate("ID", {303}));
    EXPECT_EQ(reader.FieldByName("NAME").AsString(), "n303");

    add(150);
    add(151);
    ids.insert(100, 150);
    reader.Refresh();
    EXPECT_EQ(KeyIdsOf(reader), expected(ids));
}

// A reader that builds its own objects is handed exactly the records a normal open holds, in the
// same order, and holds none: never the stale records of blocks a delete set free, though the
// chain runs back and forth through the file; a header one record off is mended as a normal open
// mends it, and a damaged block gives a normal open's error before any record is handed over. A
// dBASE table's records are handed over from the table it holds, deleted ones left out.
TEST(Paradox, AVisitorSeesTheRecordsANormalOpenHolds)
{
    QTemporaryDir dir;
    const TJumpingTable jumping = CreateJumpingTable(dir.path(), "SEEN");
    const QByteArray &file = jumping.File;
    const int headerSize = jumping.HeaderSize;
    const Px::TChain &chain = jumping.Chain;
    ASSERT_GT(jumping.Backwards, 1) << "the chain runs in file order";
    ASSERT_GT(jumping.FileBlocks, qint64(chain.Blocks.size())) << "no free block";
    DbTest::CreateSample(dir.path(), "PLAIN", {{1, "one", 1}, {2, "two", 2}, {3, "three", 3}});
    DbTest::OpenTable(dir.path(), "PLAIN")->Delete();
    const QString path = dir.filePath("SEEN.DB");

    // Each open's rows as "ID NAME", or its error.
    const auto normalRows = [&](const QString &name) {
        QStringList rows;
        try {
            auto table = DbTest::OpenTable(dir.path(), name);
            for (table->First(); !table->Eof(); table->Next())
                rows << table->FieldByName("ID").AsString() + u' ' + table->FieldByName("NAME").AsString();
        } catch (const EDBEngineError &error) {
            rows << error.Message();
        }
        return rows;
    };
    const auto visitedRows = [&](const QString &name) {
        QStringList rows;
        TTable reader;
        reader.SetDatabaseName(dir.path());
        reader.SetTableName(name);
        reader.SetReadOnly(true);
        reader.SetVisitRecords([&](TTableFile &table, qint64 number, const char *record) {
            EXPECT_EQ(number, rows.size() + 1);
            rows << table.AsString(record, 0) + u' ' + table.AsString(record, 1);
        });
        try {
            reader.Open();
            EXPECT_EQ(reader.RecordCount(), name == "PLAIN" ? 3 : 0) << qPrintable(name);
        } catch (const EDBEngineError &error) {
            EXPECT_TRUE(rows.isEmpty()) << qPrintable(name);
            rows = {error.Message()};
        }
        return rows;
    };
    EXPECT_EQ(visitedRows("PLAIN"), normalRows("PLAIN"));
    EXPECT_EQ(normalRows("PLAIN").size(), 2);

    const qint64 middle = headerSize + qint64(chain.Blocks[chain.Blocks.size() / 2].Number - 1) * 4096;
    struct TCase {
        const char *What;
        qint64 Offset;              // the 16 bits changed, -1 for none
        quint32 Value;
        const char *Log;            // what both opens log
    };
    const TCase cases[] = {
        {"as written", -1, 0, ""},
        {"a header one record short", Px::HRecords, quint32(chain.Held - 1), "the next write mends it"},
        {"a block's record count damaged", middle + 4, 15 * 254, nullptr},
    };
    for (const TCase &c : cases) {
        QByteArray changed = file;
        if (c.Offset >= 0)
            Px::PutU16(changed.data() + c.Offset, c.Value);
        DbTest::WriteFile(path, changed);
        DbTest::TDbLogCapture normalLog;
        const QStringList normal = normalRows("SEEN");
        const QString normalLogged = normalLog.Text();
        DbTest::TDbLogCapture visitLog;
        EXPECT_EQ(visitedRows("SEEN"), normal) << c.What;
        EXPECT_EQ(visitLog.Text(), normalLogged) << c.What;
        if (c.Log) {
            EXPECT_EQ(normal.size(), chain.Held) << c.What;
            EXPECT_TRUE(normalLogged.contains(QLatin1String(c.Log))) << c.What << ": " << qPrintable(normalLogged);
        } else {
            EXPECT_EQ(normal.size(), 1) << c.What << ": " << qPrintable(normal.value(0));
        }
    }
}

// A reader that looks records up by primary key holds only the records of its key: the current
// record, read again for each key, never one a write took out of the chain (a deleted record is
// not found, though its stale copy stays in a free block); an index older than the table (a
// writer that ended before it) is not trusted.
TEST(Paradox, ALookupByKeyHoldsOnlyTheCurrentRecordOfItsKey)
{
    QTemporaryDir dir;
    CreateWideKeyedTable(dir.path(), "LOOK.DB", false);
    auto writer = DbTest::OpenTable(dir.path(), "LOOK");
    AddScatteredAndDelete(*writer, 400, 300);

    TTable reader;
    reader.SetDatabaseName(dir.path());
    reader.SetTableName("LOOK");
    reader.SetReadOnly(true);
    reader.SetKeepKey({303});
    const qint64 readBefore = FileReads::Counted();
    reader.Open();
    // Opened on a key, through the index: a few blocks of the table are read, not all of them.
    EXPECT_LT(FileReads::Counted() - readBefore, QFileInfo(dir.filePath("LOOK.DB")).size() / 4);
    const auto nameOf = [&reader](int id) {
        reader.SetKeepKey({id});
        return reader.Locate("ID", {id}) ? reader.FieldByName("NAME").AsString() : QStringLiteral("(none)");
    };
    EXPECT_EQ(reader.RecordCount(), 1);
    for (const auto &[id, name] : std::vector<std::pair<int, QString>>{{0, "n0"}, {99, "n99"}, {150, "(none)"}, {300, "n300"},
                                                                         {399, "n399"}, {400, "(none)"}, {-1, "(none)"}})
        EXPECT_EQ(nameOf(id), name) << id;

    // Another program changes a record, adds one and deletes one.
    ASSERT_TRUE(writer->Locate("ID", {303}));
    writer->Edit();
    writer->FieldByName("NAME").SetAsString("changed");
    writer->Post();
    AddNamed(*writer, 150);
    ASSERT_TRUE(writer->Locate("ID", {304}));
    writer->Delete();
    EXPECT_EQ(nameOf(303), "changed");
    EXPECT_EQ(nameOf(150), "n150");
    EXPECT_EQ(nameOf(304), "(none)");

    // A writer that ended after the blocks and before the index left the index of before.
    const QString indexPath = dir.filePath("LOOK.PX");
    QFile index(indexPath);
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray before = index.readAll();
    index.close();
    ASSERT_TRUE(writer->Locate("ID", {305}));
    writer->Delete();
    const QDateTime written = QFileInfo(dir.filePath("LOOK.DB")).lastModified();
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write(before);
    index.flush();
    index.setFileTime(written.addSecs(-1), QFileDevice::FileModificationTime);
    index.close();
    EXPECT_EQ(nameOf(305), "(none)");
    EXPECT_EQ(nameOf(306), "n306");
    EXPECT_EQ(reader.RecordCount(), 1);

    // The first lookup without the index read the whole table and noted where every key lies: the
    // next ones read the header and their block, until the table changes; a program that does
    // not keep the index changes a record, and the next lookup reads the whole table again.
    const QString tablePath = dir.filePath("LOOK.DB");
    const auto staleIndex = [&] {
        ASSERT_TRUE(index.open(QIODevice::ReadWrite));
        index.setFileTime(QFileInfo(tablePath).lastModified().addSecs(-1), QFileDevice::FileModificationTime);
        index.close();
    };
    QFile table(tablePath);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QByteArray head = table.read(Px::DataHeaderSize);
    const qint64 headerSize = Px::U16(head.constData() + Px::HHeaderSize), blockSize = 1024 * quint8(head[Px::HBlockKiB]);
    const auto readFor = [&](int id, const char *name) {
        const qint64 before = FileReads::Counted();
        EXPECT_EQ(nameOf(id), name) << id;
        return FileReads::Counted() - before;
    };
    const qint64 oneBlock = 2 * headerSize + blockSize;     // the header is read in two steps
    for (const auto &[id, name] : std::vector<std::pair<int, const char *>>{{307, "n307"}, {0, "n0"}, {399, "n399"},
                                                                               {304, "(none)"}, {1000, "(none)"}})
        EXPECT_LE(readFor(id, name), oneBlock) << id;
    ASSERT_TRUE(writer->Locate("ID", {307}));
    writer->Edit();
    writer->FieldByName("NAME").SetAsString("changed again");
    writer->Post();
    AddNamed(*writer, 151);
    staleIndex();
    EXPECT_GE(readFor(307, "changed again"), table.size() - headerSize);
    EXPECT_LE(readFor(151, "n151"), oneBlock);
    EXPECT_LE(readFor(308, "n308"), oneBlock);
    EXPECT_EQ(reader.RecordCount(), 1);
}

// Without its .PX, a table of two key fields answers lookups by the leading field (its records
// over several blocks) and by both from where the first pass found each key, whatever the order
// the records were added in.
TEST(Paradox, ALookupWithoutTheIndexFindsEveryRecordOfAKeyPrefix)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("GRP", ftInteger);
    fields.Add("ID", ftInteger);
    fields.Add("NAME", ftString, 250);
    TIndexDefs indexes;
    indexes.Add("", "GRP;ID", ixPrimary);
    DbTest::CreateTable(dir.path(), "PAIRS.DB", fields, 7, indexes);
    {
        auto writer = DbTest::OpenTable(dir.path(), "PAIRS");
        for (int i = 0; i < 200; ++i) {
            writer->Append();
            writer->FieldByName("GRP").SetAsInteger(1 + (i * 7) % 4);
            writer->FieldByName("ID").SetAsInteger(i);
            writer->FieldByName("NAME").SetAsString(QStringLiteral("n%1").arg(i));
            writer->Post();
        }
    }
    ASSERT_TRUE(QFile::remove(dir.filePath("PAIRS.PX")));

    TTable reader;
    reader.SetDatabaseName(dir.path());
    reader.SetTableName("PAIRS");
    reader.SetReadOnly(true);
    reader.SetKeepKey({3});
    reader.Open();
    const auto idsOf = [&reader](const QVariantList &key) {
        reader.SetKeepKey(key);
        QList<int> ids;
        for (reader.First(); !reader.Eof(); reader.Next())
            ids << reader.FieldByName("ID").AsInteger();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const auto expected = [](int group, int id) {
        QList<int> ids;
        for (int i = 0; i < 200; ++i)
            if (1 + (i * 7) % 4 == group && (id < 0 || i == id))
                ids << i;
        return ids;
    };
    for (const auto &[group, id] : std::vector<std::pair<int, int>>{{3, -1}, {1, -1}, {4, -1}, {2, 9}, {2, 10}, {5, -1}}) {
        const QVariantList key = id < 0 ? QVariantList{group} : QVariantList{group, id};
        const qint64 before = FileReads::Counted();
        EXPECT_EQ(idsOf(key), expected(group, id)) << group << " " << id;
        EXPECT_LT(FileReads::Counted() - before, QFileInfo(dir.filePath("PAIRS.DB")).size() / 2) << group << " " << id;
    }
}

// A reader that looks several keys up at once holds the records of those keys alone, in key
// order: through the primary index, a few blocks for each key, while the index is as new as the
// table; in one pass over the table, keeping only those records, when the index is older or a
// key is not where the index leads (a key the table does not hold); then, until the table changes,
// from where that pass found each key.
TEST(Paradox, ALookupOfSeveralKeysHoldsTheirRecordsAlone)
{
    QTemporaryDir dir;
    CreateWideKeyedTable(dir.path(), "MANY.DB", false);
    auto writer = DbTest::OpenTable(dir.path(), "MANY");
    AddScatteredAndDelete(*writer, 400, 300);
    const QString tablePath = dir.filePath("MANY.DB");
    const qint64 tableSize = QFileInfo(tablePath).size();

    TTable reader;
    reader.SetDatabaseName(dir.path());
    reader.SetTableName("MANY");
    reader.SetReadOnly(true);
    const auto held = [&reader] {
        QStringList names;
        for (reader.First(); !reader.Eof(); reader.Next())
            names << reader.FieldByName("NAME").AsString();
        return names.join(u' ');
    };
    const auto keys = [](std::initializer_list<QVariant> ids) {
        QList<QVariantList> list;
        for (const QVariant &id : ids)
            list << QVariantList{id};
        return list;
    };
    // Unordered, one twice, one that can be no key of the table.
    reader.SetKeepKeys(keys({399, 7, 300, 7, 0, QStringLiteral("not a number")}));
    qint64 before = FileReads::Counted();
    reader.Open();
    EXPECT_LT(FileReads::Counted() - before, tableSize / 4);
    EXPECT_EQ(held(), "n0 n7 n300 n399");

    // One key the table does not hold: the index can not tell, so one pass.
    before = FileReads::Counted();
    reader.SetKeepKeys(keys({1, 150, 2}));
    EXPECT_GE(FileReads::Counted() - before, tableSize - 4096);
    EXPECT_EQ(held(), "n1 n2");
    // That pass noted where every key lies: the next keys read their blocks.
    before = FileReads::Counted();
    reader.SetKeepKeys(keys({3, 4, 150, 310}));
    EXPECT_LT(FileReads::Counted() - before, tableSize / 4);
    EXPECT_EQ(held(), "n3 n4 n310");

    // Another program changes a record without writing the index: the index is older than the
    // table, and the lookup reads the table once, keeping only the records asked for.
    ASSERT_TRUE(writer->Locate("ID", {303}));
    writer->Edit();
    writer->FieldByName("NAME").SetAsString("changed");
    writer->Post();
    writer.reset();
    QFile index(dir.filePath("MANY.PX"));
    ASSERT_TRUE(index.open(QIODevice::ReadWrite));
    index.setFileTime(QFileInfo(tablePath).lastModified().addSecs(-1), QFileDevice::FileModificationTime);
    index.close();
    before = FileReads::Counted();
    reader.SetKeepKeys(keys({303, 5, 99}));
    EXPECT_GE(FileReads::Counted() - before, tableSize - 4096);
    EXPECT_EQ(held(), "n5 n99 changed");
    EXPECT_EQ(reader.RecordCount(), 3);
    before = FileReads::Counted();
    reader.SetKeepKeys(keys({6, 303}));
    EXPECT_LT(FileReads::Counted() - before, tableSize / 4);
    EXPECT_EQ(held(), "n6 changed");

    // No key: the whole table.
    reader.SetKeepKeys({});
    EXPECT_EQ(reader.RecordCount(), 400 - 200);
}

// A primary index of a table past 32,767 blocks names its blocks as they are, up to the last.
TEST(Paradox, APrimaryIndexNamesBlocksPastAShortsRange)
{
    QTemporaryDir dir;
    std::vector<Px::TBlockEntry> entries;
    for (const int block : {1, 32767, 32768, 40000, 65535}) {
        QByteArray key(4, '\0');
        Px::PutInteger(key.data(), 4, block);
        entries.push_back({key, block, 3});
    }
    Px::TIndexLayout layout;
    layout.KeyLength = 4;
    layout.KeyFields = 1;
    layout.FieldInfo = QByteArray("\x04\x04", 2);
    layout.FileName = QStringLiteral("BIG.DB");
    const QString path = dir.filePath("BIG.PX");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Px::PrimaryIndexFile(entries, layout, path));
    file.close();
    EXPECT_EQ(Px::ReadPrimaryIndex(path, 4), entries);
}

// The blocks of a chain, in file order or not, read through the megabyte buffer as the chain
// holds them: the chained blocks' records in chain order, part-filled and empty blocks as they
// are, never the records of a block outside the chain; a block a writer changed between the two
// reads of a chain out of order is read again; a damaged chain is refused as before.
TEST(Paradox, AChainReadsInChainOrderWhateverTheFileOrder)
{
    constexpr int RecordSize = 100, BlockSize = 1024, PerBlock = 10, FileBlocks = 1100;   // past one megabyte
    const auto range = [](int from, int to) {
        std::vector<int> blocks;
        for (int b = from; b <= to; ++b)
            blocks.push_back(b);
        return blocks;
    };
    const auto join = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> blocks;
        for (const auto &part : parts)
            blocks.insert(blocks.end(), part.begin(), part.end());
        return blocks;
    };
    std::vector<int> scattered = range(2, FileBlocks);
    std::shuffle(scattered.begin(), scattered.end(), std::mt19937(5));
    scattered.resize(800);
    scattered.insert(scattered.begin(), 1);
    struct TCase {
        const char *What;
        std::vector<int> Chain;
        bool Keep;                  // a reader that keeps every third record
        int Written = 0;            // a block given one record fewer after the first read
    };
    const TCase cases[] = {
        {"in file order", range(1, FileBlocks), false},
        // Keyed inserts: blocks split off to the end of the file and into freed ones.
        {"jumping", join({range(1, 300), range(1051, 1060), range(301, 700), {1040}, range(701, 1000), range(1061, 1100)}),
         false},
        {"jumping, written between the reads", join({range(1, 300), range(1051, 1060), range(301, 1000)}), false, 1055},
        {"jumping, kept", join({range(1, 300), range(1051, 1060), range(301, 700), range(701, 1000), range(1061, 1100)}), true},
        {"backwards", join({{1}, [&] { auto r = range(2, FileBlocks); std::reverse(r.begin(), r.end()); return r; }()}), false},
        {"scattered, free blocks between", scattered, false},
        {"scattered, kept", scattered, true},
    };
    for (const TCase &c : cases) {
        std::vector<bool> chained(FileBlocks + 1, false);
        for (int b : c.Chain)
            chained[size_t(b)] = true;
        // Block b holds 1 + b % 10 records (none when b % 37 == 0); a block outside the chain holds
        // records with a valid count, or anything at all.
        const auto countOf = [](int b) { return b % 37 == 0 ? 0 : 1 + b % PerBlock; };
        QByteArray data(FileBlocks * BlockSize, '\0');
        for (int b = 1; b <= FileBlocks; ++b) {
            char *block = data.data() + qint64(b - 1) * BlockSize;
            const int count = countOf(b);
            for (int r = 0; r < PerBlock; ++r) {
                char *record = block + Px::BlockHeaderSize + r * RecordSize;
                std::memset(record, char(b * 7 + r), RecordSize);
                std::memcpy(record, &b, sizeof b);
                std::memcpy(record + sizeof b, &r, sizeof r);
            }
            Px::PutU16(block + 4, quint32((count - 1) * RecordSize) & 0xFFFF);
            if (!chained[size_t(b)]) {
                Px::PutU16(block, quint32(b * 31 % (FileBlocks + 9)));
                if (b % 3 == 0)
                    Px::PutU16(block + 4, 0x7FF1);
            }
        }
        for (size_t i = 0; i < c.Chain.size(); ++i) {
            char *block = data.data() + qint64(c.Chain[i] - 1) * BlockSize;
            Px::PutU16(block, quint32(i + 1 < c.Chain.size() ? c.Chain[i + 1] : 0));
            Px::PutU16(block + 2, quint32(i > 0 ? c.Chain[i - 1] : 0));
        }
        const QByteArray before = data;
        if (c.Written)
            Px::PutU16(data.data() + qint64(c.Written - 1) * BlockSize + 4, quint32((countOf(c.Written) - 2) * RecordSize));
        std::vector<char> expected;
        std::vector<Px::TChainBlock> expectedBlocks;
        qint64 held = 0;
        for (const int b : c.Chain) {
            const char *block = data.constData() + qint64(b - 1) * BlockSize;
            const int count = qint16(Px::U16(block + 4)) / RecordSize + 1;
            int kept = 0;
            for (int r = 0; r < count; ++r)
                if (!c.Keep || r % 3 == 0) {
                    const char *record = block + Px::BlockHeaderSize + r * RecordSize;
                    expected.insert(expected.end(), record, record + RecordSize);
                    ++kept;
                }
            held += count;
            if (!c.Keep || kept > 0)
                expectedBlocks.push_back({b, kept});
        }
        const auto read = [](const QByteArray &file) {
            return [&file](qint64 offset, char *buffer, qint64 length) {
                const qint64 n = qBound<qint64>(0, file.size() - offset, length);
                std::memcpy(buffer, file.constData() + offset, size_t(n));
                return n;
            };
        };
        const auto damaged = [](const QString &detail) { throw std::runtime_error(detail.toStdString()); };
        std::function<bool(const char *)> keep;
        if (c.Keep)
            keep = [](const char *record) {
                int r = 0;
                std::memcpy(&r, record + sizeof(int), sizeof r);
                return r % 3 == 0;
            };
        // The first pass reads the file in two parts of a megabyte; a writer then changes it.
        int reads = 0;
        const auto readWritten = [&](qint64 offset, char *buffer, qint64 length) {
            return read(++reads <= 2 && c.Written ? before : data)(offset, buffer, length);
        };
        const Px::TChain chain =
            Px::ReadChain(readWritten, BlockSize, FileBlocks, c.Chain.front(), RecordSize, keep, damaged);
        EXPECT_TRUE(chain.Records == expected) << c.What << ": " << chain.Records.size() << " bytes, " << expected.size();
        ASSERT_EQ(chain.Blocks.size(), expectedBlocks.size()) << c.What;
        for (size_t i = 0; i < expectedBlocks.size(); ++i) {
            EXPECT_EQ(chain.Blocks[i].Number, expectedBlocks[i].Number) << c.What << " " << i;
            EXPECT_EQ(chain.Blocks[i].Count, expectedBlocks[i].Count) << c.What << " " << i;
        }
        EXPECT_EQ(chain.Held, held) << c.What;
        EXPECT_TRUE(chain.BadBackLinks.empty()) << c.What;

        // A visit sees the same records, none kept, started over where the writer was met.
        if (!c.Keep) {
            reads = 0;
            std::vector<char> visited;
            qint64 walkedHeld = -1;
            const Px::TChain visitedChain = Px::VisitChain(
                readWritten, BlockSize, FileBlocks, c.Chain.front(), RecordSize,
                [&](const Px::TChain &walked) { walkedHeld = walked.Held; },
                [&](qint64 number, const char *record) {
                    if (number == 1)
                        visited.clear();
                    ASSERT_EQ(qint64(visited.size()), (number - 1) * RecordSize) << c.What;
                    visited.insert(visited.end(), record, record + RecordSize);
                },
                damaged);
            EXPECT_TRUE(visited == expected) << c.What << ": visited " << visited.size() << " bytes, " << expected.size();
            EXPECT_TRUE(visitedChain.Records.empty()) << c.What;
            EXPECT_EQ(visitedChain.Held, held) << c.What;
            EXPECT_EQ(walkedHeld, held) << c.What;
        }

        // The damage of a chain out of file order is found as in one in order.
        if (c.Keep)
            continue;
        const int middle = c.Chain[c.Chain.size() / 2];
        struct TDamage {
            const char *What;
            qint64 Offset;
            quint32 Value;
            QString Message;
        };
        const TDamage damages[] = {
            {"a loop", qint64(middle - 1) * BlockSize, quint32(c.Chain[2]), "its chain of blocks is broken"},
            {"a block past the file", qint64(middle - 1) * BlockSize, FileBlocks + 1, "its chain of blocks is broken"},
            {"a record count", qint64(middle - 1) * BlockSize + 4, quint32(PerBlock * RecordSize),
             QStringLiteral("block %1 has an invalid record count").arg(middle)},
            {"a file cut short", -1, 0, "the file is shorter than its blocks"},
        };
        for (const TDamage &d : damages) {
            QByteArray bad = data;
            if (d.Offset >= 0)
                Px::PutU16(bad.data() + d.Offset, d.Value);
            else
                bad.chop(BlockSize / 2);
            try {
                Px::ReadChain(read(bad), BlockSize, FileBlocks, c.Chain.front(), RecordSize, {}, damaged);
                ADD_FAILURE() << c.What << ", " << d.What << ": read";
            } catch (const std::runtime_error &error) {
                EXPECT_EQ(QString::fromStdString(error.what()), d.Message) << c.What << ", " << d.What;
            }
            int visits = 0;
            try {
                Px::VisitChain(read(bad), BlockSize, FileBlocks, c.Chain.front(), RecordSize, {},
                               [&](qint64, const char *) { ++visits; }, damaged);
                ADD_FAILURE() << c.What << ", " << d.What << ": visited";
            } catch (const std::runtime_error &error) {
                EXPECT_EQ(QString::fromStdString(error.what()), d.Message) << c.What << ", " << d.What << ", visited";
                EXPECT_EQ(visits, 0) << c.What << ", " << d.What;
            }
        }
    }
}

// A table that clients were added to in another order than their keys has blocks split off
// to the end of the file and into freed ones; opened anew, it reads record for record as pxlib
// reads it along the chain.
TEST(Paradox, ATableOfKeyedInsertsReadsAsPxlibReadsIt)
{
    QTemporaryDir dir;
    ASSERT_GT(CreateJumpingTable(dir.path(), "JUMPS").Backwards, 1) << "the chain runs in file order";
    const QString path = dir.filePath("JUMPS.DB");

    auto table = DbTest::OpenTable(dir.path(), "JUMPS");
    QList<QStringList> rows;
    for (table->First(); !table->Eof(); table->Next())
        rows.append({QString::number(table->FieldByName("ID").AsInteger()), table->FieldByName("NAME").AsString()});
    const TPxDump dump = PxDump(path);
    ASSERT_EQ(rows.size(), dump.Rows.size());
    EXPECT_EQ(rows.size(), 600 - 150 + 100);
    for (qsizetype i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i], dump.Rows[i].mid(0, 2)) << i;
}

// The .PX written after each change is read by pxlib, which finds the records through it.
TEST(Paradox, PrimaryIndexFollowsTheTable)
{
    QTemporaryDir dir;
    CreateKeyedTable(dir.path(), "PRIM.DB");
    EXPECT_EQ(PxDump(dir.filePath("PRIM.DB"), dir.filePath("PRIM.PX")).Index.value(2), "0");
    auto table = DbTest::OpenTable(dir.path(), "PRIM");
    for (const int count : {1, 300, 3000}) {
        while (table->RecordCount() < count) {
            table->Append();
            table->FieldByName("ID").SetAsInteger(count * 3 - int(table->RecordCount()) * 2);
            table->Post();
        }
        const TPxDump dump = PxDump(dir.filePath("PRIM.DB"), dir.filePath("PRIM.PX"));
        ASSERT_EQ(dump.Index.size(), 3) << count;
        EXPECT_EQ(dump.Index[0], "1") << count;
        ASSERT_EQ(dump.Rows.size(), count);
        for (int i = 1; i < dump.Rows.size(); ++i)
            ASSERT_LT(dump.Rows[i - 1][0].toInt(), dump.Rows[i][0].toInt()) << i;
    }

    // The open table's next write makes a .PX again that another program removed, or replaced by a
    // longer one, meanwhile.
    for (const bool replaced : {false, true}) {
        QFile::remove(dir.filePath("PRIM.PX"));
        if (replaced)
            DbTest::WriteFile(dir.filePath("PRIM.PX"), QByteArray(200000, 'x'));
        table->SetRecNo(1);
        table->Delete();
        EXPECT_EQ(table->CheckIndexFiles(), QStringList()) << replaced;
        EXPECT_EQ(PxDump(dir.filePath("PRIM.DB"), dir.filePath("PRIM.PX")).Index.value(0), "1") << replaced;
    }
}

TEST(Paradox, AutoincrementContinuesFromTheHeader)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("ID", ftAutoInc);
    fields.Add("NAME", ftString, 10);
    DbTest::CreateTable(dir.path(), "AUTO.DB", fields, 7);
    auto append = [&](const QString &name) {
        auto table = DbTest::OpenTable(dir.path(), "AUTO");
        table->Append();
        table->FieldByName("NAME").SetAsString(name);
        table->Post();
        return table->FieldByName("ID").AsInteger();
    };
    EXPECT_EQ(append("a"), 1);
    EXPECT_EQ(append("b"), 2);
    {
        auto table = DbTest::OpenTable(dir.path(), "AUTO");
        table->Last();
        table->Delete();
    }
    // The deleted value is not handed out again.
    EXPECT_EQ(append("c"), 3);
    const TPxDump dump = PxDump(dir.filePath("AUTO.DB"));
    EXPECT_EQ(dump.Head.value(2), "3");
    ASSERT_EQ(dump.Rows.size(), 2);
    EXPECT_EQ(dump.Rows[1][0], "3");
}

TEST(Paradox, BlobsRoundTripThroughEdits)
{
    QTemporaryDir dir;
    WriteAllTypes(dir.path(), "BLOBS.DB", false);
    auto table = DbTest::OpenTable(dir.path(), "BLOBS");
    table->SetRecNo(2);
    table->Edit();
    table->FieldByName("NOTE").SetAsString("now short");
    table->FieldByName("DATA").Clear();
    table->Post();
    table->SetRecNo(1);
    table->Edit();
    table->FieldByName("NOTE").SetAsString(QString(3000, u'é'));
    table->Post();
    table->Close();
    table = DbTest::OpenTable(dir.path(), "BLOBS");
    table->SetRecNo(1);
    EXPECT_EQ(table->FieldByName("NOTE").AsString(), QString(3000, u'é'));
    EXPECT_EQ(table->FieldByName("DATA").AsBytes(), PxRows[0].Data);
    table->SetRecNo(2);
    EXPECT_EQ(table->FieldByName("NOTE").AsString(), "now short");
    EXPECT_TRUE(table->FieldByName("DATA").IsNull());
    EXPECT_EQ(table->FieldByName("PICTURE").AsBytes(), PxRows[1].Data + "pic");
}

// Reads every value of every record; a damaged file must end in EDBEngineError, never a crash.
bool ReadsCompletely(const QString &folder, const QString &name, QString *error)
{
    try {
        auto table = DbTest::OpenTable(folder, name);
        for (table->First(); !table->Eof(); table->Next())
            for (int i = 0; i < table->FieldCount(); ++i)
                table->Fields(i).Value();
        return true;
    } catch (const EDBEngineError &e) {
        *error = e.Message();
        return false;
    }
}

void Patch(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(offset);
    file.write(bytes);
}

QByteArray PxU16(int v)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(v & 0xFF);
    bytes[1] = char((v >> 8) & 0xFF);
    return bytes;
}

TEST(Paradox, DamagedFilesGiveAClearError)
{
    QTemporaryDir dir;
    WriteAllTypes(dir.path(), "GOOD.DB", true);
    const QString good = dir.filePath("GOOD.DB");
    const QByteArray original = [&] {
        QFile f(good);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const int headerSize = quint8(original[2]) | (quint8(original[3]) << 8);
    struct TCase {
        const char *What;
        std::function<void(const QString &)> Damage;
    };
    const TCase cases[] = {
        {"cut in the header", [](const QString &p) { QFile::resize(p, 100); }},
        {"cut in the blocks", [&](const QString &p) { QFile::resize(p, headerSize + 100); }},
        {"record count too high", [](const QString &p) { Patch(p, 0x06, QByteArray("\xff\xff\x00\x00", 4)); }},
        {"block count too high", [](const QString &p) { Patch(p, 0x0C, PxU16(500)); }},
        {"first block beyond the file", [](const QString &p) { Patch(p, 0x0E, PxU16(9)); }},
        {"block pointing at itself", [&](const QString &p) { Patch(p, headerSize, PxU16(1)); }},
        {"record count of a block", [&](const QString &p) { Patch(p, headerSize + 4, PxU16(4000)); }},
        {"field count zero", [](const QString &p) { Patch(p, 0x21, PxU16(0)); }},
        {"record size off", [](const QString &p) { Patch(p, 0x00, PxU16(77)); }},
        {"header size huge", [](const QString &p) { Patch(p, 0x02, PxU16(0xF000)); }},
        {"bad field type", [](const QString &p) { Patch(p, 0x78, QByteArray("\x42\x05", 2)); }},
        {"blob file gone", [](const QString &p) { QFile::remove(QString(p).replace(".DB", ".MB")); }},
        {"blob file cut", [](const QString &p) { QFile::resize(QString(p).replace(".DB", ".MB"), 5000); }},
    };
    for (const TCase &c : cases) {
        const QString name = QStringLiteral("BAD%1.DB").arg(&c - cases);
        const QString path = dir.filePath(name);
        QFile::copy(good, path);
        QFile::copy(QString(good).replace(".DB", ".MB"), QString(path).replace(".DB", ".MB"));
        c.Damage(path);
        QString error;
        EXPECT_FALSE(ReadsCompletely(dir.path(), name, &error)) << c.What;
        EXPECT_FALSE(error.isEmpty()) << c.What;
    }

    // Random bytes over the header and blocks: an error or a table, never a crash or a hang.
    QRandomGenerator random(4711);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = original;
        for (int n = 0; n < 4; ++n)
            bytes[int(random.bounded(int(bytes.size())))] = char(random.bounded(256));
        const QString path = dir.filePath("RANDOM.DB");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        QFile::remove(dir.filePath("RANDOM.MB"));
        QFile::copy(QString(good).replace(".DB", ".MB"), dir.filePath("RANDOM.MB"));
        QString error;
        ReadsCompletely(dir.path(), "RANDOM.DB", &error);
    }
    QFile noise(dir.filePath("NOISE.DB"));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    for (int i = 0; i < 8192; ++i)
        noise.putChar(char(random.bounded(256)));
    noise.close();
    QString error;
    EXPECT_FALSE(ReadsCompletely(dir.path(), "NOISE.DB", &error));
}

// A writer that ended after linking its blocks in and before counting them in the header, or
// before linking a block back, leaves a table that opens with what its blocks hold; the check
// names it and a repair or the next write mends it.
TEST(Paradox, ATableAWriterLeftHalfWayOpens)
{
    QTemporaryDir dir;
    CreateKeyedTable(dir.path(), "GOOD.DB");
    {
        auto table = DbTest::OpenTable(dir.path(), "GOOD");
        for (int id = 1; id <= 900; ++id) {
            table->Append();
            table->FieldByName("ID").SetAsInteger(id);
            table->Post();
        }
    }
    const QByteArray good = DbTest::ReadFile(dir.filePath("GOOD.DB"));
    const int headerSize = Px::U16(good.constData() + Px::HHeaderSize);
    struct TCase {
        const char *What;
        qint64 Offset;
        QByteArray Bytes;
        bool Opens;
        int PxlibRows;      // pxlib reads what the header counts; -1: more than the blocks hold
    };
    const TCase cases[] = {
        {"one record more than counted", Px::HRecords, QByteArray("\x83\x03\0\0", 4), true, 899},
        {"one record fewer than counted", Px::HRecords, QByteArray("\x85\x03\0\0", 4), true, -1},
        {"a link back to another block", headerSize + 4096 + 2, PxU16(3), true, 900},
        {"two records more than counted", Px::HRecords, QByteArray("\x82\x03\0\0", 4), false, 0},
    };
    for (const TCase &c : cases) {
        DbTest::WriteFile(dir.filePath("HALF.DB"), good);
        QFile::remove(dir.filePath("HALF.PX"));
        QFile::copy(dir.filePath("GOOD.PX"), dir.filePath("HALF.PX"));
        Patch(dir.filePath("HALF.DB"), c.Offset, c.Bytes);
        QString error;
        ASSERT_EQ(ReadsCompletely(dir.path(), "HALF.DB", &error), c.Opens) << c.What << " " << error.toStdString();
        if (!c.Opens)
            continue;
        DbTest::TDbLogCapture log;
        auto table = DbTest::OpenTable(dir.path(), "HALF");
        EXPECT_EQ(table->RecordCount(), 900) << c.What;
        EXPECT_TRUE(log.Text().contains("the next write mends it")) << c.What;
        EXPECT_EQ(table->CheckIndexFiles().size(), 1) << c.What;
        if (c.PxlibRows >= 0) {
            EXPECT_EQ(PxDump(dir.filePath("HALF.DB")).Rows.size(), c.PxlibRows) << c.What;
        }
        if (&c == cases) {
            table->RepairIndexFiles();
        } else {
            table->Append();
            table->FieldByName("ID").SetAsInteger(0);
            table->Post();
        }
        EXPECT_EQ(table->CheckIndexFiles(), QStringList()) << c.What;
        table->Close();
        EXPECT_EQ(PxDump(dir.filePath("HALF.DB")).Rows.size(), &c == cases ? 900 : 901) << c.What;
    }
}

} // namespace

namespace {

// Two tables on one file, as two programs using this layer: neither loses the other's records,
// and a record being edited in one is locked for the other.
TEST(Paradox, TwoTablesShareTheFile)
{
    QTemporaryDir dir;
    CreateKeyedTable(dir.path(), "SHARED.DB");
    auto first = DbTest::OpenTable(dir.path(), "SHARED");
    auto second = DbTest::OpenTable(dir.path(), "SHARED");
    for (int id : {10, 20}) {
        TTable &table = id == 10 ? *first : *second;
        table.Append();
        table.FieldByName("ID").SetAsInteger(id);
        table.Post();
    }
    first->Refresh();
    EXPECT_EQ(KeyIdsOf(*first), (QList<int>{10, 20}));
    first->First();
    first->Edit();
    second->Refresh();
    second->First();
    ExpectDbError(TDbErrorCode::RecordLocked, [&] { second->Edit(); });
    first->FieldByName("NAME").SetAsString("first");
    first->Post();
    second->Refresh();
    second->First();
    EXPECT_EQ(second->FieldByName("NAME").AsString(), "first");
}

} // namespace

namespace {

TEST(Paradox, CopiesEmptiesAndPacks)
{
    QTemporaryDir dir;
    WriteAllTypes(dir.path(), "FULL.DB", true);
    auto table = DbTest::OpenTable(dir.path(), "FULL");
    table->CreateSameTable(dir.path(), "COPY");
    ExpectDbError(TDbErrorCode::General, [&] { table->CreateSameTable(dir.path(), "COPY"); });
    ExpectDbError(TDbErrorCode::NeedExclusive, [&] { table->EmptyTable(); });
    table->Close();

    // The copy has the structure, the key and the autoincrement counting from the start.
    auto copy = DbTest::OpenTable(dir.path(), "COPY");
    EXPECT_EQ(copy->RecordCount(), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("COPY.MB")));
    EXPECT_TRUE(QFile::exists(dir.filePath("COPY.PX")));
    AppendRow(*copy, PxRows[1]);
    EXPECT_EQ(copy->FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(copy->FieldByName("NOTE").AsString(), PxRows[1].Note);
    EXPECT_EQ(copy->IndexDefinitions().value(0).Fields, "CODE");
    copy->Close();

    table = DbTest::OpenTable(dir.path(), "FULL", true);
    table->Pack();
    EXPECT_EQ(table->RecordCount(), 4);
    table->EmptyTable();
    EXPECT_EQ(table->RecordCount(), 0);
    table->Close();
    const TPxDump dump = PxDump(dir.filePath("FULL.DB"), dir.filePath("FULL.PX"));
    EXPECT_EQ(dump.Head.value(3), "0");
    EXPECT_TRUE(dump.Rows.isEmpty());
}

} // namespace

namespace {

// A table keyed on ID, then NAME and NOTE2, NOTE3 ... of the lengths given, with data blocks of
// `blockSize` bytes.
void CreateBlockTable(const QString &folder, const QString &name, int blockSize, const QList<int> &texts)
{
    TFieldDefs fields;
    fields.Add("ID", ftInteger);
    for (int i = 0; i < texts.size(); ++i)
        fields.Add(i == 0 ? QStringLiteral("NAME") : QStringLiteral("NOTE%1").arg(i + 1), ftString, texts[i]);
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    DbTest::CreateTable(folder, name, fields, 3, indexes, blockSize);
}

void AddId(TTable &table, int id)
{
    table.Append();
    table.FieldByName("ID").SetAsInteger(id);
    table.FieldByName("NAME").SetAsString(QStringLiteral("row %1").arg(id));
    table.Post();
}

TEST(Paradox, TheBlockSizeSetsHowManyRecordsATableHolds)
{
    // Records of 204 bytes: a block holds (size - 6) / 204 of them, and a table 65,534 blocks.
    struct Case { int blockSize; int fileBlockSize; qint64 perBlock; };
    const Case cases[] = {{0, 4096, 20}, {1024, 1024, 4}, {2048, 2048, 10}, {4096, 4096, 20}, {16384, 16384, 80}, {32768, 32768, 160}};
    for (const Case &c : cases) {
        QTemporaryDir dir;
        CreateBlockTable(dir.path(), "SIZED.DB", c.blockSize, {200});
        auto table = DbTest::OpenTable(dir.path(), "SIZED.DB");
        for (int id = 1; id <= 2 * c.perBlock + 1; ++id)
            AddId(*table, id);
        EXPECT_EQ(table->File()->BlockSize(), c.fileBlockSize) << c.blockSize;
        EXPECT_EQ(table->File()->RecordLimit(), 65534 * c.perBlock) << c.blockSize;
        table->Close();
        // Three blocks behind the header, and an independent reader reads them.
        const QString path = dir.filePath("SIZED.DB");
        const QByteArray file = DbTest::ReadFile(path);
        EXPECT_EQ(file.size(), Px::U16(file.constData() + Px::HHeaderSize) + 3 * c.fileBlockSize) << c.blockSize;
        const TPxDump dump = PxDump(path, dir.filePath("SIZED.PX"));
        ASSERT_EQ(dump.Rows.size(), 2 * c.perBlock + 1) << c.blockSize;
        EXPECT_EQ(dump.Rows.last().value(0), QString::number(2 * c.perBlock + 1));
    }
    // Other sizes, and a record longer than its block, are refused before a file is made.
    const std::pair<int, QList<int>> refused[] = {{512, {20}}, {3072, {20}}, {8192, {20}}, {65536, {20}}, {1024, {255, 255, 255, 255}}};
    for (const auto &[blockSize, texts] : refused) {
        QTemporaryDir dir;
        ExpectDbError(TDbErrorCode::InvalidValue, [&] { CreateBlockTable(dir.path(), "SIZED.DB", blockSize, texts); });
        EXPECT_FALSE(QFile::exists(dir.filePath("SIZED.DB"))) << blockSize;
    }
}

// One record of 510 bytes a block of 1 KiB: a full table of 65,534 records, made at once.
TEST(Paradox, AFullTableRefusesNewRowsAndStillChangesItsOwn)
{
    QTemporaryDir dir;
    CreateBlockTable(dir.path(), "FULL.DB", 1024, {255, 251});
    DbTest::FillParadoxTable(dir.path(), "FULL.DB", [](TTableFile &file, char *record, qint64 made) {
        file.SetValue(record, 0, int(2 * made + 2));    // even IDs: room for a key between two
    });
    const QString path = dir.filePath("FULL.DB");
    const QString full = DbTest::FileStamp(path);
    auto table = DbTest::OpenTable(dir.path(), "FULL.DB");
    ASSERT_EQ(table->RecordCount(), 65534);
    ASSERT_EQ(table->File()->RecordLimit(), 65534);

    // A row after the last and one between two others: refused, naming the limit; nothing written.
    for (const int id : {200000, 3}) {
        table->Append();
        table->FieldByName("ID").SetAsInteger(id);
        try {
            table->Post();
            ADD_FAILURE() << id << " was stored";
        } catch (const EDBEngineError &error) {
            EXPECT_EQ(error.ErrorCode(), TDbErrorCode::TableFull);
            EXPECT_TRUE(error.Message().startsWith("The table is full: with its blocks of 1 KiB it holds at most 65534 records."))
                << error.Message().toStdString();
        }
        table->Cancel();
    }
    EXPECT_EQ(DbTest::FileStamp(path), full);

    // A change that would add a row to it writes none of its rows, not even those before it.
    DbTest::CreateSample(dir.path(), "OTHER.DBF", {{1, "one", 1.0}});
    const QByteArray other = DbTest::ReadFile(dir.filePath("OTHER.DBF"));
    {
        auto otherTable = DbTest::OpenTable(dir.path(), "OTHER.DBF");
        TTableChange change(QStringLiteral("over the limit"));
        otherTable->Append();
        otherTable->FieldByName("ID").SetAsInteger(2);
        change.Post(*otherTable);
        table->Append();
        table->FieldByName("ID").SetAsInteger(300000);
        change.Post(*table);
        ExpectDbError(TDbErrorCode::TableFull, [&] { change.CheckRoom(); });
        ExpectDbError(TDbErrorCode::TableFull, [&] { change.Commit(); });
    }
    EXPECT_EQ(DbTest::ReadFile(dir.filePath("OTHER.DBF")), other);
    EXPECT_EQ(DbTest::FileStamp(path), full);

    // Its rows still change and go; a row gone makes room for one more.
    ASSERT_TRUE(table->Locate("ID", {4}));
    table->Edit();
    table->FieldByName("NAME").SetAsString("changed");
    table->Post();
    ASSERT_TRUE(table->Locate("ID", {6}));
    table->Delete();
    AddId(*table, 200000);
    ExpectDbError(TDbErrorCode::TableFull, [&] { AddId(*table, 200002); });
    table->Cancel();
    table->Close();

    table = DbTest::OpenTable(dir.path(), "FULL.DB");
    EXPECT_EQ(table->RecordCount(), 65534);
    ASSERT_TRUE(table->Locate("ID", {4}));
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "changed");
    EXPECT_FALSE(table->Locate("ID", {6}));
    EXPECT_TRUE(table->Locate("ID", {200000}));
    EXPECT_TRUE(table->CheckIndexFiles().isEmpty()) << table->CheckIndexFiles().join(u'\n').toStdString();
}

} // namespace

namespace {

// Small blobs share a block of the .MB ("sub-allocated"): a table of up to 64 entries, each with the
// value's place in 16-byte units.
TEST(Paradox, ReadsSubAllocatedBlobs)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("ID", ftInteger);
    fields.Add("NOTE", ftMemo, 10);
    DbTest::CreateTable(dir.path(), "SUB.DB", fields, 7);
    const QString text = QStringLiteral("a note longer than its leader, in a shared block");
    {
        auto table = DbTest::OpenTable(dir.path(), "SUB");
        table->Append();
        table->FieldByName("NOTE").SetAsString(QStringLiteral("placeholder text over ten"));
        table->Post();
    }
    int recordAt = 0;
    {
        TTableOpenOptions options;
        auto file = TParadoxTableFile::Open(dir.filePath("SUB.DB"), options);
        QFile db(dir.filePath("SUB.DB"));
        ASSERT_TRUE(db.open(QIODevice::ReadOnly));
        const QByteArray head = db.read(4);
        recordAt = (quint8(head[2]) | (quint8(head[3]) << 8)) + 6 + file->Fields()[1].Offset;
    }
    QByteArray block(4096, '\0');
    block[0] = 3;
    block[1] = 1;
    char *entry = block.data() + 12 + 2 * 5;        // entry 2
    entry[0] = char(512 / 16);
    entry[1] = char((text.size() + 15) / 16);
    entry[2] = 1;
    entry[4] = char(text.size() % 16);
    block.replace(512, text.size(), text.toLatin1());
    QFile mb(dir.filePath("SUB.MB"));
    ASSERT_TRUE(mb.open(QIODevice::ReadWrite));
    mb.seek(8192);
    mb.write(block);
    mb.close();
    QByteArray tail(10, '\0');
    tail[0] = 2;                                    // entry 2 of the block at 8192
    tail[1] = char(8192 >> 8);
    tail[4] = char(text.size());
    tail[8] = 1;
    Patch(dir.filePath("SUB.DB"), recordAt + 10, tail);

    auto table = DbTest::OpenTable(dir.path(), "SUB");
    EXPECT_EQ(table->FieldByName("NOTE").AsString(), text);

    // An entry pointing past its block is damage.
    block[12 + 2 * 5] = char(255);
    ASSERT_TRUE(mb.open(QIODevice::ReadWrite));
    mb.seek(8192);
    mb.write(block);
    mb.close();
    table->Refresh();
    ExpectDbError(TDbErrorCode::Damaged, [&] { table->FieldByName("NOTE").AsString(); });
}


// The secondary indexes of a keyed table: one on a field (.X02/.Y02), one on two fields and one
// descending (.XG0, .XG1 with their .YGn); written from the table after every change, read by pxlib
// as the data files they are, and found again by name when the table opens.
TEST(Paradox, SecondaryIndexesFollowTheTable)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("ID", ftInteger);
    fields.Add("NAME", ftString, 12);
    fields.Add("QTY", ftSmallint);
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    indexes.Add("NAME", "NAME");
    DbTest::CreateTable(dir.path(), "STOCK.DB", fields, 7, indexes);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("STOCK.X02")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("STOCK.Y02")));
    {
        auto table = DbTest::OpenTable(dir.path(), "STOCK", true);
        table->AddIndex("BYQTY", "QTY;NAME");
        table->AddIndex(TIndexDef{"NEWEST", "ID", QString(), QString(), ixDescending, QString()});
    }
    struct Row { int Id; QString Name; int Qty; };
    QMap<int, Row> rows;
    auto table = DbTest::OpenTable(dir.path(), "STOCK");
    QRandomGenerator random(3);
    for (int i = 0; i < 900; ++i) {
        const Row row{int(random.bounded(100000)), QStringLiteral("n%1").arg(random.bounded(500)), int(random.bounded(50))};
        if (rows.contains(row.Id))
            continue;
        rows.insert(row.Id, row);
        table->Append();
        table->FieldByName("ID").SetAsInteger(row.Id);
        table->FieldByName("NAME").SetAsString(row.Name);
        table->FieldByName("QTY").SetAsInteger(row.Qty);
        table->Post();
    }
    EXPECT_EQ(table->CheckIndexFiles(), QStringList()) << "after inserts";
    for (int i = 0; i < 60; ++i) {
        table->SetRecNo(1 + random.bounded(int(table->RecordCount())));
        const int id = table->FieldByName("ID").AsInteger();
        if (i % 3 == 0) {
            table->Delete();
            rows.remove(id);
            continue;
        }
        table->Edit();
        Row row = rows.take(id);
        row.Name = QStringLiteral("e%1").arg(i);
        if (i % 2 && !rows.contains(id + 100000))
            row.Id = id + 100000;
        table->FieldByName("ID").SetAsInteger(row.Id);
        table->FieldByName("NAME").SetAsString(row.Name);
        table->Post();
        rows.insert(row.Id, row);
    }
    EXPECT_EQ(table->CheckIndexFiles(), QStringList()) << "after edits and deletes";
    table->Close();

    // pxlib reads the index on NAME as a table: name and key in order, and a hint for each.
    std::vector<Row> byName(rows.begin(), rows.end());
    std::sort(byName.begin(), byName.end(), [](const Row &a, const Row &b) {
        return a.Name != b.Name ? a.Name.toLatin1() < b.Name.toLatin1() : a.Id < b.Id;
    });
    for (const QString &index : {QString(), dir.filePath("STOCK.Y02")}) {
        const TPxDump dump = index.isEmpty() ? PxDump(dir.filePath("STOCK.X02")) : PxDump(dir.filePath("STOCK.X02"), index);
        EXPECT_EQ(dump.Fields, (QStringList{"Sec Key:1:12", "ID:4:4", "Hint:3:2"}));
        ASSERT_EQ(dump.Rows.size(), int(byName.size()));
        for (size_t i = 0; i < byName.size(); ++i) {
            EXPECT_EQ(dump.Rows[int(i)].value(0), byName[i].Name) << i;
            EXPECT_EQ(dump.Rows[int(i)].value(1).toInt(), byName[i].Id) << i;
            EXPECT_GE(dump.Rows[int(i)].value(2).toInt(), 1) << i;
        }
    }
    EXPECT_EQ(PxDump(dir.filePath("STOCK.DB")).Rows.size(), rows.size());

    table = DbTest::OpenTable(dir.path(), "STOCK");
    EXPECT_EQ(table->IndexNames(), (QStringList{"", "NAME", "BYQTY", "NEWEST"}));
    table->SetIndexName("NEWEST");
    table->First();
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), rows.lastKey());
    table->SetIndexName("BYQTY");
    const TPxDump composite = PxDump(dir.filePath("STOCK.XG0"));
    ASSERT_EQ(composite.Rows.size(), rows.size());
    int row = 0;
    for (table->First(); !table->Eof(); table->Next(), ++row)
        EXPECT_EQ(composite.Rows[row].value(2).toInt(), table->FieldByName("ID").AsInteger()) << row;
    EXPECT_EQ(table->CheckIndexFiles(), QStringList());
}

TEST(Paradox, SecondaryIndexesOnlyWhereParadoxHasThem)
{
    QTemporaryDir dir;
    DbTest::CreateTable(dir.path(), "PLAIN.DB", KeyedFields(), 7);
    auto plain = DbTest::OpenTable(dir.path(), "PLAIN", true);
    ExpectDbError(TDbErrorCode::Unsupported, [&] { plain->AddIndex("NAME", "NAME"); });
    TIndexDefs secondaryOnly;
    secondaryOnly.Add("NAME", "NAME");
    ExpectDbError(TDbErrorCode::Unsupported, [&] { DbTest::CreateTable(dir.path(), "NOKEY.DB", KeyedFields(), 7, secondaryOnly); });
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("NOKEY.DB")));

    CreateKeyedTable(dir.path(), "KEYS.DB");
    auto keyed = DbTest::OpenTable(dir.path(), "KEYS");
    ExpectDbError(TDbErrorCode::NeedExclusive, [&] { keyed->AddIndex("NAME", "NAME"); });
    keyed->Close();
    keyed = DbTest::OpenTable(dir.path(), "KEYS", true);
    ExpectDbError(TDbErrorCode::Unsupported, [&] { keyed->AddIndex("UP", "UPPER(NAME)", ixExpression); });
    ExpectDbError(TDbErrorCode::Unsupported, [&] { keyed->AddIndex("NAMES", "NAME", ixCaseInsensitive); });
    ExpectDbError(TDbErrorCode::FieldNotFound, [&] { keyed->AddIndex("NOPE", "NOPE"); });
    keyed->AddIndex("NAME", "NAME");
    ExpectDbError(TDbErrorCode::InvalidValue, [&] { keyed->AddIndex("name", "ID;NAME"); });
    EXPECT_EQ(keyed->IndexNames(), (QStringList{"", "NAME"}));
}

// A damaged index file never keeps the table from being read; a write writes the index anew (a
// secondary index whose definition is lost refuses the write), and the repair path mends the rest.
TEST(Paradox, DamagedIndexFilesAreWrittenAgain)
{
    QTemporaryDir dir;
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    indexes.Add("NAME", "NAME");
    indexes.Add("BOTH", "NAME;ID");
    DbTest::CreateTable(dir.path(), "HURT.DB", KeyedFields(), 7, indexes);
    {
        auto table = DbTest::OpenTable(dir.path(), "HURT");
        for (int i = 0; i < 400; ++i) {
            table->Append();
            table->FieldByName("ID").SetAsInteger(i * 37 % 400);
            table->FieldByName("NAME").SetAsString(QStringLiteral("n%1").arg(i * 7 % 90));
            table->Post();
        }
    }
    const QStringList files = {"HURT.PX", "HURT.X02", "HURT.Y02", "HURT.YG0"};
    QMap<QString, QByteArray> good;
    for (const QString &file : files)
        good[file] = DbTest::ReadFile(dir.filePath(file));
    QRandomGenerator random(9);
    for (int round = 0; round < 40; ++round) {
        const QString file = files[round % files.size()];
        QByteArray bad = good[file];
        if (round % 2)
            bad.truncate(int(random.bounded(bad.size())));
        else
            for (int c = 0; c < 4; ++c)
                bad[int(random.bounded(bad.size()))] = char(random.bounded(256));
        DbTest::WriteFile(dir.filePath(file), bad);
        auto table = DbTest::OpenTable(dir.path(), "HURT");
        table->SetIndexName("BOTH");
        EXPECT_EQ(table->RecordCount(), 400);
        if (round % 2) {
            EXPECT_FALSE(table->CheckIndexFiles().isEmpty()) << file.toStdString() << " " << round;
        }
        table->First();
        table->Edit();
        table->FieldByName("NAME").SetAsString(QStringLiteral("w%1").arg(round));
        table->Post();
        EXPECT_EQ(table->CheckIndexFiles(), QStringList()) << file.toStdString() << " " << round;
        for (const QString &name : files)
            good[name] = DbTest::ReadFile(dir.filePath(name));
    }
    // The composite index's own header gone: its definition is lost, so a write is refused.
    const QByteArray table = DbTest::ReadFile(dir.filePath("HURT.DB"));
    DbTest::WriteFile(dir.filePath("HURT.XG0"), QByteArray(100, '\0'));
    auto hurt = DbTest::OpenTable(dir.path(), "HURT");
    EXPECT_EQ(hurt->IndexNames(), (QStringList{"", "NAME"}));
    EXPECT_EQ(hurt->RecordCount(), 400);
    hurt->First();
    hurt->Edit();
    hurt->FieldByName("NAME").SetAsString("refused");
    ExpectDbError(TDbErrorCode::Damaged, [&] { hurt->Post(); });
    hurt->Cancel();
    EXPECT_EQ(DbTest::ReadFile(dir.filePath("HURT.DB")), table);
}

} // namespace

// --- a reader while another program writes ---------------------------------------------------------

namespace ParadoxSharing {

// Key of the n-th row ever written: scattered, so that changes insert all over the chain.
int SharedKey(int n)
{
    return int(qint64(n) * 7919 % 1000003);
}

constexpr int SharedRows = 1500;
constexpr int SharedChange = 5;

// Change i adds rows 1500 + 5i ... and deletes rows 5i ...: ten rows in one change, the table
// holding 1500 rows after each.
void CommitSharedChange(TTable &table, int i)
{
    TTableChange change(QStringLiteral("shared %1").arg(i));
    for (int n = SharedRows + SharedChange * i; n < SharedRows + SharedChange * (i + 1); ++n) {
        table.Append();
        table.FieldByName("ID").SetAsInteger(SharedKey(n));
        table.FieldByName("NAME").SetAsString(QString::number(n));
        change.Post(table);
    }
    for (int n = SharedChange * i; n < SharedChange * (i + 1); ++n) {
        if (!table.FindKey({SharedKey(n)}))
            throw Exception(QStringLiteral("row %1 is missing").arg(n));
        change.Delete(table);
    }
    change.Commit();
}

} // namespace ParadoxSharing

// Child: commits changes of ten rows to SHARED.DB in folder args[0] until the file args[1]
// exists; "ready" after the first, "changes <n>" at the end.
TALLRIC_TEST_HELPER(ParadoxCommitChanges)
{
    auto table = DbTest::OpenTable(args[0], "SHARED");
    table->SetIndexFieldNames("ID");
    int i = 0;
    for (; !QFileInfo::exists(args[1]); ++i) {
        ParadoxSharing::CommitSharedChange(*table, i);
        if (i == 0)
            std::cout << "ready" << std::endl;
    }
    std::cout << "changes " << i << std::endl;
    return 0;
}

namespace {

// Reads every record of the table, checking that each is a whole row; the error of the read, if any.
QString ReadSharedRows(TTable &table, int &rows)
{
    try {
        rows = 0;
        for (table.First(); !table.Eof(); table.Next(), ++rows)
            if (ParadoxSharing::SharedKey(table.FieldByName("NAME").AsString().toInt()) != table.FieldByName("ID").AsInteger())
                return QStringLiteral("record %1 is not a whole row").arg(table.RecNo());
    } catch (const EDBEngineError &error) {
        return error.Message();
    }
    return QString();
}

} // namespace

// Another program commits changes of several rows while this one opens the table again and again
// (to write, to read only, or reading it again): the header and the blocks a reader finds may
// disagree by the change under way, which is no damage; each record read is whole.
TEST(Paradox, AReaderWhileAnotherProgramCommitsFindsNoDamage)
{
    using namespace ParadoxSharing;
    QTemporaryDir dir;
    CreateKeyedTable(dir.path(), "SHARED.DB");
    {
        auto table = DbTest::OpenTable(dir.path(), "SHARED");
        table->LockTable();
        for (int n = 0; n < SharedRows; ++n) {
            table->Append();
            table->FieldByName("ID").SetAsInteger(SharedKey(n));
            table->FieldByName("NAME").SetAsString(QString::number(n));
            table->Post();
        }
        table->UnlockTable();
    }
    QProcess writer;
    writer.start(TestSupport::TestBinary(), {"--helper", "ParadoxCommitChanges", dir.path(), dir.filePath("stop")});
    QByteArray seen;
    ASSERT_TRUE(TestSupport::WaitForOutput(writer, "ready", seen)) << writer.readAllStandardError().constData();

    QStringList errors;
    int midChange = 0;
    auto kept = DbTest::OpenTable(dir.path(), "SHARED");
    for (int round = 0; round < 150; ++round) {
        int rows = 0;
        QString error;
        if (round % 3 == 2) {
            try {
                kept->Refresh();
                error = ReadSharedRows(*kept, rows);
            } catch (const EDBEngineError &failure) {
                error = failure.Message();
            }
        } else {
            TTable table;
            table.SetDatabaseName(dir.path());
            table.SetTableName("SHARED");
            table.SetReadOnly(round % 3 == 1);
            try {
                table.Open();
                error = ReadSharedRows(table, rows);
            } catch (const EDBEngineError &failure) {
                error = failure.Message();
            }
        }
        if (!error.isEmpty())
            errors << QStringLiteral("round %1: %2").arg(round).arg(error);
        midChange += rows != SharedRows;
    }
    DbTest::WriteFile(dir.filePath("stop"), QByteArray());
    ASSERT_TRUE(writer.waitForFinished(60000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().constData();
    seen += writer.readAllStandardOutput();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    RecordProperty("reads_during_a_change", midChange);
    RecordProperty("writer", seen.mid(seen.indexOf("changes")).trimmed().toStdString());
}

// Under the lock, a header that the blocks do not bear out is still damage; one record off (a
// killed writer) opens, also for a second reader of the thread that holds the table's lock.
TEST(Paradox, AHeaderTheBlocksDoNotBearOutIsDamageUnderTheLock)
{
    using namespace ParadoxSharing;
    QTemporaryDir dir;
    CreateKeyedTable(dir.path(), "SHARED.DB");
    {
        auto table = DbTest::OpenTable(dir.path(), "SHARED");
        for (int n = 0; n < 900; ++n) {
            table->Append();
            table->FieldByName("ID").SetAsInteger(SharedKey(n));
            table->FieldByName("NAME").SetAsString(QString::number(n));
            table->Post();
        }
    }
    const QByteArray good = DbTest::ReadFile(dir.filePath("SHARED.DB"));
    const auto counting = [](qint64 records) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((records >> (8 * i)) & 0xFF);
        return bytes;
    };
    struct TCase {
        qint64 Counted;
        bool Opens;
    };
    const TCase cases[] = {{895, false}, {905, false}, {0, false}, {899, true}, {901, true}};
    for (const TCase &c : cases) {
        for (const bool heldHere : {false, true}) {
            for (const bool readOnly : {false, true}) {
                DbTest::WriteFile(dir.filePath("SHARED.DB"), good);
                TSession session(QStringLiteral("HeaderUnderLock"));
                session.SetLockWaitMs(2000);
                // Another table object of this thread that holds the table's lock.
                TTable holder(&session);
                holder.SetDatabaseName(dir.path());
                holder.SetTableName("SHARED");
                if (heldHere) {
                    holder.Open();
                    holder.LockTable();
                }
                Patch(dir.filePath("SHARED.DB"), Px::HRecords, counting(c.Counted));
                TTable reader(&session);
                reader.SetDatabaseName(dir.path());
                reader.SetTableName("SHARED");
                reader.SetReadOnly(readOnly);
                QString error;
                try {
                    reader.Open();
                    EXPECT_EQ(reader.RecordCount(), 900) << c.Counted;
                } catch (const EDBEngineError &failure) {
                    error = failure.Message();
                    EXPECT_EQ(failure.ErrorCode(), TDbErrorCode::Damaged) << c.Counted << " " << failure.what();
                }
                const std::string trace = QStringLiteral("counted %1, held here %2, read-only %3: %4")
                                              .arg(c.Counted).arg(heldHere).arg(readOnly).arg(error).toStdString();
                EXPECT_EQ(error.isEmpty(), c.Opens) << trace;
                if (!c.Opens) {
                    EXPECT_TRUE(error.contains(QStringLiteral("its header counts %1 records but its blocks hold 900").arg(c.Counted)))
                        << trace;
                }
            }
        }
    }
}
