#include "platform/db/CodePage.h"
#include "platform/db/DbError.h"
#include "platform/db/DbfFormat.h"
#include "platform/db/DbtMemo.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <random>
#include <gtest/gtest.h>

TEST(DbfFormat, NumbersReadAndWriteExactly)
{
    struct Case { const char *stored; Dbf::TNumberState state; qint64 scaled; };
    const Case reads[] = {
        {"     12.50", Dbf::TNumberState::Valid, 125000},
        {"    -0.005", Dbf::TNumberState::Valid, -50},
        {"  1.123456", Dbf::TNumberState::Valid, 11235},     // half away from zero past four decimals
        {" -1.123450", Dbf::TNumberState::Valid, -11235},
        {"          ", Dbf::TNumberState::Null, 0},
        {"\0\0\0\0\0\0\0\0\0\0", Dbf::TNumberState::Null, 0},
        {"   12a.5  ", Dbf::TNumberState::Invalid, 0},
        {"  ********", Dbf::TNumberState::Invalid, 0},
    };
    for (const Case &c : reads) {
        qint64 scaled = 0;
        EXPECT_EQ(Dbf::ParseScaled(c.stored, 10, scaled), c.state) << c.stored;
        if (c.state == Dbf::TNumberState::Valid) {
            EXPECT_EQ(scaled, c.scaled) << c.stored;
        }
    }
    char out[10];
    ASSERT_TRUE(Dbf::FormatScaled(-125000, 10, 2, out));
    EXPECT_EQ(QByteArray(out, 10), QByteArray("    -12.50"));
    ASSERT_TRUE(Dbf::FormatScaled(123455, 10, 3, out));   // 12.3455 -> 12.346
    EXPECT_EQ(QByteArray(out, 10), QByteArray("    12.346"));
    ASSERT_TRUE(Dbf::FormatDouble(-0.001, 10, 2, out));   // no "-0.00"
    EXPECT_EQ(QByteArray(out, 10), QByteArray("      0.00"));
    EXPECT_FALSE(Dbf::FormatInteger(12345678901LL, 10, 0, out));
    EXPECT_FALSE(Dbf::FormatDouble(1e9, 10, 2, out));
    qint64 whole = 0;
    EXPECT_EQ(Dbf::ParseInteger("   42.00", 8, whole), Dbf::TNumberState::Valid);
    EXPECT_EQ(whole, 42);
    EXPECT_EQ(Dbf::ParseInteger("   42.50", 8, whole), Dbf::TNumberState::Invalid);
}

TEST(DbfFormat, DatesAndLevel7BinaryForms)
{
    using enum Dbf::TDateState;
    struct Case { QByteArray text; Dbf::TDateState state; QDate date; };
    const Case cases[] = {
        {"20240229", Valid, QDate(2024, 2, 29)}, {"20000229", Valid, QDate(2000, 2, 29)},
        {"00010101", Valid, QDate(1, 1, 1)},     {"99991231", Valid, QDate(9999, 12, 31)},
        {"19991231", Valid, QDate(1999, 12, 31)},
        {"        ", Null, {}}, {"00000000", Null, {}}, {"0000 000", Null, {}}, {QByteArray(8, '\0'), Null, {}},
        {"20230229", Invalid, {}}, {"19000229", Invalid, {}}, {"20240431", Invalid, {}}, {"20241301", Invalid, {}},
        {"20240100", Invalid, {}}, {"00000101", Invalid, {}}, {"2023-1-1", Invalid, {}}, {"2024010:", Invalid, {}},
        {"/2024010", Invalid, {}}, {" 2024010", Invalid, {}}, {"2024\xB0" "01", Invalid, {}},
    };
    for (const Case &c : cases) {
        QDate date;
        EXPECT_EQ(Dbf::ParseDate(c.text.constData(), date), c.state) << c.text.constData();
        if (c.state == Valid) {
            EXPECT_EQ(date, c.date) << c.text.constData();
        }
    }

    char p[8];
    for (qint32 value : {0, 1, -1, 2147483647, -2147483647 - 1}) {
        Dbf::WriteLong(value, p);
        EXPECT_EQ(Dbf::ReadLong(p), value);
    }
    Dbf::WriteLong(1, p);   // big-endian, sign bit inverted
    EXPECT_EQ(QByteArray(p, 4), QByteArray("\x80\x00\x00\x01", 4));
    char a[8], b[8];
    Dbf::WriteDouble7(-2.5, a);
    Dbf::WriteDouble7(1.25, b);
    EXPECT_LT(std::memcmp(a, b, 8), 0);   // stored so that bytes sort like the values
    EXPECT_EQ(Dbf::ReadDouble7(a), -2.5);
    EXPECT_EQ(Dbf::ReadDouble7(b), 1.25);
    // 1 January 1970 is day 719163 of the timestamp's count (1 January 0001 = day 1).
    Dbf::WriteTimestamp(QDateTime(QDate(1970, 1, 1), QTime(0, 0)), p);
    EXPECT_EQ(QByteArray(p, 8).toHex(), QByteArray("42cc418ba99a0000"));
    QDateTime stamp;
    Dbf::WriteTimestamp(QDateTime(QDate(2023, 7, 14), QTime(13, 45, 30, 250)), p);
    ASSERT_TRUE(Dbf::ReadTimestamp(p, stamp));
    EXPECT_EQ(stamp, QDateTime(QDate(2023, 7, 14), QTime(13, 45, 30, 250)));
}

TEST(DbfFormat, CodePagesKeepEveryByteAndRefuseWhatTheyCannotHold)
{
    const TCodePage &cp1252 = TCodePage::ForLanguageDriver(0);
    EXPECT_EQ(cp1252.Number(), 1252);
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QByteArray back;
    ASSERT_TRUE(cp1252.Encode(cp1252.Decode(all), back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(cp1252.Decode(QByteArray("\x80\xE9", 2)), QStringLiteral("€é"));
    QByteArray out;
    EXPECT_FALSE(cp1252.Encode(QStringLiteral("Ωmega"), out));
    EXPECT_EQ(cp1252.FirstUnrepresentable(QStringLiteral("aΩb")), QStringLiteral("Ω"));
    EXPECT_EQ(cp1252.Upper(0xE9), 0xC9);

    const TCodePage &cp850 = TCodePage::ForLanguageDriver(0x02);
    EXPECT_EQ(cp850.Number(), 850);
    EXPECT_EQ(cp850.Decode(QByteArray("\x82", 1)), QStringLiteral("é"));
    const TCodePage &cp1251 = TCodePage::ForLanguageDriver(0xC9);
    out.clear();
    ASSERT_TRUE(cp1251.Encode(QStringLiteral("Жир"), out));
    EXPECT_EQ(cp1251.Decode(out), QStringLiteral("Жир"));
}

// Damaged tables give the engine error naming the file, never a crash, and are not written to.
TEST(DbfFormat, DamagedAndTruncatedFilesGiveErrors)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "GOOD.DBF", {{1, "one", 1}, {2, "two", 2}, {3, "three", 3}});
    const QByteArray good = DbTest::ReadFile(dir.filePath("GOOD.DBF"));
    ASSERT_EQ(quint8(good[0]), 0x03);

    auto patched = [&](int at, QByteArray bytes) {
        QByteArray copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    struct Case { const char *what; QByteArray bytes; TDbErrorCode code; };
    const Case cases[] = {
        {"empty file", QByteArray(), TDbErrorCode::Damaged},
        {"header cut", good.left(40), TDbErrorCode::Damaged},
        {"records cut", good.left(good.size() - 40), TDbErrorCode::Damaged},
        {"count too large", patched(4, QByteArray("\xFF\xFF\x00\x00", 4)), TDbErrorCode::Damaged},
        {"header length past file", patched(8, QByteArray("\xFF\x7F", 2)), TDbErrorCode::Damaged},
        {"record length too small", patched(10, QByteArray("\x05\x00", 2)), TDbErrorCode::Damaged},
        {"no descriptor end", patched(32 + 3 * 32, QByteArray("X")), TDbErrorCode::Damaged},
        {"date field of length 3", patched(32 + 11, QByteArray("D")), TDbErrorCode::Damaged},
        {"unknown field type", patched(32 + 11, QByteArray("V")), TDbErrorCode::Unsupported},
        {"FoxPro file", patched(0, QByteArray("\x30", 1)), TDbErrorCode::Unsupported},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath("BAD.DBF");
        DbTest::WriteFile(path, c.bytes);
        TTable table;
        table.SetDatabaseName(dir.path());
        table.SetTableName("bad.dbf");
        try {
            table.Open();
            ADD_FAILURE() << c.what << ": opened";
        } catch (const EDBEngineError &error) {
            EXPECT_EQ(error.ErrorCode(), c.code) << c.what << ": " << error.what();
            EXPECT_EQ(error.FileName(), path) << c.what;
        }
        EXPECT_EQ(DbTest::ReadFile(path), c.bytes) << c.what << ": the file was changed";
    }

    // A bad value in one record is an error when read, naming field and file.
    DbTest::WriteFile(dir.filePath("BAD.DBF"), good);
    QByteArray bad = good;
    const int headerLength = 32 + 3 * 32 + 1;
    bad.replace(headerLength + 1, 6, "  1x3 ");
    DbTest::WriteFile(dir.filePath("BAD.DBF"), bad);
    auto table = DbTest::OpenTable(dir.path(), "BAD");
    try {
        table->FieldByName("ID").AsInteger();
        ADD_FAILURE() << "read a bad number";
    } catch (const EDBEngineError &error) {
        EXPECT_EQ(error.ErrorCode(), TDbErrorCode::InvalidValue);
        EXPECT_TRUE(error.Message().contains("ID")) << error.what();
    }
    table->Next();
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 2);
}

// Bytes changed at random in the header, the records or the memo file never crash the reader:
// every failure is the engine error.
TEST(DbfFormat, RandomDamageNeverCrashes)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("NAME", ftString, 12);
    fields.Add(TFieldDef{"PRICE", ftBCD, 2, 8});
    fields.Add("DAY", ftDate);
    fields.Add("OK", ftBoolean);
    fields.Add("NOTE", ftMemo);
    DbTest::CreateTable(dir.path(), "GOOD.DBF", fields, 5);
    {
        auto table = DbTest::OpenTable(dir.path(), "GOOD");
        for (int i = 0; i < 3; ++i) {
            table->Append();
            table->FieldByName("NAME").SetAsString(QStringLiteral("name %1").arg(i));
            table->FieldByName("PRICE").SetAsFloat(i * 1.5);
            table->FieldByName("DAY").SetAsDate(QDate(2024, 1, 1 + i));
            table->FieldByName("OK").SetAsBoolean(i % 2);
            table->FieldByName("NOTE").SetAsString(QString(300 * (i + 1), u'n'));
            table->Post();
        }
    }
    const QByteArray dbf = DbTest::ReadFile(dir.filePath("GOOD.DBF"));
    const QByteArray dbt = DbTest::ReadFile(dir.filePath("GOOD.DBT"));
    std::mt19937 random(7);
    int opened = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray badDbf = dbf;
        QByteArray badDbt = dbt;
        QByteArray &target = round % 4 == 3 ? badDbt : badDbf;
        const int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c)
            target[int(random() % target.size())] = char(random() % 256);
        if (round % 10 == 9)
            target.truncate(int(random() % target.size()));
        DbTest::WriteFile(dir.filePath("BAD.DBF"), badDbf);
        DbTest::WriteFile(dir.filePath("BAD.DBT"), badDbt);
        try {
            auto table = DbTest::OpenTable(dir.path(), "BAD");
            ++opened;
            for (table->First(); !table->Eof(); table->Next())
                for (int i = 0; i < table->FieldCount(); ++i) {
                    try {
                        table->Fields(i).Value();
                        table->Fields(i).AsString();
                    } catch (const EDBEngineError &) {
                        // a damaged value: the error, and the next field reads on
                    }
                }
            table->SetIndexFieldNames("NAME;DAY");
            table->Last();
        } catch (const EDBEngineError &) {
            // a damaged table: the error
        }
    }
    EXPECT_GT(opened, 100);   // most changes hit values, which must not keep the table shut
}

namespace DbfFormatTestDetail {

// A dBASE IV table with memo as another writer makes it: version byte 0x84 but 32-byte field
// descriptors, and a memo file of 512-byte blocks in the dBASE IV form (FF FF 08 00 and the length
// with those 8 bytes).
void WriteVersion84Table(const QString &dbf, const QString &dbt)
{
    struct TDesc { const char *name; char type; int length; };
    const TDesc fields[] = {{"ID", 'N', 6}, {"NAME", 'C', 16}, {"NOTE", 'M', 10}};
    const int recordLength = 1 + 6 + 16 + 10;
    const int headerLength = 32 + 3 * 32 + 1;
    QByteArray bytes(headerLength, '\0');
    bytes[0] = char(0x84);
    bytes[1] = char(124);
    bytes[2] = 12;
    bytes[3] = 14;
    Dbf::PutU32(bytes.data() + 4, 2);
    Dbf::PutU16(bytes.data() + 8, quint16(headerLength));
    Dbf::PutU16(bytes.data() + 10, quint16(recordLength));
    for (int i = 0; i < 3; ++i) {
        char *d = bytes.data() + 32 + i * 32;
        std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
        d[11] = fields[i].type;
        d[16] = char(fields[i].length);
    }
    bytes[headerLength - 1] = Dbf::DescriptorEnd;
    bytes += QByteArray(" ") + QByteArray("1").rightJustified(6) + QByteArray("one").leftJustified(16)
        + QByteArray("1").rightJustified(10);
    bytes += QByteArray(" ") + QByteArray("2").rightJustified(6) + QByteArray("two").leftJustified(16)
        + QByteArray("2").rightJustified(10);
    bytes += Dbf::EndOfFile;
    DbTest::WriteFile(dbf, bytes);

    QByteArray memo(512, '\0');
    Dbf::PutU32(memo.data(), 4);
    memo.replace(8, 1, "t");
    Dbf::PutU16(memo.data() + 20, 512);
    auto block = [&memo](const QByteArray &text) {
        QByteArray value("\xFF\xFF\x08\x00", 4);
        value.resize(8);
        Dbf::PutU32(value.data() + 4, quint32(text.size() + 8));
        value += text;
        memo += value.leftJustified((value.size() + 511) / 512 * 512, '\0');
    };
    block("first memo");
    block(QByteArray(600, 'x'));
    DbTest::WriteFile(dbt, memo);
}

// A table of an integer ID and a memo NOTE at a dBASE level, opened.
std::unique_ptr<TTable> CreateMemoTable(const QString &folder, const QString &name, int level)
{
    TFieldDefs fields;
    fields.Add("ID", ftInteger);
    fields.Add("NOTE", ftMemo);
    DbTest::CreateTable(folder, name + QStringLiteral(".DBF"), fields, level);
    return DbTest::OpenTable(folder, name);
}

} // namespace DbfFormatTestDetail

// The layout follows the header's own structure where the version byte says otherwise: a 0x84
// table in the 32-byte layout reads with its memos and takes new records; a level 7 table whose
// version byte says 3 still reads as level 7.
TEST(DbfFormat, LayoutFollowsTheHeaderNotTheVersionByte)
{
    QTemporaryDir dir;
    DbfFormatTestDetail::WriteVersion84Table(dir.filePath("V84.DBF"), dir.filePath("V84.DBT"));
    {
        auto table = DbTest::OpenTable(dir.path(), "V84");
        ASSERT_EQ(table->FieldCount(), 3);
        EXPECT_EQ(DbTest::Ids(*table), (QList<int>{1, 2}));
        table->First();
        EXPECT_EQ(table->FieldByName("NAME").AsString(), "one");
        EXPECT_EQ(table->FieldByName("NOTE").AsString(), "first memo");
        table->Next();
        EXPECT_EQ(table->FieldByName("NOTE").AsString(), QString(600, u'x'));
        table->Append();
        table->FieldByName("ID").SetAsInteger(3);
        table->FieldByName("NOTE").SetAsString("third memo");
        table->Post();
    }
    auto table = DbTest::OpenTable(dir.path(), "V84");
    table->Last();
    EXPECT_EQ(table->FieldByName("NOTE").AsString(), "third memo");
    EXPECT_EQ(quint8(DbTest::ReadFile(dir.filePath("V84.DBF"))[0]), 0x84);

    TFieldDefs fields;
    fields.Add("CODE", ftInteger);
    fields.Add("LABEL", ftString, 8);
    DbTest::CreateTable(dir.path(), "L7.DBF", fields, 7);
    {
        auto level7 = DbTest::OpenTable(dir.path(), "L7");
        level7->Append();
        level7->FieldByName("CODE").SetAsInteger(-5);
        level7->FieldByName("LABEL").SetAsString("seven");
        level7->Post();
    }
    QByteArray bytes = DbTest::ReadFile(dir.filePath("L7.DBF"));
    bytes[0] = 0x03;
    DbTest::WriteFile(dir.filePath("L7.DBF"), bytes);
    auto level7 = DbTest::OpenTable(dir.path(), "L7");
    EXPECT_EQ(level7->FieldByName("CODE").AsInteger(), -5);
    EXPECT_EQ(level7->FieldByName("LABEL").AsString(), "seven");
}

// A memo value cut by the end of its file is an error naming the memo file, the field and the
// record, in both memo layouts; the record's other fields and the other records read on.
TEST(DbfFormat, MemoCutByTheEndOfItsFileIsAnError)
{
    for (const int level : {3, 4}) {
        QTemporaryDir dir;
        {
            auto table = DbfFormatTestDetail::CreateMemoTable(dir.path(), "CUT", level);
            for (int id = 1; id <= 3; ++id) {
                table->Append();
                table->FieldByName("ID").SetAsInteger(id);
                table->FieldByName("NOTE").SetAsString(QString(700, QChar(u'a' + id)));
                table->Post();
            }
        }
        const QString dbt = dir.filePath("CUT.DBT");
        QByteArray memo = DbTest::ReadFile(dbt);
        // The last value starts at the last 1024-byte boundary; cut it after 300 characters.
        memo.truncate(int(memo.size() - 1024 + 8 + 300));
        DbTest::WriteFile(dbt, memo);

        auto table = DbTest::OpenTable(dir.path(), "CUT");
        table->SetRecNo(3);
        EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3) << level;
        for (const bool asValue : {false, true}) {
            try {
                asValue ? void(table->FieldByName("NOTE").Value()) : void(table->FieldByName("NOTE").AsString());
                ADD_FAILURE() << "level " << level << ": a cut memo read without an error";
            } catch (const EDBEngineError &error) {
                EXPECT_EQ(error.ErrorCode(), TDbErrorCode::Damaged) << error.what();
                EXPECT_EQ(error.FileName(), dbt);
                EXPECT_TRUE(error.Message().contains("field NOTE")) << error.what();
                EXPECT_TRUE(error.Message().contains("(record 3)")) << error.what();
            }
        }
        table->SetRecNo(2);
        EXPECT_EQ(table->FieldByName("NOTE").AsString(), QString(700, u'c')) << level;
    }
}

namespace DbfFormatTestDetail {

// The memo values of a table as dbfread reads them, one per record, in record order.
QStringList DbfreadNotes(const QString &dbf, QString *error)
{
    const char *script = R"(
import json, sys
import dbfread
print(json.dumps([r['NOTE'] for r in dbfread.DBF(sys.argv[1])]))
)";
    const QByteArray output = DbTest::RunPython(QString::fromLatin1(script), {dbf}, error);
    QStringList notes;
    for (const QJsonValue &note : QJsonDocument::fromJson(output).array()) {
        QString text = note.toString();
        // dbfread counts a dBASE IV block's length without its 8 header bytes: it reads 8 more.
        while (text.endsWith(QChar(0)))
            text.chop(1);
        notes << text;
    }
    return notes;
}

// Writes a value where the memo header says the next free block is, and moves the header on,
// as a writer that trusts the header does.
void WriteAsTrustingTill(const QString &dbt, int level, int blockSize)
{
    const QByteArray text(300, 't');
    QByteArray value;
    if (level == 3) {
        value = text + "\x1a\x1a";
    } else {
        value = QByteArray("\xff\xff\x08\x00", 4) + QByteArray(4, '\0') + text;
        Dbf::PutU32(value.data() + 4, quint32(value.size()));
    }
    value.append(QByteArray(blockSize - value.size() % blockSize, '\0'));
    QFile file(dbt);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray header = file.read(4);
    const quint32 next = Dbf::GetU32(header.constData());
    ASSERT_TRUE(file.seek(qint64(next) * blockSize));
    file.write(value);
    Dbf::PutU32(header.data(), next + quint32(value.size() / blockSize));
    file.seek(0);
    file.write(header);
}

} // namespace DbfFormatTestDetail

// After every value written the memo header names the block after it, at both levels, whatever
// it said before: a pointer left inside the file would send a till that trusts it over values in
// use, one past the end would leave a gap. The value always goes to the end, no block in use is
// written over, the repair is logged, and after a till's write through the header an independent
// reader still reads every value.
TEST(DbfFormat, MemoHeaderNamesTheBlockAfterTheLastValueWritten)
{
    struct TCase {
        const char *Name;
        std::function<quint32(quint32 end, quint32 last)> Pointer;   // from the end block and the last value's block
        const char *Logged;                                           // nullptr: nothing logged
    };
    const TCase cases[] = {
        {"at the end", [](quint32 end, quint32) { return end; }, nullptr},
        {"at the first value", [](quint32, quint32) { return 1u; }, "lay before its end"},
        {"at the last value", [](quint32, quint32 last) { return last; }, "lay before its end"},
        {"inside the last value", [](quint32 end, quint32) { return end - 1; }, "lay before its end"},
        {"zero", [](quint32, quint32) { return 0u; }, "lay before its end"},
        {"one past the end", [](quint32 end, quint32) { return end + 1; }, "lay past its end"},
        {"far past the end", [](quint32, quint32) { return 0x7ffffff0u; }, "lay past its end"},
    };
    const QStringList notes = {QString(100, u'a'), QString(700, u'b'), QString(1500, u'c'), QString(600, u'd')};
    for (const int level : {3, 4}) {
        for (const TCase &c : cases) {
            const std::string what = std::string(c.Name) + " at level " + std::to_string(level);
            QTemporaryDir dir;
            auto table = DbfFormatTestDetail::CreateMemoTable(dir.path(), "HDR", level);
            for (int i = 0; i < 3; ++i) {
                table->Append();
                table->FieldByName("ID").SetAsInteger(i + 1);
                table->FieldByName("NOTE").SetAsString(notes[i]);
                table->Post();
            }
            const QString dbt = dir.filePath("HDR.DBT");
            QByteArray before = DbTest::ReadFile(dbt);
            const int blockSize = level == 3 ? 512 : Dbf::GetU16(before.constData() + 20);
            ASSERT_EQ(before.size() % blockSize, 0) << what;
            const quint32 end = quint32(before.size() / blockSize);
            ASSERT_EQ(Dbf::GetU32(before.constData()), end) << what;
            // The last value's first block: the last record's memo field, the table's last 10 bytes
            // before its end mark.
            const QByteArray record = DbTest::ReadFile(dir.filePath("HDR.DBF"));
            const quint32 lastBlock = quint32(record.mid(record.size() - 1 - 10, 10).trimmed().toUInt());
            ASSERT_GT(lastBlock, 1u) << what;
            Dbf::PutU32(before.data(), c.Pointer(end, lastBlock));
            DbTest::WriteFile(dbt, before);

            DbTest::TDbLogCapture log;
            table->Append();
            table->FieldByName("ID").SetAsInteger(4);
            table->FieldByName("NOTE").SetAsString(notes[3]);
            table->Post();
            const QByteArray after = DbTest::ReadFile(dbt);
            EXPECT_EQ(after.mid(4, before.size() - 4), before.mid(4)) << what << ": a block in use was written over";
            EXPECT_EQ(after.size(), before.size() + 1024) << what;   // 600 characters take two blocks
            EXPECT_EQ(qint64(Dbf::GetU32(after.constData())) * blockSize, after.size()) << what;
            if (c.Logged)
                EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.Logged))) << what << ": " << qPrintable(log.Text());
            else
                EXPECT_TRUE(log.Lines.isEmpty()) << what << ": " << qPrintable(log.Text());

            // A till that trusts the header writes its next value there, through a plain handle.
            DbfFormatTestDetail::WriteAsTrustingTill(dbt, level, blockSize);
            table->Refresh();
            for (int i = 0; i < 4; ++i) {
                table->SetRecNo(i + 1);
                EXPECT_EQ(table->FieldByName("NOTE").AsString(), notes[i]) << what << " record " << i + 1;
            }
            QString error;
            EXPECT_EQ(DbfFormatTestDetail::DbfreadNotes(dir.filePath("HDR.DBF"), &error), notes) << what << qPrintable(error);
        }
    }
}

// A dBASE III value whose end mark is gone is read no further than the blocks in use, however much
// the file holds after them.
TEST(DbfFormat, MemoWithoutEndMarkIsReadOnlyInTheBlocksInUse)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("NOTE", ftMemo);
    DbTest::CreateTable(dir.path(), "NOEND.DBF", fields, 3);
    {
        auto table = DbTest::OpenTable(dir.path(), "NOEND");
        table->Append();
        table->FieldByName("NOTE").SetAsString(QString(100, u'a'));
        table->Post();
    }
    const QString dbt = dir.filePath("NOEND.DBT");
    QByteArray memo = DbTest::ReadFile(dbt);
    memo.replace(512 + 100, 2, "xx");
    memo += QByteArray(4 << 20, 'x');
    DbTest::WriteFile(dbt, memo);
    auto table = DbTest::OpenTable(dir.path(), "NOEND");
    try {
        table->FieldByName("NOTE").AsString();
        ADD_FAILURE() << "a memo without its end mark read without an error";
    } catch (const EDBEngineError &error) {
        EXPECT_EQ(error.ErrorCode(), TDbErrorCode::Damaged);
        EXPECT_TRUE(error.Message().contains("has no end mark in the blocks in use")) << error.what();
    }
}

// A dBASE III value whose end mark is gone is read no further than the largest text value
// written, however much the blocks in use hold after it; values up to that size are written and
// read back whole, one byte more is refused by the writer.
TEST(DbfFormat, MemoWithoutEndMarkIsSoughtOnlyWhereAValueCanEnd)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("NOTE", ftMemo);
    DbTest::CreateTable(dir.path(), "NOEND.DBF", fields, 3);
    const qint64 largest = TDbtMemo::MaxTextValueSize;
    const QByteArray longest(int(largest), 'L');
    const QByteArray chunked(100000, 'c');     // the mark lies several reads in
    {
        auto table = DbTest::OpenTable(dir.path(), "NOEND");
        for (const QByteArray &value : {QByteArray(100, 'a'), QByteArray(100, 'b'), chunked, longest}) {
            table->Append();
            table->FieldByName("NOTE").SetAsRawBytes(value);
            table->Post();
        }
        table->Append();
        try {
            table->FieldByName("NOTE").SetAsRawBytes(longest + 'L');
            table->Post();
            ADD_FAILURE() << "a dBASE III value beyond the largest was written";
        } catch (const EDBEngineError &error) {
            EXPECT_TRUE(error.Message().contains("holds at most 16 MiB")) << error.what();
            table->Cancel();
        }
    }
    const QString dbt = dir.filePath("NOEND.DBT");
    QByteArray memo = DbTest::ReadFile(dbt);
    const auto noteOf = [&](int record) {
        auto table = DbTest::OpenTable(dir.path(), "NOEND");
        table->SetRecNo(record);
        try {
            return table->FieldByName("NOTE").AsRawBytes();
        } catch (const EDBEngineError &error) {
            EXPECT_EQ(error.ErrorCode(), TDbErrorCode::Damaged);
            return QByteArray(error.what());
        }
    };
    EXPECT_EQ(noteOf(3), chunked);
    EXPECT_EQ(noteOf(4), longest);

    // The header points past a long run without a mark: the largest value ends the search.
    Dbf::PutU32(memo.data(), 0x7ffffff0);
    memo.replace(2 * 512 + 100, 2, "xx");
    memo.replace(3 * 512 + chunked.size(), 2, "xx");
    const qint64 longestAt = 3 * 512 + (chunked.size() + 2 + 511) / 512 * 512;
    memo.replace(int(longestAt + largest), 2, "xx");
    memo += QByteArray(1 << 20, 'x');
    DbTest::WriteFile(dbt, memo);
    EXPECT_TRUE(noteOf(4).contains("has no end mark within 16 MiB")) << noteOf(4).left(200).constData();
    EXPECT_TRUE(noteOf(2).contains("has no end mark within 16 MiB")) << noteOf(2).left(200).constData();
}

// A table's fields read through the readers resolved when it opens (TField) give what the table
// file's own readers give for the same bytes: every value, Null and error, for each type of field.
TEST(DbfFormat, FieldReadsMatchTheFilesReadersForEveryStoredForm)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("N_FIRST", ftSmallint);                 // N 6 ending within the record's first 8 bytes
    fields.Add("N_INT", ftInteger);
    fields.Add("N_LARGE", ftLargeint);
    fields.Add(TFieldDef{"N_MONEY", ftBCD, 2, 10});
    fields.Add(TFieldDef{"F_REAL", ftFloat, 3, 12});
    fields.Add(TFieldDef{"F_WHOLE", ftFloat, 0, 8});
    fields.Add("C_TEXT", ftString, 12);
    fields.Add("D_DAY", ftDate);
    fields.Add("L_FLAG", ftBoolean);
    fields.Add("N_SHORT", ftSmallint);                 // N 6
    fields.Add(TFieldDef{"N_PRICE", ftBCD, 4, 14});
    fields.Add(TFieldDef{"N_QTY", ftBCD, 3, 10});
    fields.Add(TFieldDef{"N_TOTAL", ftBCD, 4, 16});
    fields.Add(TFieldDef{"N_RATE", ftBCD, 6, 12});
    fields.Add(TFieldDef{"N_WIDE", ftBCD, 0, 16});
    DbTest::CreateTable(dir.path(), "FORMS.DBF", fields, 4);

    // Besides the general forms, each field's own (right-aligned, its decimals after the point),
    // near the limits of sixteen characters and fifteen digits.
    const QByteArray numbers[] = {"", QByteArray(12, '\0'), "0", "-0", "+5", "42", "42.00", "12.50", "-12.5", ".5",
                                  "2.5", "-2.5", "1.123456", "12a", "****", "1e3", "- 5", "99999999", "12.345",
                                  "-0.500", "-.500", "123.4500", "-0.0000", "0.0", "0.00", "0.000", "0.0000", "0.000000",
                                  "00.00", " 0.00", "99999999.9999", "999999999.9999",
                                  "-99999999999.999", "99999999999.9999", "9999999999999999", "-999999999999999",
                                  "1234567890123456", "12345678", "-1234567", "1.500 ", "1 2", QByteArray("\0\0007.250", 7),
                                  "-", ".", "5.", "--5", "1.2.3", "0.000001", "-12.345678", "0001", "1:0", "9/9.500",
                                  ". 25", ".-25"};
    const QByteArray texts[] = {"", "abc", "  lead", QByteArray("tail\0\0", 6), "\xC4\xD6\xE9 high", "twelve chars"};
    const QByteArray days[] = {"", "20240229", "20230229", "2024ab01", "00000000", QByteArray(8, '\0'), "19991231",
                               "20241301", "20240100", "00000101", "00011231", "99991231", "2024010 ", " 2024010"};
    const QByteArray flags[] = {"T", "t", "Y", "n", "F", " ", "?", QByteArray(1, '\0'), "x"};
    const int rows = int(std::size(numbers));
    {
        auto table = DbTest::OpenTable(dir.path(), "FORMS.DBF");
        for (int i = 0; i < rows; ++i) {
            table->Append();
            table->Post();
        }
    }
    QByteArray bytes = DbTest::ReadFile(dir.filePath("FORMS.DBF"));
    const int headerLength = quint8(bytes[8]) | quint8(bytes[9]) << 8;
    const int recordLength = quint8(bytes[10]) | quint8(bytes[11]) << 8;
    {
        auto table = DbTest::OpenTable(dir.path(), "FORMS.DBF");
        const QList<TPhysicalField> &layout = table->File()->Fields();
        for (int row = 0; row < rows; ++row) {
            for (const TPhysicalField &field : layout) {
                QByteArray value;
                if (field.Type == 'N' || field.Type == 'F')
                    value = numbers[row].size() > field.Length ? QByteArray("*") : numbers[row];
                else if (field.Type == 'C')
                    value = texts[row % std::size(texts)];
                else if (field.Type == 'D')
                    value = days[row % std::size(days)];
                else
                    value = flags[row % std::size(flags)];
                // Numbers right-aligned, the rest left-aligned, padded with blanks.
                QByteArray stored = field.Type == 'N' || field.Type == 'F' ? value.rightJustified(field.Length, ' ')
                                                                           : value.leftJustified(field.Length, ' ');
                bytes.replace(headerLength + row * recordLength + field.Offset, field.Length, stored);
            }
        }
    }
    DbTest::WriteFile(dir.filePath("FORMS.DBF"), bytes);

    auto table = DbTest::OpenTable(dir.path(), "FORMS.DBF");
    TTableFile &file = *table->File();
    // Both readers' results as text: the value, or the error's code.
    auto outcome = [](const std::function<QString()> &read) {
        try { return read(); }
        catch (const EDBEngineError &error) { return QStringLiteral("error %1").arg(int(error.ErrorCode())); }
    };
    int row = 0;
    for (table->First(); !table->Eof(); table->Next(), ++row) {
        const char *record = file.Record(table->RecNo());
        for (int k = 0; k < table->FieldCount(); ++k) {
            const TField &field = table->Fields(k);
            const TPhysicalField &physical = file.Fields()[k];
            const std::string where = QStringLiteral("row %1 field %2").arg(row).arg(field.FieldName()).toStdString();
            bool isNull = false;
            if (physical.Type == 'N' || physical.Type == 'F') {
                EXPECT_EQ(outcome([&] { return QString::number(field.AsLargeInt()); }),
                          outcome([&] { return QString::number(file.AsInteger(record, k, &isNull)); })) << where;
                EXPECT_EQ(outcome([&] { return QString::number(field.AsFloat(), 'g', 17); }),
                          outcome([&] { return QString::number(file.AsFloat(record, k, &isNull), 'g', 17); })) << where;
                EXPECT_EQ(outcome([&] { return QString::number(field.AsCurrencyRaw()); }),
                          outcome([&] { return QString::number(file.AsCurrencyRaw(record, k, &isNull)); })) << where;
            } else if (physical.Type == 'C') {
                QString text;
                EXPECT_EQ(outcome([&] { field.ReadString(text); return text; }),
                          outcome([&] { return file.AsString(record, k); })) << where;
            } else if (physical.Type == 'D') {
                EXPECT_EQ(outcome([&] { return field.AsDate().toString(Qt::ISODate); }),
                          outcome([&] { return file.AsDate(record, k, &isNull).toString(Qt::ISODate); })) << where;
            } else {
                EXPECT_EQ(outcome([&] { return QString::number(field.AsBoolean()); }),
                          outcome([&] { return QString::number(file.AsBoolean(record, k)); })) << where;
            }
        }
    }
    EXPECT_EQ(row, rows);
}
